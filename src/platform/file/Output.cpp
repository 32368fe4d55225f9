#include "platform/file/Output.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/file/Lock.hpp"
#include "platform/file/Paths.hpp"
#include "platform/file/ProgramFolders.hpp"

namespace platform {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Path FdPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The path the kernel has for an open file or folder.
Path PathOfOpen(int fd) {
    return RealPath(FdPath(fd));
}

// A name no file in the folder has yet: ".OrloBrimvault-" and six letters.
Text TemporaryName() {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        for (unsigned char& r : random) {
            r = static_cast<unsigned char>(std::rand());
        }
    }
    Text name = ".OrloBrimvault-";
    for (unsigned char r : random) {
        name += kLetters[r % (sizeof kLetters - 1)];
    }
    return name;
}

// Makes a folder's entries durable. Folders that cannot be flushed (some file
// systems refuse it) keep their entries as well as they can.
bool SyncFolder(const File& folder) {
    File dir(::openat(folder.Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsOpen()) {
        return false;
    }
    return ::fsync(dir.Fd()) == 0 || errno == EINVAL || errno == EROFS;
}

mode_t CurrentUmask() {
    // Read, not set: umask() would change it for every thread for a moment.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 022;
}

bool IsPromptName(const Text& name) {
    return name.size() == 6 && name[0] >= '0' && name[0] <= '9' && name[1] >= '0' &&
           name[1] <= '9' && name.compare(2, 4, ".mp3") == 0;
}

// A file's one spelling, also for a file not there yet: its folder's real
// path and its name.
Path CanonicalPath(const Path& path) {
    Path real = RealPath(path);
    if (!real.Empty()) {
        return real;
    }
    const Path folder = RealPath(path.Bytes().find('/') == Text::npos ? Path(".") : FolderOf(path));
    return folder.Empty() ? Path() : Joined(folder, NameOf(path));
}

// Whether the process has the file mapped: the executable, its libraries,
// and what it read at start by mapping (fonts, translations).
bool MappedByThisProcess(const Path& realPath, const struct stat* st) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long long inode = 0;
        int pathAt = 0;
        if (std::sscanf(line.c_str(), "%*s %*s %*s %x:%x %llu %n", &major, &minor, &inode,
                        &pathAt) < 3 ||
            inode == 0) {
            continue;
        }
        if (st != nullptr && st->st_ino == inode && ::major(st->st_dev) == major &&
            ::minor(st->st_dev) == minor) {
            return true;
        }
        if (pathAt > 0 &&
            line.compare(static_cast<size_t>(pathAt), Text::npos, realPath.Bytes()) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

ProtectedFiles ProtectedFiles::OfProgram(const Path& keyFilePath, const Path& logFilePath,
                                         const Path& promptFolder) {
    return ProtectedFiles(
        {keyFilePath, logFilePath, LockPathFor(logFilePath), LogCopyPathFor(logFilePath)},
        promptFolder);
}

bool ProtectedFiles::Covers(const Path& realPath, const struct stat* st) const {
    for (const Path& file : files_) {
        if (file.Empty()) {
            continue;
        }
        if (CanonicalPath(file) == realPath) {
            return true;
        }
        struct stat own {};
        if (st != nullptr && ::stat(file.CStr(), &own) == 0 && SameFile(*st, own)) {
            return true;  // a hard link to it
        }
    }
    if (!promptFolder_.Empty() && IsPromptName(NameOf(realPath))) {
        const Path folder = RealPath(promptFolder_);
        if (!folder.Empty() && FolderOf(realPath) == folder) {
            return true;
        }
    }
    struct stat self {};
    if (st != nullptr && ::stat("/proc/self/exe", &self) == 0 && SameFile(*st, self)) {
        return true;
    }
    const Path executable = ExecutablePath();
    if (!executable.Empty() && CanonicalPath(executable) == realPath) {
        return true;
    }
    return MappedByThisProcess(realPath, st);
}

PendingFile::~PendingFile() {
    file.Close();
    if (!tempName_.empty() && tempFolder_ != nullptr) {
        ::unlinkat(tempFolder_->Fd(), tempName_.c_str(), 0);
    }
}

int PendingFile::Create(const File& folder, mode_t mode) {
    file = File(::openat(folder.Fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (!file.IsOpen()) {
        // Only a file system without unnamed files gets a named one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return errno;
        }
        for (int attempt = 0; attempt < 100 && !file.IsOpen(); ++attempt) {
            const Text name = TemporaryName();
            file = File(::openat(folder.Fd(), name.c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (file.IsOpen()) {
                tempName_ = name;
                tempFolder_ = &folder;
            } else if (errno != EEXIST) {
                return errno;
            }
        }
        if (!file.IsOpen()) {
            return EEXIST;
        }
    }
    // Exactly the mode asked for, whatever the umask.
    ::fchmod(file.Fd(), mode);
    return 0;
}

int PendingFile::LinkUnder(const File& folder, const Text& name) {
    return ::linkat(AT_FDCWD, FdPath(file.Fd()).CStr(), folder.Fd(), name.c_str(),
                    AT_SYMLINK_FOLLOW) == 0
               ? 0
               : errno;
}

int PendingFile::Place(const File& folder, const Text& name, Replace replace) {
    if (!file.IsOpen()) {
        return EBADF;
    }
    if (!file.Sync()) {
        return errno;
    }
    if (inPlace_) {
        return file.Close() ? 0 : errno;
    }
    int error = 0;
    if (tempName_.empty()) {
        // Unnamed: a link gives it its name, and fails where something is.
        error = LinkUnder(folder, name);
        if (error == EEXIST && replace == Replace::Allowed) {
            // A name of its own for the moment of the rename: a rename is the
            // only way to replace a file in one step.
            for (int attempt = 0; attempt < 100; ++attempt) {
                const Text temporary = TemporaryName();
                error = LinkUnder(folder, temporary);
                if (error == EEXIST) {
                    continue;
                }
                if (error == 0 &&
                    ::renameat(folder.Fd(), temporary.c_str(), folder.Fd(), name.c_str()) != 0) {
                    error = errno;
                    ::unlinkat(folder.Fd(), temporary.c_str(), 0);
                }
                break;
            }
        }
    } else if (replace == Replace::Never) {
        // Put in place only where nothing appeared meanwhile. Where the file
        // system has no such rename, a hard link gives the same guarantee.
        if (::renameat2(tempFolder_->Fd(), tempName_.c_str(), folder.Fd(), name.c_str(),
                        RENAME_NOREPLACE) == 0) {
            tempName_.clear();
        } else if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
            error = errno;
        } else if (::linkat(tempFolder_->Fd(), tempName_.c_str(), folder.Fd(), name.c_str(), 0) !=
                   0) {
            error = errno;
        } else {
            ::unlinkat(tempFolder_->Fd(), tempName_.c_str(), 0);
            tempName_.clear();
        }
    } else if (::renameat(tempFolder_->Fd(), tempName_.c_str(), folder.Fd(), name.c_str()) == 0) {
        tempName_.clear();
    } else {
        error = errno;
    }
    // The destructor removes a named file that was linked but not renamed.
    if (error == 0) {
        file.Close();
    }
    return error;
}

int Destination::Locate(const Path& path) {
    exists = false;
    const Text pathName = NameOf(path);
    if (path.Empty() || pathName.empty() || pathName == "." || pathName == "..") {
        return path.Empty() ? ENOENT : EISDIR;
    }
    struct stat seen {};
    bool isLink = false;
    if (::lstat(path.CStr(), &seen) == 0) {
        isLink = S_ISLNK(seen.st_mode);
    } else if (errno != ENOENT) {
        return errno;
    }
    Path folderPath = path.Bytes().find('/') == Text::npos ? Path(".") : FolderOf(path);
    name = pathName;
    if (isLink) {
        // Followed by the kernel itself, which refuses what it would refuse
        // any open by this user (another user's link in a shared folder).
        File target(::open(path.CStr(), O_PATH | O_CLOEXEC));
        if (!target.IsOpen()) {
            return errno == EACCES ? ELOOP : errno;
        }
        const Path real = PathOfOpen(target.Fd());
        if (real.Empty() || ::fstat(target.Fd(), &st) != 0) {
            return ENOENT;
        }
        folderPath = FolderOf(real);
        name = NameOf(real);
    }
    folder = File(::open(folderPath.CStr(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) {
        return errno;
    }
    const Path realFolder = PathOfOpen(folder.Fd());
    if (realFolder.Empty()) {
        return ENOENT;
    }
    realPath = Joined(realFolder, name);
    struct stat now {};
    if (::fstatat(folder.Fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            return errno;
        }
        return isLink ? ENOENT : 0;
    }
    if (isLink && !SameFile(now, st)) {
        return ENOENT;  // replaced while it was looked up
    }
    st = now;
    exists = true;
    return S_ISDIR(st.st_mode) ? EISDIR : 0;
}

OutputFile::OutputFile(const Path& destination, const File& source, const ProtectedFiles& own) {
    struct stat src {};
    if (!source.IsOpen() || ::fstat(source.Fd(), &src) != 0) {
        Fail(EBADF);
        return;
    }
    if (const int error = target_.Locate(destination); error != 0) {
        Fail(error);
        return;
    }
    // A pipe, device or socket is refused before it is opened: opening or
    // writing one can wait for ever.
    if (target_.exists && !S_ISREG(target_.st.st_mode)) {
        reason_ = FailureReason::kNotRegularFile;
        return;
    }
    // Where device and inode do not tell files apart (overlay file systems),
    // the path the source was opened by still does.
    if ((target_.exists && SameFile(target_.st, src)) ||
        PathOfOpen(source.Fd()) == target_.realPath) {
        reason_ = FailureReason::kSameAsSource;
        return;
    }
    if (own.Covers(target_.realPath, target_.exists ? &target_.st : nullptr)) {
        reason_ = FailureReason::kProgramFile;
        return;
    }
    // The source's permissions, but never wider for group and others than
    // those of the file replaced.
    mode_ = src.st_mode & 0777 & ~CurrentUmask();
    if (target_.exists) {
        mode_ = (mode_ & 0700) | (mode_ & target_.st.st_mode & 077);
    }
    const int error = output_.Create(target_.folder, mode_);
    if (error == 0) {
        state_ = State::Open;
        return;
    }
    reason_ = ReasonFromErrno(error);
    // Only a folder that takes no new file at all may be written in place:
    // never a full disk or a name too long for the temporary.
    if (target_.exists && (error == EACCES || error == EPERM || error == EROFS)) {
        state_ = State::FolderRefuses;
    }
}

bool OutputFile::Fail(int error) {
    state_ = State::Failed;
    reason_ = error == EISDIR ? FailureReason::kNotRegularFile : ReasonFromErrno(error);
    return false;
}

bool OutputFile::OpenInPlace() {
    if (state_ != State::FolderRefuses) {
        return false;
    }
    File inPlace(::openat(target_.folder.Fd(), target_.name.c_str(),
                          O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    if (!inPlace.IsOpen()) {
        return Fail(errno);
    }
    struct stat opened {};
    if (::fstat(inPlace.Fd(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        !SameFile(opened, target_.st)) {
        return Fail(ENOENT);
    }
    if (::ftruncate(inPlace.Fd(), 0) != 0) {
        return Fail(errno);
    }
    ::fchmod(inPlace.Fd(), mode_);
    output_.WriteInPlace(std::move(inPlace));
    state_ = State::Open;
    reason_ = FailureReason::kNone;
    return true;
}

int64_t OutputFile::Write(const void* buffer, int64_t n) {
    const int64_t allowed =
        n < 0 || static_cast<uint64_t>(n) <= room_ ? n : static_cast<int64_t>(room_);
    errno = 0;
    const int64_t written = output_.file.Write(buffer, allowed);
    if (written > 0) {
        room_ -= static_cast<uint64_t>(written);
    }
    if (written != n) {
        reason_ = ReasonFromErrno(errno == 0 ? ENOSPC : errno);
    }
    return written;
}

bool OutputFile::Commit() {
    if (state_ != State::Open) {
        return false;
    }
    const int error = output_.Place(target_.folder, target_.name, PendingFile::Replace::Allowed);
    if (error != 0) {
        return Fail(error);
    }
    // Nobody is told the file is there before its folder entry is on the disk.
    if (!output_.InPlace() && !SyncFolder(target_.folder)) {
        return Fail(errno);
    }
    return true;
}

AtomicFile::AtomicFile(const Path& target, Replace replace) : replace_(replace) {
    const int error = target_.Locate(target);
    if (replace_ == Replace::Never && (error != 0 || target_.exists)) {
        // Anything at the target, a link to nowhere included, is left alone.
        reason_ = error == 0 ? FailureReason::kOther : ReasonFromErrno(error);
        return;
    }
    if (error != 0) {
        reason_ = error == EISDIR ? FailureReason::kNotRegularFile : ReasonFromErrno(error);
        return;
    }
    if (target_.exists && !S_ISREG(target_.st.st_mode)) {
        reason_ = FailureReason::kNotRegularFile;
        return;
    }
    // The replacement keeps the permissions of the file it replaces; a new
    // file stays private to its owner.
    const mode_t mode = target_.exists ? target_.st.st_mode & 07777 : 0600;
    if (const int created = output_.Create(target_.folder, mode); created != 0) {
        reason_ = ReasonFromErrno(created);
    }
}

int64_t AtomicFile::Write(const void* buffer, int64_t n) {
    const int64_t written = output_.file.Write(buffer, n);
    if (written != n) {
        reason_ = ReasonFromErrno(errno == 0 ? ENOSPC : errno);
    }
    return written;
}

bool AtomicFile::Commit() {
    if (!IsOpen()) {
        return false;
    }
    if (const int error = output_.Place(target_.folder, target_.name, replace_); error != 0) {
        reason_ = ReasonFromErrno(error);
        return false;
    }
    // Make the placing itself durable; a failure here no longer loses data.
    SyncFolder(target_.folder);
    return true;
}

}  // namespace platform
