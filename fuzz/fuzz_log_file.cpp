// The log decoder on hostile bytes under a fixed small key: the whole input is
// the log file.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "FuzzSupport.hpp"
#include "cipher/LogFormat.hpp"
#include "key/KeyFile.hpp"

namespace {

// Three segments of 5, 3 and 7 bytes: a 12-byte header, and keystream bytes
// that differ from one another.
KeyFile FixedKey() {
    KeyFile key;
    key.keyCount = 3;
    key.lengths = {5, 3, 7};
    key.dataLength = 15;
    key.data = {3, 141, 59, 26, 5, 35, 89, 79, 32, 38, 46, 26, 43, 38, 32};
    key.RebuildOffsets();
    key.positions.assign(3, 0);
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KeyFile key = FixedKey();
    Text text = "left over";
    if (DecodeLogFile(std::span<const uint8_t>(data, size), key, text) != load_log::kSuccess) {
        fuzz::Check(text.empty(), "a failed decoding gives no text");
        return 0;
    }
    fuzz::Check(size >= 16, "a decoded log holds a header and a sum");
    fuzz::Check(text.size() <= size - 16, "the text comes from the body");
    fuzz::Check(std::memchr(text.data(), 0, text.size()) == nullptr,
                "the text ends at a zero byte");

    // What decodes encodes, under fresh positions, and decodes again as the
    // same text.
    KeyFile writer = FixedKey();
    writer.positions = {static_cast<uint32_t>(size), 4000000000u, 7};
    const std::vector<uint8_t> encoded = EncodeLogFile(text, writer);
    fuzz::Check(encoded.size() == 12 + text.size() + 4, "the encoded log has its size");
    KeyFile reader = FixedKey();
    Text back;
    fuzz::Check(DecodeLogFile(encoded, reader, back) == load_log::kSuccess,
                "the encoded log decodes");
    fuzz::Check(back == text, "the encoded log gives back its text");
    return 0;
}
