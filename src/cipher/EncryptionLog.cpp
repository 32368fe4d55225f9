#include "cipher/EncryptionLog.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <vector>

#include "base/Progress.hpp"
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
// leaves the saved log as it is; the next save writes it again. A link put
// in the copy's place is replaced, never written through.
void WriteLogCopy(const Path& logPath, const platform::Leftovers* leftovers) {
    static_cast<void>(platform::CopyWholeFile(ReadFrom(logPath),
                                              WriteTo(platform::LogCopyPathFor(logPath)), false,
                                              platform::AtLink::Replace, leftovers));
}

// ReadLogFile for a merge: the key's positions stay as they were.
load_log::Result ReadLogKeepingPositions(const Path& path, KeyFile& key, Text& text,
                                         platform::FileIdentity& identity) {
    const std::vector<uint32_t> positions = key.positions;
    const auto result = ReadLogFile(path, key, text, identity);
    key.positions = positions;
    return result;
}

}  // namespace

Outcome<save_log::Result> EncryptionLog::Save(const Path& path, Text& logText, KeyFile& key,
                                              const Progress* waiting,
                                              const std::function<void()>& whileLocked,
                                              const platform::Leftovers* leftovers) {
    if (platform::KindOf(path) == platform::PathKind::Folder) {
        return {save_log::kCannotCreate, FailureReason::kNotRegularFile};
    }
    // Every copy of the program saves under the same lock, so none of them
    // writes over records another one saved after it last looked.
    const platform::ExclusiveLock lock(platform::LockPathFor(path), [waiting] {
        return waiting == nullptr || waiting->Continue(0, 0);
    });
    if (lock.GaveUp()) {
        return {save_log::kCancelled, FailureReason::kCancelled};
    }
    if (!lock.IsHeld()) {
        return {save_log::kCannotCreate, lock.Reason()};
    }
    if (path != path_) {
        // Saved somewhere this object never loaded from: what it holds
        // replaces whatever is there, as a plain save would.
        path_ = path;
        loggedLength_ = logText.size();
        onDisk_ = platform::IdentityAt(path);
    }
    Text merged;
    platform::FileIdentity readIdentity;
    size_t readLength = 0;
    if (Merge(logText, key, merged, readIdentity, readLength) != load_log::kSuccess) {
        // What another copy saved is kept as it is.
        return {save_log::kUnreadableOnDisk, FailureReason::kLogUnreadable};
    }

    std::vector<uint8_t> body = PlainLogBody(merged);
    if (body.empty()) {
        return {save_log::kNoBuffer, FailureReason::kNoMemory};
    }
    // The old log is replaced only by a complete new one: a save that fails
    // part-way must not cost the records already on disk.
    platform::AtomicFile file(path, platform::AtomicFile::Replace::Allowed,
                              platform::AtLink::Follow, leftovers);
    if (!file.IsOpen()) {
        return {save_log::kCannotCreate, file.reason()};
    }
    key.NewPositions();
    const std::vector<uint8_t> header = EncodeLogHeader(key);
    const auto headerLength = static_cast<int64_t>(header.size());
    if (file.Write(header.data(), headerLength) != headerLength) {
        return {save_log::kCannotWriteHeader, file.reason()};
    }
    ApplyLogKeystream(key, body.data(), body.size(), false);
    const auto bodyLength = static_cast<int64_t>(body.size());
    if (file.Write(body.data(), bodyLength) != bodyLength || !file.Commit()) {
        return {save_log::kCannotWriteBody, file.reason()};
    }
    logText = std::move(merged);
    loggedLength_ = logText.size();
    onDisk_ = platform::IdentityAt(path);  // still under the lock
    WriteLogCopy(path, leftovers);
    if (whileLocked) {
        whileLocked();
    }
    return save_log::kSuccess;
}

