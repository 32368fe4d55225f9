#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "platform/ui/MediaPlayer.hpp"

class QAction;
class QMenu;
class QMimeData;
class QToolButton;

// A file dialog as the actions see it: a file name kept between uses and
// Execute, true when the user chose a file. `purpose` is what the dialog is
// for this time, told to screen readers.
class TFileDialog {
public:
    enum class Kind { Open, Save };
    explicit TFileDialog(Kind kind) : kind_(kind) {}
    bool Execute(QWidget* owner, const QString& purpose);
    QString FileName;

    // The next Execute takes `fileName` as the user's choice without showing
    // the dialog (a file dropped on a button); nullopt withdraws it.
    void AnswerNextWith(std::optional<QString> fileName) { nextAnswer_ = std::move(fileName); }

private:
    Kind kind_;
    std::optional<QString> nextAnswer_;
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

    // Encrypt and Decrypt on files dropped on the action's button: one file
    // runs the action with it as the open dialog's answer; several run as a
    // batch, each file its own transaction, the prompts once for all, one
    // closing message naming the files that failed.
    void EncryptFiles(const QStringList& files);
    void DecryptFiles(const QStringList& files);
    // Files given without an action: those the log has a record of are
    // decrypted, the others encrypted (decryption first), as above.
    void EncryptOrDecryptFiles(const QStringList& files);

    // True from the start of an action to its end, its dialogs, boxes and
    // long work included.
    bool ActionRunning() const { return actionRunning_; }

    // The window's context menu, opened by a right click, the Menu key or
    // Shift+F10: the backup and the key's folder, beside the four buttons.
    QMenu* PopupMenu1;
    QAction* BackupItem;     // "Сохранить резервную копию…"
    QAction* KeyFolderItem;  // "Открыть папку ключа"
    void ShowPopupMenu(const QPoint& globalPos);

    // The local files that a drag carries, in order, or none when it carries
    // anything else as well: a folder, a remote address, no address at all.
    static QStringList DroppedFiles(const QMimeData* data);

protected:
    // Closing during long work stops the work first; the window closes once
    // it has ended.
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Enter presses a focused picture button, as Space does; a changed hint
    // reaches assistive technology. Files dropped on "Шифровка" or
    // "Дешифровка" start that action on them (EncryptFiles, DecryptFiles).
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The window asks for the keyboard when it appears, so that keys reach
    // "Ключ" at once even where no window manager hands the focus over.
    void showEvent(QShowEvent* event) override;

private:
    // One action at a time, however it was started (a click, a drop, a key):
    // an action started while another runs does nothing.
    class ActionScope {
    public:
        explicit ActionScope(TForm1& form);
        ~ActionScope();
        ActionScope(const ActionScope&) = delete;
        ActionScope& operator=(const ActionScope&) = delete;
        bool Entered() const { return entered_; }

    private:
        TForm1& form_;
        bool entered_;
    };

    bool actionRunning_ = false;

    void RunDropped(QToolButton* button, const QStringList& files);

    QToolButton* MakeButton(int left, const char* caption, const char* picture, const char* hint,
                            void (TForm1::*handler)(QObject*));
};

extern TForm1* Form1;
