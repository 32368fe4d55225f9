#include "platform/ui/CodePage1251.hpp"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <type_traits>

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

}  // namespace

Text ToCodePage1251(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    Converter converter(iconv_open("CP1251", "UTF-8"));
    if (converter.get() == reinterpret_cast<iconv_t>(-1)) {
        converter.release();
        throw std::runtime_error("iconv: code page 1251 is not available");
    }
    // Every character takes at least one UTF-8 byte and at most one byte in
    // code page 1251, so the output never outgrows the input.
    Text result(static_cast<size_t>(utf8.size()), '\0');
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = static_cast<size_t>(utf8.size());
    char* out = result.data();
    size_t outLeft = result.size();
    while (inLeft > 0) {
        if (iconv(converter.get(), &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1)) {
            break;
        }
        if (errno != EILSEQ && errno != EINVAL) {
            throw std::runtime_error("iconv: conversion to code page 1251 failed");
        }
        // A character the code page lacks: copy its UTF-8 bytes and go on.
        const size_t length = std::min(SequenceLength(static_cast<unsigned char>(*in)), inLeft);
        const size_t written = result.size() - outLeft;
        result.replace(written, length, in, length);
        out = result.data() + written + length;
        outLeft -= length;
        in += length;
        inLeft -= length;
    }
    result.resize(result.size() - outLeft);
    return result;
}

}  // namespace platform
