#include "cipher/Brimvault.hpp"

#include "base/Progress.hpp"
#include "cipher/FileTransform.hpp"
#include "cipher/Keystream.hpp"
#include "cipher/LogFormat.hpp"
#include "key/KeyFile.hpp"
#include "platform/file/File.hpp"

uint64_t FileSizeOf(platform::File& file) {
    return file.SizeBySeeking();
}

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

encrypt_file::Result Brimvault::EncryptFile(Text sourcePath, Text destinationPath,
                                            const Progress* progress) {
    return TransformFile(sourcePath, destinationPath, false, progress);
}

decrypt_file::Result Brimvault::DecryptFile(Text sourcePath, Text destinationPath,
                                            const Progress* progress) {
    return TransformFile(sourcePath, destinationPath, true, progress);
}

encrypt_file::Result Brimvault::TransformFile(const Text& sourcePath, const Text& destinationPath,
                                              bool subtract, const Progress* progress) {
    FileTransform transform;
    encrypt_file::Result result = transform.Open(sourcePath, destinationPath, ownFiles);
    // Called without a user to ask: a destination whose folder takes no new
    // file is written in place.
    if (result == encrypt_file::kCannotCreateDestination && transform.FolderRefuses() &&
        transform.OpenInPlace()) {
        result = encrypt_file::kSuccess;
    }
    if (result == encrypt_file::kSuccess) {
        result = transform.Run(*this, subtract, progress);
    }
    if (result == encrypt_file::kSuccess) {
        result = transform.Commit();
    }
    reason = transform.reason;
    return result;
}

measure_file::Result Brimvault::MeasureFile(Text path, const Progress* progress) {
    platform::File file = platform::File::OpenForReading(path);
    if (!file.IsOpen()) {
        return measure_file::kCannotOpen;
    }
    Measurement measured;
    const measure_file::Result result = MeasureOpenFile(file, blockSize, progress, measured);
    fileSize = measured.size;
    byteSum = measured.byteSum;
    return result;
}

bool Brimvault::CanBeRecorded(const Text& path) {
    return ::CanBeRecorded(path);
}

append_log_record::Result Brimvault::AppendLogRecord(Text sourcePath, Text encryptedPath,
                                                     const Progress* progress) {
    if (!CanBeRecorded(sourcePath) || !CanBeRecorded(encryptedPath)) {
        return append_log_record::kCannotRecordPath;
    }
    if (MeasureFile(encryptedPath, progress) != measure_file::kSuccess) {
        return append_log_record::kCannotMeasure;
    }
    return AppendRecord(sourcePath, encryptedPath, fileSize, byteSum);
}

append_log_record::Result Brimvault::AppendRecord(const Text& sourcePath, const Text& encryptedPath,
                                                  uint64_t size, uint32_t sum) {
    if (!CanBeRecorded(sourcePath) || !CanBeRecorded(encryptedPath)) {
        return append_log_record::kCannotRecordPath;
    }
    logText += FormatLogRecord({sourcePath, encryptedPath, size, sum, keyFile->positionsText});
    return append_log_record::kSuccess;
}

save_log::Result Brimvault::SaveLog(Text logPath) {
    return SaveLog(logPath, nullptr, {});
}

save_log::Result Brimvault::SaveLog(const Text& logPath, const Progress* waiting,
                                    const std::function<void()>& whileLocked) {
    return log_.Save(logPath, logText, *keyFile, waiting, whileLocked, reason);
}

load_log::Result Brimvault::LoadLog(Text logPath) {
    return log_.Load(logPath, logText, *keyFile);
}

Text Brimvault::FindLogRecord(Text encryptedPath, const Progress* progress) {
    if (MeasureFile(encryptedPath, progress) != measure_file::kSuccess) {
        return Text();
    }
    return FindRecord(fileSize, byteSum);
}

Text Brimvault::FindRecord(uint64_t size, uint32_t sum) {
    return log_.Find(logText, *keyFile, size, sum);
}
