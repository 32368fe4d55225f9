#pragma once

#include "base/Path.hpp"

namespace platform {

// Where the running program reads its recordings and keeps the user's files.
struct ProgramFolders {
    Path prompts;  // the recordings: beside the program, or where they were installed
    Path data;     // the key file and the log
};

// The one rule for both folders, given the folder of the executable.
// Installed (the recordings lie in the installed data folder relative to the
// executable, as `cmake --install` lays them out): recordings from there, the
// user's files in UserDataFolder(), even where the user could write beside the
// program (root, a prefix in the home folder). A portable folder (the build
// folder or a copy of it): recordings beside the program, and the user's files
// too when the user may write that folder; otherwise UserDataFolder().
ProgramFolders LocateFolders(const Path& programFolder);

// "$XDG_DATA_HOME/OrloBrimvault", or "$HOME/.local/share/OrloBrimvault" when
// XDG_DATA_HOME is unset, empty or not absolute. "" when no home is known.
Path UserDataFolder();

// Creates `folder` and its missing parents, each new one private to the user
// (mode 0700). True when `folder` is a folder afterwards.
bool MakePrivateFolder(const Path& folder);

// The second copy of the log, beside it, which a load falls back to when the
// log itself is missing or damaged.
Path LogCopyPathFor(const Path& logPath);

// The folder beside the log where the program notes its unplaced temporaries.
Path PendingRecordsFolderFor(const Path& logPath);

// True when the user may create files in `folder`. A folder without any write
// bit counts as read-only for root too.
bool FolderWritable(const Path& folder);

}  // namespace platform
