#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/ByteSum.hpp"
#include "base/DecimalText.hpp"
#include "base/LittleEndian.hpp"
#include "base/Progress.hpp"
#include "cipher/Brimvault.hpp"
#include "key/KeyFile.hpp"
#include "platform/file/Backup.hpp"
#include "platform/file/File.hpp"
#include "platform/file/Lock.hpp"
#include "platform/file/Output.hpp"
#include "platform/file/ProgramFolders.hpp"

namespace {

// EncryptBuffer and DecryptBuffer take a 32-bit count while a log body may be
// longer; the keystream split into runs is the same stream.
void ApplyInRuns(Brimvault& vault, uint8_t* bytes, uint64_t count, bool decrypt) {
    constexpr uint64_t kRun = uint64_t{1} << 30;
    while (count > 0) {
        const auto n = static_cast<int32_t>(count < kRun ? count : kRun);
        if (decrypt) {
            vault.DecryptBuffer(bytes, n);
        } else {
            vault.EncryptBuffer(bytes, n);
        }
        bytes += n;
        count -= static_cast<uint64_t>(n);
    }
}

// The log's second copy follows every save, under the save's lock, so that
// losing or damaging the log costs no record. A copy that cannot be written
// leaves the saved log as it is; the next save writes it again.
void WriteLogCopy(const Text& logPath) {
    int error = 0;
    platform::CopyWholeFile(logPath, platform::LogCopyPathFor(logPath), false, error);
}

}  // namespace

// A zero byte would end the text when the log is loaded again, losing every
// later record.
bool Brimvault::CanBeRecorded(const Text& path) {
    return path.find_first_of(Text("\t\n\0", 3)) == Text::npos;
}

append_log_record::Result Brimvault::AppendLogRecord(Text sourcePath, Text encryptedPath) {
    if (!CanBeRecorded(sourcePath) || !CanBeRecorded(encryptedPath)) {
        return append_log_record::kCannotRecordPath;
    }
    if (MeasureFile(encryptedPath) != measure_file::kSuccess) {
        return append_log_record::kCannotMeasure;
    }
    return AppendRecord(sourcePath, encryptedPath, fileSize, byteSum);
}

append_log_record::Result Brimvault::AppendRecord(const Text& sourcePath, const Text& encryptedPath,
                                                  uint64_t size, uint32_t sum) {
    if (!CanBeRecorded(sourcePath) || !CanBeRecorded(encryptedPath)) {
        return append_log_record::kCannotRecordPath;
    }
    Text record = sourcePath;
    record += '\t';
    record += encryptedPath;
    record += '\t';
    AppendDecimal(record, size);
    record += '\t';
    AppendDecimal(record, sum);
    record += '\t';
    record += keyFile->positionsText;
    record += '\n';
    logText += record;
    return append_log_record::kSuccess;
}

save_log::Result Brimvault::SaveLog(Text logPath) {
    return SaveLog(logPath, nullptr, {});
}

