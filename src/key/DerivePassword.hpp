#pragma once

#include <cstdint>

#include "base/Secret.hpp"

// The password that masks the key file, made from the pass phrase.
//
// Output byte k, for k from 0 to min(n, 1000) - 1, is
//   (((sum over the non-empty parts i of (parts[i][k mod L_i] + kMixingTable[i][k]))
//     mod 256) mod 224) + 32,
// so the password has min(n, 1000) bytes, each from 32 to 255. Only the first
// min(count, 10) parts take part; each of those that is longer than 1000 bytes
// is shortened to its first 1000 bytes in the caller's array. n of 0 or less
// gives the empty password and touches nothing; a count of 0 or less uses no
// part and gives n spaces. `parts` may be null when count is 0 or less.
SecretBytes DerivePassword(int32_t n, SecretBytes* parts, int32_t count);
