#pragma once

#include <cstdint>

namespace platform {

// The size in bytes of the processor's last-level cache, as the system
// reports it (sysconf, else the first core's cache folders in /sys); 0 when
// it reports none.
[[nodiscard]] int64_t LastLevelCacheBytes();

}  // namespace platform
