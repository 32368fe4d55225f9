// The backup of the key file and the log into a folder of the user's choice:
// written complete, read back and checked, and refused without leaving
// anything half-written where it cannot be.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "FaultSupport.hpp"
#include "TestSupport.hpp"
#include "platform/file/Backup.hpp"

namespace {

namespace codes = platform::back_up_key_and_log;

// A data folder with a key file and a log (made of random bytes: the backup
// copies bytes and never reads them as a key) and an empty backup folder.
struct Folders {
    Folders() {
        ::mkdir(data.c_str(), 0700);
        ::mkdir(backup.c_str(), 0755);
        WriteBytes(key, RandomBytes(30000, 1));
        WriteBytes(log, RandomBytes(700, 2));
    }
    Outcome<codes::Result> BackUp(platform::BackupDetails& details) const {
        return platform::BackUpKeyAndLog(Path(key), Path(log), Path(backup), own, details);
    }
    TempDir dir;
    std::string data = dir / "data";
    std::string backup = dir / "backup";
    std::string key = data + "/OrloBrimvault.key";
    std::string log = data + "/OrloBrimvault.log";
    platform::ProtectedFiles own =
        platform::ProtectedFiles::OfProgram(Path(key), Path(log), Path());
};

// The data folder mounted a second time elsewhere, as a bind mount: another
// path to the very same folder. Unmounted when it goes.
class BindMount {
public:
    BindMount(const std::string& folder, const std::string& at) : at_(at) {
        ::mkdir(at.c_str(), 0700);
        mounted_ = ::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount() {
        if (mounted_) {
            ::umount2(at_.c_str(), MNT_DETACH);
        }
    }
    bool Mounted() const { return mounted_; }

private:
    std::string at_;
    bool mounted_ = false;
};

}  // namespace

TEST(Backup, WritesTheKeyFileAndTheLogUnderTheirOwnNames) {
    Folders f;
    platform::BackupDetails details;
    ASSERT_EQ(f.BackUp(details), codes::kSuccess);
    EXPECT_TRUE(details.logCopied);
    EXPECT_EQ(Entries(f.backup), (std::set<std::string>{"OrloBrimvault.key", "OrloBrimvault.log"}));
    EXPECT_TRUE(ReadBytes(f.backup + "/OrloBrimvault.key") == ReadBytes(f.key));
    EXPECT_TRUE(ReadBytes(f.backup + "/OrloBrimvault.log") == ReadBytes(f.log));

    // Again after the log grew: this key's earlier backup is brought up to date.
    WriteBytes(f.log, RandomBytes(900, 3));
    ASSERT_EQ(f.BackUp(details), codes::kSuccess);
    EXPECT_TRUE(ReadBytes(f.backup + "/OrloBrimvault.log") == ReadBytes(f.log));
    EXPECT_EQ(Entries(f.backup).size(), 2u);

    // Before anything was encrypted there is no log: the key file alone.
    Folders early;
    ::unlink(early.log.c_str());
    ASSERT_EQ(early.BackUp(details), codes::kSuccess);
    EXPECT_FALSE(details.logCopied);
    EXPECT_EQ(Entries(early.backup), (std::set<std::string>{"OrloBrimvault.key"}));
}

// Refusals decided before anything is written: the folder is left as it was.
TEST(Backup, RefusesWhatWouldNotBeABackupOrWouldReplaceAnotherKeys) {
    struct Case {
        const char* what;
        void (*arrange)(Folders&, std::string& folder);
        codes::Result result;
    };
    const Case cases[] = {
        {"no key file yet", [](Folders& f, std::string&) { ::unlink(f.key.c_str()); },
         codes::kNoKeyFile},
        {"no such folder", [](Folders& f, std::string& folder) { folder = f.dir / "none"; },
         codes::kNoFolder},
        {"the data folder itself",
         [](Folders& f, std::string& folder) { folder = f.dir / "./data/"; }, codes::kOwnFolder},
        {"the folder of the program's notes beside the log",
         [](Folders& f, std::string& folder) {
             folder = f.data + "/OrloBrimvault.pending";
             ::mkdir(folder.c_str(), 0700);
         },
         codes::kOwnFolder},
        {"the data folder through a link",
         [](Folders& f, std::string& folder) {
             folder = f.dir / "linked";
             std::filesystem::create_directory_symlink(f.data, folder);
         },
         codes::kOwnFolder},
        // Planted where the copies go: written through, the first would
        // rewrite the user's own key file and the second any file it names.
        {"links where the copies go",
         [](Folders& f, std::string&) {
             std::filesystem::create_symlink(f.key, f.backup + "/OrloBrimvault.key");
             WriteBytes(f.dir / "other", RandomBytes(100, 7));
             std::filesystem::create_symlink(f.dir / "other", f.backup + "/OrloBrimvault.log");
         },
         codes::kLinkThere},
        {"a link to nowhere where the log's copy goes",
         [](Folders& f, std::string&) {
             std::filesystem::create_symlink(f.dir / "nowhere", f.backup + "/OrloBrimvault.log");
         },
         codes::kLinkThere},
        {"another key's backup there",
         [](Folders& f, std::string&) {
             WriteBytes(f.backup + "/OrloBrimvault.key", RandomBytes(30000, 9));
             WriteBytes(f.backup + "/OrloBrimvault.log", RandomBytes(10, 9));
         },
         codes::kOtherKeyThere},
        {"a log without its key there",
         [](Folders& f, std::string&) {
             WriteBytes(f.backup + "/OrloBrimvault.log", RandomBytes(10, 9));
         },
         codes::kOtherKeyThere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folders f;
        std::string folder = f.backup;
        c.arrange(f, folder);
        const std::set<std::string> before = Entries(f.backup);
        const Bytes keyThere = ReadBytes(f.backup + "/OrloBrimvault.key");
        const Bytes other = ReadBytes(f.dir / "other");
        platform::BackupDetails details;
        EXPECT_EQ(platform::BackUpKeyAndLog(Path(f.key), Path(f.log), Path(folder), f.own, details),
                  c.result);
        EXPECT_EQ(Entries(f.backup), before);
        EXPECT_TRUE(ReadBytes(f.dir / "other") == other);
        EXPECT_FALSE(std::filesystem::exists(f.dir / "nowhere"));
        EXPECT_TRUE(ReadBytes(f.backup + "/OrloBrimvault.key") == keyThere);
        EXPECT_EQ(Entries(f.data).count("OrloBrimvault.key"),
                  c.result == codes::kNoKeyFile ? 0u : 1u);
    }
}

// A disk that fills up part-way (a file-size limit in a child process) and a
// folder that cannot be written: the backup fails with the system's reason,
// no half-written copy is left, and an earlier backup of this key stays whole.
TEST(Backup, AFullOrReadOnlyFolderFailsWithItsReasonAndKeepsWhatWasThere) {
    Folders f;
    platform::BackupDetails details;
    ASSERT_EQ(f.BackUp(details), codes::kSuccess);
    const Bytes oldLog = ReadBytes(f.backup + "/OrloBrimvault.log");
    WriteBytes(f.log, RandomBytes(50000, 4));  // the log grew past the limit below

    const ChildOutcome full = RunInChild([&] {
        FileSizeLimit limit(40000);
        platform::BackupDetails inChild;
        const Outcome<codes::Result> result = f.BackUp(inChild);
        return std::to_string(ResultNumber(result)) + " " +
               std::to_string(static_cast<int>(result.reason));
    });
    ASSERT_TRUE(full.exited);
    EXPECT_EQ(full.output, std::to_string(ResultNumber(codes::kCannotWrite)) + " " +
                               std::to_string(static_cast<int>(FailureReason::kNoSpace)));
    EXPECT_EQ(Entries(f.backup), (std::set<std::string>{"OrloBrimvault.key", "OrloBrimvault.log"}));
    EXPECT_TRUE(ReadBytes(f.backup + "/OrloBrimvault.log") == oldLog);

    ASSERT_EQ(::chmod(f.dir.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(f.backup.c_str(), 0555), 0);
    {
        // Its own earlier backup stays readable to it: private files of its own.
        Unprivileged nobody(
            {f.data, f.backup + "/OrloBrimvault.key", f.backup + "/OrloBrimvault.log"});
        if (!nobody.Ok()) {
            GTEST_SKIP() << "cannot act as an unprivileged user here";
        }
        const Outcome<codes::Result> refused = f.BackUp(details);
        EXPECT_EQ(refused, codes::kCannotWrite);
        EXPECT_EQ(refused.reason, FailureReason::kNoPermission);
    }
    EXPECT_TRUE(ReadBytes(f.backup + "/OrloBrimvault.log") == oldLog);
    EXPECT_EQ(Entries(f.backup).size(), 2u);
}

// The data folder reached by another mount of it (a bind mount, as a second
// mount of the same disk would be): still the program's own folder, so the
// backup is refused rather than reported as a copy elsewhere.
TEST(Backup, TheDataFolderByAnotherMountIsRefused) {
    Folders f;
    const BindMount second(f.data, f.dir / "second");
    if (!second.Mounted()) {
        GTEST_SKIP() << "cannot bind-mount a folder here (needs root)";
    }
    const Bytes key = ReadBytes(f.key);
    platform::BackupDetails details;
    EXPECT_EQ(
        platform::BackUpKeyAndLog(Path(f.key), Path(f.log), Path(f.dir / "second"), f.own, details),
        codes::kOwnFolder);
    EXPECT_TRUE(ReadBytes(f.key) == key);
    EXPECT_EQ(Entries(f.data), (std::set<std::string>{"OrloBrimvault.key", "OrloBrimvault.log"}));
}
