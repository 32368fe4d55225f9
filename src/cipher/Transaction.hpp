#pragma once

#include <cstdint>

#include "base/Text.hpp"

class Brimvault;
class FileTransform;
struct Progress;

// Recording an encrypted file and putting it in place, as one step.
namespace record_and_place {
// A path holds a tab, line feed or zero byte: nothing recorded, nothing placed.
inline constexpr int32_t kCannotRecord = -1;
// The log could not be saved: nothing placed, the record taken back.
inline constexpr int32_t kCannotSave = -2;
// The log holds the record, but the output could not be put in place.
inline constexpr int32_t kCannotPlace = -3;
}  // namespace record_and_place

// Appends the record of `transform`'s finished output (its size and byte sum,
// the key's positionsText), saves the log and, still holding the log's lock,
// puts the output at its destination: two copies of the program writing one
// destination cannot leave a record that describes the other's bytes. Until
// the log is on the disk, neither the destination nor the log changes (the
// record is taken back from memory). A failure to place the output after the
// save leaves a record of a file that is not there, which matches no file.
// Waiting for the lock reports to `progress` (may be null) and stops with
// kCancelled when asked to. The reason of a failure is left in
// `vault.reason`.
int32_t RecordAndPlace(Brimvault& vault, FileTransform& transform, const Text& sourcePath,
                       const Text& destinationPath, const Text& logPath, const Progress* progress);

// A whole encryption as one transaction, for a caller with nobody to ask:
// fresh positions, the transform into a new file, RecordAndPlace. A
// destination whose folder takes no new file fails. encrypt_file's codes,
// record_and_place's or kCancelled.
int32_t EncryptAndRecord(Brimvault& vault, const Text& sourcePath, const Text& destinationPath,
                         const Text& logPath, const Progress* progress);
