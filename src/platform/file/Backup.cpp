#include "platform/file/Backup.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "base/ResultCode.hpp"
#include "platform/file/File.hpp"
#include "platform/file/Output.hpp"
#include "platform/file/Paths.hpp"

namespace platform {

namespace {

using Bytes = std::vector<char>;

// The whole of a regular file; false with `reason` set when it cannot be
// read in full.
bool ReadWhole(const Path& path, Bytes& bytes, FailureReason& reason) {
    errno = 0;
    File file = File::OpenForReading(path);
    if (!file.IsOpen()) {
        reason = errno == 0 ? FailureReason::kNotRegularFile : ReasonFromErrno(errno);
        return false;
    }
    bytes.resize(file.SizeBySeeking());
    const auto size = static_cast<int64_t>(bytes.size());
    errno = 0;
    char extra = 0;
    if (file.Read(bytes.data(), size) != size || file.Read(&extra, 1) != 0) {
        // No errno: the file changed size while it was read.
        reason = errno == 0 ? FailureReason::kChanged : ReasonFromErrno(errno);
        return false;
    }
    return true;
}

// Reads the file back from the disk rather than from the page cache where the
// system can drop the cached pages, which it can once they are flushed.
bool ReadBackFromDisk(const Path& path, Bytes& bytes, FailureReason& reason) {
    {
        File file = File::OpenForReading(path);
        if (file.IsOpen()) {
            ::posix_fadvise(file.Fd(), 0, 0, POSIX_FADV_DONTNEED);
        }
    }
    return ReadWhole(path, bytes, reason);
}

copy_whole_file::Result WriteWhole(const Bytes& bytes, const Path& target, bool verify,
                                   AtLink atLink, const Leftovers* leftovers,
                                   FailureReason& reason) {
    {
        AtomicFile file(target, AtomicFile::Replace::Allowed, atLink, leftovers);
        const auto size = static_cast<int64_t>(bytes.size());
        if (!file.IsOpen() || file.Write(bytes.data(), size) != size || !file.Commit()) {
            reason = file.reason();
            return copy_whole_file::kCannotWrite;
        }
    }
    if (!verify) {
        return copy_whole_file::kSuccess;
    }
    Bytes back;
    if (!ReadBackFromDisk(target, back, reason) || back != bytes) {
        return copy_whole_file::kReadBackDiffers;
    }
    return copy_whole_file::kSuccess;
}

bool SameFolder(const Path& a, const Path& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(a.CStr(), &first) == 0 && ::stat(b.CStr(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace

copy_whole_file::Result CopyWholeFile(const Path& source, const Path& target, bool verify,
                                      AtLink atLink, const Leftovers* leftovers,
                                      FailureReason& reason) {
    reason = FailureReason::kNone;
    Bytes bytes;
    if (!ReadWhole(source, bytes, reason)) {
        return copy_whole_file::kCannotRead;
    }
    return WriteWhole(bytes, target, verify, atLink, leftovers, reason);
}

back_up_key_and_log::Result BackUpKeyAndLog(const Path& keyFilePath, const Path& logFilePath,
                                            const Path& folder, const ProtectedFiles& own,
                                            BackupDetails& details) {
    namespace codes = back_up_key_and_log;
    details = {};
    if (KindOf(folder) != PathKind::Folder) {
        details.reason = KindOf(folder) == PathKind::Missing ? FailureReason::kMissing
                                                             : FailureReason::kNotRegularFile;
        return codes::kNoFolder;
    }
    if (!FileExists(keyFilePath)) {
        return codes::kNoKeyFile;
    }
    // By identity: another path to the same folder (a link, a bind mount, a
    // second mount of the disk) is still no copy elsewhere.
    if (SameFolder(folder, FolderOrHere(keyFilePath)) ||
        SameFolder(folder, FolderOrHere(logFilePath)) ||
        SameFolder(folder, own.Pending().RecordFolder())) {
        return codes::kOwnFolder;
    }

    Bytes key;
    if (!ReadWhole(keyFilePath, key, details.reason)) {
        return codes::kCannotRead;
    }
    Bytes log;
    const bool withLog = KindOf(logFilePath) != PathKind::Missing;
    if (withLog && !ReadWhole(logFilePath, log, details.reason)) {
        return codes::kCannotRead;
    }

    const Path keyCopy = Joined(folder, NameOf(keyFilePath));
    const Path logCopy = Joined(folder, NameOf(logFilePath));
    // Links planted where the copies go are refused before anything is
    // written: written through, they would overwrite whatever they name.
    for (const Path& copy : {keyCopy, logCopy}) {
        struct stat there {};
        if (::lstat(copy.CStr(), &there) == 0) {
            if (S_ISLNK(there.st_mode)) {
                details.reason = FailureReason::kLinkAtTarget;
                return codes::kLinkThere;
            }
            if (own.Covers(RealPath(copy), &there)) {
                details.reason = FailureReason::kProgramFile;
                return codes::kCannotWrite;
            }
        }
    }
    // What another key's backup left there is never replaced: its log is
    // useless without its own key file.
    const PathKind keyThere = KindOf(keyCopy);
    if (keyThere == PathKind::Missing) {
        if (KindOf(logCopy) != PathKind::Missing) {
            return codes::kOtherKeyThere;
        }
    } else {
        Bytes there;
        FailureReason ignored = FailureReason::kNone;
        if (keyThere != PathKind::RegularFile || !ReadWhole(keyCopy, there, ignored) ||
            there != key) {
            return codes::kOtherKeyThere;
        }
    }

    const auto written = [&](const Bytes& bytes, const Path& target) {
        const copy_whole_file::Result result =
            WriteWhole(bytes, target, true, AtLink::Refuse, &own.Pending(), details.reason);
        if (result == copy_whole_file::kSuccess) {
            return codes::kSuccess;
        }
        if (result == copy_whole_file::kReadBackDiffers) {
            return codes::kReadBackDiffers;
        }
        return details.reason == FailureReason::kLinkAtTarget ? codes::kLinkThere
                                                              : codes::kCannotWrite;
    };
    if (const codes::Result result = written(key, keyCopy); result != codes::kSuccess) {
        return result;
    }
    if (withLog) {
        if (const codes::Result result = written(log, logCopy); result != codes::kSuccess) {
            return result;
        }
        details.logCopied = true;
    }
    return codes::kSuccess;
}

}  // namespace platform
