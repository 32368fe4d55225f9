// An encryption is one transaction with real processes: killed at any moment,
// raced by another copy of the program, or pointed through a link another
// user planted, the destination ends either as it was or as an encrypted
// file whose record is in the log, and nothing else is left in its folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "FaultSupport.hpp"
#include "TestSupport.hpp"
#include "cipher/Brimvault.hpp"
#include "cipher/FileTransform.hpp"
#include "cipher/Transaction.hpp"
#include "key/KeyFile.hpp"
#include "platform/file/Lock.hpp"
#include "platform/file/Output.hpp"

namespace {

// A folder for the log, one for the sources and one that holds only the
// destination, so that anything left beside it shows.
struct Folders {
    TempDir dir;
    std::string logPath = dir / "data/OrloBrimvault.log";
    std::string out = dir / "out";
    std::string destination = dir / "out/destination";
    KeyFile key = MakeKey({1021, 997, 4093, 509}, 51);

    Folders() {
        std::filesystem::create_directory(dir / "data");
        std::filesystem::create_directory(out);
        std::filesystem::create_directory(dir / "sources");
    }
    std::string Source(const std::string& name) const { return dir / ("sources/" + name); }

    // The plain text the destination decrypts to under the log's last record
    // of it, and that record's source path; empty when it has none.
    std::pair<Text, Bytes> Decrypted() {
        KeyFile own = key;
        Brimvault vault;
        vault.keyFile = &own;
        if (vault.LoadLog(Path(logPath)) != load_log::kSuccess) {
            return {"<log unreadable>", {}};
        }
        const Text recorded = vault.FindLogRecord(Path(destination)).Bytes();
        if (recorded.empty()) {
            return {};
        }
        const std::string back = dir / "back";
        if (vault.DecryptFile(Path(destination), Path(back)) != decrypt_file::kSuccess) {
            return {"<decryption failed>", {}};
        }
        Bytes plain = ReadBytes(back);
        std::filesystem::remove(back);
        return {recorded, plain};
    }
};

// A child encrypting `source` onto the destination as the program does.
pid_t StartEncryption(Folders& s, const std::string& source) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        KeyFile own = s.key;
        Brimvault vault;
        vault.keyFile = &own;
        vault.blockSize = 1 << 20;
        if (vault.LoadLog(Path(s.logPath)) != load_log::kSuccess) {
            ::_exit(2);
        }
        ::_exit(EncryptAndRecord(vault, ReadFrom(Path(source)), WriteTo(Path(s.destination)),
                                 Path(s.logPath), nullptr)
                        .Succeeded()
                    ? 0
                    : 1);
    }
    return pid;
}

// The kernel's protection of links in shared folders, switched on for the
// test where it is off and can be (as root), and back as it was afterwards.
class ProtectedLinks {
public:
    ProtectedLinks() {
        before_ = Read();
        if (before_ == 0) {
            std::ofstream("/proc/sys/fs/protected_symlinks") << 1;
        }
    }
    ~ProtectedLinks() {
        if (before_ == 0) {
            std::ofstream("/proc/sys/fs/protected_symlinks") << 0;
        }
    }
    bool On() const { return Read() == 1; }

private:
    static int Read() {
        int value = -1;
        std::ifstream("/proc/sys/fs/protected_symlinks") >> value;
        return value;
    }
    int before_ = -1;
};

}  // namespace

// Killed at random moments, many times: each time the destination holds its
// old bytes or an encrypted file whose record decrypts it to the source, and
// its folder holds nothing else.
TEST(KillFault, AnEncryptionKilledAtAnyMomentLeavesTheOldFileOrARecordedOne) {
    Folders s;
    const Bytes plain = RandomBytes(6 << 20, 52);
    WriteBytes(s.Source("plain"), plain);
    Bytes older = RandomBytes(3000, 53);
    WriteBytes(s.destination, older);

    // How long one whole run takes here, so the kills spread over all of it.
    const auto started = std::chrono::steady_clock::now();
    int status = 0;
    ::waitpid(StartEncryption(s, s.Source("plain")), &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto whole = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(s.Decrypted().second, plain);
    older = ReadBytes(s.destination);

    std::mt19937 random(54);
    int replaced = 0;
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(whole) *
                           std::uniform_real_distribution<double>(0.0, 1.2)(random);
        const pid_t pid = StartEncryption(s, s.Source("plain"));
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);

        EXPECT_EQ(Entries(s.out), std::set<std::string>{"destination"});
        const Bytes now = ReadBytes(s.destination);
        if (now != older) {
            ++replaced;
            const auto [recorded, decrypted] = s.Decrypted();
            EXPECT_EQ(recorded, s.Source("plain"));
            EXPECT_TRUE(decrypted == plain);
            older = now;
        }
    }
    // Not a guarantee, but kills spread over a whole run land on both sides.
    EXPECT_GT(replaced, 0);
    EXPECT_TRUE(s.Decrypted().second == plain);
}

