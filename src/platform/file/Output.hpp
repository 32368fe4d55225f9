#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "base/FailureReason.hpp"
#include "base/Path.hpp"
#include "base/Text.hpp"
#include "platform/file/File.hpp"

namespace platform {

// The files no output may replace, by whatever path: the program's own files
// (key file, log, its copy and lock), the recordings (two digits and ".mp3")
// of the prompt folder, the running executable and every file the process has
// mapped (its libraries, fonts and translations, read at start).
class ProtectedFiles {
public:
    ProtectedFiles() = default;
    ProtectedFiles(std::vector<Path> files, Path promptFolder)
        : files_(std::move(files)), promptFolder_(std::move(promptFolder)) {}
    // The program's: its key file, its log with the log's lock and copy,
    // and the recordings of `promptFolder`.
    static ProtectedFiles OfProgram(const Path& keyFilePath, const Path& logFilePath,
                                    const Path& promptFolder);

    // `st` describes the file at `realPath` (links resolved); for a file not
    // there yet only the path counts.
    bool Covers(const Path& realPath, const struct stat* st) const;

private:
    std::vector<Path> files_;
    Path promptFolder_;
};

// A new file being written in a folder, under no name until it is placed:
// unnamed where the file system allows it (nothing is left behind by a kill
// or a power cut), else as ".OrloBrimvault-XXXXXX", removed again unless
// placed. Or, for a destination whose folder takes no new file, the
// destination itself, written in place.
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    // Creates the new file in `folder` with exactly `mode`; 0 or an errno.
    int Create(const File& folder, mode_t mode);
    void WriteInPlace(File target) {
        file = std::move(target);
        inPlace_ = true;
    }
    bool InPlace() const { return inPlace_; }

    // Flushes the data to the disk and puts the file at `name` in `folder`:
    // over whatever is there, or only where nothing is. 0 or an errno; after
    // a failure nothing named is left and the target is as it was.
    enum class Replace { Allowed, Never };
    int Place(const File& folder, const Text& name, Replace replace);

    File file;

private:
    int LinkUnder(const File& folder, const Text& name);

    Text tempName_;  // the named fallback's, until placed
    const File* tempFolder_ = nullptr;
    bool inPlace_ = false;
};

// Where a path leads when it is written: the folder and the name of the file
// actually replaced. A link is followed only as an open by this user follows
// it, so the kernel's protection of links in shared folders holds.
struct Destination {
    File folder;    // opened O_PATH
    Text name;      // in `folder`
    Path realPath;  // the folder's real path and the name
    bool exists = false;
    struct stat st {};  // when it exists

    // 0 or an errno (ELOOP for a link the system does not follow, EISDIR for
    // a folder, ENOENT for a link to nothing).
    int Locate(const Path& path);
};

// Where a transform writes: a new file in the folder of the file it replaces,
// put in place only by Commit. Permissions: the source's, narrowed for group
// and others to those of the file replaced, if more private.
class OutputFile {
public:
    enum class State { Open, FolderRefuses, Failed };

    // Refuses (nothing created, nothing emptied) a destination that is not a
    // regular file, is one of `own`, is the source itself (by device and
    // inode, or by the path it resolves to), or cannot be created. A folder
    // that takes no new file (no permission, read-only) while the destination
    // exists gives FolderRefuses: OpenInPlace may then write it directly.
    OutputFile(const Path& destination, const File& source, const ProtectedFiles& own);

    State state() const { return state_; }
    bool IsOpen() const { return state_ == State::Open; }
    FailureReason reason() const { return reason_; }

    // Writes into the existing destination itself, emptied first. Its old
    // content is lost if the transform then fails.
    bool OpenInPlace();

    int64_t Write(const void* buffer, int64_t n);
    // Writes fail as on a full disk once `bytes` have been written: how tests
    // make an output fail part-way without filling a disk.
    void FailAfter(uint64_t bytes) { room_ = bytes; }

    // Flushes the data, puts the file in place and flushes the folder entry;
    // false on any failure, in which case the destination is as it was (after
    // an in-place write it holds what was written).
    bool Commit();

private:
    bool Fail(int error);

    Destination target_;
    PendingFile output_;
    mode_t mode_ = 0600;
    uint64_t room_ = UINT64_MAX;  // bytes that may still be written
    State state_ = State::Failed;
    FailureReason reason_ = FailureReason::kNone;
};

// Writes a whole file or nothing: the content goes to a new file in the
// target's folder, is flushed, and only a complete file is put at the target.
// Whatever was at the target stays as it was until Commit succeeds. A link at
// the target is followed (as an open would) and the file it names replaced.
class AtomicFile {
public:
    // Replace::Never creates the target only where nothing is: a file (or a
    // link) there, or one that appears before Commit, makes it fail.
    using Replace = PendingFile::Replace;

    // Creates the new file. IsOpen() is false when the target cannot be
    // created: a folder is in its place, or the folder cannot be written.
    // The replacement keeps the permissions of the file it replaces; a new
    // file is private to its owner.
    explicit AtomicFile(const Path& target, Replace replace = Replace::Allowed);

    bool IsOpen() const { return output_.file.IsOpen(); }
    int64_t Write(const void* buffer, int64_t n);
    FailureReason reason() const { return reason_; }

    // Flushes, closes and puts it at the target; false on any failure, in
    // which case the target is untouched.
    bool Commit();

private:
    Destination target_;
    PendingFile output_;
    Replace replace_;
    FailureReason reason_ = FailureReason::kNone;
};

}  // namespace platform
