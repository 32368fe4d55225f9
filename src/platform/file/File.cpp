#include "platform/file/File.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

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

AtomicFile::AtomicFile(const Text& target) : target_(target) {
    // A link at the target is followed, so the file it names is the one
    // replaced and the link stays a link.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
    }
    if (FolderExists(target_)) {
        return;
    }
    Text folder = FolderOf(target_);
    Text name = target_.substr(folder.empty() ? 0 : target_.rfind('/') + 1);
    Text prefix = folder.empty() ? Text() : (folder == "/" ? folder : folder + "/");
    std::vector<char> pattern;
    Text temporary = prefix + "." + name + ".XXXXXX";
    pattern.assign(temporary.begin(), temporary.end());
    pattern.push_back('\0');
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    temporary_.assign(pattern.data());
    file_ = File(fd);
    // The replacement keeps the permissions of the file it replaces; a new
    // file stays private to its owner.
    if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        ::fchmod(fd, st.st_mode & 07777);
    }
}

AtomicFile::~AtomicFile() {
    if (!committed_ && !temporary_.empty()) {
        file_.Close();
        ::unlink(temporary_.c_str());
    }
}

bool AtomicFile::Commit() {
    if (!file_.IsOpen() || !file_.Sync() || !file_.Close()) {
        return false;
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        return false;
    }
    committed_ = true;
    // Make the rename itself durable; a failure here no longer loses data.
    Text folder = FolderOf(target_);
    File dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.IsOpen()) {
        dir.Sync();
    }
    return true;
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
