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
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

}  // namespace

Text UserDataFolder() {
    // Relative values are to be ignored, as the base-directory rules say.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return Normal(xdg) + "/" + kFolderName;
    }
    const Text home = HomeFolder();
    if (home.empty()) {
        return Text();
    }
    return Normal(home + "/.local/share") + "/" + kFolderName;
}

bool FolderWritable(const Text& folder) {
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
}

ProgramFolders LocateFolders(const Text& programFolder) {
    const Text installed = Normal(programFolder + "/" + BRIMVAULT_INSTALLED_PROMPTS);
    const Text user = UserDataFolder();
    if (FolderExists(installed)) {
        return {installed, user.empty() ? programFolder : user};
    }
    if (FolderWritable(programFolder) || user.empty()) {
        return {programFolder, programFolder};
    }
    return {programFolder, user};
}

bool MakePrivateFolder(const Text& folder) {
    if (folder.empty()) {
        return false;
    }
    if (FolderExists(folder)) {
        return true;
    }
    const Text parent = FolderOf(folder);
    if (!parent.empty() && parent != folder && !MakePrivateFolder(parent)) {
        return false;
    }
    // Another copy of the program may have made it meanwhile.
    return (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) && FolderExists(folder);
}

Text LogCopyPathFor(const Text& logPath) {
    return logPath + ".copy";
}

}  // namespace platform
