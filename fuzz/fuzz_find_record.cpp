// The log lookup on hostile log texts: the first byte says how many of the
// following bytes (0 to 8) are the content of the file looked up (its size
// and byte sum are looked up); the rest is the log text. The result and the restored positions are
// checked against a lookup written again from the description of records.

#include <cstdint>
#include <string_view>
#include <vector>

#include "FuzzSupport.hpp"
#include "NumberModel.hpp"
#include "cipher/Brimvault.hpp"
#include "key/KeyFile.hpp"

namespace {

constexpr uint32_t kSegments = 3;

struct Expected {
    bool found = false;
    Text path;
    std::vector<uint32_t> positions;
};

// The last line whose third and fourth tab-separated fields read as the size
// and the sum gives the path (field 1) and the positions (field 5 on); the
// positions are read within their line.
Expected Lookup(std::string_view text, uint64_t size, uint32_t sum) {
    Expected expected;
    size_t start = 0;
    while (start < text.size()) {
        const size_t feed = text.find('\n', start);
        const size_t end = feed == std::string_view::npos ? text.size() : feed;
        const std::string_view line = text.substr(start, end - start);
        size_t tabs[4];
        size_t found = 0;
        for (size_t from = 0; found < 4; ++found) {
            const size_t tab = line.find('\t', from);
            if (tab == std::string_view::npos) {
                break;
            }
            tabs[found] = tab;
            from = tab + 1;
        }
        if (found == 4) {
            const auto field = [&](int i) {
                return line.substr(tabs[i - 1] + 1, tabs[i] - tabs[i - 1] - 1);
            };
            if (fuzz::ReadNumberModel(field(2), 64).value == size &&
                fuzz::ReadNumberModel(field(3), 32).value == sum) {
                expected.found = true;
                expected.path = Text(line.substr(0, tabs[0]));
                expected.positions.assign(kSegments, 0);
                const std::string_view rest = line.substr(tabs[3] + 1);
                size_t at = 0;
                for (uint32_t& position : expected.positions) {
                    position =
                        static_cast<uint32_t>(fuzz::ReadNumberModel(rest.substr(at), 32).value);
                    while (at < rest.size() && static_cast<unsigned char>(rest[at]) >= 0x30 &&
                           static_cast<unsigned char>(rest[at]) <= 0x7F) {
                        ++at;
                    }
                    if (at < rest.size()) {
                        ++at;
                    }
                }
            }
        }
        if (feed == std::string_view::npos) {
            break;
        }
        start = feed + 1;
    }
    return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const size_t contentSize = std::min<size_t>(data[0] % 9, size - 1);
    const uint8_t* content = data + 1;
    uint32_t sum = 0;
    for (size_t i = 0; i < contentSize; ++i) {
        sum += content[i];
    }
    const Text text(reinterpret_cast<const char*>(content + contentSize), size - 1 - contentSize);

    KeyFile key;
    key.keyCount = kSegments;
    key.lengths = {2, 3, 4};
    key.dataLength = 9;
    key.data.assign(9, 1);
    key.RebuildOffsets();
    const std::vector<uint32_t> before = {7, 8, 9};
    key.positions = before;
    Brimvault vault;
    vault.keyFile = &key;
    vault.logText = text;

    const Text result = vault.FindRecord(contentSize, sum).Bytes();
    fuzz::Check(vault.logText == text, "the log text is not changed");
    const Expected expected = Lookup(text, contentSize, sum);
    fuzz::Check(result == expected.path, "the path agrees with the model");
    fuzz::Check(key.positions == (expected.found ? expected.positions : before),
                "the positions agree with the model");
    return 0;
}
