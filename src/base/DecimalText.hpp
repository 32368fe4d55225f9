#pragma once

#include <cstdint>
#include <type_traits>

#include "base/Text.hpp"

// Appends the unsigned decimal text of value: no sign, no leading zeros.
inline void AppendDecimal(Text& text, uint64_t value) {
    text += std::to_string(value);
}

inline bool IsTextSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads a number the forgiving way numbers are read back from texts: leading
// white space, one optional sign, then digits while they last, accumulated with
// wrap-around in the width of UInt; minus negates. No digits read as 0.
// Starts at `p`, never reads at or past `end`, and leaves `p` after the digits.
template <typename UInt>
UInt ReadWrapped(const char*& p, const char* end) {
    static_assert(std::is_unsigned_v<UInt>);
    while (p < end && IsTextSpace(*p)) {
        ++p;
    }
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    UInt value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        value = static_cast<UInt>(value * 10u + static_cast<UInt>(*p - '0'));
        ++p;
    }
    return negative ? static_cast<UInt>(0u - value) : value;
}

template <typename UInt>
UInt ReadWrapped(const Text& text) {
    const char* p = text.data();
    return ReadWrapped<UInt>(p, text.data() + text.size());
}
