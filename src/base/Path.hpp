#pragma once

#include <compare>
#include <string_view>
#include <utility>

#include "base/Text.hpp"

// A file system path: the file system's own bytes, no encoding assumed. A
// type of its own so that a path goes only where a path is wanted, and a
// pass phrase or a message cannot be taken for one.
class Path {
public:
    Path() = default;
    explicit Path(Text bytes) : bytes_(std::move(bytes)) {}

    const Text& Bytes() const { return bytes_; }
    const char* CStr() const { return bytes_.c_str(); }
    bool Empty() const { return bytes_.empty(); }

    // This folder's entry `name`.
    Path operator/(std::string_view name) const {
        Text joined = bytes_;
        if (joined.empty() || joined.back() != '/') {
            joined += '/';
        }
        joined.append(name);
        return Path(std::move(joined));
    }

    friend auto operator<=>(const Path&, const Path&) = default;
    friend bool operator==(const Path&, const Path&) = default;

private:
    Text bytes_;
};
