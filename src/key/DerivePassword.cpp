#include "key/DerivePassword.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <new>

#include "key/MixingTable.hpp"

namespace {

constexpr size_t kMaxPartLength = 1000;
constexpr int32_t kMaxPasswordLength = 1000;

}  // namespace

SecretBytes DerivePassword(int32_t n, SecretBytes* parts, int32_t count) {
    if (n <= 0) {
        return SecretBytes();
    }
    count = std::clamp<int32_t>(count, 0, kMixingRows);

    std::array<size_t, kMixingRows> lengths{};
    std::array<size_t, kMixingRows> next{};  // the read index j_i of each part
    for (int32_t i = 0; i < count; ++i) {
        parts[i].truncate(kMaxPartLength);
        lengths[i] = parts[i].size();
    }

    n = std::min(n, kMaxPasswordLength);
    SecretBytes password;
    // No memory fails as any allocation does, never with an empty password,
    // which would leave the key file unmasked.
    if (!password.allocate(static_cast<size_t>(n))) {
        throw std::bad_alloc();
    }
    for (int32_t k = 0; k < n; ++k) {
        uint8_t a = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (lengths[i] == 0) {
                continue;  // an empty part adds neither characters nor its table row
            }
            a = static_cast<uint8_t>(a + parts[i][next[i]] + kMixingTable[i][k]);
            if (++next[i] == lengths[i]) {
                next[i] = 0;
            }
        }
        password.data()[k] = static_cast<uint8_t>(a % 224 + 32);
    }
    return password;
}
