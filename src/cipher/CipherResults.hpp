#pragma once

#include <cstdint>

#include "base/ResultCode.hpp"

// The failures of Brimvault's operations; each returns kSuccess otherwise.
// The operations that read whole files take a `progress` (may be null): they
// report to it between blocks and stop when it asks them to. EncryptFile,
// DecryptFile and MeasureFile then return kCancelled; AppendLogRecord,
// stopped while it measures, fails as kCannotMeasure, and FindLogRecord finds
// nothing.

// EncryptFile and DecryptFile. After a failure the destination holds what it
// held before.
namespace encrypt_file {
enum class [[nodiscard]] Result : int32_t{
    kSuccess = 0, kCannotOpenSource = -1,
    kNoBuffer = -3,  // no block buffer
    // The destination cannot be created: also when it is the source itself, one
    // of the program's own files, or not a regular file.
    kCannotCreateDestination = -4,
    // A block cannot be read, or the source changed while it was read.
    kCannotRead = -6,
    // A block cannot be written, or the output cannot be put in place.
    kCannotWrite = -8,
    kCancelled = -100,  // its Progress asked it to stop
};
using enum Result;
}  // namespace encrypt_file
namespace decrypt_file = encrypt_file;

namespace measure_file {
enum class [[nodiscard]] Result : int32_t{
    kSuccess = 0,      kCannotOpen = -1,
    kNoBuffer = -2,     // no block buffer
    kCannotRead = -3,   // a block cannot be read
    kCancelled = -100,  // its Progress asked it to stop
};
using enum Result;
}  // namespace measure_file

// logText is unchanged on failure.
namespace append_log_record {
enum class [[nodiscard]] Result : int32_t{
    kSuccess = 0,
    kCannotMeasure = -1,  // the encrypted file, with any code
    // A path holds a tab, line feed or zero byte and cannot be recorded (checked
    // before measuring).
    kCannotRecordPath = -2,
};
using enum Result;
}  // namespace append_log_record
