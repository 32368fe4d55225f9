#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/Path.hpp"
#include "base/Text.hpp"
#include "cipher/LogResults.hpp"

class KeyFile;

// The encryption log's texts and bytes, apart from where they are kept.

// One record: a line of five tab-separated fields ended by a line feed.
struct LogRecord {
    Text source;     // the plain file's path
    Text encrypted;  // the encrypted file's path; stored, never compared
    uint64_t size = 0;
    uint32_t byteSum = 0;
    Text positions;  // the start positions' text, numbers separated by spaces
};

// A path holding a tab, a line feed or a zero byte cannot go into a record:
// the zero byte would end the text when the log is loaded again.
bool CanBeRecorded(const Path& path);

// The record's line, line feed included. Its paths must be recordable.
Text FormatLogRecord(const LogRecord& record);

// Cuts a line (without its line feed) at its first four tabs; size and byte
// sum by the number rule, the positions everything after the fourth tab.
// False, and the record untouched, for a line with fewer than four tabs.
bool ParseLogRecord(std::string_view line, LogRecord& record);

// The last record of the text with this size and byte sum: the newest one
// wins. Lines run up to a line feed or the end of the text.
std::optional<LogRecord> LastLogRecordWith(std::string_view text, uint64_t size, uint32_t sum);

// `count` start positions read from a positions field: a number by the number
// rule, then past every byte from '0' to 0x7F and one separator. The reading
// stays within the field; numbers missing from it read as 0.
std::vector<uint32_t> ReadPositions(std::string_view field, uint32_t count);

// The log file: the log's own start positions (4 * keyCount bytes, little
// endian, not encrypted), then the body: the text and the 32-bit byte sum of
// its plain bytes, encrypted as one run starting at those positions.

// The header for the key's current positions.
std::vector<uint8_t> EncodeLogHeader(const KeyFile& key);

// The plain body of `text`: its bytes, then their sum. Empty when there is no
// memory for it (a body is never shorter than 4 bytes).
std::vector<uint8_t> PlainLogBody(const Text& text);

// Reads the header into the key's positions, as far as `header` holds them
// (so a short one leaves the positions partly read); false when short.
bool DecodeLogHeader(std::span<const uint8_t> header, KeyFile& key);

// Decrypts the body in place from the key's positions, checks its sum and
// gives its text, which ends early at a zero byte. False on a sum that does
// not match; the body must hold at least its sum.
bool DecodeLogBody(std::span<uint8_t> body, KeyFile& key, Text& text);

// The whole log file of `text` under the key's current positions, which the
// body's encryption advances. Empty when there is no memory for it.
std::vector<uint8_t> EncodeLogFile(const Text& text, KeyFile& key);

// The text of a whole log file, as LoadLog reads it: kSuccess, or load_log's
// kShortHeader, kNoRoomForSum, kNoBuffer or kSumMismatch. Leaves the key's
// positions at the header advanced by the body (a short header partly read).
load_log::Result DecodeLogFile(std::span<const uint8_t> file, KeyFile& key, Text& text);

// Adds (or, with `decrypt`, removes) the keystream over `count` bytes, in
// runs that fit the cipher's 32-bit counts: the same stream as one run.
void ApplyLogKeystream(KeyFile& key, uint8_t* bytes, uint64_t count, bool decrypt);
