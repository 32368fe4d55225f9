/*
 * Works out where the recordings are read and where the user's files go, and creates or tests
 * folders for that. LocateFolders derives the installed folder from the executable's, gets the
 * per-user folder from UserDataFolder, and chooses by what exists and what can be written.
 * Locating creates nothing; MakePrivateFolder does that on request. An empty user folder means
 * that no home was found.
 */
#include "platform/file/ProgramFolders.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/file/File.hpp"
#include "platform/file/Paths.hpp"

#ifndef BRIMVAULT_INSTALLED_PROMPTS
#error \
    "BRIMVAULT_INSTALLED_PROMPTS must give the installed recordings' folder relative to the executable's"
#endif

namespace platform {

namespace {

constexpr char kFolderName[] = "OrloBrimvault";

Text HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    // getpwuid_r stores the strings that entry points to in this buffer, so pw_dir is valid only
    // while it lives. If the buffer is too small the call fails, and the home counts as unknown.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return Text();
}

// "a/b/../c/" as "a/c": the installed folder shows in paths and messages
// without a detour through the executable's folder.
Text Normal(const Text& path) {
    Text normal = std::filesystem::path(path).lexically_normal().string();
    // lexically_normal keeps a trailing slash, so "a/b/../c/" is still "a/c/" here. The size test
    // keeps "/" itself whole.
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

}  // namespace

Path UserDataFolder() {
    // Relative values are to be ignored, as the base-directory rules say.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return Path(Normal(xdg)) / kFolderName;
    }
    const Text home = HomeFolder();
    if (home.empty()) {
        return Path();
    }
    return Path(Normal(home + "/.local/share")) / kFolderName;
}

Path PendingRecordsFolderFor(const Path& logPath) {
    return Joined(FolderOf(logPath), "OrloBrimvault.pending");
}

bool FolderWritable(const Path& folder) {
    struct stat st {};
    // access() lets root write whatever the mode says, hence the separate test of the write bits.
    // Creating an entry needs search permission too, hence X_OK.
    return ::stat(folder.CStr(), &st) == 0 && S_ISDIR(st.st_mode) &&
           (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
           ::access(folder.CStr(), W_OK | X_OK) == 0;
}

ProgramFolders LocateFolders(const Path& programFolder) {
    const Path installed = Path(Normal(programFolder.Bytes() + "/" + BRIMVAULT_INSTALLED_PROMPTS));
    const Path user = UserDataFolder();
    if (FolderExists(installed)) {
        return {installed, user.Empty() ? programFolder : user};
    }
    // Without a user folder the program's own folder is named even if it is read-only, as there is
    // no other candidate.
    if (FolderWritable(programFolder) || user.Empty()) {
        return {programFolder, programFolder};
    }
    return {programFolder, user};
}

bool MakePrivateFolder(const Path& folder) {
    if (folder.Empty()) {
        return false;
    }
    if (FolderExists(folder)) {
        return true;
    }
    // The recursion stops at the first ancestor that exists, or where FolderOf yields nothing
    // shorter.
    const Path parent = FolderOf(folder);
    if (!parent.Empty() && parent != folder && !MakePrivateFolder(parent)) {
        return false;
    }
    // Another copy of the program may have made it meanwhile.
    return (::mkdir(folder.CStr(), 0700) == 0 || errno == EEXIST) && FolderExists(folder);
}

Path LogCopyPathFor(const Path& logPath) {
    return Path(logPath.Bytes() + ".copy");
}

}  // namespace platform
