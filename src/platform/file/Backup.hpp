#pragma once

#include <cstdint>

#include "base/Outcome.hpp"
#include "base/Path.hpp"
#include "platform/file/Output.hpp"

namespace platform {

namespace copy_whole_file {
enum class [[nodiscard]] Result : int32_t{
    kSuccess = 0,
    // The source cannot be opened as a regular file or read in full.
    kCannotRead = -1,
    // The copy cannot be created, written, flushed or put in place; whatever was
    // at the target stays as it was.
    kCannotWrite = -2,
    // Read back from the disk, the copy differs from what was written.
    kReadBackDiffers = -3,
};
using enum Result;
}  // namespace copy_whole_file

// Copies the file at `source` to `target`, complete or not at all: through a
// new file beside the target that is flushed and then renamed onto it; a
// link at the target as `atLink` says. With `verify`, the copy is then read
// back (past the page cache where the system allows) and compared byte for
// byte. A failure carries what stood in the way of its step (kNone when
// nothing the system reported did). Named temporaries are noted in
// `leftovers` (may be null). Codes in copy_whole_file.
Outcome<copy_whole_file::Result> CopyWholeFile(const ReadFrom& source, const WriteTo& target,
                                               bool verify, AtLink atLink,
                                               const Leftovers* leftovers);

namespace back_up_key_and_log {
enum class [[nodiscard]] Result : int32_t{
    kSuccess = 0,
    kNoKeyFile = -1,  // nothing to back up
    // The chosen folder does not exist or is no folder.
    kNoFolder = -2,
    // The chosen folder is the one the key file lies in: no copy elsewhere.
    kOwnFolder = -3,
    // The folder already holds another key file, or a log without this key file:
    // another key's backup, never replaced.
    kOtherKeyThere = -4,
    kCannotRead = -5,   // the key file or the log
    kCannotWrite = -6,  // a copy; the folder keeps what it held
    kReadBackDiffers = -7,
    // A link is where a copy would go: never written through, nothing written.
    kLinkThere = -8,
};
using enum Result;
}  // namespace back_up_key_and_log

// What a backup did beyond its result.
struct BackupDetails {
    bool logCopied = false;  // false also when there is no log yet (nothing encrypted)
};

// Writes the key file and, when there is one, the log into `folder` under
// their own names, each complete or not at all, and reads each back to check
// it byte for byte. A key file there with the same bytes (an earlier backup of
// this key) is replaced, and the log with it. The folder the key file or the
// log lies in is refused by whatever path it is reached, and a copy is never
// written through a link or over one of `own`. Codes in back_up_key_and_log;
// a failure carries what stood in the failing step's way.
Outcome<back_up_key_and_log::Result> BackUpKeyAndLog(const Path& keyFilePath,
                                                     const Path& logFilePath, const Path& folder,
                                                     const ProtectedFiles& own,
                                                     BackupDetails& details);

}  // namespace platform
