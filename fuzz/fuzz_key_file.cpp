// The key-file decoder on hostile bytes: the first byte says how many of the
// following bytes (0 to 12) form the pass phrase, two bytes per part; the rest
// is the key file.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "FuzzSupport.hpp"
#include "base/Secret.hpp"
#include "cipher/Brimvault.hpp"
#include "key/DerivePassword.hpp"
#include "key/KeyFile.hpp"
#include "key/KeyFileCodec.hpp"

namespace {

SecretBytes PasswordFrom(const uint8_t* phrase, size_t length) {
    std::array<SecretBytes, 6> parts;
    int32_t total = 0;
    for (size_t i = 0; i < length; ++i) {
        parts[i / 2].append(std::string_view(reinterpret_cast<const char*>(phrase + i), 1));
        ++total;
    }
    return DerivePassword(total, parts.data(), static_cast<int32_t>(parts.size()));
}

void CheckEmpty(const KeyFile& key) {
    fuzz::Check(key.keyCount == 0 && key.dataLength == 0 && key.lengths.empty() &&
                    key.offsets.empty() && key.data.empty(),
                "a failed load leaves the key empty");
}

// What the keystream relies on: every segment non-empty and inside the data,
// one position per segment.
void CheckUsable(const KeyFile& key) {
    fuzz::Check(key.keyCount >= 1, "at least one segment");
    fuzz::Check(key.lengths.size() == key.keyCount && key.offsets.size() == key.keyCount &&
                    key.positions.size() == key.keyCount,
                "one length, offset and position per segment");
    fuzz::Check(key.data.size() == key.dataLength, "dataLength is the data's size");
    uint64_t next = 0;
    for (uint32_t j = 0; j < key.keyCount; ++j) {
        fuzz::Check(key.lengths[j] >= 1, "no empty segment");
        fuzz::Check(key.offsets[j] == next, "segments follow each other");
        next += key.lengths[j];
    }
    fuzz::Check(next == key.dataLength, "segments tile the data");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const size_t phraseLength = std::min<size_t>(data[0] % 13, size - 1);
    const SecretBytes password = PasswordFrom(data + 1, phraseLength);
    const std::span<const uint8_t> image(data + 1 + phraseLength, size - 1 - phraseLength);

    KeyFile key;
    if (DecodeKeyFile(key, image, password) != load_key_file::kSuccess) {
        CheckEmpty(key);
        return 0;
    }
    CheckUsable(key);

    // The decoded key drives the keystream over every segment without leaving
    // its data.
    KeyFile copy = key;
    Brimvault vault;
    vault.keyFile = &copy;
    uint8_t bytes[64] = {};
    vault.EncryptBuffer(bytes, sizeof bytes);
    vault.DecryptBuffer(bytes, sizeof bytes);

    // The file holds nothing but the material and its checksum, so encoding
    // what was decoded under the same password gives back the very same bytes.
    const SecretBytes encoded = EncodeKeyFile(key, password);
    fuzz::Check(encoded.size() == image.size(), "the encoded key has the decoded file's size");
    fuzz::Check(std::equal(image.begin(), image.end(), encoded.data()),
                "the encoded key has the decoded file's bytes");
    return 0;
}
