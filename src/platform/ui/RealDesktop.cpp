#include "platform/ui/RealDesktop.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QLockFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QUrl>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/file/File.hpp"
#include "platform/file/ProgramFolders.hpp"
#include "platform/ui/Accessibility.hpp"

namespace platform {

namespace {

// The file dialogs remember the folders browsed, in the toolkit's settings
// file, when they go: its folder is made private to the user before, and the
// file itself after, whoever made them first.
class PrivateDialogSettings {
public:
    explicit PrivateDialogSettings(const Path& folder) : folder_(folder) {
        if (!folder_.Empty()) {
            MakePrivateFolder(folder_);
        }
    }
    ~PrivateDialogSettings() {
        // Never through a link put in its place.
        if (!folder_.Empty()) {
            // The folder is private anyway: a failure here exposes nothing.
            [[maybe_unused]] const int result = ::fchmodat(
                AT_FDCWD, (folder_ / "QtProject.conf").CStr(), 0600, AT_SYMLINK_NOFOLLOW);
        }
    }
    PrivateDialogSettings(const PrivateDialogSettings&) = delete;
    PrivateDialogSettings& operator=(const PrivateDialogSettings&) = delete;

private:
    Path folder_;
};

void ShowBox(QMessageBox::Icon icon, const QString& text, const QString& informativeText = {},
             const QString& details = {}) {
    ModalFocusReturn focusReturn;
    QMessageBox box(icon, QApplication::applicationName(), text, QMessageBox::Ok);
    box.setInformativeText(informativeText);
    // Behind a button, in a scrolling area: the box stays on the screen
    // however long the list.
    box.setDetailedText(details);
    box.setDefaultButton(QMessageBox::Ok);
    ReadBoxFromItsButton(box);
    box.exec();
}

// Plain dialogs: no filter, no default extension, no title of their own.
// `purpose`, when given, is what a screen reader says of the dialog.
bool RunFileDialog(QWidget* owner, QString& fileName, QFileDialog::AcceptMode mode,
                   const QString& purpose, const Path& settingsFolder) {
    ModalFocusReturn focusReturn(owner);
    const PrivateDialogSettings settings(settingsFolder);
    QFileDialog dialog(owner);
    dialog.setAcceptMode(mode);
    // The open dialog also takes the name of a file that does not exist; the
    // save dialog asks before an existing file is replaced, and "No" returns
    // to it.
    dialog.setFileMode(QFileDialog::AnyFile);
    // A desktop's own dialog may refuse a name that does not exist yet.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // A screen reader says it after the dialog's title when the dialog comes.
    dialog.setAccessibleDescription(purpose);
    if (!fileName.isEmpty()) {
        dialog.selectFile(fileName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    fileName = dialog.selectedFiles().constFirst();
    return true;
}

}  // namespace

void KeepToolkitSettingsIn(const Path& folder) {
    // The settings file's lock, left by a process that did not end (a power
    // cut), is cleared now rather than found by the next dialog.
    if (FolderExists(folder)) {
        QLockFile stale(QString::fromLocal8Bit((folder / "QtProject.conf.lock").CStr()));
        if (stale.tryLock(0)) {
            stale.unlock();
        }
    }
    const QString path = QString::fromLocal8Bit(folder.CStr());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

void Dialogs::KeepSettingsIn(const Path& folder) {
    KeepToolkitSettingsIn(folder);
}

void QtDialogs::KeepSettingsIn(const Path& folder) {
    settingsFolder_ = folder;
    Dialogs::KeepSettingsIn(folder);
}

void QtDialogs::ShowMessage(const QString& text) {
    ShowBox(QMessageBox::NoIcon, text);
}

void QtDialogs::ShowMessageWithInfo(const QString& text, const QString& informativeText) {
    ShowBox(QMessageBox::NoIcon, text, informativeText);
}

void QtDialogs::ShowSummary(const QString& text, const QString& informativeText,
                            const QString& details, bool warning) {
    ShowBox(warning ? QMessageBox::Warning : QMessageBox::NoIcon, text, informativeText, details);
}

void QtDialogs::ShowErrorBox(const QString& text) {
    ShowBox(QMessageBox::Critical, text);
}

bool QtDialogs::AskYesNo(const QString& question, const QString& informativeText) {
    ModalFocusReturn focusReturn;
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), question,
                    QMessageBox::Yes | QMessageBox::No);
    box.setInformativeText(informativeText);
    box.setDefaultButton(QMessageBox::No);
    ReadBoxFromItsButton(box);
    return box.exec() == QMessageBox::Yes;
}

ReplaceAnswer QtDialogs::AskReplace(const QString& question, const QString& informativeText) {
    ModalFocusReturn focusReturn;
    QMessageBox box(
        QMessageBox::Question, QApplication::applicationName(), question,
        QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll);
    box.setInformativeText(informativeText);
    // In the program's own words whatever Qt's translations at hand say.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
    box.button(QMessageBox::YesToAll)->setText(QStringLiteral("Да для всех"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
    box.button(QMessageBox::NoToAll)->setText(QStringLiteral("Нет для всех"));
    box.setDefaultButton(QMessageBox::No);
    ReadBoxFromItsButton(box);
    switch (box.exec()) {
        case QMessageBox::Yes:
            return ReplaceAnswer::Yes;
        case QMessageBox::YesToAll:
            return ReplaceAnswer::YesToAll;
        case QMessageBox::NoToAll:
            return ReplaceAnswer::NoToAll;
        default:
            return ReplaceAnswer::No;
    }
}

bool QtDialogs::ExecuteOpenDialog(QWidget* owner, QString& fileName) {
    return RunFileDialog(owner, fileName, QFileDialog::AcceptOpen, std::exchange(purpose_, {}),
                         settingsFolder_);
}

bool QtDialogs::ExecuteSaveDialog(QWidget* owner, QString& fileName) {
    return RunFileDialog(owner, fileName, QFileDialog::AcceptSave, std::exchange(purpose_, {}),
                         settingsFolder_);
}

bool QtDialogs::ExecuteFolderDialog(QWidget* owner, const QString& title, QString& folder) {
    ModalFocusReturn focusReturn(owner);
    const PrivateDialogSettings settings(settingsFolder_);
    QFileDialog dialog(owner, title, folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    folder = dialog.selectedFiles().constFirst();
    return true;
}

void QtForms::ShowModal(QDialog& form) {
    ModalFocusReturn focusReturn(form.parentWidget());
    form.exec();
}

void QtWebLink::OpenUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

}  // namespace platform
