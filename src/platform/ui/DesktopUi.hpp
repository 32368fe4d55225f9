/*
 * Shows modal boxes and file dialogs through Qt, and forwards each sound call to one player that
 * lives as long as the object.
 */
#pragma once

#include <memory>

#include "platform/ui/Ui.hpp"

namespace platform {

class SdlPlayer;

// The real desktop: Qt widgets and SDL2_mixer.
class DesktopUi : public Ui {
public:
    DesktopUi();
    // Defined in the source file, where SdlPlayer is complete, as unique_ptr needs that to delete
    // it.
    ~DesktopUi() override;

    void ShowMessage(const QString& text) override;
    void ShowErrorBox(const QString& text) override;
    bool ExecuteOpenDialog(QWidget* owner, QString& fileName) override;
    bool ExecuteSaveDialog(QWidget* owner, QString& fileName) override;
    void ShowModal(QDialog& form) override;
    void OpenUrl(const QUrl& url) override;

    void PlayerOpen(const Text& path) override;
    void PlayerPlay() override;
    void PlayerStop() override;
    void PlayerClose() override;
    bool PlayerIsPlaying() override;

private:
    std::unique_ptr<SdlPlayer> player_;
};

}  // namespace platform
