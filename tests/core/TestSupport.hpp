#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.hpp"
#include "base/Secret.hpp"
#include "cipher/Brimvault.hpp"
#include "key/KeyFile.hpp"
#include "key/Random.hpp"

using Bytes = std::vector<uint8_t>;

// Pass-phrase parts as the dialog leaves them, from plain test texts.
inline std::vector<SecretBytes> SecretParts(const std::vector<std::string>& texts) {
    std::vector<SecretBytes> parts;
    for (const std::string& text : texts) {
        parts.emplace_back(text);
    }
    return parts;
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a folder, to see what an operation left there.
inline std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

inline Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes bytes(n);
    for (auto& b : bytes) {
        b = static_cast<uint8_t>(gen());
    }
    return bytes;
}

// A repeatable random source: draws from a seeded generator, and the system
// clock or, when given, a fixed one.
class SeededRandom : public RandomSource {
public:
    explicit SeededRandom(uint32_t seed, std::optional<uint32_t> clock = std::nullopt)
        : RandomSource([this] { return static_cast<uint32_t>(gen_()) >> 1; },
                       clock ? Values([c = *clock] { return c; }) : Values()),
          gen_(seed) {}

private:
    std::mt19937 gen_;
};

// A key and the cipher that uses it.
struct Cipher {
    explicit Cipher(KeyFile k) : key(std::move(k)) { vault.keyFile = &key; }
    KeyFile key;
    Brimvault vault;
};

// A small key with chosen segment lengths and random data.
inline KeyFile MakeKey(const std::vector<uint32_t>& lengths, uint32_t seed,
                       RandomSource& random = SharedRandomSource()) {
    KeyFile key(random);
    key.keyCount = static_cast<uint32_t>(lengths.size());
    key.lengths = lengths;
    uint64_t total = 0;
    for (auto l : lengths) {
        total += l;
    }
    key.dataLength = static_cast<uint32_t>(total);
    Bytes data = RandomBytes(total, seed);
    key.data.assign(data.begin(), data.end());
    key.RebuildOffsets();
    key.positions.assign(key.keyCount, 0);
    return key;
}
