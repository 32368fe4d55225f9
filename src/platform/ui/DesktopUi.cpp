#include "platform/ui/DesktopUi.hpp"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include "platform/ui/Accessibility.hpp"
#include "platform/ui/SdlPlayer.hpp"

namespace platform {

namespace {

void ShowBox(QMessageBox::Icon icon, const QString& text) {
    ModalFocusReturn focusReturn;
    QMessageBox box(icon, QApplication::applicationName(), text, QMessageBox::Ok);
    box.exec();
}

// Plain dialogs: no filter, no default extension, no title of their own.
bool RunFileDialog(QWidget* owner, QString& fileName, QFileDialog::AcceptMode mode) {
    ModalFocusReturn focusReturn(owner);
    QFileDialog dialog(owner);
    dialog.setAcceptMode(mode);
    // The open dialog also takes the name of a file that does not exist; the
    // save dialog overwrites without asking.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // A desktop's own dialog may refuse a name that does not exist yet.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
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

DesktopUi::DesktopUi() : player_(std::make_unique<SdlPlayer>()) {}

DesktopUi::~DesktopUi() = default;

void DesktopUi::ShowMessage(const QString& text) {
    ShowBox(QMessageBox::NoIcon, text);
}

void DesktopUi::ShowErrorBox(const QString& text) {
    ShowBox(QMessageBox::Critical, text);
}

bool DesktopUi::ExecuteOpenDialog(QWidget* owner, QString& fileName) {
    return RunFileDialog(owner, fileName, QFileDialog::AcceptOpen);
}

bool DesktopUi::ExecuteSaveDialog(QWidget* owner, QString& fileName) {
    return RunFileDialog(owner, fileName, QFileDialog::AcceptSave);
}

void DesktopUi::ShowModal(QDialog& form) {
    ModalFocusReturn focusReturn(form.parentWidget());
    form.exec();
}

void DesktopUi::OpenUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

void DesktopUi::PlayerOpen(const Text& path) {
    player_->Open(path);
}

void DesktopUi::PlayerPlay() {
    player_->Play();
}

void DesktopUi::PlayerStop() {
    player_->Stop();
}

void DesktopUi::PlayerClose() {
    player_->Close();
}

bool DesktopUi::PlayerIsPlaying() {
    return player_->IsPlaying();
}

}  // namespace platform
