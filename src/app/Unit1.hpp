#pragma once

#include <QString>
#include <QWidget>
#include <functional>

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

private:
    QToolButton* MakeButton(int left, const char* caption, const char* picture, const char* hint,
                            void (TForm1::*handler)(QObject*));
};

extern TForm1* Form1;

// Runs an event handler; a platform error (a prompt that cannot be opened)
// ends it there and is shown in the application's error box.
void RunHandler(const std::function<void()>& handler);
