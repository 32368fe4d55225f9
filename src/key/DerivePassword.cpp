#include "key/DerivePassword.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "key/MixingTable.hpp"

namespace {

constexpr size_t kMaxPartLength = 1000;
constexpr int32_t kMaxPasswordLength = 1000;

}  // namespace

Text DerivePassword(int32_t n, Text* parts, int32_t count) {
    if (n <= 0) {
        return Text();
    }
    count = std::clamp<int32_t>(count, 0, kMixingRows);

    std::array<size_t, kMixingRows> lengths{};
    std::array<size_t, kMixingRows> next{};  // the read index j_i of each part
    for (int32_t i = 0; i < count; ++i) {
        if (parts[i].size() > kMaxPartLength) {
            parts[i].resize(kMaxPartLength);
        }
        lengths[i] = parts[i].size();
    }

    n = std::min(n, kMaxPasswordLength);
    Text password(static_cast<size_t>(n), '\0');
    for (int32_t k = 0; k < n; ++k) {
        uint8_t a = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (lengths[i] == 0) {
                continue;  // an empty part adds neither characters nor its table row
            }
            a = static_cast<uint8_t>(a + static_cast<uint8_t>(parts[i][next[i]]) +
                                     kMixingTable[i][k]);
            if (++next[i] == lengths[i]) {
                next[i] = 0;
            }
        }
        password[static_cast<size_t>(k)] = static_cast<char>(a % 224 + 32);
    }
    return password;
}
