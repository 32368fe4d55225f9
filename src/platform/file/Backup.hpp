#pragma once

#include <cstdint>

#include "base/Text.hpp"

namespace platform {

namespace copy_whole_file {
// The source cannot be opened as a regular file or read in full.
inline constexpr int32_t kCannotRead = -1;
// The copy cannot be created, written, flushed or put in place; whatever was
// at the target stays as it was.
inline constexpr int32_t kCannotWrite = -2;
// Read back from the disk, the copy differs from what was written.
inline constexpr int32_t kReadBackDiffers = -3;
}  // namespace copy_whole_file

// Copies the file at `source` to `target`, complete or not at all: through a
// new file beside the target that is flushed and then renamed onto it. With
// `verify`, the copy is then read back (past the page cache where the system
// allows) and compared byte for byte. `error` gets the system's error number
// of the step that failed, 0 when none applies. Codes in copy_whole_file.
int32_t CopyWholeFile(const Text& source, const Text& target, bool verify, int& error);

namespace back_up_key_and_log {
inline constexpr int32_t kNoKeyFile = -1;  // nothing to back up
// The chosen folder does not exist or is no folder.
inline constexpr int32_t kNoFolder = -2;
// The chosen folder is the one the key file lies in: no copy elsewhere.
inline constexpr int32_t kOwnFolder = -3;
// The folder already holds another key file, or a log without this key file:
// another key's backup, never replaced.
inline constexpr int32_t kOtherKeyThere = -4;
inline constexpr int32_t kCannotRead = -5;   // the key file or the log
inline constexpr int32_t kCannotWrite = -6;  // a copy; the folder keeps what it held
inline constexpr int32_t kReadBackDiffers = -7;
}  // namespace back_up_key_and_log

// What a backup did beyond its result.
struct BackupDetails {
    int error = 0;           // the system's error number of the failing step, or 0
    bool logCopied = false;  // false also when there is no log yet (nothing encrypted)
};

// Writes the key file and, when there is one, the log into `folder` under
// their own names, each complete or not at all, and reads each back to check
// it byte for byte. A key file there with the same bytes (an earlier backup of
// this key) is replaced, and the log with it. Codes in back_up_key_and_log.
int32_t BackUpKeyAndLog(const Text& keyFilePath, const Text& logFilePath, const Text& folder,
                        BackupDetails& details);

}  // namespace platform
