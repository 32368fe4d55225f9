#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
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

// Secret bytes: a pass-phrase part, the key file's password, a key file's
// image. Every buffer it ever held is wiped when it lets it go (destroyed,
// cleared, assigned, outgrown), and it never becomes a Text by itself, so a
// secret cannot slip into a path, a message or a plain text without a
// visible view(). Unlike Text it keeps no short bytes inside the object,
// where no allocator would see them.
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

    size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    uint8_t operator[](size_t index) const { return bytes_[index]; }
    std::span<const uint8_t> span() const { return bytes_; }
    // The bytes as characters, for code that must compare or copy them whole.
    std::string_view view() const {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }

    // `count` zero bytes in place of what was held; false, and nothing held,
    // when there is no memory for them.
    bool allocate(size_t count) noexcept {
        clear();
        try {
            bytes_.resize(count);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    void append(std::string_view bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    // Keeps the first `size` bytes; the rest are wiped.
    void truncate(size_t size) {
        if (size < bytes_.size()) {
            WipeBytes(bytes_.data() + size, bytes_.size() - size);
            bytes_.resize(size);
        }
    }
    // Empty, the buffer wiped and given back.
    void clear() { std::vector<uint8_t, WipingAllocator<uint8_t>>().swap(bytes_); }

    friend bool operator==(const SecretBytes& a, const SecretBytes& b) {
        return a.view() == b.view();
    }

private:
    std::vector<uint8_t, WipingAllocator<uint8_t>> bytes_;
};
