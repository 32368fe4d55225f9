#include "platform/file/Leftovers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// Removes the temporary a note names, if it is still one of ours; false when
// its folder is not there (the note is kept for later).
bool RemoveNoted(const Path& temporary) {
    if (!IsTemporaryName(NameOf(temporary))) {
        return true;  // not a note this program wrote: nothing to remove
    }
    File folder(::open(FolderOf(temporary).CStr(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) {
        return errno != ENOENT;
    }
    struct stat st {};
    const Text name = NameOf(temporary);
    if (::fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        ::unlinkat(folder.Fd(), name.c_str(), 0);
    }
    return true;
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
    if (recordFolder_.Empty() || !MakePrivateFolder(recordFolder_)) {
        return note;
    }
    const Path folderPath = RealPath("/proc/self/fd/" + std::to_string(folder.Fd()));
    if (folderPath.Empty()) {
        return note;
    }
    const Text content = Joined(folderPath, name).Bytes();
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
        // Locked before it holds anything, so a sweep never takes a note
        // being written for one of a process that is gone.
        if (::flock(record.Fd(), LOCK_EX | LOCK_NB) != 0 ||
            record.Write(content.data(), static_cast<int64_t>(content.size())) !=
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
    if (recordFolder_.Empty()) {
        return 0;
    }
    const auto close = [](DIR* dir) { ::closedir(dir); };
    std::unique_ptr<DIR, decltype(close)> records(::opendir(recordFolder_.CStr()), close);
    if (!records) {
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(records.get())) {
        const Text name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const Path recordPath = Joined(recordFolder_, name);
        File record(::open(recordPath.CStr(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!record.IsOpen() || ::fstat(record.Fd(), &st) != 0 || !S_ISREG(st.st_mode) ||
            ::flock(record.Fd(), LOCK_EX | LOCK_NB) != 0) {
            continue;  // its process still runs, or it is none of ours
        }
        const Path temporary = ReadAll(record);
        if (temporary.Empty() || RemoveNoted(temporary)) {
            removed += temporary.Empty() ? 0 : 1;
            ::unlink(recordPath.CStr());
        }
    }
    return removed;
}

}  // namespace platform
