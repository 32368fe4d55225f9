// The log loader on hostile files under a fixed small key: the whole input is
// the log file.

#include <cstdint>
#include <cstring>

#include "FuzzSupport.hpp"
#include "cipher/Brimvault.hpp"
#include "key/KeyFile.hpp"

namespace {

// Three segments of 5, 3 and 7 bytes: a 12-byte header, and keystream bytes
// that differ from one another.
KeyFile FixedKey() {
    KeyFile key;
    key.keyCount = 3;
    key.lengths = {5, 3, 7};
    key.dataLength = 15;
    key.data = {3, 141, 59, 26, 5, 35, 89, 79, 32, 38, 46, 26, 43, 38, 32};
    key.RebuildOffsets();
    key.positions.assign(3, 0);
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::MemoryFile file;
    static TempDir scratch(fuzz::ScratchParent());
    file.Replace(data, size);

    KeyFile key = FixedKey();
    Brimvault vault;
    vault.keyFile = &key;
    vault.logText = "left over";
    if (vault.LoadLog(file.Path()) != load_log::kSuccess) {
        fuzz::Check(vault.logText.empty(), "a failed load leaves the log empty");
        return 0;
    }
    fuzz::Check(size >= 16, "a loaded log holds a header and a sum");
    fuzz::Check(vault.logText.size() <= size - 16, "the text comes from the body");
    fuzz::Check(std::memchr(vault.logText.data(), 0, vault.logText.size()) == nullptr,
                "the text ends at a zero byte");

    // What loads saves, and loads again as the same text.
    const Text text = vault.logText;
    const Text saved = scratch / "OrloBrimvault.log";
    fuzz::Check(vault.SaveLog(saved) == save_log::kSuccess, "the loaded log saves");
    KeyFile other = FixedKey();
    Brimvault reader;
    reader.keyFile = &other;
    fuzz::Check(reader.LoadLog(saved) == load_log::kSuccess, "the saved log loads");
    fuzz::Check(reader.logText == text, "the saved log gives back its text");
    return 0;
}
