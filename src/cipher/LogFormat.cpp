/*
 * Turns log records into tab-separated lines and back, and packs the log's text into its encrypted
 * file image. EncodeLogFile builds the plain body, copies the key's positions into a header and
 * then encrypts the body; DecodeLogFile goes the other way, loading the positions from the header
 * before it decrypts a copy of the body and checks its sum. The key's positions are the state both
 * directions share: the keystream advances them, so the header has to be written or read before it
 * runs.
 */
#include "cipher/LogFormat.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/ByteSum.hpp"
#include "base/DecimalText.hpp"
#include "base/LittleEndian.hpp"
#include "cipher/Keystream.hpp"
#include "key/KeyFile.hpp"

bool CanBeRecorded(const Path& path) {
    // The explicit length keeps the zero byte in the set of characters searched for.
    return path.Bytes().find_first_of(Text("\t\n\0", 3)) == Text::npos;
}

Text FormatLogRecord(const LogRecord& record) {
    Text line = record.source;
    line += '\t';
    line += record.encrypted;
    line += '\t';
    AppendDecimal(line, record.size);
    line += '\t';
    AppendDecimal(line, record.byteSum);
    line += '\t';
    line += record.positions;
    line += '\n';
    return line;
}

bool ParseLogRecord(std::string_view line, LogRecord& record) {
    size_t tabs[4];
    size_t from = 0;
    for (size_t& tab : tabs) {
        tab = line.find('\t', from);
        if (tab == std::string_view::npos) {
            return false;
        }
        from = tab + 1;
    }
    // Works for fields 1 to 3 only, which have a tab on both sides: with tabs at 1, 3, 5 and 7,
    // field(2) is the one character at 4. The first and last fields are cut separately below.
    const auto field = [&](int i) {
        return line.substr(tabs[i - 1] + 1, tabs[i] - tabs[i - 1] - 1);
    };
    const std::string_view size = field(2);
    const std::string_view sum = field(3);
    const char* p = size.data();
    record.size = ReadWrapped<uint64_t>(p, size.data() + size.size());
    p = sum.data();
    record.byteSum = ReadWrapped<uint32_t>(p, sum.data() + sum.size());
    record.source = Text(line.substr(0, tabs[0]));
    record.encrypted = Text(field(1));
    record.positions = Text(line.substr(tabs[3] + 1));
    return true;
}

std::optional<LogRecord> LastLogRecordWith(std::string_view text, uint64_t size, uint32_t sum) {
    std::optional<LogRecord> found;
    size_t start = 0;
    while (start < text.size()) {
        const size_t feed = text.find('\n', start);
        const size_t end = feed == std::string_view::npos ? text.size() : feed;
        LogRecord record;
        if (ParseLogRecord(text.substr(start, end - start), record) && record.byteSum == sum &&
            record.size == size) {
            found = std::move(record);
        }
        if (feed == std::string_view::npos) {
            // Going on would add 1 to npos, which wraps to 0 and starts the scan over.
            break;
        }
        start = feed + 1;
    }
    return found;
}

std::vector<uint32_t> ReadPositions(std::string_view field, uint32_t count) {
    std::vector<uint32_t> positions(count);
    const char* at = field.data();
    const char* const end = at + field.size();
    for (uint32_t& position : positions) {
        // The number is read through a copy, so the next start depends only on the skipping below,
        // not on where the reading stopped. "12 7" with a count of 3 gives 12, 7 and 0.
        const char* number = at;
        position = ReadWrapped<uint32_t>(number, end);
        while (at < end && static_cast<unsigned char>(*at) >= 0x30 &&
               static_cast<unsigned char>(*at) <= 0x7F) {
            ++at;
        }
        if (at < end) {
            ++at;
        }
    }
    return positions;
}

std::vector<uint8_t> EncodeLogHeader(const KeyFile& key) {
    // The 64-bit factor keeps the product from wrapping at 32 bits for a large keyCount.
    std::vector<uint8_t> header(uint64_t{4} * key.keyCount);
    for (uint32_t j = 0; j < key.keyCount; ++j) {
        PutLittleEndian32(&header[uint64_t{4} * j], key.positions[j]);
    }
    return header;
}

