#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <vector>

#include "base/FailureReason.hpp"
#include "base/Path.hpp"
#include "base/Text.hpp"
#include "platform/file/File.hpp"
#include "platform/file/Leftovers.hpp"

namespace platform {

// The files no output may replace, by whatever path: the program's own files
// (key file, log, its copy and lock), the recordings (two digits and ".mp3")
// of the prompt folder, the running executable and every file the process has
// mapped (its libraries, fonts and translations, read at start). Files are
// told by device and inode, and a file not there yet by its folder's device
// and inode and its name, so a bind mount or a second mount is no way round.
// Also where the program notes the temporaries it has not placed yet.
class ProtectedFiles {
public:
    ProtectedFiles() = default;
    ProtectedFiles(std::vector<Path> files, Path promptFolder, Leftovers leftovers = {})
        : files_(std::move(files)),
          promptFolder_(std::move(promptFolder)),
          leftovers_(std::move(leftovers)) {}
    // The program's: its key file, its log with the log's lock and copy,
    // the recordings of `promptFolder`, and the notes of its temporaries in
    // the log's folder.
    static ProtectedFiles OfProgram(const Path& keyFilePath, const Path& logFilePath,
                                    const Path& promptFolder);

    // `st` describes the file at `realPath` (links resolved); null for a file
    // not there yet.
    bool Covers(const Path& realPath, const struct stat* st) const;

    const Leftovers& Pending() const { return leftovers_; }

private:
    std::vector<Path> files_;
    Path promptFolder_;
    Leftovers leftovers_;
};

// How a write treats a link at the target's own name.
enum class AtLink {
    Follow,   // as an open by this user would: the file it names is replaced
    Refuse,   // the write fails with kLinkAtTarget
    Replace,  // the link itself is replaced by the new file; its target is untouched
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

    // Creates the new file in `folder`, private until it is placed, when it
    // gets exactly `mode`; a named temporary is noted in `leftovers` (may be
    // null) first. 0 or an errno.
    int Create(const File& folder, mode_t mode, const Leftovers* leftovers);
    // The group of the file it replaces, where the user may give it; else
    // no rights for its own group. Call before Place.
    void KeepGroupOf(const struct stat& replaced);
    void WriteInPlace(File target) {
        file = std::move(target);
        inPlace_ = true;
    }
    bool InPlace() const { return inPlace_; }

    // Flushes the data to the disk and puts the file at `name` in `folder`:
    // over whatever is there, or only where nothing is. With `checkAsFound`,
    // only over `replaced`, what was found there before (null: nothing),
    // anything else found
    // at the last moment failing it with kTargetChanged. After a failure
    // nothing named is left and the target is as it was.
    enum class Replace { Allowed, Never };
    FailureReason Place(const File& folder, const Text& name, Replace replace,
                        const struct stat* replaced = nullptr, bool checkAsFound = false);

    File file;

private:
    int LinkUnder(const File& folder, const Text& name);
    // How a finished file takes its name over one that is there (unnamed),
    // or from its temporary name; 0 or an errno.
    int ReplaceUnnamed(const File& folder, const Text& name);
    int RenameNamed(const File& folder, const Text& name, Replace replace);

    Text tempName_;  // the named fallback's, until placed
    const File* tempFolder_ = nullptr;
    const Leftovers* leftovers_ = nullptr;
    Leftovers::Note note_;  // of the named fallback
    mode_t mode_ = 0600;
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
    bool isLink = false;  // a link is at the name itself (only when not followed)
    struct stat st {};    // when it exists

    // 0 or an errno (ELOOP for a link the system does not follow, EISDIR for
    // a folder, ENOENT for a link to nothing). With `followLink` false, a link
    // at the path's last part is the destination itself, never followed.
    int Locate(const Path& path, bool followLink = true);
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
    // Writes fail as on a full disk once `room` bytes have been written (how
    // tests make an output fail part-way without filling a disk).
    OutputFile(const Path& destination, const File& source, const ProtectedFiles& own,
               uint64_t room = UINT64_MAX);

    State state() const { return state_; }
    bool IsOpen() const { return state_ == State::Open; }
    FailureReason reason() const { return reason_; }

    // Writes into the existing destination itself, emptied first. Its old
    // content is lost if the transform then fails.
    bool OpenInPlace();

    int64_t Write(const void* buffer, int64_t n);

    // Flushes the data, puts the file in place and flushes the folder entry;
    // false on any failure, in which case the destination is as it was (after
    // an in-place write it holds what was written).
    bool Commit();

private:
    bool Fail(int error);

    Destination target_;
    PendingFile output_;
    mode_t mode_ = 0600;
    uint64_t room_;  // bytes that may still be written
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
    // created: a folder is in its place, a link that `atLink` refuses, or the
    // folder cannot be written. The replacement keeps the permissions and
    // group of the file it replaces; a new file is private to its owner. A
    // named temporary is noted in `leftovers` (may be null).
    explicit AtomicFile(const Path& target, Replace replace = Replace::Allowed,
                        AtLink atLink = AtLink::Follow, const Leftovers* leftovers = nullptr);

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
    bool checkAsFound_ = false;  // the writes that never follow a link
    FailureReason reason_ = FailureReason::kNone;
};

}  // namespace platform
