#pragma once

#include <sys/types.h>

#include <cstdint>

#include "key/Text.hpp"

namespace platform {

// An open file descriptor, closed when the object goes away.
class File {
public:
    File() = default;
    explicit File(int fd) : fd_(fd) {}
    File(File&& other) noexcept : fd_(other.Release()) {}
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { Close(); }

    // Opens an existing regular file read-only. Folders, devices and pipes are
    // refused: the program only ever reads the user's own files.
    static File OpenForReading(const Text& path);

    // Opens a destination for reading and writing, creating it or emptying it.
    // When `mustDiffer` is open and names the same file (same device and inode,
    // by whatever path), nothing is emptied and the result is not open.
    static File CreateOrEmpty(const Text& path, const File* mustDiffer = nullptr);

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    // Transfers up to n bytes, retrying partial transfers and interrupted calls.
    // Returns the bytes transferred: fewer than n means end of file or an error.
    int64_t Read(void* buffer, int64_t n);
    int64_t Write(const void* buffer, int64_t n);

    // 64-bit seeks; return the new position, or -1.
    int64_t SeekFromStart(int64_t offset);
    int64_t SeekFromEnd(int64_t offset);

    // Flushes the file's data to the disk.
    bool Sync();

    // Closes the descriptor; false when the system reports an error.
    bool Close();
    int Release();

private:
    int fd_ = -1;
};

// True only when the path names an existing regular file (a folder is not one).
bool FileExists(const Text& path);

// True when the path names an existing folder.
bool FolderExists(const Text& path);

// The folder part of a path: everything before its last "/", without a
// trailing separator except for the root folder itself. "" when there is no "/".
Text FolderOf(const Text& path);

// Writes a whole file or nothing: the content goes to a temporary file beside
// the target, is flushed, and only a complete file is renamed onto the target.
// Whatever was at the target stays as it was until Commit succeeds.
class AtomicFile {
public:
    // Creates the temporary file. IsOpen() is false when the target cannot be
    // created: a folder is in its place, or the folder cannot be written.
    explicit AtomicFile(const Text& target);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();  // removes the temporary file unless committed

    bool IsOpen() const { return file_.IsOpen(); }
    int64_t Write(const void* buffer, int64_t n) { return file_.Write(buffer, n); }

    // Flushes, closes and renames onto the target; false on any failure, in
    // which case the target is untouched.
    bool Commit();

private:
    Text target_;
    Text temporary_;
    File file_;
    bool committed_ = false;
};

}  // namespace platform

namespace platform {

// The full path of the running executable (from /proc/self/exe).
Text ExecutablePath();
// Tests run the program as if it lay in a folder of their own.
void SetExecutablePathForTesting(const Text& path);

}  // namespace platform