std::vector<uint8_t> PlainLogBody(const Text& text) {
    std::vector<uint8_t> body;
    try {
        body.resize(text.size() + 4);
    } catch (const std::bad_alloc&) {
        // A failed resize leaves the vector empty, which EncodeLogFile takes as the sign of
        // failure.
        return body;
    }
    std::memcpy(body.data(), text.data(), text.size());
    PutLittleEndian32(body.data() + text.size(), ByteSum(body.data(), text.size()));
    return body;
}

bool DecodeLogHeader(std::span<const uint8_t> header, KeyFile& key) {
    if (key.positions.size() < key.keyCount) {
        key.positions.resize(key.keyCount);
    }
    // With 3 positions and a 10-byte header, two are read whole and the third gets only its two
    // low bytes: 0x11223344 with AA BB arriving becomes 0x1122BBAA. The result is then false, as
    // 10 is less than 12.
    const uint64_t whole = std::min<uint64_t>(header.size() / 4, key.keyCount);
    for (uint64_t j = 0; j < whole; ++j) {
        key.positions[j] = GetLittleEndian32(header.data() + 4 * j);
    }
    if (whole < key.keyCount && header.size() % 4 != 0) {
        // A position cut short keeps its bytes that arrived, over its old ones.
        uint8_t bytes[4];
        PutLittleEndian32(bytes, key.positions[whole]);
        std::memcpy(bytes, header.data() + 4 * whole, header.size() % 4);
        key.positions[whole] = GetLittleEndian32(bytes);
    }
    return header.size() >= uint64_t{4} * key.keyCount;
}

bool DecodeLogBody(std::span<uint8_t> body, KeyFile& key, Text& text) {
    // The sum is encrypted too, so the whole body is decrypted before the sum can be compared. The
    // positions therefore advance even when it does not match, while `text` is left alone.
    ApplyLogKeystream(key, body.data(), body.size(), true);
    const uint64_t textLength = body.size() - 4;
    if (ByteSum(body.data(), textLength) != GetLittleEndian32(body.data() + textLength)) {
        return false;
    }
    const auto* chars = reinterpret_cast<const char*>(body.data());
    const void* zero = std::memchr(chars, 0, textLength);
    text.assign(chars, zero != nullptr ? static_cast<const char*>(zero) : chars + textLength);
    return true;
}

void ApplyLogKeystream(KeyFile& key, uint8_t* bytes, uint64_t count, bool decrypt) {
    constexpr uint64_t kRun = uint64_t{1} << 30;
    while (count > 0) {
        const uint64_t n = count < kRun ? count : kRun;
        // Each call carries on from the positions the last one left, so the cuts do not show in
        // the stream: 2.5 GiB goes as runs of 1, 1 and 0.5 GiB.
        ApplyKeystream(key, bytes, static_cast<int64_t>(n), decrypt);
        bytes += n;
        count -= n;
    }
}

std::vector<uint8_t> EncodeLogFile(const Text& text, KeyFile& key) {
    std::vector<uint8_t> body = PlainLogBody(text);
    if (body.empty()) {
        return body;
    }
    // Must come before the encryption, or the header would hold the positions after the body
    // instead of those it starts at.
    std::vector<uint8_t> file = EncodeLogHeader(key);
    ApplyLogKeystream(key, body.data(), body.size(), false);
    try {
        file.insert(file.end(), body.begin(), body.end());
    } catch (const std::bad_alloc&) {
        // The caller gets nothing rather than a header alone; the positions have already advanced
        // by the body.
        return {};
    }
    return file;
}

load_log::Result DecodeLogFile(std::span<const uint8_t> file, KeyFile& key, Text& text) {
    text.clear();
    const uint64_t headerLength = std::min<uint64_t>(file.size(), uint64_t{4} * key.keyCount);
    if (!DecodeLogHeader(file.first(headerLength), key)) {
        return load_log::kShortHeader;
    }
    // Keeps DecodeLogBody's length minus 4 from wrapping below zero. With two positions, 11 bytes
    // are too few, and 12 hold an empty text and its sum.
    if (file.size() < headerLength + 4) {
        return load_log::kNoRoomForSum;
    }
    std::vector<uint8_t> body;
    try {
        body.assign(file.begin() + static_cast<ptrdiff_t>(headerLength), file.end());
    } catch (const std::bad_alloc&) {
        return load_log::kNoBuffer;
    }
    return DecodeLogBody(body, key, text) ? load_log::kSuccess : load_log::kSumMismatch;
}
