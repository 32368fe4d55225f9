#pragma once

#include "base/Path.hpp"
#include "platform/ui/Desktop.hpp"
#include "platform/ui/Dialogs.hpp"
#include "platform/ui/Forms.hpp"
#include "platform/ui/SdlPlayer.hpp"
#include "platform/ui/WebLink.hpp"

namespace platform {

// Qt's message boxes and file dialogs.
class QtDialogs : public Dialogs {
public:
    void ShowMessage(const QString& text) override;
    void ShowMessageWithInfo(const QString& text, const QString& informativeText) override;
    void ShowSummary(const QString& text, const QString& informativeText, const QString& details,
                     bool warning) override;
    void ShowErrorBox(const QString& text) override;
    bool AskYesNo(const QString& question, const QString& informativeText) override;
    ReplaceAnswer AskReplace(const QString& question, const QString& informativeText) override;
    bool ExecuteOpenDialog(QWidget* owner, QString& fileName) override;
    bool ExecuteSaveDialog(QWidget* owner, QString& fileName) override;
    bool ExecuteFolderDialog(QWidget* owner, const QString& title, QString& folder) override;
    void SetFileDialogPurpose(const QString& purpose) override { purpose_ = purpose; }
    void KeepSettingsIn(const Path& folder) override;

private:
    QString purpose_;      // of the next file dialog
    Path settingsFolder_;  // none: the toolkit's own choice, left as it is
};

// Qt's modal event loop; the window that opened a form gets the keyboard back.
class QtForms : public Forms {
public:
    void ShowModal(QDialog& form) override;
};

// The desktop's browser, through Qt.
class QtWebLink : public WebLink {
public:
    void OpenUrl(const QUrl& url) override;
};

// Qt's own remembered settings (the file dialogs' recent folders) go to
// `folder` instead of the user's shared configuration folder.
void KeepToolkitSettingsIn(const Path& folder);

// The real desktop: the Qt parts above and sound through SDL2_mixer.
class RealDesktop {
public:
    Desktop Parts() { return {&dialogs_, &forms_, &webLink_, &sound_}; }

private:
    QtDialogs dialogs_;
    QtForms forms_;
    QtWebLink webLink_;
    SdlPlayer sound_;
};

}  // namespace platform
