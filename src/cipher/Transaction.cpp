#include "cipher/Transaction.hpp"

#include "base/Progress.hpp"
#include "cipher/Brimvault.hpp"
#include "cipher/FileTransform.hpp"
#include "key/KeyFile.hpp"

record_and_place::Result RecordAndPlace(Brimvault& vault, FileTransform& transform,
                                        const Path& sourcePath, const Path& destinationPath,
                                        const Path& logPath, const Progress* progress) {
    const size_t before = vault.logText.size();
    if (vault.AppendRecord(sourcePath, destinationPath, transform.size, transform.outputSum) !=
        append_log_record::kSuccess) {
        vault.reason = FailureReason::kUnrecordablePath;
        return record_and_place::kCannotRecord;
    }
    bool placed = false;
    const save_log::Result saved = vault.SaveLog(
        logPath, progress, [&] { placed = transform.Commit() == encrypt_file::kSuccess; });
    if (saved != save_log::kSuccess) {
        // A failed save leaves logText as it was before it, record included.
        vault.logText.resize(before);
        return saved == save_log::kCancelled ? record_and_place::kCancelled
                                             : record_and_place::kCannotSave;
    }
    if (!placed) {
        vault.reason = transform.reason;
        return record_and_place::kCannotPlace;
    }
    vault.reason = FailureReason::kNone;
    return record_and_place::kSuccess;
}

encrypt_and_record::Result EncryptAndRecord(Brimvault& vault, const Path& sourcePath,
                                            const Path& destinationPath, const Path& logPath,
                                            const Progress* progress) {
    if (!Brimvault::CanBeRecorded(sourcePath) || !Brimvault::CanBeRecorded(destinationPath)) {
        vault.reason = FailureReason::kUnrecordablePath;
        return {.record = record_and_place::kCannotRecord};
    }
    FileTransform transform;
    encrypt_file::Result result = transform.Open(sourcePath, destinationPath, vault.ownFiles);
    if (result == encrypt_file::kSuccess) {
        vault.keyFile->NewPositions();
        result = transform.Run(vault, false, progress);
    }
    if (result != encrypt_file::kSuccess) {
        vault.reason = transform.reason;
        return {.transform = result};
    }
    return {.record =
                RecordAndPlace(vault, transform, sourcePath, destinationPath, logPath, progress)};
}
