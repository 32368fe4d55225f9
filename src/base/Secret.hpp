#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/Wipe.hpp"

// Memory that is overwritten before it is given back, whole: a growing
// buffer's outgrown copies included.
template <class T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>& /*other*/) noexcept {}
    T* allocate(size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* bytes, size_t count) noexcept {
        WipeBytes(bytes, count * sizeof(T));
        std::allocator<T>().deallocate(bytes, count);
    }
    friend bool operator==(const WipingAllocator&, const WipingAllocator&) { return true; }
};

// Secret bytes: a pass-phrase part, the key file's password. Every buffer it
// ever held is wiped when it lets it go (destroyed, cleared, assigned,
// outgrown), and it never becomes a Text by itself, so a secret cannot slip
// into a path, a message or a plain text without a visible View().
// Unlike Text it keeps no short bytes inside the object, where no allocator
// would see them.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::string_view bytes) : bytes_(bytes.begin(), bytes.end()) {}
    SecretBytes(const SecretBytes&) = default;
    SecretBytes(SecretBytes&& other) noexcept = default;
    // The buffer held before is let go whole (and so wiped), not overwritten
    // in part.
    SecretBytes& operator=(SecretBytes other) noexcept {
        bytes_.swap(other.bytes_);
        return *this;
    }
    ~SecretBytes() = default;

    size_t Size() const { return bytes_.size(); }
    bool Empty() const { return bytes_.empty(); }
    // Byte `index`, as an unsigned value.
    uint8_t operator[](size_t index) const { return static_cast<uint8_t>(bytes_[index]); }
    // The bytes, for code that must read them whole (a hash, a comparison).
    std::string_view View() const { return {bytes_.data(), bytes_.size()}; }

    void Append(std::string_view bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    // Keeps the first `size` bytes; the rest are wiped.
    void Truncate(size_t size) {
        if (size < bytes_.size()) {
            WipeBytes(bytes_.data() + size, bytes_.size() - size);
            bytes_.resize(size);
        }
    }
    // Empty, the buffer wiped and given back.
    void Clear() { std::vector<char, WipingAllocator<char>>().swap(bytes_); }

    friend bool operator==(const SecretBytes& a, const SecretBytes& b) {
        return a.View() == b.View();
    }

private:
    std::vector<char, WipingAllocator<char>> bytes_;
};
