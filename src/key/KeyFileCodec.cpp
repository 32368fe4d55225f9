#include "key/KeyFileCodec.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "base/ByteSum.hpp"
#include "base/LittleEndian.hpp"
#include "base/Vectors.hpp"
#include "platform/memory/LargePages.hpp"

namespace {

// bytes[i] += (or, with `unmask`, -=) pattern[i] for i below n.
void AddPattern(uint8_t* bytes, const uint8_t* pattern, size_t n, bool unmask) {
    size_t i = 0;
    for (; i + sizeof(Bytes16) <= n; i += sizeof(Bytes16)) {
        Bytes16 b, p;
        std::memcpy(&b, bytes + i, sizeof b);
        std::memcpy(&p, pattern + i, sizeof p);
        b = unmask ? b - p : b + p;
        std::memcpy(bytes + i, &b, sizeof b);
    }
    for (; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(unmask ? bytes[i] - pattern[i] : bytes[i] + pattern[i]);
    }
}

// Adds (mask) or subtracts (unmask) the password, walked cyclically from its
// first byte at offset 0. An empty password leaves the bytes as they are.
void ApplyPassword(uint8_t* bytes, size_t count, const SecretBytes& password, bool unmask) {
    const size_t length = password.size();
    if (length == 0) {
        return;
    }
    // Every stretch of a whole number of password lengths meets the same
    // pattern, added a vector at a time: the password repeated to fill a
    // buffer, or a password longer than the buffer on its own.
    uint8_t repeated[8192];
    const uint8_t* pattern = password.data();
    size_t period = length;
    if (length <= sizeof repeated) {
        period = sizeof repeated / length * length;
        for (size_t at = 0; at < period; at += length) {
            std::memcpy(repeated + at, password.data(), length);
        }
        pattern = repeated;
    }
    for (size_t at = 0; at < count; at += period) {
        AddPattern(bytes + at, pattern, std::min(period, count - at), unmask);
    }
}

}  // namespace

SecretBytes EncodeKeyFile(const KeyFile& keyFile, const SecretBytes& password) {
    const uint32_t count = keyFile.keyCount;
    const size_t size = size_t{8} + size_t{4} * count + keyFile.dataLength;
    SecretBytes image;
    if (!image.allocate(size)) {
        return image;
    }
    PutLittleEndian32(image.data(), count);
    for (uint32_t i = 0; i < count; ++i) {
        PutLittleEndian32(image.data() + 4 + size_t{4} * i, keyFile.lengths[i]);
    }
    std::copy_n(keyFile.data.data(), keyFile.dataLength, image.data() + 4 + size_t{4} * count);
    PutLittleEndian32(image.data() + size - 4, ByteSum(image.data(), size - 4));
    ApplyPassword(image.data(), size, password, false);
    return image;
}

load_key_file::Result CheckKeyFileSize(uint64_t size) {
    using namespace load_key_file;
    if (size >= uint64_t{1} << 32) {
        return kTooLarge;
    }
    if (size < 8) {
        return kTooShort;
    }
    return kSuccess;
}

load_key_file::Result DecodeKeyFile(KeyFile& keyFile, std::span<const uint8_t> file,
                                    const SecretBytes& password) {
    keyFile.Clear();
    const auto sized = CheckKeyFileSize(file.size());
    if (sized != load_key_file::kSuccess) {
        return sized;
    }
    std::vector<uint8_t> image;
    try {
        // Large pages first: zeroing and filling 100 MB of fresh 4 KiB pages
        // costs far more than copying them.
        image.reserve(file.size());
        platform::PreferLargePages(image.data(), file.size());
        image.assign(file.begin(), file.end());
    } catch (const std::bad_alloc&) {
        return load_key_file::kNoMemory;
    }
    return DecodeKeyFile(keyFile, std::move(image), password);
}

load_key_file::Result DecodeKeyFile(KeyFile& keyFile, std::vector<uint8_t>&& file,
                                    const SecretBytes& password) {
    using namespace load_key_file;
    keyFile.Clear();
    // The bytes become the key's own data array at once, so that every way
    // out wipes them with the key; the data is moved down over the header in
    // place once the checksum and the structure hold.
    keyFile.data = std::move(file);
    std::vector<uint8_t>& image = keyFile.data;
    struct EmptyUnlessLoaded {
        KeyFile& key;
        bool loaded = false;
        ~EmptyUnlessLoaded() {
            if (!loaded) {
                key.Clear();
            }
        }
    } guard{keyFile};

    const auto sized = CheckKeyFileSize(image.size());
    if (sized != kSuccess) {
        return sized;
    }
    const auto length = static_cast<uint32_t>(image.size());
    ApplyPassword(image.data(), length, password, true);
    if (ByteSum(image.data(), length - 4) != GetLittleEndian32(image.data() + length - 4)) {
        return kChecksumMismatch;
    }

    // All sizes in 64 bits: 4 * count + 8 overflows 32 bits for large counts.
    const uint32_t count = GetLittleEndian32(image.data());
    if (count == 0) {
        return kNoSegments;
    }
    const uint64_t header = uint64_t{4} * count + 8;
    if (header > length) {
        return kCountBeyondFile;
    }
    const uint64_t dataLength = length - header;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t segment = GetLittleEndian32(image.data() + 4 + uint64_t{4} * i);
        if (segment == 0) {
            return kEmptySegment;
        }
        total += segment;
    }
    if (total != dataLength) {
        return kLengthsMismatch;
    }

    try {
        keyFile.lengths.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            keyFile.lengths[i] = GetLittleEndian32(image.data() + 4 + uint64_t{4} * i);
        }
        // The data follows the lengths; what is left past it after the move
        // is zeroed before the array is cut to the data's length.
        std::memmove(image.data(), image.data() + 4 + uint64_t{4} * count, dataLength);
        std::fill(image.begin() + static_cast<ptrdiff_t>(dataLength), image.end(), uint8_t{0});
        image.resize(dataLength);
        keyFile.keyCount = count;
        keyFile.dataLength = static_cast<uint32_t>(dataLength);
        keyFile.RebuildOffsets();
        keyFile.NewPositions();
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    guard.loaded = true;
    return kSuccess;
}
