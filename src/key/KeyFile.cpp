#include "key/KeyFile.hpp"

#include "key/BitPlacement.hpp"
#include "key/DecimalText.hpp"
#include "key/Random.hpp"

namespace {

constexpr uint32_t kTwoPow31 = 0x80000000u;

// Draws raw lengths and scales them to tile dataLength. Returns false when the
// draw would leave a segment without bytes (a zero raw total, a truncation to
// 0, or nothing left for the last segment); the caller then draws again, so
// the lengths keep their distribution among the draws that are usable.
bool DrawLengths(KeyFile& key) {
    const uint32_t count = key.keyCount;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        key.lengths[i] = RandomBelow(key.dataLength);
        total += key.lengths[i];
    }
    if (total == 0) {
        return false;
    }
    const double scale = static_cast<double>(total) / static_cast<double>(key.dataLength);
    uint64_t used = 0;
    for (uint32_t i = 0; i + 1 < count; ++i) {
        key.lengths[i] = static_cast<uint32_t>(static_cast<double>(key.lengths[i]) / scale);
        if (key.lengths[i] == 0) {
            return false;
        }
        used += key.lengths[i];
    }
    if (used >= key.dataLength) {
        return false;
    }
    key.lengths[count - 1] = static_cast<uint32_t>(key.dataLength - used);
    return true;
}

}  // namespace

uint64_t OnesFor(uint32_t dataLength, int32_t percent) {
    return uint64_t{8} * dataLength * static_cast<uint64_t>(percent) / 100u;
}

void KeyFile::Clear() {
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

int32_t KeyFile::Generate(uint32_t count, uint32_t fileSize, int32_t percent) {
    Clear();
    keyCount = count;
    dataLength = fileSize - (4 * count + 8);
    lengths.assign(count, 0);

    // With fewer data bytes than segments some segment must stay empty; the
    // creation dialog's bounds never ask for that, so take the draw as it is.
    while (!DrawLengths(*this) && dataLength >= count) {
    }
    RebuildOffsets();

    const uint64_t bits = uint64_t{8} * dataLength;
    const uint64_t ones = OnesFor(dataLength, percent);
    const bool startFromOnes = ones > uint64_t{4} * dataLength;
    const uint8_t start = startFromOnes ? 0xFF : 0x00;
    const uint64_t flips = startFromOnes ? bits - ones : ones;
    data.assign(dataLength, start);
    PlaceFlips(data, flips, startFromOnes);

    NewPositions();
    return 0;
}

void KeyFile::NewPositions() {
    positions.assign(keyCount, 0);
    for (uint32_t i = 0; i < keyCount; ++i) {
        positions[i] = RandomBelow(kTwoPow31) + RandomBelow(kTwoPow31);
    }
    positionsText.clear();
    for (uint32_t i = 0; i < keyCount; ++i) {
        if (i != 0) {
            positionsText += ' ';
        }
        AppendDecimal(positionsText, positions[i]);
    }
}
