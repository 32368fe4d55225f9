// The log's second copy: written after every save, a stand-in when the log
// itself is missing or damaged, and never a source of doubled records.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>

#include "TestSupport.hpp"
#include "cipher/Brimvault.hpp"
#include "key/KeyFile.hpp"
#include "platform/file/File.hpp"
#include "platform/file/ProgramFolders.hpp"

namespace {

const Text kFirst = "/a/plain\t/a/secret\t12\t1534\t7 4000000000 12\n";
const Text kSecond = "/b/plain\t/b/secret\t0\t0\t1 2 3\n";

struct LogFolder {
    TempDir dir;
    std::string log = dir / "OrloBrimvault.log";
    std::string copy = platform::LogCopyPathFor(Path(log)).Bytes();
};

size_t Count(const Text& text, const Text& record) {
    size_t n = 0;
    for (size_t at = text.find(record); at != Text::npos; at = text.find(record, at + 1)) {
        ++n;
    }
    return n;
}

}  // namespace

TEST(LogCopy, EverySaveLeavesACompleteCopyBesideTheLog) {
    SeededRandom random(21);
    LogFolder folder;
    Cipher cipher(MakeKey({97, 41, 256}, 5, random));
    cipher.vault.logText = kFirst;
    ASSERT_EQ(cipher.vault.SaveLog(Path(folder.log)), save_log::kSuccess);
    EXPECT_EQ(folder.copy, folder.log + ".copy");
    EXPECT_TRUE(ReadBytes(folder.copy) == ReadBytes(folder.log));
    cipher.vault.logText += kSecond;
    ASSERT_EQ(cipher.vault.SaveLog(Path(folder.log)), save_log::kSuccess);
    EXPECT_TRUE(ReadBytes(folder.copy) == ReadBytes(folder.log));

    // The copy loads on its own, under the same key.
    Brimvault reader;
    reader.keyFile = &cipher.key;
    ASSERT_EQ(reader.LoadLog(Path(folder.copy)), load_log::kSuccess);
    EXPECT_EQ(reader.logText, kFirst + kSecond);
}

