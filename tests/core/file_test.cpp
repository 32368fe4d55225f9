/*
 * Checks the platform file layer against real files: splitting folders from paths, telling regular
 * files from directories, plain reads and writes, and replacement of a file on commit. Tests that
 * touch the disk work in their own TempDir, so they share no state. Writers sit in inner blocks,
 * so that they are destroyed before the result is read back from disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "TestSupport.hpp"
#include "cipher/Brimvault.hpp"
#include "platform/file/File.hpp"
#include "platform/file/Output.hpp"
#include "platform/file/Paths.hpp"

namespace {

using platform::File;

TEST(FolderOf, TakesEverythingBeforeTheLastSeparator) {
    struct Case {
        const char* path;
        const char* folder;
    };
    // The root keeps its slash, a path without a separator gives an empty folder, and a trailing
    // separator counts as the last one, so "/a/b/" gives "/a/b".
    for (const Case& c :
         {Case{"/opt/orlo/OrloBrimvault", "/opt/orlo"}, Case{"/OrloBrimvault", "/"},
          Case{"relative/x", "relative"}, Case{"plain", ""}, Case{"/a/b/", "/a/b"}}) {
        EXPECT_EQ(platform::FolderOf(Path(c.path)).Bytes(), c.folder) << c.path;
    }
}

TEST(FileExists, OnlyRegularFilesCount) {
    TempDir dir;
    WriteBytes(dir / "f", {1});
    ::mkdir((dir / "d").c_str(), 0755);
    EXPECT_TRUE(platform::FileExists(Path(dir / "f")));
    EXPECT_FALSE(platform::FileExists(Path(dir / "d")));
    EXPECT_FALSE(platform::FileExists(Path(dir / "missing")));
}

TEST(File, ReadWriteSeekAndSize) {
    TempDir dir;
    Bytes content = RandomBytes(70000, 1);
    {
        File out = File::CreateOrEmpty(Path(dir / "f"));
        ASSERT_TRUE(out.IsOpen());
        EXPECT_EQ(out.Write(content.data(), 70000), 70000);
    }
    File in = File::OpenForReading(Path(dir / "f"));
    ASSERT_TRUE(in.IsOpen());
    EXPECT_EQ(platform::FileSizeOf(in), 70000u);
    Bytes back(80000);
    EXPECT_EQ(in.Read(back.data(), 80000), 70000);  // short at the end of file
    back.resize(70000);
    EXPECT_EQ(back, content);
    // The seek returns the new offset from the start, 70000 - 10 = 69990, which leaves 10 bytes
    // for the read of 100 below.
    EXPECT_EQ(in.SeekFromEnd(-10), 69990);
    EXPECT_EQ(in.Read(back.data(), 100), 10);
}

TEST(File, CreateOrEmptyRefusesTheFileItMustDifferFrom) {
    TempDir dir;
    WriteBytes(dir / "f", {1, 2, 3});
    File source = File::OpenForReading(Path(dir / "f"));
    // The refusal has to come before the file is emptied, or the three bytes checked next would be
    // gone.
    EXPECT_FALSE(File::CreateOrEmpty(Path(dir / "f"), &source).IsOpen());
    EXPECT_EQ(ReadBytes(dir / "f").size(), 3u);
    EXPECT_TRUE(File::CreateOrEmpty(Path(dir / "g"), &source).IsOpen());
    EXPECT_TRUE(File::CreateOrEmpty(Path(dir / "f")).IsOpen());
    EXPECT_TRUE(ReadBytes(dir / "f").empty());
}

TEST(AtomicFile, ReplacesOnlyOnCommit) {
    TempDir dir;
    WriteBytes(dir / "target", {7, 7});
    {
        platform::AtomicFile file(Path(dir / "target"));
        ASSERT_TRUE(file.IsOpen());
        file.Write("abc", 3);
        // Abandoned without commit: the old content stays, no leftovers.
    }
    EXPECT_EQ(ReadBytes(dir / "target"), (Bytes{7, 7}));
    {
        platform::AtomicFile file(Path(dir / "target"));
        file.Write("abc", 3);
        EXPECT_TRUE(file.Commit());
    }
    EXPECT_EQ(ReadBytes(dir / "target"), (Bytes{'a', 'b', 'c'}));
    int entries = 0;
    // One entry means that neither the abandoned nor the committed writer left a second file
    // behind. Count before "folder" is created below, which would add an entry.
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);

    ::mkdir((dir / "folder").c_str(), 0755);
    EXPECT_FALSE(platform::AtomicFile(Path(dir / "folder")).IsOpen());
    EXPECT_FALSE(platform::AtomicFile(Path(dir / "missing/target")).IsOpen());
}

TEST(AtomicFile, FollowsALinkAndKeepsThePermissions) {
    TempDir dir;
    WriteBytes(dir / "real", {1});
    ::chmod((dir / "real").c_str(), 0640);
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
    {
        platform::AtomicFile file(Path(dir / "link"));
        ASSERT_TRUE(file.IsOpen());
        file.Write("new", 3);
        ASSERT_TRUE(file.Commit());
    }
    // Renaming a new file over the link itself would leave a regular file here and the old content
    // in "real".
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ(ReadBytes(dir / "real"), (Bytes{'n', 'e', 'w'}));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "real").c_str(), &st), 0);
    // The mask drops the file type bits. 0640 differs from the 0600 of a fresh file, so a lost
    // mode would show.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A new file is private to its owner.
    {
        platform::AtomicFile file(Path(dir / "fresh"));
        ASSERT_TRUE(file.Commit());
    }
    ASSERT_EQ(::stat((dir / "fresh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
