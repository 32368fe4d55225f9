#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

// Each operation that can fail returns a result of its own type: an enum
// class over a signed 32-bit number, declared beside the operation in a
// namespace named after it, with its names spelled there too:
//
//     namespace load_key_file {
//     enum class [[nodiscard]] Result : int32_t { kSuccess = 0, kCannotOpen = -1, ... };
//     using enum Result;  // load_key_file::kCannotOpen
//     }
//
// kSuccess is 0 and each failure a distinct negative value. An operation that
// its Progress can stop names that outcome kCancelled, -100, among its own.
// The values are the operation's own: one number may name different failures
// of two operations, and as the types differ, a result compares only with the
// names of the operation that returned it.

// The number of a result, where one must be shown or stored.
template <typename Result>
requires std::is_enum_v<Result> && std::same_as<std::underlying_type_t<Result>, int32_t>
constexpr int32_t ResultNumber(Result result) {
    return static_cast<int32_t>(result);
}
