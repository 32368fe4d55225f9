/*
 * Tests the encrypted log that ties encrypted files to their sources and start positions. Records
 * gather as text in a vault's logText; SaveLog writes them as a plain header of little-endian
 * positions followed by the encrypted text and its byte sum, and LoadLog reverses that.
 * FindLogRecord then measures a file, looks for a record with the same size and byte sum, and puts
 * that record's positions into the key, from where DecryptFile starts. The key's positions are
 * thus shared state that saving, loading and looking up can move, so the order of calls matters
 * throughout. The last group runs two ciphers against one log file.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.hpp"
#include "base/ByteSum.hpp"
#include "cipher/Brimvault.hpp"
#include "cipher/Keystream.hpp"
#include "key/KeyFile.hpp"

namespace {

using Positions = std::vector<uint32_t>;

// Widens each byte before shifting, since a plain byte would be promoted to signed int and a value
// of 128 or more shifted by 24 would not fit. The bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513. There
// is no bounds check: four bytes must exist from the offset on.
uint32_t LittleEndianAt(const Bytes& bytes, size_t offset) {
    return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 |
           uint32_t{bytes[offset + 2]} << 16 | uint32_t{bytes[offset + 3]} << 24;
}

// Position j sits at byte 4 * j, unencrypted, so no key is needed to read it. With three positions
// this reads bytes 0 to 11, and the file must be at least that long.
Positions HeaderOf(const Bytes& file, uint32_t keyCount) {
    Positions header;
    for (uint32_t j = 0; j < keyCount; ++j) {
        header.push_back(LittleEndianAt(file, 4 * j));
    }
    return header;
}

// Gives the form positionsText is compared with: decimal numbers with single spaces between them
// and none at the ends. An empty list gives an empty text.
std::string Joined(const Positions& positions) {
    std::string text;
    for (size_t j = 0; j < positions.size(); ++j) {
        text += (j == 0 ? "" : " ") + std::to_string(positions[j]);
    }
    return text;
}

// Counts files and subfolders directly inside the folder, without descending, so a leftover
// temporary file shows up as one more entry.
size_t EntriesIn(const std::string& folder) {
    size_t entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(folder)) {
        ++entries;
    }
    return entries;
}

// Writes beyond `bytes` fail for this process, as on a full disk, and unlike a
// read-only folder this also holds for root.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with
        // an error that the code under test can report.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Lowers the soft limit alone. The hard limit stays as it was, so the destructor may raise
        // the soft one again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Lifts the limit before the old signal handling returns; the other way round, a write in
    // between could end the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    // A copy would restore the process-wide limit and handler a second time, perhaps while another
    // limit is in force.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

// Fixture with one cipher and a temporary folder per test. The key has three positions, which is
// why the tests count on a 12-byte header.
class EncryptionLog : public ::testing::Test {
protected:
    // The fixed seeds make runs repeatable. Positions are drawn here so that a test can save or
    // compare them without encrypting a file first.
    EncryptionLog() : random(41), c(MakeKey({97, 41, 256}, 21, random)) { c.key.NewPositions(); }

    std::string LogPath() const { return dir / "OrloBrimvault.log"; }

    // The Encrypt action's road: fresh positions, the transform, the record.
    void EncryptAndRecord(const std::string& plain, const std::string& encrypted,
                          const Bytes& content) {
        // The plain file has to exist before the encryption reads it, and the encrypted one before
        // AppendLogRecord measures its size and byte sum.
        WriteBytes(plain, content);
        // Drawn before the encryption because the record must carry the positions the file was
        // encrypted from; a later lookup hands them back for decrypting.
        c.key.NewPositions();
        ASSERT_EQ(c.vault.EncryptFile(Path(plain), Path(encrypted)), encrypt_file::kSuccess);
        ASSERT_EQ(c.vault.AppendLogRecord(Path(plain), Path(encrypted)),
                  append_log_record::kSuccess);
    }

    // A log of a few real records, saved to LogPath().
    void SaveSomeRecords() {
        EncryptAndRecord(dir / "a.txt", dir / "a.bin", RandomBytes(300, 1));
        // These name bytes are not valid UTF-8, so the shared records also show that paths pass
        // through as raw bytes.
        EncryptAndRecord(dir / "\xcf\xf0\xe8\xec\xe5\xf0.txt", dir / "b.bin", RandomBytes(5, 2));
        // An empty file has size 0 and byte sum 0, the smallest values a record can hold.
        EncryptAndRecord(dir / "empty", dir / "empty.bin", {});
        ASSERT_EQ(c.vault.SaveLog(Path(LogPath())), save_log::kSuccess);
    }

    // Declared before the cipher because members are initialised in declaration order and the
    // cipher's key is made with this source.
    SeededRandom random;
    TempDir dir;
    Cipher c;
};

TEST_F(EncryptionLog, SaveThenLoadUnderTheSameKeyGivesTheIdenticalText) {
    SaveSomeRecords();
    const Bytes file = ReadBytes(LogPath());
    // What follows the 12 header bytes: the text and its 4-byte sum together.
    const uint64_t bodyLength = file.size() - 12;

    Cipher same(c.key);
    // Recognisable values show what a load replaces, here the positions and the log text, and what
    // it leaves alone, the positions' text.
    same.key.positions = {1, 2, 3};
    same.key.positionsText = "untouched";
    same.vault.logText = "stale";
    ASSERT_EQ(same.vault.LoadLog(Path(LogPath())), load_log::kSuccess);
    EXPECT_EQ(same.vault.logText, c.vault.logText);
    EXPECT_EQ(same.key.positionsText, "untouched");

    // The positions end where decrypting the body from the header leaves them.
    KeyFile reference = c.key;
    reference.positions = HeaderOf(file, 3);
    Bytes body(file.begin() + 12, file.end());
    // The length includes the sum, so the expected positions lie past the sum's four bytes and not
    // just past the text.
    ApplyKeystreamReference(reference, body.data(), static_cast<int64_t>(bodyLength), true);
    EXPECT_EQ(same.key.positions, reference.positions);
}

TEST_F(EncryptionLog, LogOfAnotherKeyFailsTheSumCheck) {
    SaveSomeRecords();
    // Another seed gives another key. The header is still readable with it, so the wrong key shows
    // only once the decrypted sum is compared.
    Cipher other(MakeKey({97, 41, 256}, 22));
    other.key.positions = {0, 0, 0};
    other.vault.logText = "stale";
    EXPECT_EQ(other.vault.LoadLog(Path(LogPath())), load_log::kSumMismatch);
    EXPECT_TRUE(other.vault.logText.empty());
}

TEST_F(EncryptionLog, OneChangedBodyByteFailsTheSumCheck) {
    SaveSomeRecords();
    const Bytes file = ReadBytes(LogPath());
    const size_t sumAt = file.size() - 4;
    // Covers the first two body bytes, one in the middle, the last byte of text and the four bytes
    // of the sum.
    for (size_t at : {size_t{12}, size_t{13}, file.size() / 2, sumAt - 1, sumAt, sumAt + 1,
                      sumAt + 2, sumAt + 3}) {
        SCOPED_TRACE(at);
        Bytes damaged = file;
        // Going back to a byte turns 255 + 1 into 0, so the stored value differs from the original
        // in every case.
        damaged[at] = static_cast<uint8_t>(damaged[at] + 1);
        WriteBytes(dir / "damaged.log", damaged);
        c.vault.logText = "stale";
        EXPECT_EQ(c.vault.LoadLog(Path(dir / "damaged.log")), load_log::kSumMismatch);
        EXPECT_TRUE(c.vault.logText.empty());
    }
}

// Below 12 bytes the header is cut short; from 12 to 15 it is whole but the sum does not fit. The
// smallest file that loads has 16 bytes, as the empty log shows.
TEST_F(EncryptionLog, FilesThatCannotHoldHeaderAndSumAreRefused) {
    struct Case {
        size_t size;
        load_log::Result code;
    };
    // The header is 12 bytes and the sum 4 more.
    for (const Case& k : {Case{0, load_log::kShortHeader}, Case{5, load_log::kShortHeader},
                          Case{11, load_log::kShortHeader}, Case{12, load_log::kNoRoomForSum},
                          Case{13, load_log::kNoRoomForSum}, Case{15, load_log::kNoRoomForSum}}) {
        SCOPED_TRACE(k.size);
        const Bytes file = RandomBytes(k.size, static_cast<uint32_t>(k.size));
        WriteBytes(LogPath(), file);
        c.vault.logText = "stale";
        EXPECT_EQ(c.vault.LoadLog(Path(LogPath())), k.code);
        EXPECT_TRUE(c.vault.logText.empty());
        // A refused load may already have changed the key: with 5 bytes the first position is
        // taken from bytes 0 to 3 before the second one runs out of data. Callers cannot count on
        // the old positions after these errors.
        if (k.size >= 4) {
            EXPECT_EQ(c.key.positions[0], LittleEndianAt(file, 0));
        }
    }
}

TEST_F(EncryptionLog, LogOfFourGibibytesOrMoreIsRefusedUnread) {
    // Its size taken modulo 2^32 would look like a well-formed short log.
    WriteBytes(LogPath(), {});
    std::error_code ec;
    // The size modulo 2^32 is 16, that is 12 for the header and 4 for the sum, just what an empty
    // log has. Growing the file this way takes little disk space where sparse files are supported.
    std::filesystem::resize_file(LogPath(), (uintmax_t{1} << 32) + 16, ec);
    if (ec) {
        GTEST_SKIP() << "no sparse file of 4 GiB here";
    }
    // Unlike a short file, this one is refused before its header is read, so the positions must
    // stay as they were.
    const Positions before = c.key.positions;
    EXPECT_EQ(c.vault.LoadLog(Path(LogPath())), load_log::kTooLarge);
    EXPECT_TRUE(c.vault.logText.empty());
    EXPECT_EQ(c.key.positions, before);
}

TEST_F(EncryptionLog, NoLogFileIsAnEmptyLog) {
    ::mkdir((dir / "folder.log").c_str(), 0755);
    // With no header to read, success here means an emptied text and untouched positions. A first
    // start without a log therefore needs no special case in the caller.
    const Positions before = c.key.positions;
    for (const std::string& path : {dir / "missing.log", dir / "folder.log"}) {
        SCOPED_TRACE(path);
        c.vault.logText = "stale";
        EXPECT_EQ(c.vault.LoadLog(Path(path)), load_log::kSuccess);
        EXPECT_TRUE(c.vault.logText.empty());
        EXPECT_EQ(c.key.positions, before);
    }
}

TEST_F(EncryptionLog, EmptyLogIsHeaderAndSumAndLoadsBack) {
    ASSERT_EQ(c.vault.SaveLog(Path(LogPath())), save_log::kSuccess);
    // Three positions of four bytes and the four-byte sum of no text make 16.
    EXPECT_EQ(ReadBytes(LogPath()).size(), 4u * 3 + 4);
    c.vault.logText = "stale";
    EXPECT_EQ(c.vault.LoadLog(Path(LogPath())), load_log::kSuccess);
    EXPECT_TRUE(c.vault.logText.empty());
}

TEST_F(EncryptionLog, LoadedTextEndsAtAZeroByte) {
    const char text[] = "a\tb\t1\t2\t3 4 5\n\0later\n";
    // The explicit length keeps the zero byte inside the text and drops just the literal's own
    // terminator. Assigning the array as a C string would stop at that zero and leave nothing to
    // test.
    c.vault.logText.assign(text, sizeof text - 1);
    ASSERT_EQ(c.vault.SaveLog(Path(LogPath())), save_log::kSuccess);
    ASSERT_EQ(c.vault.LoadLog(Path(LogPath())), load_log::kSuccess);
    EXPECT_EQ(c.vault.logText, "a\tb\t1\t2\t3 4 5\n");
}

TEST_F(EncryptionLog, SaveLeavesTheHeaderAsTextAndThePositionsPastTheBody) {
    SaveSomeRecords();
    const Bytes file = ReadBytes(LogPath());
    const Positions header = HeaderOf(file, 3);
    EXPECT_EQ(c.key.positionsText, Joined(header));

    KeyFile reference = c.key;
    reference.positions = header;
    Brimvault advance;
    // Tied to the copy of the key, this vault moves the copy's positions and leaves those under
    // test alone.
    advance.keyFile = &reference;
    // Zero bytes will do, since how far the positions move depends on the length and not on the
    // content. The extra 4 stand for the sum.
    Bytes body(c.vault.logText.size() + 4);
    advance.EncryptBuffer(body.data(), static_cast<int32_t>(body.size()));
    EXPECT_EQ(c.key.positions, reference.positions);
}

// Anyone with the key and the file layout can read the log: little-endian
// header positions, then text and sum encrypted as one run from them.
TEST_F(EncryptionLog, SavedFileDecryptsByItsLayoutAlone) {
    SaveSomeRecords();
    const Bytes file = ReadBytes(LogPath());
    // Guards the arithmetic below: a shorter file would put the body's start past the end, or make
    // the text length wrap below zero.
    ASSERT_GE(file.size(), 16u);

    KeyFile key = c.key;
    key.positions = HeaderOf(file, key.keyCount);
    Bytes body(file.begin() + 4 * key.keyCount, file.end());
    ApplyKeystreamReference(key, body.data(), static_cast<int64_t>(body.size()), true);
    const size_t textLength = body.size() - 4;
    EXPECT_EQ(std::string(body.begin(), body.begin() + textLength), c.vault.logText);
    // The sum is taken over the plain text, so it can be checked only after decrypting.
    EXPECT_EQ(LittleEndianAt(body, textLength), ByteSum(body.data(), textLength));
}

TEST_F(EncryptionLog, FailedSaveLeavesThePreviousLogAsItWas) {
    SaveSomeRecords();
    const Bytes previous = ReadBytes(LogPath());
    // This record is in memory but not in the saved file, so an old log left in place can be told
    // from a new one.
    EncryptAndRecord(dir / "c.txt", dir / "c.bin", RandomBytes(1000, 3));
    const std::string text = c.vault.logText;
    const size_t entries = EntriesIn(dir.path());

    struct Case {
        const char* what;
        rlim_t writable;  // bytes a file may grow to
        save_log::Result code;
    };
    // The header takes 12 bytes: limits of 0 and 7 stop within it, 12 lets it through and stops
    // the body at its first byte, and 100 stops the body partway.
    for (const Case& k : {Case{"header not written", 0, save_log::kCannotWriteHeader},
                          Case{"header not written", 7, save_log::kCannotWriteHeader},
                          Case{"body not written", 12, save_log::kCannotWriteBody},
                          Case{"body not written", 100, save_log::kCannotWriteBody}}) {
        SCOPED_TRACE(k.what + (" at " + std::to_string(k.writable)));
        const std::string positionsText = c.key.positionsText;
        Outcome<save_log::Result> result = save_log::kSuccess;
        {
            // The inner block lifts the limit before the checks run, as it would also hold for
            // test output that goes to a file.
            FileSizeLimit limit(k.writable);
            result = c.vault.SaveLog(Path(LogPath()));
        }
        EXPECT_EQ(result, k.code);
        EXPECT_NE(c.key.positionsText, positionsText);  // drawn before the write
        EXPECT_EQ(ReadBytes(LogPath()), previous);
        EXPECT_EQ(c.vault.logText, text);
        EXPECT_EQ(EntriesIn(dir.path()), entries);  // no temporary file left behind
    }

    // The next save that succeeds writes every record.
    ASSERT_EQ(c.vault.SaveLog(Path(LogPath())), save_log::kSuccess);
    // A new cipher starts without records, so the text it ends up with can come only from the
    // file.
    Cipher reader(c.key);
    ASSERT_EQ(reader.vault.LoadLog(Path(LogPath())), load_log::kSuccess);
    EXPECT_EQ(reader.vault.logText, text);
}

TEST_F(EncryptionLog, LogThatCannotBeCreatedLeavesPositionsAlone) {
    ::mkdir((dir / "folder.log").c_str(), 0755);
    // Together with the count at the end, this file shows that the folder was neither replaced nor
    // emptied and that nothing was left in it.
    WriteBytes(dir / "folder.log/inside", {1});
    c.vault.logText = "a\tb\t0\t0\t1 2 3\n";
    for (const std::string& path : {dir / "folder.log", dir / "missing/OrloBrimvault.log"}) {
        SCOPED_TRACE(path);
        // New positions are drawn only after the file could be created. A failure at creation
        // therefore changes neither form of them, unlike a failed write.
        const Positions positions = c.key.positions;
        const std::string positionsText = c.key.positionsText;
        EXPECT_EQ(c.vault.SaveLog(Path(path)), save_log::kCannotCreate);
        EXPECT_EQ(c.key.positions, positions);
        EXPECT_EQ(c.key.positionsText, positionsText);
        EXPECT_EQ(c.vault.logText, "a\tb\t0\t0\t1 2 3\n");
    }
    EXPECT_EQ(EntriesIn(dir / "folder.log"), 1u);
    // A save does not create missing folders on the way to the log.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST_F(EncryptionLog, ReadOnlyFolderKeepsThePreviousLog) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders";
    }
    SaveSomeRecords();
    const Bytes previous = ReadBytes(LogPath());
    // Without write permission on the folder no new file can be made in it, though the old log
    // itself stays writable. The error expected next shows that a save starts with a new file.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    // Not an ASSERT, which would leave the test before the permissions are put back and the
    // temporary folder can be cleared.
    EXPECT_EQ(c.vault.SaveLog(Path(LogPath())), save_log::kCannotCreate);
    ::chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(ReadBytes(LogPath()), previous);
}

TEST_F(EncryptionLog, RecordIsOneLineOfFiveFieldsWithPathBytesUnchanged) {
    // 12 bytes summing to 1534; the names are code page 1251 and not UTF-8.
    const std::string source = dir / "\xc4\xee\xea.txt";
    const std::string encrypted = dir / "a\xff.bin";
    // Six times 255 is 1530, and 4 more make 1534. Going above 255 shows that the sum is wider
    // than a byte.
    WriteBytes(encrypted, {255, 255, 255, 255, 255, 255, 4, 0, 0, 0, 0, 0});
    c.key.positions = {7, 4000000000u, 12};
    // 4000000000 is above the signed 32-bit maximum of 2147483647 and would come out negative if
    // printed as signed.
    c.key.positionsText = "7 4000000000 12";
    c.vault.logText = "earlier\n";

    ASSERT_EQ(c.vault.AppendLogRecord(Path(source), Path(encrypted)), append_log_record::kSuccess);
    EXPECT_EQ(c.vault.logText,
              "earlier\n" + source + "\t" + encrypted + "\t12\t1534\t7 4000000000 12\n");
    EXPECT_EQ(c.key.positions, (Positions{7, 4000000000u, 12}));
    EXPECT_EQ(c.key.positionsText, "7 4000000000 12");
}

// Tabs separate the fields, line feeds the records, and a zero byte ends a loaded text, so a path
// holding one of them would damage the log.
TEST_F(EncryptionLog, PathsThatCannotBeRecordedAreRefusedBeforeMeasuring) {
    // Such names exist on Linux, so the file itself measures fine.
    const std::string tabbed = dir / "enc\tfile";
    const std::string lined = dir / "enc\nfile";
    WriteBytes(tabbed, {1, 2});
    WriteBytes(lined, {1, 2});
    WriteBytes(dir / "enc", {1, 2});
    // The length of 5 keeps the zero and the x after it. Calls that take C strings stop at the
    // zero and open the existing file, so a measurement would succeed on the wrong name.
    const std::string withZero = dir / std::string("enc\0x", 5);  // opens as "enc"

    struct Case {
        std::string source;
        std::string encrypted;
        append_log_record::Result code;
    };
    using namespace append_log_record;
    for (const Case& k :
         {Case{dir / "a\tb", dir / "enc", kCannotRecordPath},
          Case{dir / "a\nb", dir / "enc", kCannotRecordPath},
          Case{withZero, dir / "enc", kCannotRecordPath},
          Case{dir / "a", tabbed, kCannotRecordPath}, Case{dir / "a", lined, kCannotRecordPath},
          Case{dir / "a", withZero, kCannotRecordPath},
          Case{dir / "a", dir / "missing", kCannotMeasure},
          Case{dir / "a", dir.path(), kCannotMeasure}}) {
        SCOPED_TRACE(k.source + " | " + k.encrypted);
        c.vault.logText = "kept\n";
        // Stand-out values show that neither a refused path nor a failed measurement, as in the
        // last two cases, overwrites the previous results.
        c.vault.fileSize = 77;
        c.vault.byteSum = 88;
        EXPECT_EQ(c.vault.AppendLogRecord(Path(k.source), Path(k.encrypted)), k.code);
        EXPECT_EQ(c.vault.logText, "kept\n");
        EXPECT_EQ(c.vault.fileSize, 77u);
        EXPECT_EQ(c.vault.byteSum, 88u);
    }
}

TEST_F(EncryptionLog, LookupReadsRecordsByTheNumberRule) {
    // The records below name the encrypted file as e, not by this path, so a match rests on size
    // and sum alone.
    WriteBytes(dir / "enc", {1, 2, 3});  // size 3, byte sum 6
    const Positions untouched{11, 22, 33};
    struct Case {
        const char* what;
        std::string log;
        std::string found;
        Positions positions;
    };
    // Values beyond 32 bits are told apart by field. The size 4294967299 is 2^32 + 3 and must not
    // match 3, while the sum 4294967302 is 2^32 + 6 and counts as 6, as does -4294967290. A
    // position of 4294967297 becomes 1, and -1 becomes 4294967295.
    const std::vector<Case> cases = {
        {"the last match wins",
         "a\te\t3\t6\t1 2 3\nb\te\t3\t7\t7 7 7\nc\te\t3\t6\t4 5 6\nd\te\t4\t6\t8 8 8\n",
         "c",
         {4, 5, 6}},
        {"no match", "a\te\t3\t7\t1 2 3\nb\te\t2\t6\t1 2 3\n", "", untouched},
        {"empty lines and a last line without line feed", "\n\na\te\t3\t6\t1 2 3", "a", {1, 2, 3}},
        {"fewer than four tabs is no record", "a\te\t3\t6\nb\te\t3\t6 1 2 3\n", "", untouched},
        {"the size is read in 64 bits",
         "a\te\t3\t6\t1 2 3\nx\te\t4294967299\t6\t9 9 9\n",
         "a",
         {1, 2, 3}},
        {"the sum wraps in 32 bits", "w\te\t3\t4294967302\t1 2 3\n", "w", {1, 2, 3}},
        {"signs and white space", "s\te\t +3\t-4294967290\t1 2 3\n", "s", {1, 2, 3}},
        {"positions wrap in 32 bits", "p\te\t3\t6\t4294967297 0 -1\n", "p", {1, 0, 4294967295u}},
        {"each step restarts where its number began", "r\te\t3\t6\t 1  2\n", "r", {1, 1, 2}},
        {"letters run on with the digits", "l\te\t3\t6\t1x2 3 4\n", "l", {1, 3, 4}},
        {"extra positions are ignored", "a\te\t3\t6\t1 2 3 4\n", "a", {1, 2, 3}},
        {"missing positions read as 0, never from the next record",
         "a\te\t3\t6\t5\n12/34\te\t1\t1\t8 8 8\n",
         "a",
         {5, 0, 0}},
        {"missing positions at the end of the text", "a\te\t3\t6\t5 6", "a", {5, 6, 0}},
        {"an empty positions field", "a\te\t3\t6\t\nb\te\t1\t1\t8 8 8\n", "a", {0, 0, 0}},
        {"paths with spaces and other bytes",
         "\xc4 \xee\te\t3\t6\t1 2 3\n",
         "\xc4 \xee",
         {1, 2, 3}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Set again for each case because a match overwrites them; without a match they must come
        // back unchanged.
        c.key.positions = untouched;
        c.vault.logText = k.log;
        EXPECT_EQ(c.vault.FindLogRecord(Path(dir / "enc")).Bytes(), k.found);
        // Expected positions follow from stepping just past the next space, searched from where
        // the last read began. For the field " 1  2" the first read skips the space and gives 1,
        // the step passes that same leading space and gives 1 again, and the next step leads to 2.
        EXPECT_EQ(c.key.positions, k.positions);
        EXPECT_EQ(c.vault.logText, k.log);
    }
}

TEST_F(EncryptionLog, UnmeasurableFileFindsNothing) {
    // The last measurement and the record agree; the file is gone all the same.
    c.vault.logText = "a\te\t0\t0\t1 2 3\n";
    // Equal to the record's size and sum, so a lookup that went on with old results after a failed
    // measurement would wrongly find a.
    c.vault.fileSize = 0;
    c.vault.byteSum = 0;
    const Positions before = c.key.positions;
    for (const std::string& path : {dir / "missing", dir.path()}) {
        EXPECT_EQ(c.vault.FindLogRecord(Path(path)).Bytes(), "");
        EXPECT_EQ(c.key.positions, before);
    }
}

TEST_F(EncryptionLog, LargestSumAndPositionsComeBackThroughTheLogFile) {
    // 255 * 16843009 = 4294967295.
    WriteBytes(dir / "enc", Bytes(16843009, 0xFF));
    c.key.positions = {4294967295u, 0, 4294967295u};
    // Set by hand along with the numbers, since NewPositions is not called here and the record
    // shows the positions as text.
    c.key.positionsText = "4294967295 0 4294967295";
    ASSERT_EQ(c.vault.AppendLogRecord(Path(dir / "plain"), Path(dir / "enc")),
              append_log_record::kSuccess);
    EXPECT_NE(c.vault.logText.find("\t16843009\t4294967295\t4294967295 0 4294967295\n"),
              std::string::npos);
    ASSERT_EQ(c.vault.SaveLog(Path(LogPath())), save_log::kSuccess);

    Cipher reader(c.key);
    ASSERT_EQ(reader.vault.LoadLog(Path(LogPath())), load_log::kSuccess);
    EXPECT_EQ(reader.vault.FindLogRecord(Path(dir / "enc")).Bytes(), dir / "plain");
    EXPECT_EQ(reader.key.positions, (Positions{4294967295u, 0, 4294967295u}));
}

TEST_F(EncryptionLog, MovedEncryptedFileIsFoundAndDecryptedAfterReload) {
    const Bytes first = RandomBytes(5000, 4);
    EncryptAndRecord(dir / "first.txt", dir / "first.bin", first);
    // As the later record, this one would be returned by a lookup that merely took the last line.
    EncryptAndRecord(dir / "second.txt", dir / "second.bin", RandomBytes(5000, 5));
    ASSERT_EQ(c.vault.SaveLog(Path(LogPath())), save_log::kSuccess);

    Cipher reader(c.key);
    ASSERT_EQ(reader.vault.LoadLog(Path(LogPath())), load_log::kSuccess);
    std::filesystem::rename(dir / "first.bin", dir / "elsewhere");
    // Has to come before the decryption, because the lookup is what puts the file's start
    // positions into the key.
    ASSERT_EQ(reader.vault.FindLogRecord(Path(dir / "elsewhere")).Bytes(), dir / "first.txt");
    ASSERT_EQ(reader.vault.DecryptFile(Path(dir / "elsewhere"), Path(dir / "back.txt")),
              decrypt_file::kSuccess);
    EXPECT_EQ(ReadBytes(dir / "back.txt"), first);
}

}  // namespace

namespace {

// Two copies of the program on one program folder: the same key, each its own
// objects, the same log file.
class SharedLog : public EncryptionLog {
protected:
    // The base class is built first, so its key is ready to be handed on here.
    SharedLog() : other(c.key) {}

    // Encrypts `content` into `encrypted` with `copy` and records it.
    void Record(Cipher& copy, const std::string& name, const Bytes& content) {
        WriteBytes(dir / name, content);
        copy.key.NewPositions();
        ASSERT_EQ(copy.vault.EncryptFile(Path(dir / name), Path(dir / (name + ".enc"))),
                  encrypt_file::kSuccess);
        ASSERT_EQ(copy.vault.AppendLogRecord(Path(dir / name), Path(dir / (name + ".enc"))),
                  append_log_record::kSuccess);
    }

    Text OnDisk() {
        Cipher reader(c.key);
        // An EXPECT because ASSERT macros need a function returning void. The new reader keeps
        // what either copy holds in memory out of the result.
        EXPECT_EQ(reader.vault.LoadLog(Path(LogPath())), load_log::kSuccess);
        return reader.vault.logText;
    }

    // A record ends with one line feed and cannot contain another, so counting them counts
    // records.
    static size_t Count(const Text& text) { return std::count(text.begin(), text.end(), '\n'); }

    Cipher other;
};

}  // namespace

TEST_F(SharedLog, EachSaveKeepsWhatTheOtherCopySaved) {
    SaveSomeRecords();
    // Both copies load before either adds a record, so neither has the other's later ones in
    // memory and a plain overwrite would lose them.
    ASSERT_EQ(other.vault.LoadLog(Path(LogPath())), load_log::kSuccess);
    ASSERT_EQ(c.vault.LoadLog(Path(LogPath())), load_log::kSuccess);
    Record(c, "one", RandomBytes(100, 4));
    ASSERT_EQ(c.vault.SaveLog(Path(LogPath())), save_log::kSuccess);
    Record(other, "two", RandomBytes(200, 5));
    ASSERT_EQ(other.vault.SaveLog(Path(LogPath())), save_log::kSuccess);
    Record(c, "three", RandomBytes(300, 6));
    ASSERT_EQ(c.vault.SaveLog(Path(LogPath())), save_log::kSuccess);

    const Text disk = OnDisk();
    // Three records from the start and one from each of the three saves.
    EXPECT_EQ(Count(disk), 6u);
    // The tab makes this match the source field and not the encrypted path, where .enc follows the
    // name. A missing right-hand name would pass as npos, the largest value, but the count above
    // rules that out.
    EXPECT_LT(disk.find("/one\t"), disk.find("/two\t"));
    EXPECT_LT(disk.find("/two\t"), disk.find("/three\t"));
    EXPECT_EQ(c.vault.logText, disk);  // the union is what the copy now holds
}

// The lookup reads the log again when the other copy saved since, and keeps
// after it the records this copy could not save yet; every file decrypts.
TEST_F(SharedLog, TheLookupFindsWhatTheOtherCopySavedAndKeepsUnsavedRecords) {
    SaveSomeRecords();
    ASSERT_EQ(other.vault.LoadLog(Path(LogPath())), load_log::kSuccess);
    ASSERT_EQ(c.vault.LoadLog(Path(LogPath())), load_log::kSuccess);
    const Bytes mine = RandomBytes(1234, 7);
    const Bytes theirs = RandomBytes(4321, 8);
    Record(c, "mine", mine);  // not saved
    Record(other, "theirs", theirs);
    ASSERT_EQ(other.vault.SaveLog(Path(LogPath())), save_log::kSuccess);

    // The other copy's file comes first, so the log is read again while this copy's own record is
    // still unsaved; the second round shows that the record survived.
    for (const auto& [name, content] : {std::pair{"theirs", theirs}, std::pair{"mine", mine}}) {
        SCOPED_TRACE(name);
        // Replaces the current positions, so the decryption can succeed only with those the lookup
        // brings back.
        c.key.NewPositions();
        EXPECT_EQ(c.vault.FindLogRecord(Path(dir / (std::string(name) + ".enc"))).Bytes(),
                  dir / name);
        ASSERT_EQ(c.vault.DecryptFile(Path(dir / (std::string(name) + ".enc")), Path(dir / "back")),
                  decrypt_file::kSuccess);
        EXPECT_EQ(ReadBytes(dir / "back"), content);
    }
    EXPECT_EQ(Count(c.vault.logText), 5u);
    ASSERT_EQ(c.vault.SaveLog(Path(LogPath())), save_log::kSuccess);
    const Text disk = OnDisk();
    EXPECT_EQ(Count(disk), 5u);
    // The own record was made first but saved last, so it follows the one already on disk.
    EXPECT_LT(disk.find("/theirs\t"), disk.find("/mine\t"));
}

// A log on disk that this key cannot read (replaced by another key's, or
// damaged) is not written over: the save fails and the file stays as it is.
TEST_F(SharedLog, ASaveOverALogThisKeyCannotReadFailsAndKeepsIt) {
    SaveSomeRecords();
    ASSERT_EQ(c.vault.LoadLog(Path(LogPath())), load_log::kSuccess);
    Cipher stranger(MakeKey({97, 41, 256}, 99));
    stranger.vault.logText = "x\ty\t1\t2\t3 4 5\n";
    ASSERT_EQ(stranger.vault.SaveLog(Path(dir / "stranger.log")), save_log::kSuccess);
    const Bytes damaged = [&] {
        Bytes bytes = ReadBytes(LogPath());
        // The last four bytes are the sum, so this flips one bit in the last byte of the text.
        bytes[bytes.size() - 5] ^= 1;
        return bytes;
    }();
    for (const Bytes& foreign : {ReadBytes(dir / "stranger.log"), damaged}) {
        WriteBytes(LogPath() + ".new", foreign);
        // Renaming puts the foreign log in place in one step and leaves no extra file behind.
        std::filesystem::rename(LogPath() + ".new", LogPath());
        Record(c, "late", RandomBytes(50, 9));
        const Text text = c.vault.logText;
        // The log on disk is checked before new positions are drawn, so this failure leaves them
        // unchanged.
        const Positions positions = c.key.positions;
        EXPECT_EQ(c.vault.SaveLog(Path(LogPath())), save_log::kUnreadableOnDisk);
        EXPECT_EQ(ReadBytes(LogPath()), foreign);
        EXPECT_EQ(c.vault.logText, text);
        EXPECT_EQ(c.key.positions, positions);
        // Drops the record just added, so the next round starts from the same text. The search
        // begins at the second last character to pass over the final line feed. For "ab\ncd\n" it
        // finds index 2, and 6 - (6 - 2 - 1) = 3 characters remain.
        c.vault.logText.resize(text.size() - (text.size() - text.rfind('\n', text.size() - 2) - 1));
    }
}
