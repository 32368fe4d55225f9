#include "platform/file/Backup.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <vector>

#include "base/ResultCode.hpp"
#include "platform/file/File.hpp"
#include "platform/file/Output.hpp"
#include "platform/file/Paths.hpp"

namespace platform {

namespace {

using Bytes = std::vector<char>;

// The whole of a regular file: kNone, or what stood in the way of reading it
// in full.
FailureReason ReadWhole(const Path& path, Bytes& bytes) {
    File file = File::OpenForReading(path);
    if (!file.IsOpen()) {
        return file.Reason();
    }
    bytes.resize(file.SizeBySeeking());
    const auto size = static_cast<int64_t>(bytes.size());
    char extra = 0;
    if (file.Read(bytes.data(), size) != size || file.Read(&extra, 1) != 0) {
        // Without an error from the system, the file changed size while it
        // was read.
        return file.Reason() == FailureReason::kNone ? FailureReason::kChanged : file.Reason();
    }
    return FailureReason::kNone;
}

// Reads the file back from the disk rather than from the page cache where the
// system can drop the cached pages, which it can once they are flushed.
FailureReason ReadBackFromDisk(const Path& path, Bytes& bytes) {
    {
        File file = File::OpenForReading(path);
        if (file.IsOpen()) {
            ::posix_fadvise(file.Fd(), 0, 0, POSIX_FADV_DONTNEED);
        }
    }
    return ReadWhole(path, bytes);
}

Outcome<copy_whole_file::Result> WriteWhole(const Bytes& bytes, const Path& target, bool verify,
                                            AtLink atLink, const Leftovers* leftovers) {
    {
        AtomicFile file(target, AtomicFile::Replace::Allowed, atLink, leftovers);
        const auto size = static_cast<int64_t>(bytes.size());
        if (!file.IsOpen() || file.Write(bytes.data(), size) != size || !file.Commit()) {
            return {copy_whole_file::kCannotWrite, file.reason()};
        }
    }
    if (!verify) {
        return copy_whole_file::kSuccess;
    }
    Bytes back;
    if (const FailureReason why = ReadBackFromDisk(target, back);
        why != FailureReason::kNone || back != bytes) {
        return {copy_whole_file::kReadBackDiffers, why};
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

Outcome<copy_whole_file::Result> CopyWholeFile(const ReadFrom& source, const WriteTo& target,
                                               bool verify, AtLink atLink,
                                               const Leftovers* leftovers) {
    Bytes bytes;
    if (const FailureReason why = ReadWhole(source.path, bytes); why != FailureReason::kNone) {
        return {copy_whole_file::kCannotRead, why};
    }
    return WriteWhole(bytes, target.path, verify, atLink, leftovers);
}

Outcome<back_up_key_and_log::Result> BackUpKeyAndLog(const Path& keyFilePath,
                                                     const Path& logFilePath, const Path& folder,
                                                     const ProtectedFiles& own,
                                                     BackupDetails& details) {
    namespace codes = back_up_key_and_log;
    details = {};
    if (KindOf(folder) != PathKind::Folder) {
        return {codes::kNoFolder, KindOf(folder) == PathKind::Missing
                                      ? FailureReason::kMissing
                                      : FailureReason::kNotRegularFile};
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
    if (const FailureReason why = ReadWhole(keyFilePath, key); why != FailureReason::kNone) {
        return {codes::kCannotRead, why};
    }
    Bytes log;
    const bool withLog = KindOf(logFilePath) != PathKind::Missing;
    if (const FailureReason why = withLog ? ReadWhole(logFilePath, log) : FailureReason::kNone;
        why != FailureReason::kNone) {
        return {codes::kCannotRead, why};
    }

    const Path keyCopy = Joined(folder, NameOf(keyFilePath));
    const Path logCopy = Joined(folder, NameOf(logFilePath));
    // Links planted where the copies go are refused before anything is
    // written: written through, they would overwrite whatever they name.
    for (const Path& copy : {keyCopy, logCopy}) {
        struct stat there {};
        if (::lstat(copy.CStr(), &there) == 0) {
            if (S_ISLNK(there.st_mode)) {
                return {codes::kLinkThere, FailureReason::kLinkAtTarget};
            }
            if (own.Covers(RealPath(copy), &there)) {
                return {codes::kCannotWrite, FailureReason::kProgramFile};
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
        if (keyThere != PathKind::RegularFile ||
            ReadWhole(keyCopy, there) != FailureReason::kNone || there != key) {
            return codes::kOtherKeyThere;
        }
    }

    const auto written = [&](const Bytes& bytes, const Path& target) -> Outcome<codes::Result> {
        const Outcome<copy_whole_file::Result> copied =
            WriteWhole(bytes, target, true, AtLink::Refuse, &own.Pending());
        if (copied.Succeeded()) {
            return codes::kSuccess;
        }
        if (copied == copy_whole_file::kReadBackDiffers) {
            return {codes::kReadBackDiffers, copied.reason};
        }
        return {
            copied.reason == FailureReason::kLinkAtTarget ? codes::kLinkThere : codes::kCannotWrite,
            copied.reason};
    };
    if (const Outcome<codes::Result> keyDone = written(key, keyCopy); !keyDone.Succeeded()) {
        return keyDone;
    }
    if (withLog) {
        if (const Outcome<codes::Result> logDone = written(log, logCopy); !logDone.Succeeded()) {
            return logDone;
        }
        details.logCopied = true;
    }
    return codes::kSuccess;
}

}  // namespace platform