save_log::Result Brimvault::SaveLog(const Text& logPath, const Progress* waiting,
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
        return save_log::kCancelled;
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
    if (RefreshLog(merged, readIdentity, readLength) != load_log::kSuccess) {
        reason = FailureReason::kLogUnreadable;
        return save_log::kUnreadableOnDisk;  // what another copy saved is kept as it is
    }

    const uint64_t length = merged.size();
    std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[length + 4]);
    if (!body) {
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

    std::vector<uint8_t> header(uint64_t{4} * key.keyCount);
    for (uint32_t j = 0; j < key.keyCount; ++j) {
        PutLittleEndian32(&header[uint64_t{4} * j], key.positions[j]);
    }
    const auto headerLength = static_cast<int64_t>(header.size());
    if (file.Write(header.data(), headerLength) != headerLength) {
        reason = file.reason();
        return save_log::kCannotWriteHeader;
    }

    std::memcpy(body.get(), merged.data(), length);
    PutLittleEndian32(body.get() + length, ByteSum(body.get(), length));
    ApplyInRuns(*this, body.get(), length + 4, false);
    const auto bodyLength = static_cast<int64_t>(length + 4);
    if (file.Write(body.get(), bodyLength) != bodyLength || !file.Commit()) {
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
    return save_log::kSuccess;
}

load_log::Result Brimvault::RefreshLog(Text& merged, platform::FileIdentity& identity,
                                       size_t& diskLength) {
    bool known = true;
    const platform::FileIdentity now = platform::IdentityAt(logPath_, &known);
    if (!known) {
        return load_log::kCannotOpen;
    }
    if (now == logOnDisk_) {
        merged = logText;
        identity = logOnDisk_;
        diskLength = loggedLength_;
        return load_log::kSuccess;
    }
    if (!now.exists) {
        // The file is gone: everything this copy knows is written again.
        merged = logText;
        identity = now;
        diskLength = 0;
        return load_log::kSuccess;
    }
    Text disk;
    const load_log::Result result = ReadLogKeepingPositions(logPath_, disk, identity);
    if (result != load_log::kSuccess) {
        return result;
    }
    diskLength = disk.size();
    merged = std::move(disk);
    merged.append(logText, std::min(loggedLength_, logText.size()));
    return load_log::kSuccess;
}

load_log::Result Brimvault::LoadLog(Text logPath) {
    logText.clear();
    logPath_ = logPath;
    loggedLength_ = 0;
    logOnDisk_ = {};
    logRestoredFromCopy_ = false;
    // Only "no such file" (or a folder) is no log; a log that cannot be
    // looked up fails like one that cannot be opened.
    if (platform::NoFileAt(logPath)) {
        return LoadLogCopy(logPath, load_log::kSuccess);
    }
    const load_log::Result result = ReadLog(logPath, logText, logOnDisk_);
    if (result != load_log::kSuccess) {
        logText.clear();
        logOnDisk_ = {};
        return LoadLogCopy(logPath, result);
    }
    loggedLength_ = logText.size();
    return load_log::kSuccess;
}

load_log::Result Brimvault::LoadLogCopy(const Text& logPath, load_log::Result logResult) {
    // A log that cannot be opened (or looked up) may be whole and only out of
    // reach: nothing stands in for it, nothing replaces it.
    if (logResult == load_log::kCannotOpen || logResult == load_log::kNoBuffer) {
        return logResult;
    }
    const platform::FileIdentity seen = platform::IdentityAt(logPath);
    const Text copyPath = platform::LogCopyPathFor(logPath);
    Text text;
    platform::FileIdentity copyIdentity;
    if (platform::NoFileAt(copyPath) ||
        ReadLog(copyPath, text, copyIdentity) != load_log::kSuccess) {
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
        platform::CopyWholeFile(copyPath, logPath, false, error) ==
            platform::copy_whole_file::kSuccess) {
        logOnDisk_ = platform::IdentityAt(logPath);
    } else {
        // Not written back: the next save writes over what was found, as over
        // a log this copy loaded itself.
        logOnDisk_ = seen;
    }
    return load_log::kSuccess;
}

load_log::Result Brimvault::ReadLogKeepingPositions(const Text& path, Text& text,
                                                    platform::FileIdentity& identity) {
    KeyFile& key = *keyFile;
    const std::vector<uint32_t> positions = key.positions;
    const load_log::Result result = ReadLog(path, text, identity);
    key.positions = positions;
    return result;
}

load_log::Result Brimvault::ReadLog(const Text& path, Text& text,
                                    platform::FileIdentity& identity) {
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

    KeyFile& key = *keyFile;
    if (key.positions.size() < key.keyCount) {
        key.positions.resize(key.keyCount);
    }
    const uint64_t headerLength = uint64_t{4} * key.keyCount;
    const int64_t headerRead = file.Read(key.positions.data(), static_cast<int64_t>(headerLength));
    // Read in place, so a short header leaves the positions as far as it got;
    // the file's numbers are little-endian whatever the host.
    for (uint32_t j = 0; j < key.keyCount; ++j) {
        uint8_t bytes[4];
        std::memcpy(bytes, &key.positions[j], 4);
        key.positions[j] = GetLittleEndian32(bytes);
    }
    if (headerRead != static_cast<int64_t>(headerLength)) {
        return load_log::kShortHeader;
    }
    // Without room for its sum the body cannot be checked, nor its text found.
    if (size < headerLength + 4) {
        return load_log::kNoRoomForSum;
    }

    const uint64_t bodyLength = size - headerLength;
    std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[bodyLength]);
    if (!body) {
        return load_log::kNoBuffer;
    }
    if (file.Read(body.get(), static_cast<int64_t>(bodyLength)) !=
        static_cast<int64_t>(bodyLength)) {
        return load_log::kCannotReadBody;
    }
    file.Close();

    ApplyInRuns(*this, body.get(), bodyLength, true);
    const uint64_t textLength = bodyLength - 4;
    if (ByteSum(body.get(), textLength) != GetLittleEndian32(body.get() + textLength)) {
        return load_log::kSumMismatch;
    }
    const auto* chars = reinterpret_cast<const char*>(body.get());
    const void* zero = std::memchr(chars, 0, textLength);
    text.assign(chars, zero != nullptr ? static_cast<const char*>(zero) : chars + textLength);
    return load_log::kSuccess;
}

