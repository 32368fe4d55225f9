#include "platform/file/Leftovers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/file/Paths.hpp"
#include "platform/file/ProgramFolders.hpp"

namespace platform {

namespace {

constexpr char kTemporaryPrefix[] = ".OrloBrimvault-";
constexpr size_t kRandomLetters = 6;

Text RandomLetters() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[kRandomLetters] = {};
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        for (unsigned char& r : random) {
            r = static_cast<unsigned char>(std::rand());
        }
    }
    Text letters;
    for (unsigned char r : random) {
        letters += kLetters[r % (sizeof kLetters - 1)];
    }
    return letters;
}

// The whole content of a small open file.
Text ReadAll(const File& file) {
    Text content;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::pread(file.Fd(), buffer, sizeof buffer, static_cast<off_t>(content.size()))) >
           0) {
        content.append(buffer, static_cast<size_t>(got));
    }
    return content;
}

// A note's content: a first line that marks it as one, the device and inode
// of the temporary's folder, then the temporary's full path. Only the inode
// identifies the folder again: a device number need not survive a restart
// (a disk attached again, a loop device, btrfs), and a note kept for a
// device that never returns would keep its temporary forever. The folder at
// the path with that inode, and a file there with the note's random name,
// are this program's together.
constexpr char kNoteHeading[] = "OrloBrimvault temporary\n";

struct NoteContent {
    uint64_t inode = 0;
    Path temporary;
};

Text Encode(const struct stat& folder, const Path& temporary) {
    return kNoteHeading + std::to_string(static_cast<uint64_t>(folder.st_dev)) + " " +
           std::to_string(static_cast<uint64_t>(folder.st_ino)) + "\n" + temporary.Bytes();
}

// False for anything that is not a whole note: nothing such is acted on.
bool Decode(const Text& content, NoteContent& note) {
    constexpr size_t heading = sizeof kNoteHeading - 1;
    if (content.compare(0, heading, kNoteHeading) != 0) {
        return false;
    }
    const size_t lineEnd = content.find('\n', heading);
    if (lineEnd == Text::npos) {
        return false;
    }
    unsigned long long device = 0;
    unsigned long long inode = 0;
    char extra = 0;
    if (std::sscanf(content.substr(heading, lineEnd - heading).c_str(), "%llu %llu%c", &device,
                    &inode, &extra) != 2) {
        return false;
    }
    note.inode = inode;
    note.temporary = Path(content.substr(lineEnd + 1));
    return IsTemporaryName(NameOf(note.temporary)) && !FolderOf(note.temporary).Empty();
}

// A note's own name: the noting process's number, "-", six letters.
bool IsNoteName(const Text& name) {
    const size_t dash = name.find('-');
    return dash != Text::npos && dash > 0 && name.size() == dash + 1 + kRandomLetters &&
           name.find_first_not_of("0123456789") == dash;
}

