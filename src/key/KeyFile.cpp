#include "key/KeyFile.hpp"

#include <algorithm>

#include "base/DecimalText.hpp"
#include "base/Progress.hpp"
#include "base/Wipe.hpp"
#include "key/BitPlacement.hpp"
#include "key/Random.hpp"

namespace {

constexpr uint32_t kTwoPow31 = 0x80000000u;

// Draws raw lengths and scales them to tile dataLength: every segment but the
// last gets its truncated share, the last one the rest. Returns false when a
// segment came out empty (a truncation to 0, nothing left for the last one, or
// all draws 0); the caller then draws again, so the lengths keep their
// distribution among the usable draws.
bool DrawLengths(KeyFile& key, RandomSource& random) {
    const uint32_t count = key.keyCount;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        key.lengths[i] = RandomBelow(random, key.dataLength);
        total += key.lengths[i];
    }
    uint64_t used = 0;
    if (count > 1 && total != 0) {
        const double scale = static_cast<double>(total) / static_cast<double>(key.dataLength);
        for (uint32_t i = 0; i + 1 < count; ++i) {
            key.lengths[i] = static_cast<uint32_t>(static_cast<double>(key.lengths[i]) / scale);
            used += key.lengths[i];
        }
    } else {
        // One segment is the whole data; all-zero draws leave nothing to scale by.
        std::fill(key.lengths.begin(), key.lengths.end() - 1, 0u);
    }
    key.lengths[count - 1] =
        used < key.dataLength ? static_cast<uint32_t>(key.dataLength - used) : 0;
    return std::find(key.lengths.begin(), key.lengths.end(), 0u) == key.lengths.end();
}

// For a key with barely more data bytes than segments a usable draw may never
// come: give each empty segment one byte of the longest one instead.
void FillEmptySegments(KeyFile& key) {
    for (uint32_t& length : key.lengths) {
        if (length == 0) {
            auto longest = std::max_element(key.lengths.begin(), key.lengths.end());
            if (*longest < 2) {
                return;  // fewer bytes than segments: nothing to share
            }
            --*longest;
            length = 1;
        }
    }
}

}  // namespace

uint64_t OnesFor(uint32_t dataLength, int32_t percent) {
    return uint64_t{8} * dataLength * static_cast<uint64_t>(percent) / 100u;
}

KeyFile::~KeyFile() {
    WipeBytes(data.data(), data.size());
}

KeyFile& KeyFile::operator=(const KeyFile& other) {
    if (this != &other) {
        WipeBytes(data.data(), data.size());
        keyCount = other.keyCount;
        dataLength = other.dataLength;
        offsets = other.offsets;
        lengths = other.lengths;
        positions = other.positions;
        data = other.data;
        positionsText = other.positionsText;
    }
    return *this;
}

KeyFile& KeyFile::operator=(KeyFile&& other) noexcept {
    if (this != &other) {
        WipeBytes(data.data(), data.size());
        keyCount = other.keyCount;
        dataLength = other.dataLength;
        offsets = std::move(other.offsets);
        lengths = std::move(other.lengths);
        positions = std::move(other.positions);
        data = std::move(other.data);
        positionsText = std::move(other.positionsText);
    }
    return *this;
}

void KeyFile::Clear() {
    WipeBytes(data.data(), data.size());
    keyCount = 0;
    dataLength = 0;
    offsets.clear();
    lengths.clear();
    data.clear();
    positions.assign(1, 0);
    positionsText.clear();
    offsets.shrink_to_fit();
    lengths.shrink_to_fit();
    data.shrink_to_fit();
}

void KeyFile::RebuildOffsets() {
    offsets.assign(keyCount, 0);
    for (uint32_t i = 1; i < keyCount; ++i) {
        offsets[i] = offsets[i - 1] + lengths[i - 1];
    }
}

generate::Result KeyFile::Generate(uint32_t count, uint32_t fileSize, int32_t percent,
                                   const Progress* progress) {
    Clear();
    keyCount = count;
    dataLength = fileSize - (4 * count + 8);
    lengths.assign(count, 0);

    // Within the creation dialog's bounds more than half of all draws are usable.
    constexpr int kDraws = 1000;
    bool usable = false;
    for (int attempt = 0; attempt < kDraws && !usable; ++attempt) {
        usable = DrawLengths(*this, *random_);
    }
    if (!usable) {
        FillEmptySegments(*this);
    }
    RebuildOffsets();

    const uint64_t bits = uint64_t{8} * dataLength;
    const uint64_t ones = OnesFor(dataLength, percent);
    const bool startFromOnes = ones > uint64_t{4} * dataLength;
    const uint8_t start = startFromOnes ? 0xFF : 0x00;
    const uint64_t flips = startFromOnes ? bits - ones : ones;
    data.assign(dataLength, start);
    if (!PlaceFlips(data, flips, startFromOnes, *random_, progress)) {
        return generate::kCancelled;
    }

    NewPositions();
    return generate::kSuccess;
}

void KeyFile::NewPositions() {
    positions.assign(keyCount, 0);
    for (uint32_t i = 0; i < keyCount; ++i) {
        positions[i] = RandomBelow(*random_, kTwoPow31) + RandomBelow(*random_, kTwoPow31);
    }
    positionsText.clear();
    for (uint32_t i = 0; i < keyCount; ++i) {
        if (i != 0) {
            positionsText += ' ';
        }
        AppendDecimal(positionsText, positions[i]);
    }
}