Text Brimvault::FindLogRecord(Text encryptedPath) {
    if (MeasureFile(encryptedPath) != measure_file::kSuccess) {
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
        if (RefreshLog(merged, identity, diskLength) == load_log::kSuccess) {
            logText = std::move(merged);
            loggedLength_ = diskLength;
            logOnDisk_ = identity;
        }
    }
}

Text Brimvault::FindRecord(uint64_t measuredSize, uint32_t measuredSum) {
    Refresh();
    const KeyFile& key = *keyFile;
    Text result;
    const char* p = logText.data();
    const char* const textEnd = p + logText.size();
    while (p < textEnd) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', textEnd - p));
        if (lineEnd == nullptr) {
            lineEnd = textEnd;
        }
        const char* fieldEnds[4] = {};
        const char* q = p;
        int tabs = 0;
        for (; tabs < 4; ++tabs) {
            const char* tab = static_cast<const char*>(std::memchr(q, '\t', lineEnd - q));
            if (tab == nullptr) {
                break;
            }
            fieldEnds[tabs] = tab;
            q = tab + 1;
        }
        if (tabs == 4) {
            const char* sizeField = fieldEnds[1] + 1;
            const char* sumField = fieldEnds[2] + 1;
            const uint64_t size = ReadWrapped<uint64_t>(sizeField, fieldEnds[2]);
            const uint32_t sum = ReadWrapped<uint32_t>(sumField, fieldEnds[3]);
            if (sum == measuredSum && size == measuredSize) {
                // The scan stops at the end of the record, so a positions field
                // holding too few numbers gives 0 for the rest instead of
                // numbers taken from the next record.
                std::vector<uint32_t> positions(key.keyCount);
                const char* at = fieldEnds[3] + 1;
                for (uint32_t& position : positions) {
                    const char* number = at;
                    position = ReadWrapped<uint32_t>(number, lineEnd);
                    while (at < lineEnd && static_cast<unsigned char>(*at) >= 0x30 &&
                           static_cast<unsigned char>(*at) <= 0x7F) {
                        ++at;
                    }
                    if (at < lineEnd) {
                        ++at;
                    }
                }
                keyFile->positions = std::move(positions);
                result.assign(p, fieldEnds[0]);
            }
        }
        if (lineEnd == textEnd) {
            break;
        }
        p = lineEnd + 1;
    }
    return result;
}
