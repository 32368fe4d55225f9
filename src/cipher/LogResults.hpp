#pragma once

#include <cstdint>

#include "base/ResultCode.hpp"

// The results of saving and loading the encryption log (Brimvault's SaveLog
// and LoadLog), shared by the log's file format and the log itself.

// logText is unchanged on failure; a failure leaves the log file as it was.
namespace save_log {
enum class [[nodiscard]] Result : int32_t{
    kSuccess = 0,
    kNoBuffer = -1,  // nothing happened
    // The file or its lock cannot be created; positions untouched.
    kCannotCreate = -2,
    // The header cannot be written in full; new positions drawn.
    kCannotWriteHeader = -3,
    // The body cannot be written in full, or the file cannot be put in place.
    kCannotWriteBody = -4,
    // Another copy saved a log that cannot be read under this key; positions
    // untouched.
    kUnreadableOnDisk = -5,
    kCancelled = -100,  // its Progress asked it to stop
};
using enum Result;
}  // namespace save_log

// logText is empty after any failure.
namespace load_log {
enum class [[nodiscard]] Result : int32_t{
    kSuccess = 0, kCannotOpen = -1,
    // Shorter than the header; positions partly read.
    kShortHeader = -2,
    kNoBuffer = -3,        // no body buffer
    kCannotReadBody = -4,  // the body cannot be read in full
    // The sum check fails: damaged, or another key's log.
    kSumMismatch = -5,
    kNoRoomForSum = -6,  // too short to hold its sum
    kTooLarge = -7,      // 4 GiB or more
};
using enum Result;
}  // namespace load_log