// What may have happened to the log: each time the copy stands in, the log is
// written back from it at once, and the next save adds to it without doubling.
TEST(LogCopy, AMissingOrDamagedLogIsRestoredFromItsCopy) {
    struct Case {
        const char* what;
        std::function<void(const std::string& log, const KeyFile& key)> harm;
    };
    const Case cases[] = {
        {"missing", [](const std::string& log, const KeyFile&) { ::unlink(log.c_str()); }},
        {"emptied", [](const std::string& log, const KeyFile&) { WriteBytes(log, {}); }},
        {"a byte changed",
         [](const std::string& log, const KeyFile&) {
             Bytes bytes = ReadBytes(log);
             bytes[bytes.size() / 2] ^= 0x20;
             WriteBytes(log, bytes);
         }},
        {"cut short",
         [](const std::string& log, const KeyFile&) {
             Bytes bytes = ReadBytes(log);
             if (!bytes.empty()) {
                 bytes.pop_back();
             }
             WriteBytes(log, bytes);
         }},
        {"another key's",
         [](const std::string& log, const KeyFile& key) {
             KeyFile other = MakeKey(key.lengths, 99);
             Brimvault vault;
             vault.keyFile = &other;
             vault.logText = kSecond;
             ASSERT_EQ(vault.SaveLog(Path(log + ".other")), save_log::kSuccess);
             ASSERT_EQ(::rename((log + ".other").c_str(), log.c_str()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SeededRandom random(22);
        LogFolder folder;
        Cipher cipher(MakeKey({97, 41, 256}, 6, random));
        cipher.vault.logText = kFirst;
        ASSERT_EQ(cipher.vault.SaveLog(Path(folder.log)), save_log::kSuccess);
        const Bytes copy = ReadBytes(folder.copy);
        c.harm(folder.log, cipher.key);

        Brimvault loaded;
        loaded.keyFile = &cipher.key;
        ASSERT_EQ(loaded.LoadLog(Path(folder.log)), load_log::kSuccess);
        EXPECT_EQ(loaded.logText, kFirst);
        EXPECT_TRUE(loaded.LogRestoredFromCopy());
        EXPECT_TRUE(ReadBytes(folder.log) == copy);  // written back at once
        EXPECT_TRUE(ReadBytes(folder.copy) == copy);

        loaded.logText += kSecond;
        ASSERT_EQ(loaded.SaveLog(Path(folder.log)), save_log::kSuccess);
        Brimvault again;
        again.keyFile = &cipher.key;
        ASSERT_EQ(again.LoadLog(Path(folder.log)), load_log::kSuccess);
        EXPECT_FALSE(again.LogRestoredFromCopy());
        EXPECT_EQ(again.logText, kFirst + kSecond);
        EXPECT_TRUE(ReadBytes(folder.copy) == ReadBytes(folder.log));
    }
}

// Without a readable copy the log's own outcome stands: a missing log is an
// empty one, a damaged one fails as before. A log that cannot be opened (here
// a loop of links) is out of reach, not damaged: nothing stands in for it and
// nothing replaces it.
TEST(LogCopy, WithoutAReadableCopyTheLogsOwnOutcomeStands) {
    SeededRandom random(23);
    LogFolder folder;
    Cipher cipher(MakeKey({97, 41, 256}, 7, random));
    cipher.vault.logText = kFirst;
    ASSERT_EQ(cipher.vault.SaveLog(Path(folder.log)), save_log::kSuccess);
    const Bytes good = ReadBytes(folder.log);
    Brimvault loaded;
    loaded.keyFile = &cipher.key;

    // The log gone and its copy unreadable: the load goes on with an empty
    // log, says so, and keeps the copy aside where no save writes over it.
    WriteBytes(folder.copy, {1, 2, 3});
    ::unlink(folder.log.c_str());
    EXPECT_EQ(loaded.LoadLog(Path(folder.log)), load_log::kSuccess);
    EXPECT_TRUE(loaded.logText.empty());
    EXPECT_FALSE(loaded.LogRestoredFromCopy());
    const auto& aside = loaded.LogKeptAside();
    EXPECT_TRUE(aside.lostLog);
    ASSERT_FALSE(aside.copy.Empty());
    EXPECT_EQ(aside.copy.Bytes().rfind(folder.copy + ".unreadable-", 0), 0u) << aside.copy.Bytes();
    EXPECT_TRUE(ReadBytes(aside.copy.Bytes()) == (Bytes{1, 2, 3}));
    const Path keptCopy = aside.copy;
    loaded.logText = kSecond;
    ASSERT_EQ(loaded.SaveLog(Path(folder.log)), save_log::kSuccess);
    EXPECT_TRUE(ReadBytes(keptCopy.Bytes()) == (Bytes{1, 2, 3}));
    EXPECT_TRUE(ReadBytes(folder.copy) == ReadBytes(folder.log));
    ::unlink(folder.copy.c_str());
    ::unlink(folder.log.c_str());
    EXPECT_EQ(loaded.LoadLog(Path(folder.log)), load_log::kSuccess);
    EXPECT_FALSE(loaded.LogKeptAside().lostLog);  // no copy: a first start, nothing lost

    WriteBytes(folder.log, {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19});
    EXPECT_EQ(loaded.LoadLog(Path(folder.log)), load_log::kSumMismatch);
    EXPECT_TRUE(loaded.logText.empty());
    ::unlink(folder.copy.c_str());
    EXPECT_EQ(loaded.LoadLog(Path(folder.log)), load_log::kSumMismatch);

    WriteBytes(folder.copy, good);
    ::unlink(folder.log.c_str());
    ASSERT_EQ(::symlink("OrloBrimvault.log", folder.log.c_str()), 0);
    EXPECT_EQ(loaded.LoadLog(Path(folder.log)), load_log::kCannotOpen);
    EXPECT_TRUE(loaded.logText.empty());
    EXPECT_FALSE(loaded.LogRestoredFromCopy());
    char target[64] = {};
    EXPECT_GT(::readlink(folder.log.c_str(), target, sizeof target - 1), 0);  // still the link
}

// Another copy of the program still holds the log as it was before it went
// missing; this one restores it. The other's next save merges with the
// restored log, and no record appears twice.
TEST(LogCopy, TheMergeOfSeveralCopiesHoldsAfterARestore) {
    SeededRandom random(24);
    LogFolder folder;
    Cipher first(MakeKey({97, 41, 256}, 8, random));
    first.vault.logText = kFirst;
    ASSERT_EQ(first.vault.SaveLog(Path(folder.log)), save_log::kSuccess);
    KeyFile otherKey = first.key;
    Brimvault other;
    other.keyFile = &otherKey;
    ASSERT_EQ(other.LoadLog(Path(folder.log)), load_log::kSuccess);

    ::unlink(folder.log.c_str());
    Brimvault restorer;
    restorer.keyFile = &first.key;
    ASSERT_EQ(restorer.LoadLog(Path(folder.log)), load_log::kSuccess);
    ASSERT_TRUE(restorer.LogRestoredFromCopy());
    restorer.logText += kSecond;
    ASSERT_EQ(restorer.SaveLog(Path(folder.log)), save_log::kSuccess);

    const Text third = "/c/plain\t/c/secret\t5\t5\t4 5 6\n";
    other.logText += third;
    ASSERT_EQ(other.SaveLog(Path(folder.log)), save_log::kSuccess);
    Brimvault reader;
    reader.keyFile = &first.key;
    ASSERT_EQ(reader.LoadLog(Path(folder.log)), load_log::kSuccess);
    for (const Text& record : {kFirst, kSecond, third}) {
        EXPECT_EQ(Count(reader.logText, record), 1u) << record;
    }
    EXPECT_TRUE(ReadBytes(folder.copy) == ReadBytes(folder.log));
}

// A damaged log replaced by its copy is kept aside first: it may hold a
// record its copy lacks. A link put where the copy goes is replaced by the
// copy itself, and the file it named is never written.
TEST(LogCopy, NothingRecoverableIsOverwrittenAndNoLinkIsFollowed) {
    SeededRandom random(25);
    LogFolder folder;
    Cipher cipher(MakeKey({97, 41, 256}, 8, random));
    cipher.vault.logText = kFirst;
    ASSERT_EQ(cipher.vault.SaveLog(Path(folder.log)), save_log::kSuccess);
    Bytes damaged = ReadBytes(folder.log);
    damaged[damaged.size() / 2] ^= 0x20;
    WriteBytes(folder.log, damaged);
    Brimvault loaded;
    loaded.keyFile = &cipher.key;
    ASSERT_EQ(loaded.LoadLog(Path(folder.log)), load_log::kSuccess);
    EXPECT_TRUE(loaded.LogRestoredFromCopy());
    ASSERT_FALSE(loaded.LogKeptAside().log.Empty());
    EXPECT_TRUE(ReadBytes(loaded.LogKeptAside().log.Bytes()) == damaged);

    const std::string other = folder.dir / "other";
    WriteBytes(other, {9, 9, 9});
    ::unlink(folder.copy.c_str());
    ASSERT_EQ(::symlink(other.c_str(), folder.copy.c_str()), 0);
    loaded.logText += kSecond;
    ASSERT_EQ(loaded.SaveLog(Path(folder.log)), save_log::kSuccess);
    EXPECT_TRUE(ReadBytes(other) == (Bytes{9, 9, 9}));
    struct stat st {};
    ASSERT_EQ(::lstat(folder.copy.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_TRUE(ReadBytes(folder.copy) == ReadBytes(folder.log));
}
