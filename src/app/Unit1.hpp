#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "app/FileDialog.hpp"
#include "base/Path.hpp"
#include "platform/ui/MediaPlayer.hpp"

class Actions;
class QAction;
class QMenu;
class QMimeData;
class QToolButton;
class RandomSource;
struct AppState;

class LongWorkRunner;
namespace platform {
class Dialogs;
struct Desktop;
}  // namespace platform

// The main window: four picture buttons, the hidden player and two file dialogs.
// Its buttons, drops and menu run the Actions it is given (UseActions).
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Fills in `state`'s folders and paths, found from `programFolder`, the
    // program's own, and its key and cipher objects, and greets the user;
    // the player plays through the desktop's sound.
    // Long steps run through `longWork`, which the window's close stops.
    // The key object draws from `random`, which start-up initialises.
    TForm1(AppState& state, const platform::Desktop& desktop, const Path& programFolder,
           LongWorkRunner& longWork, RandomSource& random);
    ~TForm1() override;

    QToolButton* BitBtn1;
    QToolButton* BitBtn3;
    QToolButton* BitBtn4;
    QToolButton* BitBtn5;
    platform::TMediaPlayer MediaPlayer1;
    TFileDialog OpenDialog1;
    TFileDialog SaveDialog1;

    // The actions the buttons, drops and menu run; until given, they do nothing.
    void UseActions(Actions& actions) { actions_ = &actions; }

    void BitBtn1Click(QObject* Sender);  // Key
    void BitBtn3Click(QObject* Sender);  // Encrypt
    void BitBtn4Click(QObject* Sender);  // Decrypt
    void BitBtn5Click(QObject* Sender);  // Help

    // Encrypt and Decrypt on files dropped on the action's button, and on
    // files given without an action (Actions::EncryptFiles and the like).
    void EncryptFiles(const QStringList& files);
    void DecryptFiles(const QStringList& files);
    void EncryptOrDecryptFiles(const QStringList& files);

    // True from the start of an action to its end, its dialogs, boxes and
    // long work included.
    bool ActionRunning() const;

    // The window's context menu, opened by a right click, the Menu key or
    // Shift+F10: the backup and the key's folder, beside the four buttons.
    QMenu* PopupMenu1;
    QAction* BackupItem;     // "Сохранить резервную копию…"
    QAction* KeyFolderItem;  // "Открыть папку ключа"
    void ShowPopupMenu(const QPoint& globalPos, bool fromKeyboard);

    // The local files that a drag carries, in order, or none when it carries
    // anything else as well: a folder, a remote address, no address at all.
    static std::vector<Path> DroppedFiles(const QMimeData* data);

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
    platform::Dialogs& dialogs_;
    LongWorkRunner& longWork_;
    Actions* actions_ = nullptr;

    void RunDropped(QToolButton* button, const std::vector<Path>& files);

    QToolButton* MakeButton(int left, const char* caption, const char* picture, const char* hint,
                            void (TForm1::*handler)(QObject*));
};
