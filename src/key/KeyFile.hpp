#pragma once

#include <cstdint>
#include <vector>

#include "base/ResultCode.hpp"
#include "base/Text.hpp"
#include "key/Random.hpp"

struct Progress;

// KeyFile::Generate.
namespace generate {
enum class [[nodiscard]] Result : int32_t{
    kSuccess = 0,
    kCancelled = -100,  // its Progress asked it to stop
};
using enum Result;
}  // namespace generate

// The key material: `keyCount` segments tiling `dataLength` bytes of key data,
// a running read position per segment, and the start positions as text.
// Its random draws come from the source it is made with; assigning another
// key's material keeps the source.
class KeyFile {
public:
    explicit KeyFile(RandomSource& random = SharedRandomSource()) : random_(&random) { Clear(); }
    // The key data is wiped before its memory is given back.
    ~KeyFile();
    KeyFile(const KeyFile&) = default;
    KeyFile(KeyFile&&) = default;
    KeyFile& operator=(const KeyFile&);
    KeyFile& operator=(KeyFile&&) noexcept;

    // New key material for a key file of `fileSize` bytes with `count` segments
    // and `percent` per cent of the data bits set. Needs count >= 1,
    // fileSize > 4 * count + 8 and percent from 0 to 100. Returns kSuccess;
    // with a `progress` (bytes of key data done), kCancelled when it asked to
    // stop, and then the material is unusable: the caller discards it.
    generate::Result Generate(uint32_t count, uint32_t fileSize, int32_t percent,
                              const Progress* progress = nullptr);

    // Fresh random start positions for every segment, and their text.
    void NewPositions();

    // Back to the empty state: no segments, no data (wiped).
    void Clear();

    // Rebuilds `offsets` from `lengths`: the segments follow each other in order.
    void RebuildOffsets();

    uint32_t keyCount = 0;
    uint32_t dataLength = 0;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> lengths;
    std::vector<uint32_t> positions;
    std::vector<uint8_t> data;
    Text positionsText;

private:
    RandomSource* random_;
};

// The number of set bits that `percent` per cent of `dataLength` bytes asks for:
// floor(8 * dataLength * percent / 100), computed without overflow.
uint64_t OnesFor(uint32_t dataLength, int32_t percent);
