#include "platform/ui/CodePage1251.hpp"

#include <iconv.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "base/Wipe.hpp"

namespace platform {

namespace {

struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using Converter = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// Length of the UTF-8 sequence that starts with `lead`; the input comes from
// QString::toUtf8 and is therefore well formed.
size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

constexpr char kForeignMark = '\x98';

}  // namespace

SecretBytes ToCodePage1251(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    const WipedBytesAtExit wipeUtf8(utf8.data(), static_cast<size_t>(utf8.size()));
    Converter converter(iconv_open("CP1251", "UTF-8"));
    if (converter.get() == reinterpret_cast<iconv_t>(-1)) {
        converter.release();
        throw std::runtime_error("iconv: code page 1251 is not available");
    }
    SecretBytes result;
    const char* next = utf8.constData();
    const char* const end = next + utf8.size();
    while (next < end) {
        const size_t length = std::min<size_t>(SequenceLength(static_cast<unsigned char>(*next)),
                                               static_cast<size_t>(end - next));
        char* in = const_cast<char*>(next);
        size_t inLeft = length;
        char byte = 0;
        char* out = &byte;
        size_t outLeft = 1;
        if (iconv(converter.get(), &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) &&
            outLeft == 0) {
            result.append(std::string_view(&byte, 1));
        } else {
            // A character the code page lacks keeps its UTF-8 bytes behind
            // 0x98, the one byte the code page leaves unassigned, so no
            // other text can give the same bytes.
            iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
            result.append(std::string_view(&kForeignMark, 1));
            result.append(std::string_view(next, length));
        }
        next += length;
    }
    return result;
}

}  // namespace platform
