#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

#include "base/Text.hpp"

class QDialog;
class QWidget;
class QUrl;

namespace platform {

// Raised when a prompt recording cannot be opened; carries the sound
// library's own text.
class PlayerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one narrow seam between the program and the desktop: message boxes,
// file dialogs, modal forms, the sound player and the shell. Production runs
// Qt and SDL behind it; tests script it.
class Ui {
public:
    virtual ~Ui() = default;

    // The simple message box: text, one OK button, application title, no icon.
    virtual void ShowMessage(const QString& text) = 0;
    // The application's error box: error icon, application title.
    virtual void ShowErrorBox(const QString& text) = 0;

    // File dialogs. `fileName` holds the name to start with; on true it holds
    // the chosen full path, on false (cancelled) it is unchanged.
    virtual bool ExecuteOpenDialog(QWidget* owner, QString& fileName) = 0;
    virtual bool ExecuteSaveDialog(QWidget* owner, QString& fileName) = 0;

    // Shows a form modally; returns when it closes.
    virtual void ShowModal(QDialog& form) = 0;

    // Hands a web address to the desktop; the outcome is not looked at.
    virtual void OpenUrl(const QUrl& url) = 0;

    // The sound player: at most one recording open at a time.
    virtual void PlayerOpen(const Text& path) = 0;  // throws PlayerError
    virtual void PlayerPlay() = 0;
    virtual void PlayerStop() = 0;
    virtual void PlayerClose() = 0;
    virtual bool PlayerIsPlaying() = 0;
};

// Runs an event handler. An error raised inside it (in practice a prompt
// recording that cannot be opened) ends the handler there and is shown in the
// application's error box; what it did before stays done. A handler whose
// window was closed during its long work ends silently.
void RunHandler(const std::function<void()>& handler);

// The seam in use. Must be set before the forms are created.
Ui& CurrentUi();
void SetCurrentUi(Ui* ui);

}  // namespace platform
