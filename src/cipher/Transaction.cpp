#include "cipher/Transaction.hpp"

#include "base/Progress.hpp"
#include "cipher/Brimvault.hpp"
#include "cipher/FileTransform.hpp"
#include "key/KeyFile.hpp"

int32_t RecordAndPlace(Brimvault& vault, FileTransform& transform, const Text& sourcePath,
                       const Text& destinationPath, const Text& logPath, const Progress* progress) {
    const size_t before = vault.logText.size();
    if (vault.AppendRecord(sourcePath, destinationPath, transform.size, transform.outputSum) !=
        kSuccess) {
        vault.reason = FailureReason::kUnrecordablePath;
        return record_and_place::kCannotRecord;
    }
    int32_t placed = record_and_place::kCannotPlace;
    const int32_t saved = vault.SaveLog(logPath, progress, [&] { placed = transform.Commit(); });
    if (saved != kSuccess) {
        // A failed save leaves logText as it was before it, record included.
        vault.logText.resize(before);
        return saved == kCancelled ? kCancelled : record_and_place::kCannotSave;
    }
    if (placed != kSuccess) {
        vault.reason = transform.reason;
        return record_and_place::kCannotPlace;
    }
    vault.reason = FailureReason::kNone;
    return kSuccess;
}

int32_t EncryptAndRecord(Brimvault& vault, const Text& sourcePath, const Text& destinationPath,
                         const Text& logPath, const Progress* progress) {
    if (!Brimvault::CanBeRecorded(sourcePath) || !Brimvault::CanBeRecorded(destinationPath)) {
        vault.reason = FailureReason::kUnrecordablePath;
        return record_and_place::kCannotRecord;
    }
    FileTransform transform;
    int32_t result = transform.Open(sourcePath, destinationPath, vault.ownFiles);
    if (result == kSuccess) {
        vault.keyFile->NewPositions();
        result = transform.Run(vault, false, progress);
    }
    if (result != kSuccess) {
        vault.reason = transform.reason;
        return result;
    }
    return RecordAndPlace(vault, transform, sourcePath, destinationPath, logPath, progress);
}
