#pragma once

#include <QString>

#include "base/Path.hpp"

class QWidget;

namespace platform {

// The answer to whether a file that exists is replaced, for this file alone
// or for it and every later one of the same batch.
enum class ReplaceAnswer { Yes, YesToAll, No, NoToAll };

// Message boxes and file dialogs: what an action tells the user and which
// files it asks for.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The simple message box: text, one OK button, application title, no icon.
    virtual void ShowMessage(const QString& text) = 0;
    // The same box with `informativeText` below its main text: what the
    // message means for the user, or why it came about.
    virtual void ShowMessageWithInfo(const QString& text, const QString& informativeText) = 0;
    // A batch's closing message: `text`, a few lines under it
    // (`informativeText`) and, when not empty, the whole list behind the
    // box's details button, so the box keeps a bounded size; a warning icon
    // when `warning` (something was not done).
    virtual void ShowSummary(const QString& text, const QString& informativeText,
                             const QString& details, bool warning) = 0;
    // The application's error box: error icon, application title.
    virtual void ShowErrorBox(const QString& text) = 0;
    // A question with "Да" and "Нет", "Нет" the default; true for "Да".
    virtual bool AskYesNo(const QString& question, const QString& informativeText) = 0;
    // Whether an existing file is replaced: "Да", "Да для всех", "Нет" and
    // "Нет для всех", "Нет" the default.
    virtual ReplaceAnswer AskReplace(const QString& question, const QString& informativeText) = 0;

    // File dialogs. `fileName` holds the name to start with; on true it holds
    // the chosen full path, on false (cancelled) it is unchanged.
    virtual bool ExecuteOpenDialog(QWidget* owner, QString& fileName) = 0;
    virtual bool ExecuteSaveDialog(QWidget* owner, QString& fileName) = 0;
    // A folder chooser titled `title`, likewise: `folder` starts it and on
    // true holds the chosen folder's full path.
    virtual bool ExecuteFolderDialog(QWidget* owner, const QString& title, QString& folder) = 0;
    // What the next file dialog is for, in one sentence, for screen readers
    // (the recorded prompt that says it plays while they speak). It holds
    // for that one dialog; dialogs no screen reader sees may ignore it.
    virtual void SetFileDialogPurpose(const QString& /*purpose*/) {}
    // The file dialogs remember what they browsed in `folder`, private to
    // the user, and so does the toolkit (KeepToolkitSettingsIn).
    virtual void KeepSettingsIn(const Path& folder);
};

}  // namespace platform
