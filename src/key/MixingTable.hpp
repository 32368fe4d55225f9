#pragma once

#include <cstdint>

// The fixed mixing table of DerivePassword: 10 rows of 1010 bytes.
// Row i belongs to pass-phrase part i. In every row, columns 0 to 997 hold
// printable characters without the space (codes 33 to 126) and columns 998 to
// 1009 hold 0. The table is the same in every build and never changes: every
// key file saved under a pass phrase depends on it.
inline constexpr int kMixingRows = 10;
inline constexpr int kMixingColumns = 1010;
inline constexpr int kMixingPrintableColumns = 998;

extern const uint8_t kMixingTable[kMixingRows][kMixingColumns];
