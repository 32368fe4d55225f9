#include "platform/file/File.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/file/FileTesting.hpp"

namespace platform {

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.Release();
    }
    return *this;
}

File File::OpenForReading(const Text& path) {
    // O_NONBLOCK keeps the open itself from hanging on a pipe; it is refused below.
    File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.IsOpen()) {
        return file;
    }
    struct stat st {};
    if (::fstat(file.fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        return File();
    }
    int flags = ::fcntl(file.fd_, F_GETFL);
    if (flags < 0 || ::fcntl(file.fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return File();
    }
    return file;
}

File File::CreateOrEmpty(const Text& path, const File* mustDiffer) {
    // Opened without O_TRUNC: a destination that turns out to be the source
    // must be refused before a single byte of it is lost.
    File file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (!file.IsOpen()) {
        return file;
    }
    struct stat st {};
    if (::fstat(file.fd_, &st) != 0) {
        return File();
    }
    if (mustDiffer != nullptr && mustDiffer->IsOpen()) {
        struct stat other {};
        if (::fstat(mustDiffer->fd_, &other) != 0 ||
            (other.st_dev == st.st_dev && other.st_ino == st.st_ino)) {
            return File();
        }
    }
    if (S_ISREG(st.st_mode) && st.st_size != 0 && ::ftruncate(file.fd_, 0) != 0) {
        return File();
    }
    return file;
}

namespace {

// Repeats a read or write until n bytes have moved, retrying partial transfers
// and interrupted calls; stops early at end of file or an error.
template <typename Byte, typename Call>
int64_t Transfer(Byte* buffer, int64_t n, Call call) {
    int64_t done = 0;
    while (done < n) {
        ssize_t moved = call(buffer + done, static_cast<size_t>(n - done));
        if (moved < 0 && errno == EINTR) {
            continue;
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
    return Transfer(static_cast<char*>(buffer), n,
                    [this](char* p, size_t count) { return ::read(fd_, p, count); });
}

int64_t File::Write(const void* buffer, int64_t n) {
    return Transfer(static_cast<const char*>(buffer), n,
                    [this](const char* p, size_t count) { return ::write(fd_, p, count); });
}

int64_t File::SeekFromStart(int64_t offset) {
    return ::lseek(fd_, offset, SEEK_SET);
}

int64_t File::SeekFromEnd(int64_t offset) {
    return ::lseek(fd_, offset, SEEK_END);
}

uint64_t File::SizeBySeeking() {
    const int64_t end = SeekFromEnd(0);
    SeekFromStart(0);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

bool File::Sync() {
    return ::fsync(fd_) == 0;
}

bool File::Close() {
    if (fd_ < 0) {
        return true;
    }
    int fd = Release();
    // After EINTR the descriptor is already gone on Linux: never close twice.
    return ::close(fd) == 0 || errno == EINTR;
}

int File::Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

bool FileExists(const Text& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const Text& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Text FolderOf(const Text& path) {
    auto slash = path.rfind('/');
    if (slash == Text::npos) {
        return Text();
    }
    if (slash == 0) {
        return Text("/");
    }
    return path.substr(0, slash);
}

namespace {

Text NameOf(const Text& path) {
    const auto slash = path.rfind('/');
    return slash == Text::npos ? path : path.substr(slash + 1);
}

Text Joined(const Text& folder, const Text& name) {
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

Text RealPath(const Text& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? Text(real.get()) : Text();
}

// The path a file at `path` is read from or written to, links followed to
// their end (also a link to a file not there yet), in its one canonical
// spelling. False for a loop of links, a missing folder, or a path without a
// file name.
bool ResolveTarget(const Text& path, Text& resolved) {
    Text current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            const Text name = NameOf(current);
            if (errno != ENOENT || name.empty() || name == "." || name == "..") {
                return false;
            }
            const Text folder =
                RealPath(current.find('/') == Text::npos ? Text(".") : FolderOf(current));
            if (folder.empty()) {
                return false;
            }
            resolved = Joined(folder, name);
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            resolved = RealPath(current);
            return !resolved.empty();
        }
        std::vector<char> link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) {
            return false;
        }
        const Text target(link.data(), static_cast<size_t>(n));
        current = target.front() == '/' || current.find('/') == Text::npos
                      ? target
                      : Joined(FolderOf(current), target);
    }
    return false;
}

// A new, private file in the folder of `target`, named after it.
// Makes a new folder entry durable. Folders that cannot be flushed (some
// file systems refuse it) keep their entries as well as they can.
bool SyncFolderOf(const Text& path) {
    const Text folder = FolderOf(path);
    File dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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

}  // namespace

PendingFile::~PendingFile() {
    if (!newPath_.empty()) {
        file.Close();
        ::unlink(newPath_.c_str());
    }
}

bool PendingFile::CreateBeside(const Text& target) {
    const Text name = Joined(FolderOf(target), "." + NameOf(target) + ".XXXXXX");
    std::vector<char> pattern(name.begin(), name.end());
    pattern.push_back('\0');
    file = File(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!file.IsOpen()) {
        return false;
    }
    newPath_.assign(pattern.data());
    return true;
}

AtomicFile::AtomicFile(const Text& target, Replace replace) : target_(target), replace_(replace) {
    struct stat st {};
    if (replace_ == Replace::Never) {
        // Anything at the target, a dangling link included, is left alone.
        if (::lstat(target.c_str(), &st) == 0 || errno != ENOENT) {
            return;
        }
    } else if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link at the target is followed, so the file it names is the one
        // replaced and the link stays a link.
        Text real = RealPath(target);
        if (!real.empty()) {
            target_ = real;
        }
    }
    if (FolderExists(target_) || NameOf(target_).empty()) {
        return;
    }
    // The replacement keeps the permissions of the file it replaces; a new
    // file stays private to its owner.
    if (output_.CreateBeside(target_) && ::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        ::fchmod(output_.file.Fd(), st.st_mode & 07777);
    }
}

bool AtomicFile::Commit() {
    if (!output_.FlushAndClose()) {
        return false;
    }
    const Text& temporary = output_.NewPath();
    if (replace_ == Replace::Never) {
        // Put in place only where nothing appeared meanwhile. Where the file
        // system has no such rename, a hard link gives the same guarantee.
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) !=
            0) {
            if ((errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) ||
                ::link(temporary.c_str(), target_.c_str()) != 0) {
                return false;
            }
            ::unlink(temporary.c_str());
        }
    } else if (::rename(temporary.c_str(), target_.c_str()) != 0) {
        return false;
    }
    output_.Placed();
    // Make the rename itself durable; a failure here no longer loses data.
    SyncFolderOf(target_);
    return true;
}

namespace {

struct ProgramFiles {
    Text keyFilePath;
    Text logFilePath;
    Text promptFolder;
};

ProgramFiles& Registered() {
    static ProgramFiles files;
    return files;
}

bool IsPromptName(const Text& name) {
    return name.size() == 6 && name[0] >= '0' && name[0] <= '9' && name[1] >= '0' &&
           name[1] <= '9' && name.compare(2, 4, ".mp3") == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void SetProgramFiles(const Text& keyFilePath, const Text& logFilePath, const Text& promptFolder) {
    Registered() = {keyFilePath, logFilePath, promptFolder};
}

Text LockPathFor(const Text& logPath) {
    return logPath + ".lock";
}

Text LogCopyPathFor(const Text& logPath) {
    return logPath + ".copy";
}

bool IsProgramFile(const Text& path) {
    Text target;
    if (!ResolveTarget(path, target)) {
        return false;
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    const ProgramFiles& own = Registered();
    const Text logLock = own.logFilePath.empty() ? Text() : LockPathFor(own.logFilePath);
    const Text logCopy = own.logFilePath.empty() ? Text() : LogCopyPathFor(own.logFilePath);
    for (const Text* file : {&own.keyFilePath, &own.logFilePath, &logLock, &logCopy}) {
        if (file->empty()) {
            continue;
        }
        Text ownTarget;
        if (ResolveTarget(*file, ownTarget) && ownTarget == target) {
            return true;
        }
        struct stat ownSt {};
        if (exists && ::stat(file->c_str(), &ownSt) == 0 && SameFile(st, ownSt)) {
            return true;  // a hard link to it
        }
    }
    if (!own.promptFolder.empty() && IsPromptName(NameOf(target))) {
        const Text folder = RealPath(own.promptFolder);
        if (!folder.empty() && FolderOf(target) == folder) {
            return true;
        }
    }
    return false;
}

ExclusiveLock::ExclusiveLock(const Text& lockPath) {
    // Read-only is enough for a lock; O_NONBLOCK keeps a pipe put there from
    // holding up the open.
    File file(
        ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644));
    if (!file.IsOpen()) {
        return;
    }
    while (::flock(file.Fd(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return;
        }
    }
    file_ = std::move(file);
}

OutputFile::OutputFile(const Text& destination, const File& source) {
    struct stat src {};
    if (!source.IsOpen() || ::fstat(source.Fd(), &src) != 0) {
        return;
    }
    if (!ResolveTarget(destination, target_)) {
        return;
    }
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        return;
    }
    // A pipe, device or socket is refused before it is opened: opening or
    // writing one can wait for ever.
    if (exists && (!S_ISREG(st.st_mode) || SameFile(st, src))) {
        return;
    }
    // Where device and inode do not tell files apart (overlay file systems),
    // the path the source was opened by still does.
    const Text sourceFd = "/proc/self/fd/" + std::to_string(source.Fd());
    if (RealPath(sourceFd) == target_ || IsProgramFile(target_)) {
        return;
    }
    const mode_t mode = src.st_mode & 0777 & ~CurrentUmask();
    if (output_.CreateBeside(target_)) {
        ::fchmod(output_.file.Fd(), mode);
        return;
    }
    // No new file in this folder: an existing destination is written in place.
    if (!exists) {
        return;
    }
    File inPlace(::open(target_.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat opened {};
    if (!inPlace.IsOpen() || ::fstat(inPlace.Fd(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        !SameFile(opened, st) || ::ftruncate(inPlace.Fd(), 0) != 0) {
        return;
    }
    ::fchmod(inPlace.Fd(), mode);
    output_.WriteInPlace(std::move(inPlace));
}

bool OutputFile::Commit() {
    if (!output_.FlushAndClose()) {
        return false;
    }
    if (output_.NewPath().empty()) {
        return true;  // written in place
    }
    if (::rename(output_.NewPath().c_str(), target_.c_str()) != 0) {
        return false;
    }
    output_.Placed();
    // Nobody is told the file is there before its folder entry is on the disk.
    return SyncFolderOf(target_);
}

PathKind KindOf(const Text& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return errno == ENOENT ? PathKind::Missing : PathKind::Unknown;
    }
    if (S_ISDIR(st.st_mode)) {
        return PathKind::Folder;
    }
    return S_ISREG(st.st_mode) ? PathKind::RegularFile : PathKind::Other;
}

bool NoFileAt(const Text& path) {
    const PathKind kind = KindOf(path);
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
    id.changedSeconds = st.st_ctim.tv_sec;
    id.changedNanoseconds = st.st_ctim.tv_nsec;
    return id;
}

}  // namespace

FileIdentity IdentityOf(const File& file) {
    struct stat st {};
    return ::fstat(file.Fd(), &st) == 0 ? IdentityFrom(st) : FileIdentity();
}

FileIdentity IdentityAt(const Text& path, bool* known) {
    struct stat st {};
    const bool found = ::stat(path.c_str(), &st) == 0;
    if (known != nullptr) {
        *known = found || errno == ENOENT;
    }
    return found ? IdentityFrom(st) : FileIdentity();
}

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

}  // namespace platform

namespace platform {

namespace {
Text& ExecutablePathOverride() {
    static Text path;
    return path;
}
}  // namespace

Text ExecutablePath() {
    if (!ExecutablePathOverride().empty()) {
        return ExecutablePathOverride();
    }
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return Text();
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            return Text(buffer.data(), static_cast<size_t>(n));
        }
        buffer.resize(buffer.size() * 2);
    }
}

void SetExecutablePathForTesting(const Text& path) {
    ExecutablePathOverride() = path;
}

}  // namespace platform
