/*
 * Owns POSIX descriptors and answers questions about what lies at a path. The two opening
 * functions check what was opened through the descriptor itself, so a path renamed in the meantime
 * cannot mislead them, and hand back either an open object or a closed one carrying a reason.
 * Reads and writes share one retry loop and, like the flush, overwrite that reason, so it must be
 * read before the next such call. The path functions differ in whether they follow links and in
 * how they treat a failed lookup, which decides whether a caller may take a place as free.
 */
#include "platform/file/File.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace platform {

File& File::operator=(File&& other) noexcept {
    // Without this check a self-move would close the descriptor and then take over -1.
    if (this != &other) {
        Close();
        fd_ = other.Release();
        reason_ = other.reason_;
    }
    return *this;
}

File File::NotOpened(FailureReason why) {
    File none;
    none.reason_ = why;
    return none;
}

// Read right at the failing call, before anything else can change errno.
File File::NotOpenedByErrno() {
    return NotOpened(ReasonFromErrno(errno));
}

File File::OpenForReading(const Path& path) {
    // O_NONBLOCK keeps the open itself from hanging on a pipe; it is refused below.
    File file(::open(path.CStr(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.IsOpen()) {
        return NotOpenedByErrno();
    }
    struct stat st {};
    if (::fstat(file.fd_, &st) != 0) {
        // The reason is taken from errno before `file` goes out of scope, since its close could
        // overwrite it.
        return NotOpenedByErrno();
    }
    if (!S_ISREG(st.st_mode)) {
        return NotOpened(FailureReason::kNotRegularFile);
    }
    // With a regular file confirmed, the flag has done its work; it is cleared so that the
    // descriptor is an ordinary blocking one.
    int flags = ::fcntl(file.fd_, F_GETFL);
    if (flags < 0 || ::fcntl(file.fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return NotOpenedByErrno();
    }
    return file;
}

File File::CreateOrEmpty(const Path& path, const File* mustDiffer) {
    // Opened without O_TRUNC: a destination that turns out to be the source
    // must be refused before a single byte of it is lost.
    File file(::open(path.CStr(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (!file.IsOpen()) {
        return NotOpenedByErrno();
    }
    struct stat st {};
    if (::fstat(file.fd_, &st) != 0) {
        return NotOpenedByErrno();
    }
    if (mustDiffer != nullptr && mustDiffer->IsOpen()) {
        struct stat other {};
        if (::fstat(mustDiffer->fd_, &other) != 0) {
            return NotOpenedByErrno();
        }
        // An inode number is unique only within its device, so both must match. This also catches
        // a hard link or a symbolic link to the source.
        if (other.st_dev == st.st_dev && other.st_ino == st.st_ino) {
            return NotOpened(FailureReason::kSameAsSource);
        }
    }
    // Truncation is asked for only where there is content to drop; a device or pipe given as the
    // destination is opened and left as it is.
    if (S_ISREG(st.st_mode) && st.st_size != 0 && ::ftruncate(file.fd_, 0) != 0) {
        return NotOpenedByErrno();
    }
    return file;
}

namespace {

// Repeats a read or write until n bytes have moved, retrying partial transfers
// and interrupted calls; stops early at end of file or an error, whose
// reason it leaves in `reason` (kNone at the end of the file).
template <typename Byte, typename Call>
int64_t Transfer(Byte* buffer, int64_t n, FailureReason& reason, Call call) {
    // For n = 10, a call that moves 4 bytes, then an interrupted one, then one that moves 6 gives
    // 10. If the last call returns 0 instead, the result is 4 with kNone.
    int64_t done = 0;
    reason = FailureReason::kNone;
    while (done < n) {
        ssize_t moved = call(buffer + done, static_cast<size_t>(n - done));
        if (moved < 0 && errno == EINTR) {
            continue;
        }
        if (moved < 0) {
            reason = ReasonFromErrno(errno);
        }
        if (moved <= 0) {
            break;
        }
        done += moved;
    }
    return done;
}

}  // namespace

int64_t File::Read(void* buffer, int64_t n) {
    return Transfer(static_cast<char*>(buffer), n, reason_,
                    [this](char* p, size_t count) { return ::read(fd_, p, count); });
}

int64_t File::Write(const void* buffer, int64_t n) {
    return Transfer(static_cast<const char*>(buffer), n, reason_,
                    [this](const char* p, size_t count) { return ::write(fd_, p, count); });
}

int64_t File::SeekFromStart(int64_t offset) {
    return ::lseek(fd_, offset, SEEK_SET);
}

int64_t File::SeekFromEnd(int64_t offset) {
    return ::lseek(fd_, offset, SEEK_END);
}

// Leaves the position at the start, so a caller partway through the file loses its place. A result
// of 0 can mean an empty file or one that cannot seek, such as a pipe.
uint64_t File::SizeBySeeking() {
    const int64_t end = SeekFromEnd(0);
    SeekFromStart(0);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

bool File::Sync() {
    if (::fsync(fd_) != 0) {
        reason_ = ReasonFromErrno(errno);
        return false;
    }
    reason_ = FailureReason::kNone;
    return true;
}

bool File::Close() {
    if (fd_ < 0) {
        return true;
    }
    // The member becomes -1 before the close, so the destructor or a second call finds nothing
    // left to close.
    int fd = Release();
    // After EINTR the descriptor is already gone on Linux: never close twice.
    return ::close(fd) == 0 || errno == EINTR;
}

int File::Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

// False also covers a lookup that failed, so it does not prove the place is free; KindOf tells the
// two apart.
bool FileExists(const Path& path) {
    struct stat st {};
    return ::stat(path.CStr(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const Path& path) {
    struct stat st {};
    return ::stat(path.CStr(), &st) == 0 && S_ISDIR(st.st_mode);
}

PathKind KindOf(const Path& path) {
    struct stat st {};
    if (::stat(path.CStr(), &st) != 0) {
        // A link whose target is gone counts as Missing here, while EntryAt reports true for it
        // because it looks at the link itself.
        return errno == ENOENT ? PathKind::Missing : PathKind::Unknown;
    }
    if (S_ISDIR(st.st_mode)) {
        return PathKind::Folder;
    }
    return S_ISREG(st.st_mode) ? PathKind::RegularFile : PathKind::Other;
}

bool EntryAt(const Path& path) {
    struct stat st {};
    return ::lstat(path.CStr(), &st) == 0;
}

bool NoFileAt(const Path& path) {
    const PathKind kind = KindOf(path);
    // Other and Unknown both give false: a pipe, or a path behind a folder that may not be
    // searched, counts as occupied.
    return kind == PathKind::Missing || kind == PathKind::Folder;
}

namespace {

FileIdentity IdentityFrom(const struct stat& st) {
    FileIdentity id;
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modifiedSeconds = st.st_mtim.tv_sec;
    id.modifiedNanoseconds = st.st_mtim.tv_nsec;
    // The change time moves on even when a program sets the modification time back after writing,
    // so such an edit still shows.
    id.changedSeconds = st.st_ctim.tv_sec;
    id.changedNanoseconds = st.st_ctim.tv_nsec;
    return id;
}

}  // namespace

FileIdentity IdentityOf(const File& file) {
    struct stat st {};
    return ::fstat(file.Fd(), &st) == 0 ? IdentityFrom(st) : FileIdentity();
}

FileIdentity IdentityAt(const Path& path, bool* known) {
    struct stat st {};
    const bool found = ::stat(path.CStr(), &st) == 0;
    if (known != nullptr) {
        *known = found || errno == ENOENT;
    }
    return found ? IdentityFrom(st) : FileIdentity();
}

// Reads from the current position, so the caller must already have read to the end; called
// earlier, it would find a byte and report a change.
bool File::UnchangedSince(const FileIdentity& identity) {
    if (!(IdentityOf(*this) == identity)) {
        return false;
    }
    char extra = 0;
    return Read(&extra, 1) == 0;
}

bool KeepOutOfCoreDumps() {
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

Path MoveAside(const Path& path, const Text& why) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = {};
    if (::localtime_r(&now, &local) == nullptr ||
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local) == 0) {
        // Without a usable local time the name carries the seconds since the epoch instead.
        std::snprintf(stamp, sizeof stamp, "%lld", static_cast<long long>(now));
    }
    const Text base = path.Bytes() + "." + why + "-" + stamp;
    for (int attempt = 1; attempt < 100; ++attempt) {
        // The first try uses the plain name, the second ends in "-2", and the last in "-99".
        const Path aside = attempt == 1 ? Path(base) : Path(base + "-" + std::to_string(attempt));
        // The check for an existing target and the rename are one atomic step, so a file created
        // at that name in between is not overwritten.
        if (::renameat2(AT_FDCWD, path.CStr(), AT_FDCWD, aside.CStr(), RENAME_NOREPLACE) == 0) {
            return aside;
        }
        if (errno == EEXIST) {
            continue;
        }
        // Where the file system has no such rename, a hard link keeps the
        // same promise.
        if ((errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) ||
            ::link(path.CStr(), aside.CStr()) != 0) {
            // The link found the name taken, so the next number is tried. The old name is removed
            // only after a link succeeds, so the content keeps a name throughout.
            if (errno == EEXIST) {
                continue;
            }
            return Path();
        }
        ::unlink(path.CStr());
        return aside;
    }
    return Path();
}

}  // namespace platform
