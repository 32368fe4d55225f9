#pragma once

#include <compare>
#include <string_view>
#include <utility>

#include "base/Text.hpp"

// A file system path: the file system's own bytes, no encoding assumed. A
// type of its own so that a signature says where a path goes. It is made
// only explicitly, from Text or a C string, so no text (a file's name, a
// record's field) becomes a path on its way into a call by accident, and it
// never turns back into Text by itself: read its bytes with Bytes(). A pass
// phrase cannot become a Path, because secrets are SecretBytes, which does
// not convert to Text.
class Path {
public:
    Path() = default;
    explicit Path(Text bytes) : bytes_(std::move(bytes)) {}
    explicit Path(const char* bytes) : bytes_(bytes) {}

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

// A path in its role in a copy or a transform. Two types, made only
// explicitly, so a source and a destination swapped by position do not
// compile: losing a file to a swap is not a mistake the types allow.
struct ReadFrom {
    explicit ReadFrom(Path from) : path(std::move(from)) {}
    Path path;
};
struct WriteTo {
    explicit WriteTo(Path to) : path(std::move(to)) {}
    Path path;
};
