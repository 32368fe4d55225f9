// The number rule the log lookup and the creation dialog's edits read numbers
// by, on arbitrary bytes, against a model written from its description and
// against the C library's strtoul.

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.hpp"
#include "NumberModel.hpp"
#include "base/DecimalText.hpp"

namespace {

template <typename UInt>
void CheckWidth(const std::string& text) {
    constexpr unsigned kBits = sizeof(UInt) * 8;
    const char* p = text.data();
    const UInt value = ReadWrapped<UInt>(p, text.data() + text.size());
    const fuzz::ModelNumber model = fuzz::ReadNumberModel(text, kBits);
    fuzz::Check(value == model.value, "the value agrees with the model");
    fuzz::Check(static_cast<size_t>(p - text.data()) == model.used,
                "the end of the number agrees with the model");
    fuzz::Check(ReadWrapped<UInt>(text) == value, "both forms read the same");

    // Where strtoul neither overflows nor stops at a zero byte the two agree:
    // it negates in unsigned arithmetic too.
    if (text.find('\0') == std::string::npos) {
        errno = 0;
        const unsigned long c = std::strtoul(text.c_str(), nullptr, 10);
        if (errno == 0) {
            fuzz::Check(static_cast<UInt>(c) == value, "the value agrees with strtoul");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckWidth<uint32_t>(text);
    CheckWidth<uint64_t>(text);

    // Whatever is written as an unsigned decimal reads back to the same bits.
    if (size >= 4) {
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) {
            bits = bits << 8 | data[i];
        }
        Text decimal;
        AppendDecimal(decimal, bits);
        fuzz::Check(ReadWrapped<uint32_t>(decimal) == bits, "a written number reads back");
    }
    return 0;
}
