#pragma once

#include <cstdint>

// Operations that can fail return a signed 32-bit code: kSuccess, or a
// negative value that names the failure. Each operation's failures are named
// beside its declaration, in a namespace named after it
// (load_key_file::kCannotOpen). The values are the operation's own: one
// number may name different failures in two operations, so a code is only
// ever compared with the names of the operation that returned it.
inline constexpr int32_t kSuccess = 0;