// Removes the temporary a note names, if it is still one of ours; false
// while its folder is not there as it was (a disk taken out, an empty mount
// point): the note is kept for a later start.
bool RemoveNoted(const NoteContent& note) {
    File folder(::open(FolderOf(note.temporary).CStr(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat folderSt {};
    if (!folder.IsOpen() || ::fstat(folder.Fd(), &folderSt) != 0 ||
        static_cast<uint64_t>(folderSt.st_ino) != note.inode) {
        return false;
    }
    struct stat st {};
    const Text name = NameOf(note.temporary);
    if (::fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            return true;  // not one this user's program made: left alone
        }
        return ::unlinkat(folder.Fd(), name.c_str(), 0) == 0 || errno == ENOENT;
    }
    return errno == ENOENT;
}

// The folder of notes, only when it is this user's own folder (never a link
// or another user's), made private.
bool OwnRecordFolder(const Path& folder, bool create) {
    if (create && !MakePrivateFolder(folder)) {
        return false;
    }
    struct stat st {};
    if (::lstat(folder.CStr(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        return false;
    }
    return (st.st_mode & 077) == 0 || ::chmod(folder.CStr(), 0700) == 0;
}

}  // namespace

bool IsTemporaryName(const Text& name) {
    constexpr size_t prefix = sizeof kTemporaryPrefix - 1;
    return name.size() == prefix + kRandomLetters && name.compare(0, prefix, kTemporaryPrefix) == 0;
}

Text TemporaryName() {
    return kTemporaryPrefix + RandomLetters();
}

Leftovers::Note& Leftovers::Note::operator=(Note&& other) noexcept {
    if (this != &other) {
        Drop();
        record_ = std::move(other.record_);
        recordPath_ = std::move(other.recordPath_);
    }
    return *this;
}

void Leftovers::Note::Drop() {
    if (record_.IsOpen()) {
        ::unlink(recordPath_.CStr());
        record_.Close();
    }
}

Leftovers::Note Leftovers::Noted(const File& folder, const Text& name) const {
    Note note;
    struct stat folderSt {};
    if (recordFolder_.Empty() || ::fstat(folder.Fd(), &folderSt) != 0 ||
        !OwnRecordFolder(recordFolder_, true)) {
        return note;
    }
    const Path folderPath = RealPath(Path("/proc/self/fd/" + std::to_string(folder.Fd())));
    if (folderPath.Empty()) {
        return note;
    }
    const Text content = Encode(folderSt, Joined(folderPath, name));
    for (int attempt = 0; attempt < 100 && !note.Taken(); ++attempt) {
        const Path recordPath =
            Joined(recordFolder_, std::to_string(::getpid()) + "-" + RandomLetters());
        File record(
            ::open(recordPath.CStr(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!record.IsOpen()) {
            if (errno == EEXIST) {
                continue;
            }
            return note;
        }
        // Locked before it holds anything; a sweep that took the empty file
        // for a dead process's in the moment before has removed it, and then
        // another is made.
        struct stat opened {};
        struct stat named {};
        if (::flock(record.Fd(), LOCK_EX | LOCK_NB) != 0 || ::fstat(record.Fd(), &opened) != 0 ||
            ::lstat(recordPath.CStr(), &named) != 0 || opened.st_ino != named.st_ino ||
            opened.st_dev != named.st_dev) {
            continue;
        }
        if (record.Write(content.data(), static_cast<int64_t>(content.size())) !=
                static_cast<int64_t>(content.size()) ||
            !record.Sync()) {
            ::unlink(recordPath.CStr());
            return note;
        }
        note.record_ = std::move(record);
        note.recordPath_ = recordPath;
    }
    return note;
}

int Leftovers::Sweep() const {
    if (recordFolder_.Empty() || !OwnRecordFolder(recordFolder_, false)) {
        return 0;
    }
    const auto close = [](DIR* dir) { ::closedir(dir); };
    std::unique_ptr<DIR, decltype(close)> records(::opendir(recordFolder_.CStr()), close);
    if (!records) {
        return 0;
    }
    int cleared = 0;
    while (const dirent* entry = ::readdir(records.get())) {
        const Text name = entry->d_name;
        if (!IsNoteName(name)) {
            continue;  // not a note: nothing in this folder is removed by guess
        }
        const Path recordPath = Joined(recordFolder_, name);
        File record(::open(recordPath.CStr(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!record.IsOpen() || ::fstat(record.Fd(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || ::flock(record.Fd(), LOCK_EX | LOCK_NB) != 0) {
            continue;  // its process still runs, or it is none of ours
        }
        NoteContent note;
        if (!Decode(ReadAll(record), note)) {
            // Made but never written: its process ended before it made
            // anything (the content is written before the temporary is).
            if (st.st_size == 0) {
                ::unlink(recordPath.CStr());
            }
            continue;
        }
        if (RemoveNoted(note)) {
            ::unlink(recordPath.CStr());
            ++cleared;
        }
    }
    return cleared;
}

}  // namespace platform
