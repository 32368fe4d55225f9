#include "platform/file/Backup.hpp"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/ResultCode.hpp"
#include "platform/file/File.hpp"
#include "platform/file/Output.hpp"
#include "platform/file/Paths.hpp"

namespace platform {

namespace {

using Bytes = std::vector<char>;

// The whole of a regular file; false with `error` set when it cannot be read
// in full.
bool ReadWhole(const Path& path, Bytes& bytes, int& error) {
    errno = 0;
    File file = File::OpenForReading(path);
    if (!file.IsOpen()) {
        error = errno;
        return false;
    }
    bytes.resize(file.SizeBySeeking());
    const auto size = static_cast<int64_t>(bytes.size());
    errno = 0;
    char extra = 0;
    if (file.Read(bytes.data(), size) != size || file.Read(&extra, 1) != 0) {
        error = errno;  // 0 when the file changed size while it was read
        return false;
    }
    return true;
}

// Reads the file back from the disk rather than from the page cache where the
// system can drop the cached pages, which it can once they are flushed.
bool ReadBackFromDisk(const Path& path, Bytes& bytes, int& error) {
    {
        File file = File::OpenForReading(path);
        if (file.IsOpen()) {
            ::posix_fadvise(file.Fd(), 0, 0, POSIX_FADV_DONTNEED);
        }
    }
    return ReadWhole(path, bytes, error);
}

copy_whole_file::Result WriteWhole(const Bytes& bytes, const Path& target, bool verify,
                                   int& error) {
    {
        errno = 0;
        AtomicFile file(target);
        if (!file.IsOpen()) {
            error = errno != 0 ? errno : EISDIR;  // no errno: a folder is in its place
            return copy_whole_file::kCannotWrite;
        }
        const auto size = static_cast<int64_t>(bytes.size());
        errno = 0;
        if (file.Write(bytes.data(), size) != size) {
            error = errno;
            return copy_whole_file::kCannotWrite;
        }
        errno = 0;
        if (!file.Commit()) {
            error = errno;
            return copy_whole_file::kCannotWrite;
        }
    }
    if (!verify) {
        return copy_whole_file::kSuccess;
    }
    Bytes back;
    if (!ReadBackFromDisk(target, back, error) || back != bytes) {
        return copy_whole_file::kReadBackDiffers;
    }
    return copy_whole_file::kSuccess;
}

Path RealFolder(const Path& folder) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.CStr(), nullptr),
                                                     &std::free);
    return real ? Path(real.get()) : Path();
}

Path NameIn(const Path& folder, const Path& path) {
    return folder.Bytes() + "/" + NameOf(path);
}

}  // namespace

copy_whole_file::Result CopyWholeFile(const Path& source, const Path& target, bool verify,
                                      int& error) {
    error = 0;
    Bytes bytes;
    if (!ReadWhole(source, bytes, error)) {
        return copy_whole_file::kCannotRead;
    }
    return WriteWhole(bytes, target, verify, error);
}

back_up_key_and_log::Result BackUpKeyAndLog(const Path& keyFilePath, const Path& logFilePath,
                                            const Path& folder, BackupDetails& details) {
    namespace codes = back_up_key_and_log;
    details = {};
    if (KindOf(folder) != PathKind::Folder) {
        details.error = KindOf(folder) == PathKind::Missing ? ENOENT : ENOTDIR;
        return codes::kNoFolder;
    }
    if (!FileExists(keyFilePath)) {
        return codes::kNoKeyFile;
    }
    const Path real = RealFolder(folder);
    if (real.Empty() || real == RealFolder(FolderOf(keyFilePath))) {
        return codes::kOwnFolder;
    }

    Bytes key;
    if (!ReadWhole(keyFilePath, key, details.error)) {
        return codes::kCannotRead;
    }
    Bytes log;
    const PathKind logKind = KindOf(logFilePath);
    const bool withLog = logKind != PathKind::Missing;
    if (withLog && !ReadWhole(logFilePath, log, details.error)) {
        return codes::kCannotRead;
    }

    // What another key's backup left there is never replaced: its log is
    // useless without its own key file.
    const Path keyCopy = NameIn(folder, keyFilePath);
    const Path logCopy = NameIn(folder, logFilePath);
    const PathKind keyThere = KindOf(keyCopy);
    if (keyThere == PathKind::Missing) {
        if (KindOf(logCopy) != PathKind::Missing) {
            return codes::kOtherKeyThere;
        }
    } else {
        Bytes there;
        int ignored = 0;
        if (keyThere != PathKind::RegularFile || !ReadWhole(keyCopy, there, ignored) ||
            there != key) {
            return codes::kOtherKeyThere;
        }
    }

    const auto written = [&](const Bytes& bytes, const Path& target) {
        const copy_whole_file::Result result = WriteWhole(bytes, target, true, details.error);
        return result == copy_whole_file::kSuccess           ? codes::kSuccess
               : result == copy_whole_file::kReadBackDiffers ? codes::kReadBackDiffers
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
