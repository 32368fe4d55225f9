#pragma once

#include <sys/types.h>

#include <cstdint>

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
    // The size found by seeking to the end, then back to the beginning; 0
    // when the seek fails.
    uint64_t SizeBySeeking();

    // Flushes the file's data to the disk.
    bool Sync();

    // True when the file, read up to `identity`'s size, is still that file
    // unchanged: same size and times, and nothing to read past the end.
    bool UnchangedSince(const FileIdentity& identity);

    // Closes the descriptor; false when the system reports an error.
    bool Close();
    int Release();

private:
    int fd_ = -1;
};

// True only when the path names an existing regular file (a folder is not one).
bool FileExists(const Text& path);

// What a path names, links followed. Unknown: the lookup itself failed for a
// reason other than "no such file" (permissions, an I/O error, a loop of links).
enum class PathKind { Missing, Folder, RegularFile, Other, Unknown };
PathKind KindOf(const Text& path);

// True only when nothing but a folder is at the path: a file that cannot be
// looked up is not taken for a missing one, so nothing replaces it.
bool NoFileAt(const Text& path);

FileIdentity IdentityOf(const File& file);
// Links followed; a missing file has exists false. `known` is false when the
// lookup failed for another reason.
FileIdentity IdentityAt(const Text& path, bool* known = nullptr);

// True when the path names an existing folder.
bool FolderExists(const Text& path);

// The folder part of a path: everything before its last "/", without a
// trailing separator except for the root folder itself. "" when there is no "/".
Text FolderOf(const Text& path);

// The file a whole-file write goes to: a new file beside its target, removed
// again unless it was put in place, or (for transforms that cannot make one)
// the target itself, opened for writing in place.
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    // Creates ".<name>.XXXXXX" in the target's folder; false when it takes none.
    bool CreateBeside(const Text& target);
    void WriteInPlace(File target) { file = std::move(target); }
    // Flushes the data to the disk and closes; false on any failure.
    bool FlushAndClose() { return file.IsOpen() && file.Sync() && file.Close(); }
    // The new file's path; empty when writing in place or once placed.
    const Text& NewPath() const { return newPath_; }
    // The new file now stands at its target: nothing to remove.
    void Placed() { newPath_.clear(); }

    File file;

private:
    Text newPath_;
};

// Writes a whole file or nothing: the content goes to a temporary file beside
// the target, is flushed, and only a complete file is renamed onto the target.
// Whatever was at the target stays as it was until Commit succeeds.
class AtomicFile {
public:
    // Replace::Never creates the target only where nothing is: a file (or a
    // link) there, or one that appears before Commit, makes it fail.
    enum class Replace { Allowed, Never };

    // Creates the temporary file. IsOpen() is false when the target cannot be
    // created: a folder is in its place, or the folder cannot be written.
    explicit AtomicFile(const Text& target, Replace replace = Replace::Allowed);

    bool IsOpen() const { return output_.file.IsOpen(); }
    int64_t Write(const void* buffer, int64_t n) { return output_.file.Write(buffer, n); }

    // Flushes, closes and renames onto the target; false on any failure, in
    // which case the target is untouched.
    bool Commit();

private:
    Text target_;
    PendingFile output_;
    Replace replace_;
};

// The files the program reads and writes itself: the key file, the log, the
// log's lock file and second copy, and the prompt recordings (two digits and ".mp3") of
// `promptFolder`. No transform may write onto them, by whatever path.
void SetProgramFiles(const Text& keyFilePath, const Text& logFilePath, const Text& promptFolder);
bool IsProgramFile(const Text& path);

// The lock file beside the log that every copy of the program takes around a
// log save.
Text LockPathFor(const Text& logPath);

// The second copy of the log, beside it, which a load falls back to when the
// log itself is missing or damaged.
Text LogCopyPathFor(const Text& logPath);

// An exclusive advisory lock shared by every copy of the program: held from
// construction until destruction. IsHeld() is false when the lock file cannot
// be opened or created.
class ExclusiveLock {
public:
    explicit ExclusiveLock(const Text& lockPath);
    bool IsHeld() const { return file_.IsOpen(); }

private:
    File file_;
};

// Where a transform writes: a new file beside the destination, which replaces
// the destination only when it is complete and on the disk, and gets the
// source's permission bits. Where the folder takes no new file but an existing
// destination can be written, it is written in place instead.
class OutputFile {
public:
    // Not open (nothing created, nothing emptied) when the destination is not
    // a regular file, is one of the program's own files, is the source itself
    // (by device and inode, or by the path it resolves to), or cannot be created.
    OutputFile(const Text& destination, const File& source);

    bool IsOpen() const { return output_.file.IsOpen(); }
    int64_t Write(const void* buffer, int64_t n) { return output_.file.Write(buffer, n); }

    // Flushes the data, puts the file in place and flushes the folder entry;
    // false on any failure, in which case the destination is as it was (after
    // an in-place write it holds what was written).
    bool Commit();

private:
    Text target_;
    PendingFile output_;
};

// Makes the process non-dumpable: a crash writes no core file holding the key
// or the pass phrase, and other processes of the user cannot read its memory.
bool KeepOutOfCoreDumps();

}  // namespace platform

namespace platform {

// The full path of the running executable (from /proc/self/exe).
Text ExecutablePath();

}  // namespace platform
