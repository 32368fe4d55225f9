// Real faults under the core: writes that stop part-way (an output that fails
// after some bytes, and a file-size limit that kills a child process), files that read short, a
// folder that cannot be written even by root, and key and log files cut short or grown. After each:
// the code the operation promises, nothing lost that was there before, and the same objects working
// again right after.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FaultSupport.hpp"
#include "TestSupport.hpp"
#include "base/Progress.hpp"
#include "cipher/Brimvault.hpp"
#include "cipher/FileTransform.hpp"
#include "key/KeyFile.hpp"
#include "key/KeyFileStore.hpp"
#include "platform/file/File.hpp"
#include "platform/file/Lock.hpp"
#include "platform/file/Output.hpp"

namespace {

constexpr int64_t kBlock = 8388608;

Outcome<encrypt_file::Result> Transform(Brimvault& vault, bool decrypt, const std::string& from,
                                        const std::string& to) {
    return decrypt ? vault.DecryptFile(Path(from), Path(to))
                   : vault.EncryptFile(Path(from), Path(to));
}

// The bytes a whole transform gives and the positions after `steps` bytes of
// keystream, both from `start`.
Bytes TransformedInMemory(const KeyFile& start, bool decrypt, Bytes bytes) {
    KeyFile key = start;
    Brimvault vault;
    vault.keyFile = &key;
    if (decrypt) {
        vault.DecryptBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    } else {
        vault.EncryptBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    return bytes;
}

std::vector<uint32_t> PositionsAfter(const KeyFile& start, int64_t steps) {
    KeyFile key = start;
    Brimvault vault;
    vault.keyFile = &key;
    Bytes scratch(static_cast<size_t>(steps));
    vault.EncryptBuffer(scratch.data(), static_cast<int32_t>(steps));
    return key.positions;
}

KeyFile StartKey(RandomSource& random = SharedRandomSource()) {
    KeyFile key = MakeKey({97, 41, 256}, 32, random);
    key.positions = {4000000000u, 5, 77};
    return key;
}

}  // namespace

// Two blocks, an output that fails before, inside and after the first: the
// transform fails, the destination keeps the older file it held (the output
// never replaced it), no new file is left beside it, the positions stand past
// the blocks that were transformed, the source is never touched, and the same
// objects then write the whole file.
TEST(WriteFault, ATransformStoppedPartWayLeavesTheDestinationAsItWasAndThenSucceeds) {
    TempDir dir;
    const Bytes plain = RandomBytes(kBlock + 4096, 31);
    const Bytes older = RandomBytes(5000, 32);
    WriteBytes(dir / "source", plain);
    const KeyFile start = StartKey();
    const std::string destination = dir / "destination";

    for (bool decrypt : {false, true}) {
        const Bytes whole = TransformedInMemory(start, decrypt, plain);
        for (uint64_t room : {uint64_t{0}, uint64_t{1000}, uint64_t{kBlock - 1}, uint64_t{kBlock},
                              uint64_t{kBlock + 100}}) {
            SCOPED_TRACE((decrypt ? "decrypt, failing after " : "encrypt, failing after ") +
                         std::to_string(room));
            WriteBytes(destination, older);
            const std::set<std::string> entries = Entries(dir.path());
            // The first block is always transformed; the second only once the
            // first has been stored whole.
            const int64_t transformed =
                room < static_cast<uint64_t>(kBlock) ? kBlock : static_cast<int64_t>(plain.size());

            KeyFile key = start;
            Brimvault vault;
            vault.keyFile = &key;
            {
                FileTransform transform(room);
                ASSERT_EQ(
                    transform.Open(ReadFrom(Path(dir / "source")), WriteTo(Path(destination)), {}),
                    encrypt_file::kSuccess);
                EXPECT_EQ(transform.Run(key, vault.blockSize, decrypt, nullptr),
                          encrypt_file::kCannotWrite);
            }  // given up: what it wrote goes
            EXPECT_TRUE(ReadBytes(destination) == older);
            EXPECT_EQ(Entries(dir.path()), entries);
            EXPECT_EQ(key.positions, PositionsAfter(start, transformed));

            key.positions = start.positions;
            EXPECT_EQ(Transform(vault, decrypt, dir / "source", destination),
                      encrypt_file::kSuccess);
            EXPECT_TRUE(ReadBytes(destination) == whole);
            EXPECT_TRUE(ReadBytes(dir / "source") == plain);
        }
    }
}

// A full disk and a stop asked for in the same transform: whichever comes
// first when each block is read, transformed and written in turn decides the
// result, its reason and where the positions stand, however far the reading
// and the keystream have run ahead of the writing meanwhile.
TEST(WriteFault, TheFirstOfAFullDiskAndAStopDecides) {
    constexpr int32_t kSmall = 4096;
    constexpr int64_t kBlocks = 10;
    TempDir dir;
    WriteBytes(dir / "source", RandomBytes(kBlocks * kSmall, 35));
    const KeyFile start = StartKey();
    struct Case {
        uint64_t room;   // bytes written before the disk is full
        int64_t stopAt;  // the block before which the stop is asked for; -1: never
        encrypt_file::Result result;
        int64_t transformed;  // blocks
    };
    for (const Case& c :
         {Case{kSmall + kSmall / 2, 3, encrypt_file::kCannotWrite, 2},
          Case{0, 1, encrypt_file::kCannotWrite, 1}, Case{0, 0, encrypt_file::kCancelled, 0},
          Case{5 * kSmall + 1, 2, encrypt_file::kCancelled, 2},
          Case{4 * kSmall, -1, encrypt_file::kCannotWrite, 5},
          Case{UINT64_MAX, -1, encrypt_file::kSuccess, kBlocks}}) {
        for (bool decrypt : {false, true}) {
            SCOPED_TRACE("room " + std::to_string(c.room) + ", stop at " +
                         std::to_string(c.stopAt) + (decrypt ? ", decrypt" : ", encrypt"));
            Progress progress;
            progress.onBlock = [&](uint64_t done, uint64_t) {
                if (c.stopAt >= 0 && done >= static_cast<uint64_t>(c.stopAt * kSmall)) {
                    progress.cancelRequested = true;
                }
            };
            KeyFile key = start;
            FileTransform transform(c.room);
            ASSERT_EQ(
                transform.Open(ReadFrom(Path(dir / "source")), WriteTo(Path(dir / "out")), {}),
                encrypt_file::kSuccess);
            const FileTransform::Done done = transform.Run(key, kSmall, decrypt, &progress);
            EXPECT_EQ(done, c.result);
            EXPECT_EQ(done.reason, c.result == encrypt_file::kCannotWrite ? FailureReason::kNoSpace
                                   : c.result == encrypt_file::kCancelled
                                       ? FailureReason::kCancelled
                                       : FailureReason::kNone);
            EXPECT_EQ(key.positions, PositionsAfter(start, c.transformed * kSmall));
        }
    }
}

// A transform killed part-way (the file-size limit's signal, left to its
// default) cannot clean up: the destination still holds the older file whole,
// and at most the unfinished new file is left beside it.
TEST(WriteFault, ATransformKilledPartWayLeavesTheDestinationAsItWas) {
    TempDir dir;
    const Bytes plain = RandomBytes(kBlock + 4096, 33);
    const Bytes older = RandomBytes(7000, 34);
    WriteBytes(dir / "source", plain);
    const KeyFile start = StartKey();
    for (bool decrypt : {false, true}) {
        SCOPED_TRACE(decrypt ? "decrypt" : "encrypt");
        WriteBytes(dir / "destination", older);
        const ChildOutcome child = RunInChild([&] {
            KeyFile key = start;
            Brimvault vault;
            vault.keyFile = &key;
            rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            FileSizeLimit fileSize(kBlock / 2, FileSizeLimit::kKill);
            return std::to_string(
                ResultNumber(Transform(vault, decrypt, dir / "source", dir / "destination")));
        });
        EXPECT_FALSE(child.exited);
        EXPECT_TRUE(ReadBytes(dir / "destination") == older);
        EXPECT_TRUE(ReadBytes(dir / "source") == plain);
        EXPECT_LE(Entries(dir.path()).size(), 3u);

        KeyFile key = start;
        Brimvault vault;
        vault.keyFile = &key;
        EXPECT_EQ(Transform(vault, decrypt, dir / "source", dir / "destination"),
                  encrypt_file::kSuccess);
        EXPECT_TRUE(ReadBytes(dir / "destination") == TransformedInMemory(start, decrypt, plain));
        for (const std::string& name : Entries(dir.path())) {
            if (name != "source" && name != "destination") {
                std::filesystem::remove(dir / name);
            }
        }
    }
}

// A regular file whose size promises more than a read delivers: every reader
// reports its read failure, and a real file works right after.
TEST(ReadFault, AFileThatReadsShortFailsEachReader) {
    const std::string shortFile = FileThatReadsShort();
    if (shortFile.empty()) {
        GTEST_SKIP() << "no file here that reads short";
    }
    SeededRandom random(8);
    TempDir dir;
    KeyFile key = StartKey(random);
    Brimvault vault;
    vault.keyFile = &key;
    const Bytes plain = RandomBytes(1000, 41);
    WriteBytes(dir / "plain", plain);

    for (bool decrypt : {false, true}) {
        SCOPED_TRACE(decrypt ? "decrypt" : "encrypt");
        WriteBytes(dir / "out", {1, 2, 3});
        const std::vector<uint32_t> positions = key.positions;
        EXPECT_EQ(Transform(vault, decrypt, shortFile, dir / "out"), encrypt_file::kCannotRead);
        EXPECT_EQ(ReadBytes(dir / "out"), (Bytes{1, 2, 3}));  // not replaced
        EXPECT_EQ(key.positions, positions);                  // no block was transformed
        EXPECT_EQ(Transform(vault, decrypt, dir / "plain", dir / "out"), encrypt_file::kSuccess);
        EXPECT_EQ(ReadBytes(dir / "out").size(), plain.size());
    }

    EXPECT_EQ(vault.MeasureFile(Path(shortFile)), measure_file::kCannotRead);
    EXPECT_EQ(vault.fileSize, std::filesystem::file_size(shortFile));
    ASSERT_EQ(vault.MeasureFile(Path(dir / "plain")), measure_file::kSuccess);
    EXPECT_EQ(vault.fileSize, plain.size());

    KeyFile loaded = StartKey(random);
    EXPECT_EQ(LoadKeyFile(loaded, Path(shortFile), SecretBytes("")), load_key_file::kShortRead);
    EXPECT_EQ(loaded.keyCount, 0u);
    ASSERT_EQ(SaveKeyFile(key, Path(dir / "key"), SecretBytes("pw")), save_key_file::kSuccess);
    EXPECT_EQ(LoadKeyFile(loaded, Path(dir / "key"), SecretBytes("pw")), load_key_file::kSuccess);
    EXPECT_EQ(loaded.data, key.data);

    vault.logText = "stale";
    EXPECT_NE(vault.LoadLog(Path(shortFile)), load_log::kSuccess);
    EXPECT_TRUE(vault.logText.empty());
    vault.logText = "a\tb\t1\t2\t3 4 5\n";
    ASSERT_EQ(vault.SaveLog(Path(dir / "log")), save_log::kSuccess);
    vault.logText.clear();
    EXPECT_EQ(vault.LoadLog(Path(dir / "log")), load_log::kSuccess);
    EXPECT_EQ(vault.logText, "a\tb\t1\t2\t3 4 5\n");
}

// The program folder cannot be written: the saves fail before anything is
// created, and the key file and log file stay byte for byte. Root ignores
// permission bits, so as root the failing part runs as nobody.
TEST(FolderFault, AReadOnlyProgramFolderKeepsTheKeyFileAndTheLog) {
    SeededRandom random(9);
    TempDir dir;
    const std::string folder = dir / "program";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string keyPath = folder + "/OrloBrimvault.key";
    const std::string logPath = folder + "/OrloBrimvault.log";
    KeyFile key = StartKey(random);
    Brimvault vault;
    vault.keyFile = &key;
    ASSERT_EQ(SaveKeyFile(key, Path(keyPath), SecretBytes("pw")), save_key_file::kSuccess);
    vault.logText = "a\tb\t1\t2\t3 4 5\n";
    ASSERT_EQ(vault.SaveLog(Path(logPath)), save_log::kSuccess);
    const Bytes keyFile = ReadBytes(keyPath);
    const Bytes logFile = ReadBytes(logPath);
    WriteBytes(dir / "private", {1, 2, 3});
    ASSERT_EQ(::chmod((dir / "private").c_str(), 0600), 0);

    vault.logText += "c\td\t4\t5\t6 7 8\n";
    const KeyFile other = MakeKey({5, 6}, 33, random);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    {
        Unprivileged nobody;
        if (!nobody.Ok()) {
            GTEST_SKIP() << "cannot act as an unprivileged user here";
        }
        EXPECT_EQ(SaveKeyFile(other, Path(keyPath), SecretBytes("pw")),
                  save_key_file::kCannotCreate);
        EXPECT_EQ(vault.SaveLog(Path(logPath)), save_log::kCannotCreate);
        // A source the user may not read is refused before any destination.
        EXPECT_EQ(vault.EncryptFile(Path(dir / "private"), Path(folder + "/never")),
                  encrypt_file::kCannotOpenSource);
    }
    EXPECT_TRUE(ReadBytes(keyPath) == keyFile);
    EXPECT_TRUE(ReadBytes(logPath) == logFile);
    EXPECT_EQ(Entries(folder),
              (std::set<std::string>{"OrloBrimvault.key", "OrloBrimvault.log",
                                     "OrloBrimvault.log.copy", "OrloBrimvault.log.lock"}));

    // Writable again, the same objects save both, every record included.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(vault.SaveLog(Path(logPath)), save_log::kSuccess);
    EXPECT_EQ(SaveKeyFile(other, Path(keyPath), SecretBytes("pw")), save_key_file::kSuccess);
    KeyFile reloaded(random);
    ASSERT_EQ(LoadKeyFile(reloaded, Path(keyPath), SecretBytes("pw")), load_key_file::kSuccess);
    EXPECT_EQ(reloaded.data, other.data);
    Brimvault reader;
    reader.keyFile = &key;
    ASSERT_EQ(reader.LoadLog(Path(logPath)), load_log::kSuccess);
    EXPECT_EQ(reader.logText, "a\tb\t1\t2\t3 4 5\nc\td\t4\t5\t6 7 8\n");
}

// A folder that takes no new file, with a destination the user may write: the
// output goes into the destination itself, and nothing else is created.
TEST(FolderFault, AReadOnlyFolderWithAWritableDestinationIsWrittenInPlace) {
    TempDir dir;
    const std::string folder = dir / "read-only";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string destination = folder + "/destination";
    WriteBytes(destination, {1, 2, 3});
    const Bytes plain = RandomBytes(5000, 40);
    WriteBytes(dir / "source", plain);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(destination.c_str(), Unprivileged::kNobody, Unprivileged::kNobody), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const KeyFile start = StartKey();
    KeyFile key = start;
    Brimvault vault;
    vault.keyFile = &key;
    {
        Unprivileged nobody;
        if (!nobody.Ok()) {
            GTEST_SKIP() << "cannot act as an unprivileged user here";
        }
        EXPECT_EQ(vault.EncryptFile(Path(dir / "source"), Path(destination)),
                  encrypt_file::kSuccess);
        EXPECT_EQ(vault.EncryptFile(Path(dir / "source"), Path(folder + "/new")),
                  encrypt_file::kCannotCreateDestination);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_TRUE(ReadBytes(destination) == TransformedInMemory(start, false, plain));
    EXPECT_EQ(Entries(folder), std::set<std::string>{"destination"});
}

namespace {

struct Damage {
    std::string what;
    Bytes bytes;
};

// The file cut at the places its layout cares about, and grown at its end.
std::vector<Damage> Damaged(const Bytes& good, size_t header) {
    std::vector<Damage> variants;
    for (size_t keep : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, header - 1, header, header + 3,
                        header + 4, good.size() / 2, good.size() - 4, good.size() - 1}) {
        variants.push_back(
            {"cut to " + std::to_string(keep), Bytes(good.begin(), good.begin() + keep)});
    }
    const std::pair<const char*, Bytes> tails[] = {{"one zero byte", {0}},
                                                   {"four zero bytes", {0, 0, 0, 0}},
                                                   {"one byte 0xA5", {0xA5}},
                                                   {"itself", good}};
    for (const auto& [what, tail] : tails) {
        Bytes grown = good;
        grown.insert(grown.end(), tail.begin(), tail.end());
        variants.push_back({std::string("grown by ") + what, grown});
    }
    return variants;
}

}  // namespace

TEST(DamagedFiles, ACutOrGrownKeyFileIsRefusedAndTheIntactOneStillLoads) {
    SeededRandom random(10);
    TempDir dir;
    const KeyFile key = MakeKey({40, 17, 3, 99}, 61, random);
    ASSERT_EQ(SaveKeyFile(key, Path(dir / "good"), SecretBytes("pass")), save_key_file::kSuccess);
    const Bytes good = ReadBytes(dir / "good");
    for (const Damage& d : Damaged(good, 4 + 4 * key.keyCount)) {
        SCOPED_TRACE(d.what);
        WriteBytes(dir / "damaged", d.bytes);
        KeyFile loaded = key;
        EXPECT_NE(LoadKeyFile(loaded, Path(dir / "damaged"), SecretBytes("pass")),
                  load_key_file::kSuccess);
        EXPECT_EQ(loaded.keyCount, 0u);
        EXPECT_TRUE(loaded.data.empty());
        ASSERT_EQ(LoadKeyFile(loaded, Path(dir / "good"), SecretBytes("pass")),
                  load_key_file::kSuccess);
        EXPECT_EQ(loaded.lengths, key.lengths);
        EXPECT_EQ(loaded.data, key.data);
    }
    EXPECT_TRUE(ReadBytes(dir / "good") == good);
}

TEST(DamagedFiles, ACutOrGrownLogIsRefusedAndTheIntactOneStillLoads) {
    SeededRandom random(11);
    TempDir dir;
    KeyFile key = StartKey(random);
    Brimvault vault;
    vault.keyFile = &key;
    const Text text = "/a/plain\t/a/secret\t1000\t127500\t1 2 3\n/b\t/c\t0\t0\t4 5 6\n";
    vault.logText = text;
    ASSERT_EQ(vault.SaveLog(Path(dir / "good")), save_log::kSuccess);
    const Bytes good = ReadBytes(dir / "good");
    for (const Damage& d : Damaged(good, 4 * key.keyCount)) {
        SCOPED_TRACE(d.what);
        WriteBytes(dir / "damaged", d.bytes);
        vault.logText = "stale";
        EXPECT_NE(vault.LoadLog(Path(dir / "damaged")), load_log::kSuccess);
        EXPECT_TRUE(vault.logText.empty());
        ASSERT_EQ(vault.LoadLog(Path(dir / "good")), load_log::kSuccess);
        EXPECT_EQ(vault.logText, text);
    }
    EXPECT_TRUE(ReadBytes(dir / "good") == good);
}

// A pipe, a socket, a device or a folder as the destination is refused before
// it is opened: nothing waits on a pipe nobody reads, nothing is written to a
// device, the positions do not move. Larger than a pipe's buffer, the source
// would otherwise block the transform for good.
TEST(DestinationFault, WhatIsNoRegularFileIsRefusedAtOnce) {
    TempDir dir;
    const Bytes plain = RandomBytes(200000, 35);
    WriteBytes(dir / "source", plain);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    ASSERT_TRUE(MakeSocketFile(dir / "socket"));
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(::symlink((dir / "pipe").c_str(), (dir / "link-to-pipe").c_str()), 0);
    KeyFile key = StartKey();
    Brimvault vault;
    vault.keyFile = &key;

    std::vector<std::string> destinations = {dir / "pipe", dir / "socket", dir / "folder",
                                             dir / "link-to-pipe"};
    for (const char* device : {"/dev/null", "/dev/full", "/dev/zero"}) {
        if (std::filesystem::exists(device)) {
            destinations.push_back(device);
        }
    }
    for (const std::string& destination : destinations) {
        for (bool decrypt : {false, true}) {
            SCOPED_TRACE(destination + (decrypt ? ", decrypt" : ", encrypt"));
            const std::vector<uint32_t> positions = key.positions;
            EXPECT_EQ(Transform(vault, decrypt, dir / "source", destination),
                      encrypt_file::kCannotCreateDestination);
            EXPECT_EQ(key.positions, positions);
        }
    }
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe"));
    EXPECT_TRUE(std::filesystem::is_socket(dir / "socket"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));
    EXPECT_TRUE(ReadBytes(dir / "source") == plain);
    EXPECT_EQ(Transform(vault, false, dir / "source", dir / "out"), encrypt_file::kSuccess);
}

// The key file, the log, its lock and copy and the recordings are never a destination,
// whatever path names them; other files beside them are.
TEST(DestinationFault, TheProgramsOwnFilesAreNeverWritten) {
    TempDir dir;
    const std::string folder = dir / "program";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "elsewhere").c_str(), 0755), 0);
    const std::string keyPath = folder + "/OrloBrimvault.key";
    const std::string logPath = folder + "/OrloBrimvault.log";
    KeyFile key = StartKey();
    Brimvault vault;
    vault.keyFile = &key;
    ASSERT_EQ(SaveKeyFile(key, Path(keyPath), SecretBytes("pw")), save_key_file::kSuccess);
    ASSERT_EQ(vault.SaveLog(Path(logPath)), save_log::kSuccess);
    WriteBytes(folder + "/07.mp3", RandomBytes(700, 36));
    ASSERT_EQ(::symlink(keyPath.c_str(), (dir / "elsewhere/key-link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "program").c_str(), (dir / "elsewhere/folder-link").c_str()), 0);
    ASSERT_EQ(::link(logPath.c_str(), (dir / "elsewhere/log-hard-link").c_str()), 0);
    ASSERT_EQ(::link((folder + "/07.mp3").c_str(), (dir / "elsewhere/tune.mp3").c_str()), 0);
    // The program folder mounted again elsewhere (as root): another path to
    // the same folder, which names compared as text would not see.
    const std::string bound = dir / "bound";
    ASSERT_EQ(::mkdir(bound.c_str(), 0755), 0);
    const bool mounted = ::mount(folder.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) == 0;
    struct Unmount {
        const std::string& at;
        bool on;
        ~Unmount() {
            if (on) {
                ::umount2(at.c_str(), MNT_DETACH);
            }
        }
    } unmountAtEnd{bound, mounted};
    vault.ownFiles =
        platform::ProtectedFiles::OfProgram(Path(keyPath), Path(logPath), Path(folder));

    std::map<std::string, Bytes> before;
    for (const std::string& name : Entries(folder)) {
        before[name] = ReadBytes(folder + "/" + name);
    }
    const Bytes plain = RandomBytes(3000, 37);
    WriteBytes(dir / "source", plain);
    struct Case {
        std::string destination;
        encrypt_file::Result result;
    };
    std::vector<Case> cases = {
        {keyPath, encrypt_file::kCannotCreateDestination},
        {logPath, encrypt_file::kCannotCreateDestination},
        {logPath + ".lock", encrypt_file::kCannotCreateDestination},
        {logPath + ".copy", encrypt_file::kCannotCreateDestination},
        {folder + "/07.mp3", encrypt_file::kCannotCreateDestination},
        {folder + "/15.mp3",
         encrypt_file::kCannotCreateDestination},  // a recording not there now is one still
        {folder + "/./OrloBrimvault.key", encrypt_file::kCannotCreateDestination},
        {folder + "//OrloBrimvault.log", encrypt_file::kCannotCreateDestination},
        {dir / "elsewhere/../program/07.mp3", encrypt_file::kCannotCreateDestination},
        {dir / "elsewhere/key-link", encrypt_file::kCannotCreateDestination},
        {dir / "elsewhere/folder-link/OrloBrimvault.log", encrypt_file::kCannotCreateDestination},
        {dir / "elsewhere/log-hard-link", encrypt_file::kCannotCreateDestination},
        {dir / "elsewhere/tune.mp3", encrypt_file::kCannotCreateDestination},
        {folder + "/7.mp3", encrypt_file::kSuccess},
        {folder + "/070.mp3", encrypt_file::kSuccess},
        {folder + "/OrloBrimvault.key.enc", encrypt_file::kSuccess},
    };
    if (mounted) {
        for (const char* name : {"/07.mp3", "/15.mp3", "/OrloBrimvault.key", "/OrloBrimvault.log",
                                 "/OrloBrimvault.log.copy", "/OrloBrimvault.log.lock"}) {
            cases.push_back({bound + name, encrypt_file::kCannotCreateDestination});
        }
    }
    for (const Case& c : cases) {
        for (bool decrypt : {false, true}) {
            SCOPED_TRACE(c.destination + (decrypt ? ", decrypt" : ", encrypt"));
            EXPECT_EQ(Transform(vault, decrypt, dir / "source", c.destination), c.result);
        }
    }
    for (const auto& [name, bytes] : before) {
        EXPECT_TRUE(ReadBytes(folder + "/" + name) == bytes) << name;
    }
    KeyFile loaded;
    EXPECT_EQ(LoadKeyFile(loaded, Path(keyPath), SecretBytes("pw")), load_key_file::kSuccess);
    EXPECT_EQ(vault.LoadLog(Path(logPath)), load_log::kSuccess);
}

// A source that grows while it is read: the transform fails instead of
// leaving the added bytes out, and the destination is not replaced.
TEST(SourceFault, ASourceThatGrowsWhileReadFails) {
    TempDir dir;
    const Bytes plain = RandomBytes(2 * kBlock + 10, 38);
    WriteBytes(dir / "source", plain);
    WriteBytes(dir / "destination", {4, 5, 6});
    KeyFile key = StartKey();
    Brimvault vault;
    vault.keyFile = &key;
    for (bool decrypt : {false, true}) {
        SCOPED_TRACE(decrypt ? "decrypt" : "encrypt");
        std::atomic<bool> stop = false;
        std::atomic<int> appended = 0;
        std::thread writer([&] {
            const int fd = ::open((dir / "source").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            while (!stop) {
                if (::write(fd, "x", 1) == 1) {
                    ++appended;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            ::close(fd);
        });
        while (appended == 0) {
            std::this_thread::yield();
        }
        const Outcome<encrypt_file::Result> result =
            Transform(vault, decrypt, dir / "source", dir / "destination");
        stop = true;
        writer.join();
        EXPECT_EQ(result, encrypt_file::kCannotRead);
        EXPECT_EQ(result.reason, FailureReason::kChanged);
        EXPECT_EQ(ReadBytes(dir / "destination"), (Bytes{4, 5, 6}));
    }
    // Left alone, the same source goes through.
    EXPECT_EQ(Transform(vault, false, dir / "source", dir / "destination"), encrypt_file::kSuccess);
    EXPECT_EQ(ReadBytes(dir / "destination").size(), std::filesystem::file_size(dir / "source"));
}

// Several copies of the program, each with the log loaded, record and save at
// the same time: every record reaches the log, each copy's in its own order.
TEST(SharedLogFault, CopiesSavingAtOnceLoseNoRecord) {
    SeededRandom random(12);
    TempDir dir;
    const std::string logPath = dir / "OrloBrimvault.log";
    KeyFile key = StartKey(random);
    {
        Brimvault first;
        first.keyFile = &key;
        first.logText = "base\tb\t1\t2\t3 4 5\n";
        ASSERT_EQ(first.SaveLog(Path(logPath)), save_log::kSuccess);
    }
    constexpr int kCopies = 4;
    constexpr int kRecords = 12;
    const std::vector<ChildOutcome> copies = RunInChildrenAtOnce(kCopies, [&](int copy) {
        KeyFile own = key;
        Brimvault vault;
        vault.keyFile = &own;
        std::string failures;
        if (vault.LoadLog(Path(logPath)) != load_log::kSuccess) {
            return std::string("load failed");
        }
        for (int r = 0; r < kRecords; ++r) {
            vault.logText +=
                "copy" + std::to_string(copy) + "\t" + std::to_string(r) + "\t0\t0\t1\n";
            if (vault.SaveLog(Path(logPath)) != save_log::kSuccess) {
                failures += " save " + std::to_string(r);
            }
        }
        return failures.empty() ? std::string("saved") : failures;
    });
    for (const ChildOutcome& copy : copies) {
        EXPECT_TRUE(copy.exited);
        EXPECT_EQ(copy.output, "saved");
    }
    Brimvault reader;
    reader.keyFile = &key;
    ASSERT_EQ(reader.LoadLog(Path(logPath)), load_log::kSuccess);
    const Text& text = reader.logText;
    EXPECT_EQ(text.rfind("base\t", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + kCopies * kRecords);
    for (int copy = 0; copy < kCopies; ++copy) {
        size_t at = 0;
        for (int r = 0; r < kRecords; ++r) {
            const std::string record =
                "copy" + std::to_string(copy) + "\t" + std::to_string(r) + "\t0\t0\t1\n";
            const size_t found = text.find(record);
            ASSERT_NE(found, Text::npos) << record;
            EXPECT_GE(found, at) << record;
            EXPECT_EQ(text.find(record, found + 1), Text::npos) << record;  // once only
            at = found;
        }
    }
}

// Only "no such file" is no log: a log behind a loop of links, or in a folder
// that cannot be searched, fails to load and is never taken for an empty one.
TEST(MissingFault, ALogThatCannotBeLookedUpIsNotAMissingOne) {
    SeededRandom random(13);
    TempDir dir;
    KeyFile key = StartKey(random);
    Brimvault vault;
    vault.keyFile = &key;
    ASSERT_EQ(::symlink("loop-b", (dir / "loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", (dir / "loop-b").c_str()), 0);
    vault.logText = "stale";
    EXPECT_EQ(vault.LoadLog(Path(dir / "loop-a")), load_log::kCannotOpen);
    EXPECT_TRUE(vault.logText.empty());

    vault.logText = "a\tb\t1\t2\t3\nc\td\t4\t5\t6\n";
    ASSERT_EQ(vault.SaveLog(Path(dir / "OrloBrimvault.log")), save_log::kSuccess);
    ASSERT_EQ(::mkdir((dir / "closed").c_str(), 0700), 0);
    std::filesystem::copy_file(dir / "OrloBrimvault.log", dir / "closed/OrloBrimvault.log");
    ASSERT_EQ(::chmod((dir / "closed").c_str(), 0600), 0);  // no search permission
    {
        Unprivileged nobody({dir / "closed"});
        if (!nobody.Ok()) {
            GTEST_SKIP() << "cannot act as an unprivileged user here";
        }
        EXPECT_EQ(vault.LoadLog(Path(dir / "closed/OrloBrimvault.log")), load_log::kCannotOpen);
    }
    ASSERT_EQ(::chmod((dir / "closed").c_str(), 0700), 0);
    EXPECT_EQ(vault.LoadLog(Path(dir / "closed/OrloBrimvault.log")), load_log::kSuccess);
    EXPECT_EQ(vault.logText, "a\tb\t1\t2\t3\nc\td\t4\t5\t6\n");
}

// A failure carries the reason its own failing call met, never what errno
// happened to hold from earlier: each case starts with errno set to a
// misleading value, and fails in a way that sets no errno (a folder where a
// file is wanted, a lock given up, a file that shrank).
TEST(ReasonFault, AFailureTellsItsOwnReasonWhateverErrnoHeld) {
    TempDir dir;
    KeyFile key = MakeKey({101, 37}, 71);
    Brimvault vault;
    vault.keyFile = &key;
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0700), 0);
    WriteBytes(dir / "plain", RandomBytes(3000, 72));

    errno = ENOSPC;
    const Outcome<encrypt_file::Result> fromFolder =
        vault.EncryptFile(Path(dir / "folder"), Path(dir / "out"));
    EXPECT_EQ(fromFolder, encrypt_file::kCannotOpenSource);
    EXPECT_EQ(fromFolder.reason, FailureReason::kNotRegularFile);

    errno = EACCES;
    const Outcome<save_log::Result> intoFolder = vault.SaveLog(Path(dir / "folder"));
    EXPECT_EQ(intoFolder, save_log::kCannotCreate);
    EXPECT_EQ(intoFolder.reason, FailureReason::kNotRegularFile);

    // Another copy holds the lock; this save is asked to stop while it waits.
    const platform::ExclusiveLock held(platform::LockPathFor(Path(dir / "OrloBrimvault.log")));
    ASSERT_TRUE(held.IsHeld());
    Progress stop;
    stop.cancelRequested = true;
    errno = EIO;
    const Outcome<save_log::Result> gaveUp =
        vault.SaveLog(Path(dir / "OrloBrimvault.log"), &stop, [] {});
    EXPECT_EQ(gaveUp, save_log::kCancelled);
    EXPECT_EQ(gaveUp.reason, FailureReason::kCancelled);

    // Measured at 3000 bytes, the file reads short: no error, a change.
    platform::File opened = platform::File::OpenForReading(Path(dir / "plain"));
    ASSERT_TRUE(opened.IsOpen());
    ASSERT_EQ(::truncate((dir / "plain").c_str(), 1000), 0);
    Measurement measured;
    measured.size = 3000;
    FileTransform transform;
    ASSERT_EQ(
        transform.Open(std::move(opened), measured, WriteTo(Path(dir / "out")), vault.ownFiles),
        encrypt_file::kSuccess);
    errno = ENOSPC;
    const FileTransform::Done shrank = transform.Run(key, vault.blockSize, false, nullptr);
    EXPECT_EQ(shrank, encrypt_file::kCannotRead);
    EXPECT_EQ(shrank.reason, FailureReason::kChanged);
}

// Creating a key file never replaces one that is there, or that appears while
// the new one is written: a file, a link, even a link to nowhere.
TEST(MissingFault, CreatingAKeyFileNeverReplacesOne) {
    SeededRandom random(14);
    TempDir dir;
    const KeyFile mine = MakeKey({10, 20}, 15, random);
    const KeyFile theirs = MakeKey({30, 40}, 16, random);
    ASSERT_EQ(SaveKeyFile(theirs, Path(dir / "there"), SecretBytes("pw")), save_key_file::kSuccess);
    ASSERT_EQ(::symlink((dir / "there").c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
    const Bytes there = ReadBytes(dir / "there");
    for (const char* name : {"there", "link", "dangling"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SaveKeyFile(mine, Path(dir / name), SecretBytes("pw"), KeyFileTarget::NewOnly),
                  save_key_file::kCannotCreate);
    }
    EXPECT_EQ(ReadBytes(dir / "there"), there);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dangling"));
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));

    // One that appears between the start of the write and its end.
    {
        platform::AtomicFile file(Path(dir / "late"), platform::AtomicFile::Replace::Never);
        ASSERT_TRUE(file.IsOpen());
        file.Write("mine", 4);
        WriteBytes(dir / "late", {'t', 'h', 'e', 'i', 'r', 's'});
        EXPECT_FALSE(file.Commit());
    }
    EXPECT_EQ(ReadBytes(dir / "late"), (Bytes{'t', 'h', 'e', 'i', 'r', 's'}));
    EXPECT_EQ(Entries(dir.path()), (std::set<std::string>{"there", "link", "dangling", "late"}));

    EXPECT_EQ(SaveKeyFile(mine, Path(dir / "new"), SecretBytes("pw"), KeyFileTarget::NewOnly),
              save_key_file::kSuccess);
    KeyFile loaded(random);
    ASSERT_EQ(LoadKeyFile(loaded, Path(dir / "new"), SecretBytes("pw")), load_key_file::kSuccess);
    EXPECT_EQ(loaded.data, mine.data);
}

// A crash writes no core file with the key in it, and nobody else may read the
// process's memory.
TEST(SecretFault, TheProcessCanBeMadeNonDumpable) {
    const ChildOutcome child = RunInChild([] {
        const bool set = platform::KeepOutOfCoreDumps();
        return std::string(set ? "set" : "not set") +
               (::prctl(PR_GET_DUMPABLE) == 0 ? ", not dumpable" : ", DUMPABLE");
    });
    EXPECT_EQ(child.output, "set, not dumpable");
}
