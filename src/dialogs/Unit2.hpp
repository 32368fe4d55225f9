#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
struct AppState;
namespace platform {
class Dialogs;
}
class QPushButton;
class QShowEvent;

// The pass-phrase dialog: six edits, masked unless "Показать текст" is
// checked. "OK" hands the six texts over through the application state; the
// modal result means nothing.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    // Hands its answers over through `state`; an error in a handler shows
    // in `dialogs`' error box.
    TForm2(AppState& state, platform::Dialogs& dialogs, QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QLineEdit* Edit4;
    QLineEdit* Edit5;
    QLineEdit* Edit6;
    QCheckBox* CheckBox1;
    QPushButton* Button1;

    void CheckBox1Click(QObject* Sender);
    void Button1Click(QObject* Sender);

    // A new pass phrase is typed twice: for the second showing the dialog is
    // cleared and its caption and label ask for the phrase again. `false`
    // puts back the caption and label of every other showing.
    void AskToRepeat(bool repeat);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Every showing starts at the first part of the phrase.
    void showEvent(QShowEvent* event) override;

private:
    AppState& state_;
    platform::Dialogs& dialogs_;
    // Edit1 to Edit6, in the order of the pass-phrase parts.
    std::array<QLineEdit*, 6> Edits() const { return {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6}; }
    void SetPasswordChar(bool masked);
};
