/*
 * Pins down the log's layout from the smallest piece to the whole: one record as a line of text,
 * the search for a record among many lines, the numbers inside a record's last field, and the
 * encoded file around the text. Most checks run through tables of cases that pair an input with
 * its exact result, refusals included. The text tests need no key. The file test does, and since
 * encoding and decoding both move the key's positions, writer and reader each get a key of their
 * own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.hpp"
#include "cipher/Brimvault.hpp"
#include "cipher/LogFormat.hpp"
#include "key/KeyFile.hpp"

namespace {

using Positions = std::vector<uint32_t>;

TEST(LogFormat, ARecordIsOneLineOfFiveTabSeparatedFields) {
    const LogRecord record{"C:\\docs\\a.txt", "C:\\docs\\a.bin", 12, 1534, "7 4000000000 12"};
    EXPECT_EQ(FormatLogRecord(record),
              "C:\\docs\\a.txt\tC:\\docs\\a.bin\t12\t1534\t7 4000000000 12\n");
    // Empty fields keep their tabs, so even this line has the four that the parser needs.
    const LogRecord widest{"", "", UINT64_MAX, UINT32_MAX, ""};
    EXPECT_EQ(FormatLogRecord(widest), "\t\t18446744073709551615\t4294967295\t\n");

    // What is written reads back, the largest numbers included.
    for (const LogRecord& written : {record, widest}) {
        const Text line = FormatLogRecord(written);
        LogRecord read;
        // The parser is given the line without its line feed, which would otherwise end up in the
        // fifth field.
        ASSERT_TRUE(ParseLogRecord(std::string_view(line).substr(0, line.size() - 1), read));
        EXPECT_EQ(read.source, written.source);
        EXPECT_EQ(read.encrypted, written.encrypted);
        EXPECT_EQ(read.size, written.size);
        EXPECT_EQ(read.byteSum, written.byteSum);
        EXPECT_EQ(read.positions, written.positions);
    }
}

TEST(LogFormat, LinesAreCutAtTheirFirstFourTabsAndNumbersReadByTheNumberRule) {
    struct Case {
        const char* line;
        bool parsed;
        uint64_t size;
        uint32_t sum;
        const char* positions;
    };
    const Case cases[] = {
        {"a\tb\t12\t34", false, 0, 0, ""},
        {"", false, 0, 0, ""},
        {"a\tb\t12\t34\t", true, 12, 34, ""},
        {"a\tb\t 12\t+34\t1\t2", true, 12, 34, "1\t2"},  // the fifth field runs on
        {"a\tb\t-1\t-1\t5", true, UINT64_MAX, UINT32_MAX, "5"},
        {"a\tb\t4294967296\t4294967296\t5", true, 4294967296u, 0, "5"},  // the sum wraps
        {"a\tb\t12x\tx34\t5", true, 12, 0, "5"},
    };
    for (const Case& c : cases) {
        // Filled beforehand with values no case expects, so a refused line can be seen to leave
        // the source as it was.
        LogRecord record{"untouched", "", 99, 99, ""};
        EXPECT_EQ(ParseLogRecord(c.line, record), c.parsed) << c.line;
        if (!c.parsed) {
            EXPECT_EQ(record.source, "untouched") << c.line;
            continue;
        }
        EXPECT_EQ(record.source, "a") << c.line;
        EXPECT_EQ(record.encrypted, "b") << c.line;
        EXPECT_EQ(record.size, c.size) << c.line;
        EXPECT_EQ(record.byteSum, c.sum) << c.line;
        EXPECT_EQ(record.positions, c.positions) << c.line;
    }
}

TEST(LogFormat, TheNewestRecordOfASizeAndSumWins) {
    const std::string text =
        "old\te\t5\t9\t1 2\n"
        "other\te\t5\t8\t3 4\n"
        "no tabs at all\n"
        "new\te\t5\t9\t5 6";  // the last line needs no line feed
    // The first and last lines both have size 5 and sum 9, and the later one wins. The second
    // differs in its sum alone, and the line without tabs is passed over without ending the
    // search.
    const std::optional<LogRecord> found = LastLogRecordWith(text, 5, 9);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->source, "new");
    EXPECT_EQ(found->positions, "5 6");
    // Size and sum swapped match nothing, and an empty text gives no record even for zeros.
    EXPECT_FALSE(LastLogRecordWith(text, 9, 5));
    EXPECT_FALSE(LastLogRecordWith("", 0, 0));
}

TEST(LogFormat, PositionsAreReadWithinTheirField) {
    struct Case {
        const char* field;
        uint32_t count;
        Positions expected;
    };
    // The count alone sets how many numbers come back: surplus ones are dropped, and 4294967296
    // wraps to 0 in 32 bits.
    const Case cases[] = {
        {"7 4000000000 12", 3, {7, 4000000000u, 12}},
        {"4294967295 4294967296", 2, {UINT32_MAX, 0}},
        {"1 2", 3, {1, 2, 0}},  // missing numbers read as 0
        {"1 2 3", 2, {1, 2}},
        {"", 2, {0, 0}},
        {"1,2", 2, {1, 2}},   // ',' is below '0': a separator
        {"1a 2", 2, {1, 2}},  // bytes up to 0x7F are passed over
        {"1\t\t2", 2, {1, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadPositions(c.field, c.count), c.expected) << c.field;
    }
}

// The same seed gives equal keys on each call, so what one encodes another can decode.
KeyFile SmallKey() {
    KeyFile key = MakeKey({5, 3, 7}, 21);
    key.positions = {1, 2, 4000000000u};
    return key;
}

TEST(LogFormat, ALogFileDecodesToItsTextAndRefusesWhatCannotBeOne) {
    KeyFile writer = SmallKey();
    const Text text = "a\tb\t1\t2\t3 4 5\n";
    const std::vector<uint8_t> file = EncodeLogFile(text, writer);
    // Here 12 bytes of header, 14 of text and 4 of sum: 30 in all.
    ASSERT_EQ(file.size(), 12 + text.size() + 4);

    Bytes changed = file;
    // Byte 15 lies past the header, in the body, so only the sum can reveal the change.
    changed[12 + 3] ^= 1;
    struct Case {
        const char* what;
        Bytes bytes;
        load_log::Result result;
    };
    // Eleven bytes are one short of a header; 12 and 15 leave 0 and 3 bytes where the sum needs 4.
    const Case cases[] = {
        {"whole", file, load_log::kSuccess},
        {"empty", {}, load_log::kShortHeader},
        {"a header cut short", Bytes(file.begin(), file.begin() + 11), load_log::kShortHeader},
        {"a header only", Bytes(file.begin(), file.begin() + 12), load_log::kNoRoomForSum},
        {"no room for the sum", Bytes(file.begin(), file.begin() + 15), load_log::kNoRoomForSum},
        {"a changed byte", changed, load_log::kSumMismatch},
    };
    for (const Case& c : cases) {
        KeyFile reader = SmallKey();
        // Starts filled to show that a failed decode empties the text too.
        Text read = "left over";
        EXPECT_EQ(DecodeLogFile(c.bytes, reader, read), c.result) << c.what;
        EXPECT_EQ(read, c.result == load_log::kSuccess ? text : Text()) << c.what;
    }
    // The header holds the writer's start positions; both keys end the body's
    // length past them.
    KeyFile reader = SmallKey();
    // Unlike the writer's start, so equal positions at the end show that the header's were used.
    reader.positions = {0, 0, 0};
    Text read;
    ASSERT_EQ(DecodeLogFile(file, reader, read), load_log::kSuccess);
    EXPECT_EQ(reader.positions, writer.positions);
}

}  // namespace
