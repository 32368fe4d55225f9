#include "platform/file/Output.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/file/Leftovers.hpp"
#include "platform/file/Lock.hpp"
#include "platform/file/Paths.hpp"
#include "platform/file/ProgramFolders.hpp"

namespace platform {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Path FdPath(int fd) {
    return Path("/proc/self/fd/" + std::to_string(fd));
}

// The path the kernel has for an open file or folder.
Path PathOfOpen(int fd) {
    return RealPath(FdPath(fd));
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
    const Path folder = RealPath(FolderOrHere(path));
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
        promptFolder, Leftovers(PendingRecordsFolderFor(logFilePath)));
}

bool ProtectedFiles::Covers(const Path& realPath, const struct stat* st) const {
    // The folder by identity, so that another path to it (a bind mount, a
    // second mount of the same disk) names the same files.
    const Text name = NameOf(realPath);
    struct stat folder {};
    const bool folderKnown = ::stat(FolderOrHere(realPath).CStr(), &folder) == 0;
    const auto sameEntry = [&](const Path& file) {
        struct stat fileFolder {};
        return folderKnown && NameOf(file) == name &&
               ::stat(FolderOrHere(file).CStr(), &fileFolder) == 0 && SameFile(folder, fileFolder);
    };
    const auto sameFile = [st](const Path& file) {
        struct stat own {};
        return st != nullptr && ::stat(file.CStr(), &own) == 0 && SameFile(*st, own);
    };
    for (const Path& file : files_) {
        if (!file.Empty() &&
            (sameFile(file) || sameEntry(file) || CanonicalPath(file) == realPath)) {
            return true;
        }
    }
    if (!promptFolder_.Empty()) {
        if (IsPromptName(name) && sameEntry(Joined(promptFolder_, name))) {
            return true;
        }
        // A hard link to a recording, under any name.
        for (int number = 0; st != nullptr && number < 100; ++number) {
            const char digits[] = {static_cast<char>('0' + number / 10),
                                   static_cast<char>('0' + number % 10), '\0'};
            if (sameFile(Joined(promptFolder_, Text(digits) + ".mp3"))) {
                return true;
            }
        }
    }
    if (sameFile(Path("/proc/self/exe"))) {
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

int PendingFile::Create(const File& folder, mode_t mode, const Leftovers* leftovers) {
    mode_ = mode;
    leftovers_ = leftovers;
    // Private until placed: nobody reads a half-written file, nor a
    // temporary a kill leaves behind.
    file = File(::openat(folder.Fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (file.IsOpen()) {
        return 0;
    }
    // Only a file system without unnamed files gets a named one.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return errno;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const Text name = TemporaryName();
        // Noted before it exists, so no kill leaves it unnoted.
        Leftovers::Note note =
            leftovers != nullptr ? leftovers->Noted(folder, name) : Leftovers::Note();
        file = File(::openat(folder.Fd(), name.c_str(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.IsOpen()) {
            ::fchmod(file.Fd(), 0600);  // whatever the umask
            tempName_ = name;
            tempFolder_ = &folder;
            note_ = std::move(note);
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

void PendingFile::KeepGroupOf(const struct stat& replaced) {
    struct stat own {};
    if (::fstat(file.Fd(), &own) == 0 && own.st_gid == replaced.st_gid) {
        return;
    }
    if (::fchown(file.Fd(), static_cast<uid_t>(-1), replaced.st_gid) != 0) {
        // Another group than the replaced file's must not get its rights.
        mode_ &= ~static_cast<mode_t>(070);
    }
}

int PendingFile::LinkUnder(const File& folder, const Text& name) {
    return ::linkat(AT_FDCWD, FdPath(file.Fd()).CStr(), folder.Fd(), name.c_str(),
                    AT_SYMLINK_FOLLOW) == 0
               ? 0
               : errno;
}

namespace {

// Whether `name` in `folder` is still what was found there: `replaced`, or
// nothing when that is null.
bool StillAsFound(const File& folder, const Text& name, const struct stat* replaced) {
    struct stat now {};
    if (::fstatat(folder.Fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT;
    }
    return replaced != nullptr && SameFile(now, *replaced);
}

}  // namespace

FailureReason PendingFile::Place(const File& folder, const Text& name, Replace replace,
                                 const struct stat* replaced, bool checkAsFound) {
    if (!file.IsOpen()) {
        return FailureReason::kOther;
    }
    if (!inPlace_ && ::fchmod(file.Fd(), mode_) != 0) {
        return ReasonFromErrno(errno);
    }
    if (!file.Sync()) {
        return file.Reason();
    }
    if (inPlace_) {
        return file.Close() ? FailureReason::kNone : ReasonFromErrno(errno);
    }
    // Where asked, only what was found at the name is replaced: a file put
    // there since (another program, a link planted meanwhile) is left alone.
    if (checkAsFound && replace == Replace::Allowed && !StillAsFound(folder, name, replaced)) {
        return FailureReason::kTargetChanged;
    }
    int error = 0;
    if (tempName_.empty()) {
        // Unnamed: a link gives it its name, and fails where something is.
        error = LinkUnder(folder, name);
        if (error == EEXIST && replace == Replace::Allowed) {
            if (checkAsFound && replaced == nullptr) {
                return FailureReason::kTargetChanged;  // appeared since the check above
            }
            error = ReplaceUnnamed(folder, name);
        }
    } else {
        error = RenameNamed(folder, name, replace);
    }
    // The destructor removes a named file that was linked but not renamed.
    if (error != 0) {
        return ReasonFromErrno(error);
    }
    file.Close();
    note_ = Leftovers::Note();
    return FailureReason::kNone;
}

int PendingFile::ReplaceUnnamed(const File& folder, const Text& name) {
    // A name of its own for the moment of the rename: a rename is the only
    // way to replace a file in one step. Noted like a named temporary, as a
    // kill may come in that moment.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const Text temporary = TemporaryName();
        const Leftovers::Note note =
            leftovers_ != nullptr ? leftovers_->Noted(folder, temporary) : Leftovers::Note();
        const int linked = LinkUnder(folder, temporary);
        if (linked == EEXIST) {
            continue;
        }
        if (linked != 0) {
            return linked;
        }
        if (::renameat(folder.Fd(), temporary.c_str(), folder.Fd(), name.c_str()) != 0) {
            const int error = errno;
            ::unlinkat(folder.Fd(), temporary.c_str(), 0);
            return error;
        }
        return 0;
    }
    return EEXIST;
}

int PendingFile::RenameNamed(const File& folder, const Text& name, Replace replace) {
    if (replace == Replace::Never) {
        // Put in place only where nothing appeared meanwhile. Where the file
        // system has no such rename, a hard link gives the same guarantee.
        if (::renameat2(tempFolder_->Fd(), tempName_.c_str(), folder.Fd(), name.c_str(),
                        RENAME_NOREPLACE) == 0) {
            tempName_.clear();
            return 0;
        }
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
            return errno;
        }
        if (::linkat(tempFolder_->Fd(), tempName_.c_str(), folder.Fd(), name.c_str(), 0) != 0) {
            return errno;
        }
        ::unlinkat(tempFolder_->Fd(), tempName_.c_str(), 0);
        tempName_.clear();
        return 0;
    }
    if (::renameat(tempFolder_->Fd(), tempName_.c_str(), folder.Fd(), name.c_str()) != 0) {
        return errno;
    }
    tempName_.clear();
    return 0;
}

int Destination::Locate(const Path& path, bool followLink) {
    exists = false;
    isLink = false;
    const Text pathName = NameOf(path);
    if (path.Empty() || pathName.empty() || pathName == "." || pathName == "..") {
        return path.Empty() ? ENOENT : EISDIR;
    }
    struct stat seen {};
    bool followed = false;
    if (::lstat(path.CStr(), &seen) == 0) {
        followed = S_ISLNK(seen.st_mode) && followLink;
    } else if (errno != ENOENT) {
        return errno;
    }
    Path folderPath = FolderOrHere(path);
    name = pathName;
    if (followed) {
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
        return followed ? ENOENT : 0;
    }
    if (followed && !SameFile(now, st)) {
        return ENOENT;  // replaced while it was looked up
    }
    st = now;
    exists = true;
    isLink = S_ISLNK(st.st_mode);
    return S_ISDIR(st.st_mode) ? EISDIR : 0;
}

OutputFile::OutputFile(const Path& destination, const File& source, const ProtectedFiles& own,
                       uint64_t room)
    : room_(room) {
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
    const int error = output_.Create(target_.folder, mode_, &own.Pending());
    if (error == 0) {
        if (target_.exists) {
            output_.KeepGroupOf(target_.st);
        }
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
    const FailureReason placed =
        output_.Place(target_.folder, target_.name, PendingFile::Replace::Allowed);
    if (placed != FailureReason::kNone) {
        state_ = State::Failed;
        reason_ = placed;
        return false;
    }
    // Nobody is told the file is there before its folder entry is on the disk.
    if (!output_.InPlace() && !SyncFolder(target_.folder)) {
        return Fail(errno);
    }
    return true;
}

AtomicFile::AtomicFile(const Path& target, Replace replace, AtLink atLink,
                       const Leftovers* leftovers)
    : replace_(replace), checkAsFound_(atLink != AtLink::Follow) {
    const int error = target_.Locate(target, atLink == AtLink::Follow);
    if (replace_ == Replace::Never && (error != 0 || target_.exists)) {
        // Anything at the target, a link to nowhere included, is left alone.
        reason_ = error == 0 ? FailureReason::kOther : ReasonFromErrno(error);
        return;
    }
    if (error != 0) {
        reason_ = error == EISDIR ? FailureReason::kNotRegularFile : ReasonFromErrno(error);
        return;
    }
    if (target_.isLink && atLink == AtLink::Refuse) {
        reason_ = FailureReason::kLinkAtTarget;
        return;
    }
    if (target_.exists && !target_.isLink && !S_ISREG(target_.st.st_mode)) {
        reason_ = FailureReason::kNotRegularFile;
        return;
    }
    // The replacement keeps the permissions of the file it replaces; a new
    // file, and one that replaces a link, stays private to its owner.
    const bool replacesFile = target_.exists && !target_.isLink;
    const mode_t mode = replacesFile ? target_.st.st_mode & 07777 : 0600;
    if (const int created = output_.Create(target_.folder, mode, leftovers); created != 0) {
        reason_ = ReasonFromErrno(created);
        return;
    }
    if (replacesFile) {
        output_.KeepGroupOf(target_.st);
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
    if (const FailureReason placed =
            output_.Place(target_.folder, target_.name, replace_,
                          target_.exists ? &target_.st : nullptr, checkAsFound_);
        placed != FailureReason::kNone) {
        reason_ = placed;
        return false;
    }
    // Make the placing itself durable; a failure here no longer loses data.
    SyncFolder(target_.folder);
    return true;
}

}  // namespace platform
