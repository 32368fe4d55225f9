/*
 * Encrypts a file and enters it in the log so that the output appears only once its record is
 * saved. EncryptAndRecord opens the transform, draws new positions and runs it; RecordAndPlace
 * then appends the record and saves the log, committing the output from inside the save. The
 * vault's logText is the shared state, cut back to its old length when the save fails.
 */
#include "cipher/Transaction.hpp"

#include "base/Progress.hpp"
#include "cipher/Brimvault.hpp"
#include "cipher/FileTransform.hpp"
#include "key/KeyFile.hpp"

Outcome<record_and_place::Result> RecordAndPlace(Brimvault& vault, FileTransform& transform,
                                                 const ReadFrom& source, const WriteTo& destination,
                                                 const Path& logPath, const Progress* progress) {
    const size_t before = vault.logText.size();
    if (vault.AppendRecord(source.path, destination.path, transform.size, transform.outputSum) !=
        append_log_record::kSuccess) {
        return {record_and_place::kCannotRecord, FailureReason::kUnrecordablePath};
    }
    // Starts as a failure, so that only a Commit that ran and succeeded can count as placed.
    FileTransform::Done placed{encrypt_file::kCannotWrite};
    const Outcome<save_log::Result> saved =
        vault.SaveLog(logPath, progress, [&] { placed = transform.Commit(); });
    if (!saved.Succeeded()) {
        // A failed save leaves logText as it was before it, record included.
        vault.logText.resize(before);
        return {saved == save_log::kCancelled ? record_and_place::kCancelled
                                              : record_and_place::kCannotSave,
                saved.reason};
    }
    if (!placed.Succeeded()) {
        return {record_and_place::kCannotPlace, placed.reason};
    }
    return record_and_place::kSuccess;
}

encrypt_and_record::Result EncryptAndRecord(Brimvault& vault, const ReadFrom& source,
                                            const WriteTo& destination, const Path& logPath,
                                            const Progress* progress) {
    if (!Brimvault::CanBeRecorded(source.path) || !Brimvault::CanBeRecorded(destination.path)) {
        return {.record = record_and_place::kCannotRecord,
                .reason = FailureReason::kUnrecordablePath};
    }
    FileTransform transform;
    FileTransform::Done done = transform.Open(source, destination, vault.ownFiles);
    if (done.Succeeded()) {
        // Drawn only once the files are open, so a failed open uses up no positions, and before
        // Run, which encrypts with this key.
        vault.keyFile->NewPositions();
        done = transform.Run(*vault.keyFile, vault.blockSize, false, progress);
    }
    if (!done.Succeeded()) {
        // The record result keeps its default kSuccess here; the transform's code alone marks the
        // failure.
        return {.transform = done.code, .reason = done.reason};
    }
    const Outcome<record_and_place::Result> recorded =
        RecordAndPlace(vault, transform, source, destination, logPath, progress);
    return {.record = recorded.code, .reason = recorded.reason};
}
