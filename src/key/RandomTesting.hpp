#pragma once

#include <cstdint>
#include <functional>

// Seams through which tests and benchmarks make the random source
// repeatable. The program never calls them. The functions given are called
// under the source's lock, so they may keep state, and must not draw.

// A deterministic generator in place of the kernel's; an empty function
// restores the kernel's.
void SetRandomGeneratorForTesting(std::function<uint32_t()> generator);
// A fixed clock in place of the real one; an empty function restores it.
void SetClockForTesting(std::function<uint32_t()> clock);
