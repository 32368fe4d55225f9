// What a kill or a power cut can leave where the program writes, and who may
// stand in its way: named temporaries removed at the next start once their
// process is gone, lock files that are not this user's or not files, and the
// group of a replaced file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "FaultSupport.hpp"
#include "TestSupport.hpp"
#include "cipher/Brimvault.hpp"
#include "key/KeyFile.hpp"
#include "platform/file/Leftovers.hpp"
#include "platform/file/Lock.hpp"
#include "platform/file/Output.hpp"

namespace {

// A temporary as a file system without unnamed files makes it: noted first,
// then created.
platform::Leftovers::Note MakeTemporary(const platform::Leftovers& leftovers,
                                        const std::string& folder, Text& name) {
    platform::File dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    name = platform::TemporaryName();
    platform::Leftovers::Note note = leftovers.Noted(dir, name);
    WriteBytes(folder + "/" + name, RandomBytes(100, 3));
    return note;
}

}  // namespace

// A process killed with a temporary in place (here a child that ends without
// cleaning up) leaves it; the next sweep removes it and its note. A living
// process's temporary, another file of that kind of name and the note of a
// folder not there now (a disk taken out) are left alone.
TEST(Leftovers, TheNextStartRemovesWhatAGoneProcessLeft) {
    TempDir dir;
    const std::string out = dir / "out";
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    const platform::Leftovers leftovers(Path(dir / "records"));

    const ChildOutcome killed = RunInChild([&] {
        Text name;
        platform::Leftovers::Note note = MakeTemporary(leftovers, out, name);
        ::_exit(note.Taken() ? 0 : 1);  // as a kill would: nothing cleaned up
        return std::string();
    });
    ASSERT_TRUE(killed.exited);
    ASSERT_EQ(killed.code, 0);
    ASSERT_EQ(Entries(out).size(), 1u);
    const std::string left = *Entries(out).begin();
    EXPECT_TRUE(platform::IsTemporaryName(left));

    Text living;
    const platform::Leftovers::Note held = MakeTemporary(leftovers, out, living);
    ASSERT_TRUE(held.Taken());
    WriteBytes(out + "/.OrloBrimvault-Unnoted", RandomBytes(10, 4));  // nobody noted it

    const std::string gone = dir / "gone";
    ASSERT_EQ(::mkdir(gone.c_str(), 0755), 0);
    ASSERT_EQ(RunInChild([&] {
                  Text name;
                  platform::Leftovers::Note note = MakeTemporary(leftovers, gone, name);
                  ::_exit(0);
                  return std::string();
              }).code,
              0);
    // The disk is out, its empty mount point there (another folder).
    ASSERT_EQ(::rename(gone.c_str(), (gone + "-out").c_str()), 0);
    ASSERT_EQ(::mkdir(gone.c_str(), 0755), 0);
    // Whatever else is in the notes' folder is no note and stays.
    for (const char* name : {"OrloBrimvault.key", "notes.txt", "12-abcdef"}) {
        WriteBytes(dir / ("records/" + std::string(name)), RandomBytes(20, 8));
    }

    EXPECT_EQ(leftovers.Sweep(), 1);
    EXPECT_EQ(Entries(out), (std::set<std::string>{living, ".OrloBrimvault-Unnoted"}));
    // The living one's, the missing folder's, and what was no note.
    EXPECT_EQ(Entries(dir / "records").size(), 5u);
}

// A disk that comes back after a power cut may carry another device number
// (attached again elsewhere, a loop device, btrfs): its folder is still
// known by its inode, and what was left there is removed.
TEST(Leftovers, AFolderBackUnderAnotherDeviceNumberIsSwept) {
    TempDir dir;
    const std::string out = dir / "out";
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    const platform::Leftovers leftovers(Path(dir / "records"));
    ASSERT_EQ(RunInChild([&] {
                  Text name;
                  platform::Leftovers::Note note = MakeTemporary(leftovers, out, name);
                  ::_exit(note.Taken() ? 0 : 1);
                  return std::string();
              }).code,
              0);
    ASSERT_EQ(Entries(dir / "records").size(), 1u);
    const std::string notePath = dir / ("records/" + *Entries(dir / "records").begin());
    const Bytes written = ReadBytes(notePath);
    std::string note(written.begin(), written.end());
    const size_t device = note.find('\n') + 1;
    note.replace(device, note.find(' ', device) - device, "4242");
    WriteBytes(notePath, Bytes(note.begin(), note.end()));

    EXPECT_EQ(leftovers.Sweep(), 1);
    EXPECT_TRUE(Entries(out).empty());
    EXPECT_TRUE(Entries(dir / "records").empty());
}

// The log's lock: a pipe in its place, or another user's lock file that this
// user cannot take over, is refused with its reason, and the save with it;
// root takes another user's lock file over and makes it private.
TEST(LockFault, AForeignOrOddLockFileIsRefusedWithItsReason) {
    TempDir dir;
    const std::string lock = dir / "OrloBrimvault.log.lock";
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    {
        const platform::ExclusiveLock held{Path(lock)};
        EXPECT_FALSE(held.IsHeld());
        EXPECT_EQ(held.Reason(), FailureReason::kNotRegularFile);
    }
    ::unlink(lock.c_str());

    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's lock file needs root to make here";
    }
    // Another user's lock file that anybody may open: root makes it private
    // (its owner keeps it) and uses it.
    WriteBytes(lock, {});
    ASSERT_EQ(::chmod(lock.c_str(), 0666), 0);
    ASSERT_EQ(::chown(lock.c_str(), Unprivileged::kNobody, Unprivileged::kNobody), 0);
    {
        const platform::ExclusiveLock taken{Path(lock)};
        EXPECT_TRUE(taken.IsHeld());
        struct stat st {};
        ASSERT_EQ(::stat(lock.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, Unprivileged::kNobody);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // Root's lock file left open to all: nobody may not use it, and is told
    // why at once instead of waiting.
    ASSERT_EQ(::chown(lock.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(lock.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    Unprivileged nobody;
    if (!nobody.Ok()) {
        GTEST_SKIP() << "cannot act as an unprivileged user here";
    }
    const platform::ExclusiveLock refused{Path(lock)};
    EXPECT_FALSE(refused.IsHeld());
    EXPECT_EQ(refused.Reason(), FailureReason::kForeignLock);
}

// A file replaced keeps its group where the user may give it one (root, or a
// member of the group), so group members keep the access they had.
TEST(GroupFault, AReplacedFileKeepsItsGroup) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file another group needs root here";
    }
    TempDir dir;
    const std::string target = dir / "shared";
    WriteBytes(target, RandomBytes(50, 5));
    ASSERT_EQ(::chown(target.c_str(), 0, 50), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    {
        platform::AtomicFile file{Path(target)};
        ASSERT_TRUE(file.IsOpen());
        const Bytes bytes = RandomBytes(70, 6);
        ASSERT_EQ(file.Write(bytes.data(), 70), 70);
        ASSERT_TRUE(file.Commit());
    }
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 50u);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}