load_log::Result EncryptionLog::Merge(const Text& logText, KeyFile& key, Text& merged,
                                      platform::FileIdentity& identity, size_t& diskLength) const {
    bool known = true;
    const platform::FileIdentity now = platform::IdentityAt(path_, &known);
    if (!known) {
        return load_log::kCannotOpen;
    }
    if (now == onDisk_) {
        merged = logText;
        identity = onDisk_;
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
    const auto result = ReadLogKeepingPositions(path_, key, disk, identity);
    if (result != load_log::kSuccess) {
        return result;
    }
    diskLength = disk.size();
    merged = std::move(disk);
    merged.append(logText, std::min(loggedLength_, logText.size()));
    return load_log::kSuccess;
}

load_log::Result EncryptionLog::Load(const Path& path, Text& logText, KeyFile& key,
                                     const platform::Leftovers* leftovers) {
    logText.clear();
    path_ = path;
    loggedLength_ = 0;
    onDisk_ = {};
    restoredFromCopy_ = false;
    setAside_ = {};
    // Only "no such file" (or a folder) is no log; a log that cannot be
    // looked up fails like one that cannot be opened.
    if (platform::NoFileAt(path)) {
        return LoadCopy(path, logText, key, load_log::kSuccess, leftovers);
    }
    const auto result = ReadLogFile(path, key, logText, onDisk_);
    if (result != load_log::kSuccess) {
        logText.clear();
        onDisk_ = {};
        return LoadCopy(path, logText, key, result, leftovers);
    }
    loggedLength_ = logText.size();
    return load_log::kSuccess;
}

load_log::Result EncryptionLog::LoadCopy(const Path& path, Text& logText, KeyFile& key,
                                         load_log::Result logResult,
                                         const platform::Leftovers* leftovers) {
    // A log that cannot be opened (or looked up) may be whole and only out of
    // reach: nothing stands in for it, nothing replaces it.
    if (logResult == load_log::kCannotOpen || logResult == load_log::kNoBuffer) {
        return logResult;
    }
    const platform::FileIdentity seen = platform::IdentityAt(path);
    const Path copyPath = platform::LogCopyPathFor(path);
    if (platform::NoFileAt(copyPath)) {
        return logResult;
    }
    // Everything below changes files beside the log: under its lock, so no
    // other copy of the program saves meanwhile.
    const platform::ExclusiveLock lock(platform::LockPathFor(path));
    Text text;
    platform::FileIdentity copyIdentity;
    if (ReadLogFile(copyPath, key, text, copyIdentity) != load_log::kSuccess) {
        if (logResult == load_log::kSuccess) {
            // The log is gone and its copy cannot be read: the copy may still
            // hold records someone can recover, so the next save must not
            // write over it. It is kept aside and a new log begins; where it
            // cannot be moved, the message asks the user to keep it.
            setAside_.lostLog = true;
            if (lock.IsHeld() && platform::NoFileAt(path)) {
                setAside_.copy = platform::MoveAside(copyPath, "unreadable");
            }
        }
        return logResult;
    }
    logText = std::move(text);
    loggedLength_ = logText.size();
    restoredFromCopy_ = true;
    // Written back at once, so that the log on disk holds every record again
    // and the next save merges from it as usual; only over what this load
    // found there, never over a log another copy of the program saved since.
    // A damaged log is kept aside first: it may hold a record its copy lacks.
    const bool unchanged = lock.IsHeld() && platform::IdentityAt(path) == seen;
    if (unchanged && seen.exists) {
        setAside_.log = platform::MoveAside(path, "unreadable");
        if (setAside_.log.Empty()) {
            // Kept neither aside nor as it is were it written over: the
            // damaged log's own failure stands, and nothing replaces it.
            logText.clear();
            loggedLength_ = 0;
            restoredFromCopy_ = false;
            return logResult;
        }
    }
    if (unchanged && platform::CopyWholeFile(ReadFrom(copyPath), WriteTo(path), false,
                                             platform::AtLink::Follow, leftovers)
                         .Succeeded()) {
        onDisk_ = platform::IdentityAt(path);
    } else if (!setAside_.log.Empty()) {
        onDisk_ = platform::IdentityAt(path);  // nothing there now: the next save writes it all
    } else {
        // Not written back: the next save writes over what was found, as over
        // a log this copy loaded itself.
        onDisk_ = seen;
    }
    return load_log::kSuccess;
}

void EncryptionLog::Refresh(Text& logText, KeyFile& key) {
    // Another copy of the program may have recorded the file since this one
    // read the log. When the newer log cannot be read, the one in memory serves.
    if (!path_.Empty()) {
        Text merged;
        platform::FileIdentity identity;
        size_t diskLength = 0;
        if (Merge(logText, key, merged, identity, diskLength) == load_log::kSuccess) {
            logText = std::move(merged);
            loggedLength_ = diskLength;
            onDisk_ = identity;
        }
    }
}

Text EncryptionLog::Find(Text& logText, KeyFile& key, uint64_t size, uint32_t sum) {
    Refresh(logText, key);
    const std::optional<LogRecord> record = LastLogRecordWith(logText, size, sum);
    if (!record) {
        return Text();
    }
    // Read within the record, so a positions field holding too few numbers
    // gives 0 for the rest instead of numbers taken from the next record.
    key.positions = ReadPositions(record->positions, key.keyCount);
    return record->source;
}

load_log::Result ReadLogFile(const Path& path, KeyFile& key, Text& text,
                             platform::FileIdentity& identity) {
    text.clear();
    platform::File file = platform::File::OpenForReading(path);
    if (!file.IsOpen()) {
        return load_log::kCannotOpen;
    }
    identity = platform::IdentityOf(file);
    // The body length is a 32-bit count: a larger file is refused rather than
    // read as the remainder of its size.
    const uint64_t size = platform::FileSizeOf(file);
    if (size > UINT32_MAX) {
        return load_log::kTooLarge;
    }

    std::vector<uint8_t> header(uint64_t{4} * key.keyCount);
    const int64_t headerRead = file.Read(header.data(), static_cast<int64_t>(header.size()));
    header.resize(static_cast<size_t>(std::max<int64_t>(headerRead, 0)));
    if (!DecodeLogHeader(header, key)) {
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
    return DecodeLogBody(body, key, text) ? load_log::kSuccess : load_log::kSumMismatch;
}
