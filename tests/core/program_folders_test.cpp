/*
 * Checks which folders are chosen for the recordings and for the user's files, and how a folder is
 * judged writable or created. The LocateFolders tests build a layout in a temporary folder, point
 * HOME and XDG_DATA_HOME at it through ScopedEnv and then compare the returned prompts and data
 * paths as strings. The environment has to be set before the call and belongs to the whole
 * process, so two of these tests must not run at once in threads of one process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "TestSupport.hpp"
#include "platform/file/File.hpp"
#include "platform/file/ProgramFolders.hpp"

namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied at once, because the setenv or unsetenv in Set may invalidate the pointer
            // that getenv returned.
            old_ = old;
        }
        Set(value);
    }
    // A variable that was unset before leaves old_ empty and is removed again, not left behind as
    // an empty string.
    ~ScopedEnv() { Set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // Only the pointer is kept, so the name has to outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Keeps the permission, set-id and sticky bits and drops the file type, so a folder made with 0700
// compares equal to 0700. A failed stat gives 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(UserDataFolder, FollowsXdgDataHomeOrFallsBackToLocalShare) {
    struct Case {
        std::optional<std::string> xdg;
        std::string expected;
    };
    for (const Case& c : {
             Case{"/data/alice", "/data/alice/OrloBrimvault"},
             Case{"/data/alice/", "/data/alice/OrloBrimvault"},
             Case{std::nullopt, "/home/alice/.local/share/OrloBrimvault"},
             Case{"", "/home/alice/.local/share/OrloBrimvault"},
             // Relative values are ignored, as the base-directory rules say.
             Case{"data", "/home/alice/.local/share/OrloBrimvault"},
         }) {
        // Declared inside the loop so that each case puts the environment back before the next one
        // saves it.
        ScopedEnv home("HOME", "/home/alice");
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(platform::UserDataFolder().Bytes(), c.expected) << c.xdg.value_or("<unset>");
    }
}

// A program folder laid out as a build folder or a portable copy: the
// executable with its recordings beside it.
struct PortableFolder {
    // Must stay the first member: the three paths below are built from it in declaration order.
    TempDir root;
    std::string program = root / "program";
    std::string home = root / "home";
    std::string xdg = root / "xdg";
    PortableFolder() {
        ::mkdir(program.c_str(), 0755);
        // Only the program folder is created; home and xdg stay mere paths, so their folders do
        // not exist when LocateFolders names them.
        WriteBytes(program + "/07.mp3", {1});
    }
};

TEST(LocateFolders, WritableProgramFolderKeepsTheFilesBesideTheProgram) {
    PortableFolder f;
    // With XDG_DATA_HOME set or unset the answer is the same: a writable program folder wins over
    // the environment.
    for (const std::optional<std::string>& xdg :
         {std::optional<std::string>(f.xdg), std::optional<std::string>()}) {
        ScopedEnv home("HOME", f.home);
        ScopedEnv xdgEnv("XDG_DATA_HOME", xdg);
        const platform::ProgramFolders folders = platform::LocateFolders(Path(f.program));
        EXPECT_EQ(folders.prompts.Bytes(), f.program);
        EXPECT_EQ(folders.data.Bytes(), f.program);
    }
}

TEST(LocateFolders, ReadOnlyProgramFolderKeepsTheFilesInTheUsersDataFolder) {
    PortableFolder f;
    // Without write permission an ordinary user cannot delete the recording inside either, which
    // is why the mode goes back to 0755 after the loop.
    ASSERT_EQ(::chmod(f.program.c_str(), 0555), 0);
    struct Case {
        std::optional<std::string> xdg;
        std::string data;
    };
    for (const Case& c : {Case{f.xdg, f.xdg + "/OrloBrimvault"},
                          Case{std::nullopt, f.home + "/.local/share/OrloBrimvault"}}) {
        ScopedEnv home("HOME", f.home);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        const platform::ProgramFolders folders = platform::LocateFolders(Path(f.program));
        EXPECT_EQ(folders.prompts.Bytes(), f.program);  // the recordings stay where they are
        EXPECT_EQ(folders.data.Bytes(), c.data);
    }
    ::chmod(f.program.c_str(), 0755);
}

TEST(LocateFolders, InstalledProgramReadsItsRecordingsFromShareAndKeepsFilesInTheUsersFolder) {
    // prefix/bin/OrloBrimvault with prefix/share/orlobrimvault/*.mp3, as
    // cmake --install lays it out; the prefix itself writable.
    TempDir prefix;
    ::mkdir((prefix / "bin").c_str(), 0755);
    ::mkdir((prefix / "share").c_str(), 0755);
    ::mkdir((prefix / "share/orlobrimvault").c_str(), 0755);
    ScopedEnv home("HOME", prefix / "home");
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    const platform::ProgramFolders folders = platform::LocateFolders(Path(prefix / "bin"));
    EXPECT_EQ(folders.prompts.Bytes(), prefix / "share/orlobrimvault");
    // Although bin is writable, the data does not go there as it does in the portable layout.
    EXPECT_EQ(folders.data.Bytes(), prefix / "home/.local/share/OrloBrimvault");
}

TEST(FolderWritable, NeedsAWriteBitEvenForRoot) {
    TempDir dir;
    EXPECT_TRUE(platform::FolderWritable(Path(dir.path())));
    // Root passes permission checks whatever the mode says, so the answer has to come from the
    // mode bits to be false here.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    EXPECT_FALSE(platform::FolderWritable(Path(dir.path())));
    ::chmod(dir.path().c_str(), 0755);
    WriteBytes(dir / "file", {1});
    EXPECT_FALSE(platform::FolderWritable(Path(dir / "file")));
    EXPECT_FALSE(platform::FolderWritable(Path(dir / "missing")));
}

TEST(MakePrivateFolder, MakesTheFolderAndItsParentsPrivate) {
    TempDir dir;
    const std::string folder = dir / "a/b/OrloBrimvault";
    ASSERT_TRUE(platform::MakePrivateFolder(Path(folder)));
    EXPECT_TRUE(platform::FolderExists(Path(folder)));
    for (const std::string& made : {dir / "a", dir / "a/b", folder}) {
        EXPECT_EQ(ModeOf(made), 0700u) << made;
    }
    // An existing folder is left as it is.
    ASSERT_EQ(::chmod(folder.c_str(), 0750), 0);
    // 0750 differs from the 0700 given to new folders, so a call that reset the mode would show up
    // in the next check.
    EXPECT_TRUE(platform::MakePrivateFolder(Path(folder)));
    EXPECT_EQ(ModeOf(folder), 0750u);
    // A file in the way is not a folder.
    WriteBytes(dir / "file", {1});
    EXPECT_FALSE(platform::MakePrivateFolder(Path(dir / "file")));
    // Here the file stands where a parent folder would have to be.
    EXPECT_FALSE(platform::MakePrivateFolder(Path(dir / "file/sub")));
    EXPECT_FALSE(platform::MakePrivateFolder(Path("")));
}

}  // namespace
