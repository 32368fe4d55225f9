#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "base/Progress.hpp"
#include "cipher/Brimvault.hpp"
#include "cipher/LogFormat.hpp"
#include "key/KeyFile.hpp"
#include "platform/file/Backup.hpp"
#include "platform/file/File.hpp"
#include "platform/file/Lock.hpp"
#include "platform/file/Output.hpp"
#include "platform/file/ProgramFolders.hpp"

namespace {

// The log's second copy follows every save, under the save's lock, so that
// losing or damaging the log costs no record. A copy that cannot be written
// leaves the saved log as it is; the next save writes it again.
void WriteLogCopy(const Text& logPath) {
    int error = 0;
    platform::CopyWholeFile(logPath, platform::LogCopyPathFor(logPath), false, error);
}

}  // namespace

bool Brimvault::CanBeRecorded(const Text& path) {
    return ::CanBeRecorded(path);
}

int32_t Brimvault::AppendLogRecord(Text sourcePath, Text encryptedPath, const Progress* progress) {
    if (!CanBeRecorded(sourcePath) || !CanBeRecorded(encryptedPath)) {
        return append_log_record::kCannotRecordPath;
    }
    if (MeasureFile(encryptedPath, progress) != kSuccess) {
        return append_log_record::kCannotMeasure;
    }
    return AppendRecord(sourcePath, encryptedPath, fileSize, byteSum);
}

int32_t Brimvault::AppendRecord(const Text& sourcePath, const Text& encryptedPath, uint64_t size,
                                uint32_t sum) {
    if (!CanBeRecorded(sourcePath) || !CanBeRecorded(encryptedPath)) {
        return append_log_record::kCannotRecordPath;
    }
    logText += FormatLogRecord({sourcePath, encryptedPath, size, sum, keyFile->positionsText});
    return kSuccess;
}

int32_t Brimvault::SaveLog(Text logPath) {
    return SaveLog(logPath, nullptr, {});
}

int32_t Brimvault::SaveLog(const Text& logPath, const Progress* waiting,
                           const std::function<void()>& whileLocked) {
    if (platform::KindOf(logPath) == platform::PathKind::Folder) {
        reason = FailureReason::kNotRegularFile;
        return save_log::kCannotCreate;
    }
    // Every copy of the program saves under the same lock, so none of them
    // writes over records another one saved after it last looked.
    const platform::ExclusiveLock lock(platform::LockPathFor(logPath), [waiting] {
        return waiting == nullptr || waiting->Continue(0, 0);
    });
    if (lock.GaveUp()) {
        reason = FailureReason::kCancelled;
        return kCancelled;
    }
    if (!lock.IsHeld()) {
        reason = ReasonFromErrno(errno);
        return save_log::kCannotCreate;
    }
    if (logPath != logPath_) {
        // Saved somewhere this object never loaded from: what it holds
        // replaces whatever is there, as a plain save would.
        logPath_ = logPath;
        loggedLength_ = logText.size();
        logOnDisk_ = platform::IdentityAt(logPath);
    }
    Text merged;
    platform::FileIdentity readIdentity;
    size_t readLength = 0;
    if (RefreshLog(merged, readIdentity, readLength) != kSuccess) {
        reason = FailureReason::kLogUnreadable;
        return save_log::kUnreadableOnDisk;  // what another copy saved is kept as it is
    }

    std::vector<uint8_t> body = PlainLogBody(merged);
    if (body.empty()) {
        reason = FailureReason::kNoMemory;
        return save_log::kNoBuffer;
    }
    // The old log is replaced only by a complete new one: a save that fails
    // part-way must not cost the records already on disk.
    platform::AtomicFile file(logPath);
    if (!file.IsOpen()) {
        reason = file.reason();
        return save_log::kCannotCreate;
    }
    KeyFile& key = *keyFile;
    key.NewPositions();

    const std::vector<uint8_t> header = EncodeLogHeader(key);
    const auto headerLength = static_cast<int64_t>(header.size());
    if (file.Write(header.data(), headerLength) != headerLength) {
        reason = file.reason();
        return save_log::kCannotWriteHeader;
    }

    ApplyLogKeystream(key, body.data(), body.size(), false);
    const auto bodyLength = static_cast<int64_t>(body.size());
    if (file.Write(body.data(), bodyLength) != bodyLength || !file.Commit()) {
        reason = file.reason();
        return save_log::kCannotWriteBody;
    }
    logText = std::move(merged);
    loggedLength_ = logText.size();
    logOnDisk_ = platform::IdentityAt(logPath);  // still under the lock
    WriteLogCopy(logPath);
    if (whileLocked) {
        whileLocked();
    }
    return kSuccess;
}

int32_t Brimvault::RefreshLog(Text& merged, platform::FileIdentity& identity, size_t& diskLength) {
    bool known = true;
    const platform::FileIdentity now = platform::IdentityAt(logPath_, &known);
    if (!known) {
        return load_log::kCannotOpen;
    }
    if (now == logOnDisk_) {
        merged = logText;
        identity = logOnDisk_;
        diskLength = loggedLength_;
        return kSuccess;
    }
    if (!now.exists) {
        // The file is gone: everything this copy knows is written again.
        merged = logText;
        identity = now;
        diskLength = 0;
        return kSuccess;
    }
    Text disk;
    const int32_t result = ReadLogKeepingPositions(logPath_, disk, identity);
    if (result != kSuccess) {
        return result;
    }
    diskLength = disk.size();
    merged = std::move(disk);
    merged.append(logText, std::min(loggedLength_, logText.size()));
    return kSuccess;
}

