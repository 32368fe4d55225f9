// Real faults under the core: writes that stop part-way (a file-size limit in a
// child process), files that read short, a folder that cannot be written even
// by root, and key and log files cut short or grown. After each: the code the
// operation promises, nothing lost that was there before, and the same objects
// working again right after.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "FaultSupport.hpp"
#include "TestSupport.hpp"
#include "cipher/Brimvault.hpp"
#include "key/KeyFile.hpp"
#include "key/KeyFileStore.hpp"

namespace {

constexpr int64_t kBlock = 8388608;

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

int32_t Transform(Brimvault& vault, bool decrypt, const std::string& from, const std::string& to) {
    return decrypt ? vault.DecryptFile(from, to) : vault.EncryptFile(from, to);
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

KeyFile StartKey() {
    KeyFile key = MakeKey({97, 41, 256}, 32);
    key.positions = {4000000000u, 5, 77};
    return key;
}

}  // namespace

// Two blocks, the file-size limit before, inside and after the first; the
// destination keeps exactly what the system stored, the positions stand past
// the blocks that were transformed, the source is never touched, and the same
// objects then write the whole file.
TEST(WriteFault, ATransformStoppedPartWayKeepsWhatWasStoredAndThenSucceeds) {
    TempDir dir;
    const Bytes plain = RandomBytes(kBlock + 4096, 31);
    WriteBytes(dir / "source", plain);
    const KeyFile start = StartKey();
    const std::string destination = dir / "destination";

    for (bool decrypt : {false, true}) {
        const Bytes whole = TransformedInMemory(start, decrypt, plain);
        for (rlim_t limit :
             {rlim_t{0}, rlim_t{1000}, rlim_t{kBlock - 1}, rlim_t{kBlock}, rlim_t{kBlock + 100}}) {
            SCOPED_TRACE((decrypt ? "decrypt, limit " : "encrypt, limit ") + std::to_string(limit));
            // The first block is always transformed; the second only once the
            // first has been stored whole.
            const int64_t transformed =
                limit < static_cast<rlim_t>(kBlock) ? kBlock : static_cast<int64_t>(plain.size());
            const std::vector<uint32_t> advanced = PositionsAfter(start, transformed);

            const ChildOutcome child = RunInChild([&] {
                KeyFile key = start;
                Brimvault vault;
                vault.keyFile = &key;
                FileSizeLimit fileSize(limit);
                std::string report = "result " + std::to_string(Transform(
                                                     vault, decrypt, dir / "source", destination));
                fileSize.Lift();
                const Bytes stored = ReadBytes(destination);
                report += ", stored " + std::to_string(stored.size());
                report += std::equal(stored.begin(), stored.end(), whole.begin()) ? ", a prefix"
                                                                                  : ", wrong bytes";
                report += key.positions == advanced ? ", advanced" : ", not advanced as promised";
                key.positions = start.positions;
                report += ", then " +
                          std::to_string(Transform(vault, decrypt, dir / "source", destination));
                return report;
            });
            ASSERT_TRUE(child.exited);
            EXPECT_EQ(child.output, "result -8, stored " + std::to_string(limit) +
                                        ", a prefix, advanced, then 0");
            EXPECT_TRUE(ReadBytes(destination) == whole);
            EXPECT_TRUE(ReadBytes(dir / "source") == plain);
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
    KeyFile key = StartKey();
    Brimvault vault;
    vault.keyFile = &key;
    const Bytes plain = RandomBytes(1000, 41);
    WriteBytes(dir / "plain", plain);

    for (bool decrypt : {false, true}) {
        SCOPED_TRACE(decrypt ? "decrypt" : "encrypt");
        WriteBytes(dir / "out", {1, 2, 3});
        const std::vector<uint32_t> positions = key.positions;
        EXPECT_EQ(Transform(vault, decrypt, shortFile, dir / "out"), -6);
        EXPECT_TRUE(ReadBytes(dir / "out").empty());  // created; no block was written
        EXPECT_EQ(key.positions, positions);          // no block was transformed
        EXPECT_EQ(Transform(vault, decrypt, dir / "plain", dir / "out"), 0);
        EXPECT_EQ(ReadBytes(dir / "out").size(), plain.size());
    }

    EXPECT_EQ(vault.MeasureFile(shortFile), -3);
    EXPECT_EQ(vault.fileSize, std::filesystem::file_size(shortFile));
    ASSERT_EQ(vault.MeasureFile(dir / "plain"), 0);
    EXPECT_EQ(vault.fileSize, plain.size());

    KeyFile loaded = StartKey();
    EXPECT_EQ(LoadKeyFile(loaded, shortFile, ""), -3);
    EXPECT_EQ(loaded.keyCount, 0u);
    ASSERT_EQ(SaveKeyFile(key, dir / "key", "pw"), 0);
    EXPECT_EQ(LoadKeyFile(loaded, dir / "key", "pw"), 0);
    EXPECT_EQ(loaded.data, key.data);

    vault.logText = "stale";
    EXPECT_NE(vault.LoadLog(shortFile), 0);
    EXPECT_TRUE(vault.logText.empty());
    vault.logText = "a\tb\t1\t2\t3 4 5\n";
    ASSERT_EQ(vault.SaveLog(dir / "log"), 0);
    vault.logText.clear();
    EXPECT_EQ(vault.LoadLog(dir / "log"), 0);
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
    KeyFile key = StartKey();
    Brimvault vault;
    vault.keyFile = &key;
    ASSERT_EQ(SaveKeyFile(key, keyPath, "pw"), 0);
    vault.logText = "a\tb\t1\t2\t3 4 5\n";
    ASSERT_EQ(vault.SaveLog(logPath), 0);
    const Bytes keyFile = ReadBytes(keyPath);
    const Bytes logFile = ReadBytes(logPath);
    WriteBytes(dir / "private", {1, 2, 3});
    ASSERT_EQ(::chmod((dir / "private").c_str(), 0600), 0);

    vault.logText += "c\td\t4\t5\t6 7 8\n";
    const KeyFile other = MakeKey({5, 6}, 33);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    {
        Unprivileged nobody;
        if (!nobody.Ok()) {
            GTEST_SKIP() << "cannot act as an unprivileged user here";
        }
        EXPECT_EQ(SaveKeyFile(other, keyPath, "pw"), -1);
        EXPECT_EQ(vault.SaveLog(logPath), -2);
        // A source the user may not read is refused before any destination.
        EXPECT_EQ(vault.EncryptFile(dir / "private", folder + "/never"), -1);
    }
    EXPECT_TRUE(ReadBytes(keyPath) == keyFile);
    EXPECT_TRUE(ReadBytes(logPath) == logFile);
    EXPECT_EQ(Entries(folder), (std::set<std::string>{"OrloBrimvault.key", "OrloBrimvault.log"}));

    // Writable again, the same objects save both, every record included.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(vault.SaveLog(logPath), 0);
    EXPECT_EQ(SaveKeyFile(other, keyPath, "pw"), 0);
    KeyFile reloaded;
    ASSERT_EQ(LoadKeyFile(reloaded, keyPath, "pw"), 0);
    EXPECT_EQ(reloaded.data, other.data);
    Brimvault reader;
    reader.keyFile = &key;
    ASSERT_EQ(reader.LoadLog(logPath), 0);
    EXPECT_EQ(reader.logText, "a\tb\t1\t2\t3 4 5\nc\td\t4\t5\t6 7 8\n");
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
    const KeyFile key = MakeKey({40, 17, 3, 99}, 61);
    ASSERT_EQ(SaveKeyFile(key, dir / "good", "pass"), 0);
    const Bytes good = ReadBytes(dir / "good");
    for (const Damage& d : Damaged(good, 4 + 4 * key.keyCount)) {
        SCOPED_TRACE(d.what);
        WriteBytes(dir / "damaged", d.bytes);
        KeyFile loaded = key;
        EXPECT_NE(LoadKeyFile(loaded, dir / "damaged", "pass"), 0);
        EXPECT_EQ(loaded.keyCount, 0u);
        EXPECT_TRUE(loaded.data.empty());
        ASSERT_EQ(LoadKeyFile(loaded, dir / "good", "pass"), 0);
        EXPECT_EQ(loaded.lengths, key.lengths);
        EXPECT_EQ(loaded.data, key.data);
    }
    EXPECT_TRUE(ReadBytes(dir / "good") == good);
}

TEST(DamagedFiles, ACutOrGrownLogIsRefusedAndTheIntactOneStillLoads) {
    SeededRandom random(11);
    TempDir dir;
    KeyFile key = StartKey();
    Brimvault vault;
    vault.keyFile = &key;
    const Text text = "/a/plain\t/a/secret\t1000\t127500\t1 2 3\n/b\t/c\t0\t0\t4 5 6\n";
    vault.logText = text;
    ASSERT_EQ(vault.SaveLog(dir / "good"), 0);
    const Bytes good = ReadBytes(dir / "good");
    for (const Damage& d : Damaged(good, 4 * key.keyCount)) {
        SCOPED_TRACE(d.what);
        WriteBytes(dir / "damaged", d.bytes);
        vault.logText = "stale";
        EXPECT_NE(vault.LoadLog(dir / "damaged"), 0);
        EXPECT_TRUE(vault.logText.empty());
        ASSERT_EQ(vault.LoadLog(dir / "good"), 0);
        EXPECT_EQ(vault.logText, text);
    }
    EXPECT_TRUE(ReadBytes(dir / "good") == good);
}
