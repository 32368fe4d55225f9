#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

struct ModelNumber {
    uint64_t value;  // modulo 2^bits
    size_t used;     // bytes consumed: white space, sign and digits
};

// The forgiving number rule, written again from its description and nothing
// else, in wider arithmetic reduced at every step: white space (space, tab,
// line feed, vertical tab, form feed, carriage return), one optional sign,
// digits while they last; minus negates; no digits read as 0.
inline ModelNumber ReadNumberModel(std::string_view text, unsigned bits) {
    const unsigned __int128 modulus = static_cast<unsigned __int128>(1) << bits;
    size_t i = 0;
    while (i < text.size() &&
           std::string_view(" \t\n\v\f\r").find(text[i]) != std::string_view::npos) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned __int128 value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = (value * 10 + static_cast<unsigned>(text[i] - '0')) % modulus;
        ++i;
    }
    if (negative) {
        value = (modulus - value) % modulus;
    }
    return {static_cast<uint64_t>(value), i};
}

}  // namespace fuzz