int32_t Brimvault::LoadLog(Text logPath) {
    logText.clear();
    logPath_ = logPath;
    loggedLength_ = 0;
    logOnDisk_ = {};
    logRestoredFromCopy_ = false;
    // Only "no such file" (or a folder) is no log; a log that cannot be
    // looked up fails like one that cannot be opened.
    if (platform::NoFileAt(logPath)) {
        return LoadLogCopy(logPath, kSuccess);
    }
    const int32_t result = ReadLog(logPath, logText, logOnDisk_);
    if (result != kSuccess) {
        logText.clear();
        logOnDisk_ = {};
        return LoadLogCopy(logPath, result);
    }
    loggedLength_ = logText.size();
    return kSuccess;
}

int32_t Brimvault::LoadLogCopy(const Text& logPath, int32_t logResult) {
    // A log that cannot be opened (or looked up) may be whole and only out of
    // reach: nothing stands in for it, nothing replaces it.
    if (logResult == load_log::kCannotOpen || logResult == load_log::kNoBuffer) {
        return logResult;
    }
    const platform::FileIdentity seen = platform::IdentityAt(logPath);
    const Text copyPath = platform::LogCopyPathFor(logPath);
    Text text;
    platform::FileIdentity copyIdentity;
    if (platform::NoFileAt(copyPath) || ReadLog(copyPath, text, copyIdentity) != kSuccess) {
        return logResult;
    }
    logText = std::move(text);
    loggedLength_ = logText.size();
    logRestoredFromCopy_ = true;
    // Written back at once, so that the log on disk holds every record again
    // and the next save merges from it as usual; only over what this load
    // found there, never over a log another copy of the program saved since.
    platform::ExclusiveLock lock(platform::LockPathFor(logPath));
    int error = 0;
    if (lock.IsHeld() && platform::IdentityAt(logPath) == seen &&
        platform::CopyWholeFile(copyPath, logPath, false, error) == kSuccess) {
        logOnDisk_ = platform::IdentityAt(logPath);
    } else {
        // Not written back: the next save writes over what was found, as over
        // a log this copy loaded itself.
        logOnDisk_ = seen;
    }
    return kSuccess;
}

int32_t Brimvault::ReadLogKeepingPositions(const Text& path, Text& text,
                                           platform::FileIdentity& identity) {
    KeyFile& key = *keyFile;
    const std::vector<uint32_t> positions = key.positions;
    const int32_t result = ReadLog(path, text, identity);
    key.positions = positions;
    return result;
}

int32_t Brimvault::ReadLog(const Text& path, Text& text, platform::FileIdentity& identity) {
    text.clear();
    platform::File file = platform::File::OpenForReading(path);
    if (!file.IsOpen()) {
        return load_log::kCannotOpen;
    }
    identity = platform::IdentityOf(file);
    // The body length is a 32-bit count: a larger file is refused rather than
    // read as the remainder of its size.
    const uint64_t size = FileSizeOf(file);
    if (size > UINT32_MAX) {
        return load_log::kTooLarge;
    }

    std::vector<uint8_t> header(uint64_t{4} * keyFile->keyCount);
    const int64_t headerRead = file.Read(header.data(), static_cast<int64_t>(header.size()));
    header.resize(static_cast<size_t>(std::max<int64_t>(headerRead, 0)));
    if (!DecodeLogHeader(header, *keyFile)) {
        return load_log::kShortHeader;
    }
    // Without room for its sum the body cannot be checked, nor its text found.
    if (size < header.size() + 4) {
        return load_log::kNoRoomForSum;
    }

    std::vector<uint8_t> body;
    try {
        body.resize(size - header.size());
    } catch (const std::bad_alloc&) {
        return load_log::kNoBuffer;
    }
    const auto bodyLength = static_cast<int64_t>(body.size());
    if (file.Read(body.data(), bodyLength) != bodyLength) {
        return load_log::kCannotReadBody;
    }
    file.Close();
    return DecodeLogBody(body, *keyFile, text) ? kSuccess : load_log::kSumMismatch;
}

Text Brimvault::FindLogRecord(Text encryptedPath, const Progress* progress) {
    if (MeasureFile(encryptedPath, progress) != kSuccess) {
        return Text();
    }
    return FindRecord(fileSize, byteSum);
}

void Brimvault::Refresh() {
    // Another copy of the program may have recorded the file since this one
    // read the log. When the newer log cannot be read, the one in memory serves.
    if (!logPath_.empty()) {
        Text merged;
        platform::FileIdentity identity;
        size_t diskLength = 0;
        if (RefreshLog(merged, identity, diskLength) == kSuccess) {
            logText = std::move(merged);
            loggedLength_ = diskLength;
            logOnDisk_ = identity;
        }
    }
}

Text Brimvault::FindRecord(uint64_t measuredSize, uint32_t measuredSum) {
    Refresh();
    const std::optional<LogRecord> record = LastLogRecordWith(logText, measuredSize, measuredSum);
    if (!record) {
        return Text();
    }
    // Read within the record, so a positions field holding too few numbers
    // gives 0 for the rest instead of numbers taken from the next record.
    keyFile->positions = ReadPositions(record->positions, keyFile->keyCount);
    return record->source;
}
