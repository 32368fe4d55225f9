#pragma once

#include <cstdint>
#include <vector>

class RandomSource;
struct Progress;

// Turns exactly `flips` bits of `data` (every bit of it still 0, or with
// `startFromOnes` every bit still 1) to the other value, every placement of
// them equally likely, drawing only from `random`. Needs
// flips <= 8 * data.size(). Reports to `progress` in bytes of data; false
// when it asked to stop, the data then half done.
bool PlaceFlips(std::vector<uint8_t>& data, uint64_t flips, bool startFromOnes,
                RandomSource& random, const Progress* progress = nullptr);

// The same with the first stage chosen by the caller instead of by cost: bits
// set independently with probability t / 2^k (0 < t < 2^k, k <= 31), or no
// first stage when t is 0. For tests that must reach every path.
void PlaceFlipsWith(std::vector<uint8_t>& data, uint64_t flips, bool startFromOnes, uint32_t t,
                    int k, RandomSource& random);
