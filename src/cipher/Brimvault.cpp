/*
 * Ties the key, the file transforms and the encryption log together behind one object. Encrypting
 * and decrypting share one path that differs only in the subtract flag, and the log calls hand
 * logText and the key to log_, which may change both. Measuring leaves its numbers in fileSize and
 * byteSum, from where the log calls pick them up to write or find a record. keyFile is
 * dereferenced without a test, so it must be set before any call that uses the key.
 */
#include "cipher/Brimvault.hpp"

#include "base/Progress.hpp"
#include "cipher/FileTransform.hpp"
#include "cipher/Keystream.hpp"
#include "cipher/LogFormat.hpp"
#include "key/KeyFile.hpp"
#include "platform/file/File.hpp"

void Brimvault::EncryptBuffer(uint8_t* bytes, int32_t count) {
    if (count > 0) {
        ApplyKeystream(*keyFile, bytes, count, false);
    }
}

void Brimvault::DecryptBuffer(uint8_t* bytes, int32_t count) {
    if (count > 0) {
        ApplyKeystream(*keyFile, bytes, count, true);
    }
}

Outcome<encrypt_file::Result> Brimvault::EncryptFile(Path sourcePath, Path destinationPath,
                                                     const Progress* progress) {
    return TransformFile(sourcePath, destinationPath, false, progress);
}

Outcome<decrypt_file::Result> Brimvault::DecryptFile(Path sourcePath, Path destinationPath,
                                                     const Progress* progress) {
    return TransformFile(sourcePath, destinationPath, true, progress);
}

// Open, Run and Commit each go ahead only if the step before succeeded, so `done` ends as the
// first failure that stood. One function serves both directions because decrypt_file is an alias
// of encrypt_file, which makes the result types the same.
Outcome<encrypt_file::Result> Brimvault::TransformFile(const Path& sourcePath,
                                                       const Path& destinationPath, bool subtract,
                                                       const Progress* progress) {
    FileTransform transform;
    FileTransform::Done done =
        transform.Open(ReadFrom(sourcePath), WriteTo(destinationPath), ownFiles);
    // Called without a user to ask: a destination whose folder takes no new
    // file is written in place.
    if (done == encrypt_file::kCannotCreateDestination && transform.FolderRefuses()) {
        done = transform.OpenInPlace();
    }
    if (done.Succeeded()) {
        done = transform.Run(*keyFile, blockSize, subtract, progress);
    }
    if (done.Succeeded()) {
        done = transform.Commit();
    }
    return done;
}

// A file that cannot be opened leaves fileSize and byteSum as the previous measurement set them,
// so use them only after kSuccess.
Outcome<measure_file::Result> Brimvault::MeasureFile(Path path, const Progress* progress) {
    platform::File file = platform::File::OpenForReading(path);
    if (!file.IsOpen()) {
        return {measure_file::kCannotOpen, file.Reason()};
    }
    Measurement measured;
    const Outcome<measure_file::Result> done = MeasureOpenFile(file, blockSize, progress, measured);
    fileSize = measured.size;
    byteSum = measured.byteSum;
    return done;
}

bool Brimvault::CanBeRecorded(const Path& path) {
    // The leading :: picks the free function; without it this member would call itself without
    // end.
    return ::CanBeRecorded(path);
}

append_log_record::Result Brimvault::AppendLogRecord(Path sourcePath, Path encryptedPath,
                                                     const Progress* progress) {
    // Tested before measuring, so a path that cannot be recorded does not cost a read of the whole
    // file.
    if (!CanBeRecorded(sourcePath) || !CanBeRecorded(encryptedPath)) {
        return append_log_record::kCannotRecordPath;
    }
    if (MeasureFile(encryptedPath, progress) != measure_file::kSuccess) {
        return append_log_record::kCannotMeasure;
    }
    return AppendRecord(sourcePath, encryptedPath, fileSize, byteSum);
}

// Tests the paths again because callers may come here directly. The record takes positionsText as
// it stands, so it must be added before SaveLog, which draws new positions for the log itself.
// Until that save the record exists only in logText.
append_log_record::Result Brimvault::AppendRecord(const Path& sourcePath, const Path& encryptedPath,
                                                  uint64_t size, uint32_t sum) {
    if (!CanBeRecorded(sourcePath) || !CanBeRecorded(encryptedPath)) {
        return append_log_record::kCannotRecordPath;
    }
    logText += FormatLogRecord(
        {sourcePath.Bytes(), encryptedPath.Bytes(), size, sum, keyFile->positionsText});
    return append_log_record::kSuccess;
}

Outcome<save_log::Result> Brimvault::SaveLog(Path logPath) {
    // With no Progress the wait for the lock cannot be cancelled, and the empty function is
    // skipped by Save.
    return SaveLog(logPath, nullptr, {});
}

Outcome<save_log::Result> Brimvault::SaveLog(const Path& logPath, const Progress* waiting,
                                             const std::function<void()>& whileLocked) {
    return log_.Save(logPath, logText, *keyFile, waiting, whileLocked, &ownFiles.Pending());
}

// logText is cleared before the file is looked at, so records not yet saved are lost even when the
// load fails.
load_log::Result Brimvault::LoadLog(Path logPath) {
    return log_.Load(logPath, logText, *keyFile, &ownFiles.Pending());
}

// An empty path means either that the file could not be measured or that no record matched; the
// caller cannot tell which.
Path Brimvault::FindLogRecord(Path encryptedPath, const Progress* progress) {
    if (MeasureFile(encryptedPath, progress) != measure_file::kSuccess) {
        return Path();
    }
    return FindRecord(fileSize, byteSum);
}

// Matches on size and sum alone, so an encrypted file that was renamed or moved is still found,
// and of two records with the same pair the later one wins. A match also sets the key's positions,
// so decrypt before anything else moves them.
Path Brimvault::FindRecord(uint64_t size, uint32_t sum) {
    return Path(log_.Find(logText, *keyFile, size, sum));
}