// Two copies encrypting different files of one size onto one destination,
// again and again: the record that decides is always the one of the bytes in
// place, so the destination always decrypts to one of the two sources.
TEST(KillFault, TwoCopiesWritingOneDestinationNeverCross) {
    Folders s;
    const Bytes first = RandomBytes(1 << 20, 55);
    Bytes second = first;
    second[0] ^= 0x5A;  // another file of the same size and another sum
    WriteBytes(s.Source("first"), first);
    WriteBytes(s.Source("second"), second);
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t a = StartEncryption(s, s.Source("first"));
        const pid_t b = StartEncryption(s, s.Source("second"));
        for (pid_t pid : {a, b}) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const auto [recorded, decrypted] = s.Decrypted();
        ASSERT_FALSE(recorded.empty());
        EXPECT_TRUE(decrypted == ReadBytes(recorded)) << recorded;
        EXPECT_EQ(Entries(s.out), std::set<std::string>{"destination"});
    }
}

// The lock file is private and never reached through a link; waiting for a
// lock another copy holds ends when the waiter says so.
TEST(LockFault, TheLockIsPrivateAndItsWaitCanBeGivenUp) {
    TempDir dir;
    const std::string lockPath = dir / "OrloBrimvault.log.lock";
    {
        const platform::ExclusiveLock lock{Path(lockPath)};
        ASSERT_TRUE(lock.IsHeld());
        struct stat st {};
        ASSERT_EQ(::stat(lockPath.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        int asked = 0;
        const platform::ExclusiveLock second(Path(lockPath), [&] { return ++asked < 5; });
        EXPECT_FALSE(second.IsHeld());
        EXPECT_TRUE(second.GaveUp());
        EXPECT_EQ(asked, 5);
    }
    const platform::ExclusiveLock again{Path(lockPath)};
    EXPECT_TRUE(again.IsHeld());

    const std::string linked = dir / "linked.lock";
    WriteBytes(dir / "elsewhere", {1});
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), linked.c_str()), 0);
    EXPECT_FALSE(platform::ExclusiveLock(Path(linked)).IsHeld());
}

// Another user's link in a shared sticky folder is not followed, as the
// kernel follows none for this user there: the user's own file is not
// overwritten through it. A link the kernel follows is followed, and the
// output replaces the file it names, in that file's folder.
TEST(LinkFault, LinksAreFollowedOnlyAsTheKernelFollowsThem) {
    TempDir dir;
    KeyFile key = MakeKey({97, 41}, 56);
    Brimvault vault;
    vault.keyFile = &key;
    WriteBytes(dir / "plain", RandomBytes(500, 57));
    ASSERT_EQ(::mkdir((dir / "mine").c_str(), 0700), 0);
    const Bytes precious = RandomBytes(700, 58);
    WriteBytes(dir / "mine/precious", precious);

    // A link of my own: followed, and the file it names replaced in its folder.
    ASSERT_EQ(::symlink((dir / "mine/precious").c_str(), (dir / "my-link").c_str()), 0);
    EXPECT_EQ(vault.EncryptFile(Path(dir / "plain"), Path(dir / "my-link")),
              encrypt_file::kSuccess);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "my-link"));
    EXPECT_EQ(ReadBytes(dir / "mine/precious").size(), 500u);
    EXPECT_EQ(Entries(dir / "mine"), std::set<std::string>{"precious"});
    WriteBytes(dir / "mine/precious", precious);

    // Someone else's link in a sticky, world-writable folder such as /tmp.
    const ProtectedLinks protection;
    if (!protection.On() || ::geteuid() != 0) {
        GTEST_SKIP() << "the kernel does not protect links in shared folders here";
    }
    const std::string shared = dir / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string planted = shared + "/report.enc";
    ASSERT_EQ(::symlink((dir / "mine/precious").c_str(), planted.c_str()), 0);
    ASSERT_EQ(::lchown(planted.c_str(), Unprivileged::kNobody, Unprivileged::kNobody), 0);
    const Outcome<encrypt_file::Result> refused =
        vault.EncryptFile(Path(dir / "plain"), Path(planted));
    EXPECT_EQ(refused, encrypt_file::kCannotCreateDestination);
    EXPECT_EQ(refused.reason, FailureReason::kLinkRefused);
    EXPECT_TRUE(ReadBytes(dir / "mine/precious") == precious);
    EXPECT_TRUE(std::filesystem::is_symlink(planted));
}

