#pragma once

#include <QString>
#include <QWidget>

#include "platform/ui/MediaPlayer.hpp"

class QToolButton;

// A file dialog as the actions see it: a file name kept between uses and
// Execute, true when the user chose a file.
class TFileDialog {
public:
    enum class Kind { Open, Save };
    explicit TFileDialog(Kind kind) : kind_(kind) {}
    bool Execute(QWidget* owner);
    QString FileName;

private:
    Kind kind_;
};

// The main window: four picture buttons, the hidden player and two file dialogs.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    TForm1();
    ~TForm1() override;

    QToolButton* BitBtn1;
    QToolButton* BitBtn3;
    QToolButton* BitBtn4;
    QToolButton* BitBtn5;
    platform::TMediaPlayer MediaPlayer1;
    TFileDialog OpenDialog1{TFileDialog::Kind::Open};
    TFileDialog SaveDialog1{TFileDialog::Kind::Save};

    void BitBtn1Click(QObject* Sender);  // Key
    void BitBtn3Click(QObject* Sender);  // Encrypt
    void BitBtn4Click(QObject* Sender);  // Decrypt
    void BitBtn5Click(QObject* Sender);  // Help

protected:
    // Closing during long work stops the work first; the window closes once
    // it has ended.
    void closeEvent(QCloseEvent* event) override;
    // Enter presses a focused picture button, as Space does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QToolButton* MakeButton(int left, const char* caption, const char* picture, const char* hint,
                            void (TForm1::*handler)(QObject*));
};

extern TForm1* Form1;
