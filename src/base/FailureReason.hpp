#pragma once

#include <cstdint>

// Why a file operation failed, in the terms a user can act on. Result codes
// say which step failed; this says what stood in its way.
enum class FailureReason : uint8_t {
    kNone,
    kCancelled,         // the user stopped it
    kNoSpace,           // the disk or the user's quota is full
    kNameRefused,       // the file system takes no such name (too long, bad characters)
    kNoPermission,      // the user may not read or write there
    kReadOnly,          // a read-only file system
    kMissing,           // no such file or folder
    kChanged,           // the file changed while it was read
    kProgramFile,       // one of the program's own files
    kNotRegularFile,    // a folder, device, pipe or socket
    kSameAsSource,      // the destination is the file being read
    kLinkRefused,       // a link the system does not follow for this user
    kInputOutput,       // the device reported an error
    kNoMemory,          // no memory for the buffers
    kLogUnreadable,     // another copy saved a log this key cannot read
    kUnrecordablePath,  // a path the log cannot hold (a tab or a line feed)
    kLinkAtTarget,      // a link where a file is to be written, not followed there
    kTargetChanged,     // the file to be replaced was replaced by another meanwhile
    kForeignLock,       // the log's lock file belongs to another user
    kOther,
};

// The reason an errno value gives.
FailureReason ReasonFromErrno(int error);
