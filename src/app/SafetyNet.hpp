#pragma once

#include <QString>

class LongWorkRunner;
class QWidget;
struct AppState;

namespace platform {
class Dialogs;
class WebLink;
}  // namespace platform

// Beside the four actions, what keeps the user's files recoverable: a backup
// of the key file and the log into a folder of the user's choice, and the
// folder that holds them opened in the file manager. Reached from the main
// window's context menu and from the About box.

// "Сохранить резервную копию…": asks for a folder over `owner`, starting in
// `folder` (which then holds the one chosen), writes and checks the copies
// there as long work, and says how it went.
void BackUpKeyAndLogClick(const AppState& state, platform::Dialogs& dialogs,
                          LongWorkRunner& longWork, QWidget* owner, QString& folder);

// "Открыть папку ключа": the data folder in the desktop's file manager.
void OpenKeyFolderClick(const AppState& state, platform::Dialogs& dialogs,
                        platform::WebLink& webLink);
