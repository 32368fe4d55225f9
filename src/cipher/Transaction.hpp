#pragma once

#include <cstdint>

#include "base/Outcome.hpp"
#include "base/Path.hpp"
#include "cipher/CipherResults.hpp"

class Brimvault;
class FileTransform;
struct Progress;

// Recording an encrypted file and putting it in place, as one step.
namespace record_and_place {
enum class [[nodiscard]] Result : int32_t{
    kSuccess = 0,
    // A path holds a tab, line feed or zero byte: nothing recorded, nothing placed.
    kCannotRecord = -1,
    // The log could not be saved: nothing placed, the record taken back.
    kCannotSave = -2,
    // The log holds the record, but the output could not be put in place.
    kCannotPlace = -3,
    kCancelled = -100,  // its Progress asked it to stop
};
using enum Result;
}  // namespace record_and_place

// Appends the record of `transform`'s finished output (its size and byte sum,
// the key's positionsText), saves the log and, still holding the log's lock,
// puts the output at its destination: two copies of the program writing one
// destination cannot leave a record that describes the other's bytes. Until
// the log is on the disk, neither the destination nor the log changes (the
// record is taken back from memory). A failure to place the output after the
// save leaves a record of a file that is not there, which matches no file.
// Waiting for the lock reports to `progress` (may be null) and stops with
// kCancelled when asked to. A failure carries what stood in its way.
Outcome<record_and_place::Result> RecordAndPlace(Brimvault& vault, FileTransform& transform,
                                                 const ReadFrom& source, const WriteTo& destination,
                                                 const Path& logPath, const Progress* progress);

// What EncryptAndRecord did: the transform's result and, once the transform
// succeeded, the recording's. Two results rather than one code, as the two
// operations' values overlap; the reason is the failing one's.
namespace encrypt_and_record {
struct [[nodiscard]] Result {
    encrypt_file::Result transform = encrypt_file::kSuccess;
    record_and_place::Result record = record_and_place::kSuccess;
    FailureReason reason = FailureReason::kNone;
    [[nodiscard]] bool Succeeded() const {
        return transform == encrypt_file::kSuccess && record == record_and_place::kSuccess;
    }
};
}  // namespace encrypt_and_record

// A whole encryption as one transaction, for a caller with nobody to ask:
// fresh positions, the transform into a new file, RecordAndPlace. A
// destination whose folder takes no new file fails. A path that cannot be
// recorded fails as record_and_place::kCannotRecord before anything is read.
encrypt_and_record::Result EncryptAndRecord(Brimvault& vault, const ReadFrom& source,
                                            const WriteTo& destination, const Path& logPath,
                                            const Progress* progress);
