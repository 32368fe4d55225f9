/*
 * Finds the last-level cache size by asking sysconf from level 4 down to level 2, then reading
 * cpu0's cache folders in /sys if no answer was positive.
 */
#include "platform/memory/CacheSize.hpp"

#include <unistd.h>

#include <exception>
#include <fstream>
#include <string>

namespace platform {

namespace {

// "36608K" and the like, as /sys writes a cache's size; 0 when unreadable.
int64_t SizeText(const std::string& text) {
    size_t used = 0;
    int64_t n = 0;
    try {
        n = std::stoll(text, &used);
    } catch (const std::exception&) {
        return 0;
    }
    // stoll stops at the first character that is no digit and reports how many it used: "36608K"
    // gives 36608 and the unit "K", so 36608 << 10 = 37486592 bytes.
    const std::string unit = text.substr(used);
    if (unit == "K") {
        return n << 10;
    }
    if (unit == "M") {
        return n << 20;
    }
    return unit.empty() ? n : 0;
}

// The largest cache of the highest level among cpu0's cache folders.
int64_t FromSysfs() {
    int64_t bytes = 0;
    int highest = 0;
    for (int index = 0; index < 16; ++index) {
        const std::string folder =
            "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        std::ifstream levelFile(folder + "level");
        std::ifstream sizeFile(folder + "size");
        int level = 0;
        std::string size;
        if (!(levelFile >> level) || !(sizeFile >> size)) {
            // An index without readable files is skipped, not taken as the end of the list.
            continue;
        }
        const int64_t got = SizeText(size);
        // A higher level wins whatever its size; size decides only within one level.
        if (level > highest || (level == highest && got > bytes)) {
            highest = level;
            bytes = got;
        }
    }
    return bytes;
}

}  // namespace

int64_t LastLevelCacheBytes() {
#ifdef _SC_LEVEL3_CACHE_SIZE
    for (const int name : {_SC_LEVEL4_CACHE_SIZE, _SC_LEVEL3_CACHE_SIZE, _SC_LEVEL2_CACHE_SIZE}) {
        const long bytes = ::sysconf(name);
        if (bytes > 0) {
            return bytes;
        }
    }
#endif
    return FromSysfs();
}

}  // namespace platform
