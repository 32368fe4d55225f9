#pragma once

#include <sys/types.h>

#include <cstdint>

#include "base/FailureReason.hpp"
#include "base/Path.hpp"
#include "base/Text.hpp"

namespace platform {

// Enough of a file's identity to tell whether it was replaced or changed since.
struct FileIdentity {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    int64_t changedSeconds = 0;
    int64_t changedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};
// An open file descriptor, closed when the object goes away.
class File {
public:
    File() = default;
    explicit File(int fd) : fd_(fd) {}
    File(File&& other) noexcept : fd_(other.Release()), reason_(other.reason_) {}
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { Close(); }

    // Opens an existing regular file read-only. Folders, devices and pipes are
    // refused (kNotRegularFile): the program only ever reads the user's own
    // files. A file not opened holds the reason in Reason().
    static File OpenForReading(const Path& path);

    // Opens a destination for reading and writing, creating it or emptying it.
    // When `mustDiffer` is open and names the same file (same device and inode,
    // by whatever path), nothing is emptied and the result is not open.
    static File CreateOrEmpty(const Path& path, const File* mustDiffer = nullptr);

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    // Transfers up to n bytes, retrying partial transfers and interrupted calls.
    // Returns the bytes transferred: fewer than n means end of file or an
    // error, and Reason() then tells which (kNone at the end of the file).
    int64_t Read(void* buffer, int64_t n);
    int64_t Write(const void* buffer, int64_t n);

    // 64-bit seeks; return the new position, or -1.
    int64_t SeekFromStart(int64_t offset);
    int64_t SeekFromEnd(int64_t offset);
    // The size found by seeking to the end, then back to the beginning; 0
    // when the seek fails.
    uint64_t SizeBySeeking();

    // Flushes the file's data to the disk.
    bool Sync();

    // What the system reported at this file's last failing call (its open,
    // a transfer, a flush): kNone when the last call met no error.
    FailureReason Reason() const { return reason_; }

    // True when the file, read up to `identity`'s size, is still that file
    // unchanged: same size and times, and nothing to read past the end.
    bool UnchangedSince(const FileIdentity& identity);

    // Closes the descriptor; false when the system reports an error.
    bool Close();
    int Release();

private:
    static File NotOpened(FailureReason why);
    static File NotOpenedByErrno();

    int fd_ = -1;
    FailureReason reason_ = FailureReason::kNone;
};

// True only when the path names an existing regular file (a folder is not one).
bool FileExists(const Path& path);

// What a path names, links followed. Unknown: the lookup itself failed for a
// reason other than "no such file" (permissions, an I/O error, a loop of links).
enum class PathKind { Missing, Folder, RegularFile, Other, Unknown };
PathKind KindOf(const Path& path);

// True when anything is at the path's own name, a link included (whatever it
// names, or nothing).
bool EntryAt(const Path& path);

// True only when nothing but a folder is at the path: a file that cannot be
// looked up is not taken for a missing one, so nothing replaces it.
bool NoFileAt(const Path& path);

FileIdentity IdentityOf(const File& file);
// Links followed; a missing file has exists false. `known` is false when the
// lookup failed for another reason.
FileIdentity IdentityAt(const Path& path, bool* known = nullptr);

// True when the path names an existing folder.
bool FolderExists(const Path& path);

// Moves the file at `path` aside, beside it, under its name followed by
// "." `why` and the local time ("OrloBrimvault.log.unreadable-20261217-093000"),
// never over another file: what a failure leaves for a person to recover.
// The new path, or "" when it could not be moved.
Path MoveAside(const Path& path, const Text& why);

// Makes the process non-dumpable: a crash writes no core file holding the key
// or the pass phrase, and other processes of the user cannot read its memory.
bool KeepOutOfCoreDumps();

// The size of an open file: seeks to its end, then back to its beginning.
inline uint64_t FileSizeOf(File& file) {
    return file.SizeBySeeking();
}

}  // namespace platform