// The running executable and the files it has mapped are the program's own:
// never a destination, by whatever path.
TEST(DestinationFault, TheExecutableAndItsLibrariesAreNeverWritten) {
    TempDir dir;
    KeyFile key = MakeKey({97, 41}, 59);
    Brimvault vault;
    vault.keyFile = &key;
    WriteBytes(dir / "plain", RandomBytes(500, 60));
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    ASSERT_EQ(::symlink(self.c_str(), (dir / "exe-link").c_str()), 0);
    std::string library;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find(".so") != std::string::npos) {
            library = line.substr(slash);
            break;
        }
    }
    for (const std::string& destination : {self, dir / "exe-link", library}) {
        SCOPED_TRACE(destination);
        const Bytes before = ReadBytes(destination);
        const Outcome<encrypt_file::Result> refused =
            vault.EncryptFile(Path(dir / "plain"), Path(destination));
        EXPECT_EQ(refused, encrypt_file::kCannotCreateDestination);
        EXPECT_EQ(refused.reason, FailureReason::kProgramFile);
        EXPECT_TRUE(ReadBytes(destination) == before);
    }
}

// A decryption decrypts the very bytes it looked up: the encrypted file stays
// open from the lookup on, so one renamed over it meanwhile does not matter,
// and one written to meanwhile fails the decryption with the destination
// untouched.
TEST(SourceFault, ADecryptionDecryptsWhatItLookedUp) {
    TempDir dir;
    KeyFile key = MakeKey({1021, 997}, 61);
    key.positions = {5, 6};
    Brimvault vault;
    vault.keyFile = &key;
    const Bytes plain = RandomBytes(50000, 62);
    WriteBytes(dir / "plain", plain);
    ASSERT_EQ(vault.EncryptFile(Path(dir / "plain"), Path(dir / "enc")), encrypt_file::kSuccess);

    enum class Meanwhile { kNothing, kRenamedOver, kWrittenTo };
    for (Meanwhile meanwhile :
         {Meanwhile::kNothing, Meanwhile::kRenamedOver, Meanwhile::kWrittenTo}) {
        SCOPED_TRACE(static_cast<int>(meanwhile));
        const Bytes older = {7, 7, 7};
        WriteBytes(dir / "back", older);
        platform::File encrypted = platform::File::OpenForReading(Path(dir / "enc"));
        Measurement measured;
        ASSERT_EQ(MeasureOpenFile(encrypted, vault.blockSize, nullptr, measured),
                  measure_file::kSuccess);
        if (meanwhile == Meanwhile::kRenamedOver) {
            WriteBytes(dir / "other", RandomBytes(50000, 63));
            std::filesystem::rename(dir / "other", dir / "enc");
        } else if (meanwhile == Meanwhile::kWrittenTo) {
            const int fd = ::open((dir / "enc").c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_EQ(::pwrite(fd, "x", 1, 100), 1);
            ::close(fd);
        }
        key.positions = {5, 6};
        FileTransform transform;
        ASSERT_EQ(transform.Open(std::move(encrypted), measured, WriteTo(Path(dir / "back")),
                                 vault.ownFiles),
                  encrypt_file::kSuccess);
        FileTransform::Done result = transform.Run(key, vault.blockSize, true, nullptr);
        if (result.Succeeded()) {
            result = transform.Commit();
        }
        if (meanwhile == Meanwhile::kWrittenTo) {
            EXPECT_EQ(result, decrypt_file::kCannotRead);
            EXPECT_EQ(result.reason, FailureReason::kChanged);
            EXPECT_EQ(ReadBytes(dir / "back"), older);
        } else {
            EXPECT_EQ(result, decrypt_file::kSuccess);
            EXPECT_TRUE(ReadBytes(dir / "back") == plain);
        }
        EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"plain", "enc", "back"}));
        // The next round starts from an intact encrypted file again.
        key.positions = {5, 6};
        ASSERT_EQ(vault.EncryptFile(Path(dir / "plain"), Path(dir / "enc")),
                  encrypt_file::kSuccess);
    }
}
