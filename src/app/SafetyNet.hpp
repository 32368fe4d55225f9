#pragma once

class QWidget;

// Beside the four actions, what keeps the user's files recoverable: a backup
// of the key file and the log into a folder of the user's choice, and the
// folder that holds them opened in the file manager. Reached from the main
// window's context menu and from the About box.

// "Сохранить резервную копию…": asks for a folder over `owner`, writes and
// checks the copies there as long work, and says how it went.
void BackUpKeyAndLogClick(QWidget* owner);

// "Открыть папку ключа": the data folder in the desktop's file manager.
void OpenKeyFolderClick();
