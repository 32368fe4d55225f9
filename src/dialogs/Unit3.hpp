#pragma once

#include <QDialog>
#include <cstdint>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class RandomSource;
struct AppState;
namespace platform {
class Dialogs;
class LongWorkStatus;
}  // namespace platform
class QPushButton;
class QTimer;

// The key-file creation dialog: key count, key-file size and set-bit
// percentage, drawn every half second from a preset scheme or typed by hand
// within fixed bounds. "Создать" hands them over through the application
// state; the modal result means nothing.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    // Hands its answers over through `state`; an error in a handler shows
    // in `dialogs`' error box. The timer draws from `random`, and nothing
    // while `longWork` runs.
    TForm3(AppState& state, platform::Dialogs& dialogs, const platform::LongWorkStatus& longWork,
           RandomSource& random, QWidget* parent = nullptr);

    QPushButton* Button1;
    QComboBox* ComboBox1;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QTimer* Timer1;

    // ComboBox1's items by index.
    enum Scheme { kSimple = 0, kImproved = 1, kMaximal = 2, kManual = 3 };

    void Button1Click(QObject* Sender);
    void Timer1Timer(QObject* Sender);
    void Edit1Exit(QObject* Sender);
    void Edit2Exit(QObject* Sender);
    void Edit3Exit(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    AppState& state_;
    platform::Dialogs& dialogs_;
    const platform::LongWorkStatus& longWork_;
    RandomSource& random_;
    void MakeButtonAndSchemes();
    void MakeEdits();
    void MakeLabels();
    // Runs the exit handler of `edit`, one of the three.
    void ExitEdit(const QObject* edit);
    void BoundEdit(QLineEdit* edit, int32_t lower, int32_t upper);
};
