#include "base/text_encoding.h"

#include <iconv.h>

#include <cerrno>

#include "base/shift_jis.h"

namespace qn {

namespace {

const iconv_t invalidDescriptor = reinterpret_cast<iconv_t>(-1);

// One conversion descriptor per thread and direction: iconv descriptors carry state and must
// not be shared between threads, and opening one per call would load the tables every time.
struct IconvDescriptor {
    iconv_t cd;
    IconvDescriptor(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~IconvDescriptor() {
        if (cd != invalidDescriptor) iconv_close(cd);
    }
    IconvDescriptor(const IconvDescriptor&) = delete;
    IconvDescriptor& operator=(const IconvDescriptor&) = delete;
};

// How many bytes at the front of `rest` make up the character iconv refused, so that it turns
// into a single '?'. Each never returns 0 and never more than rest.size().
using UnconvertibleLength = size_t (*)(std::string_view rest);

bool isSjisTrailByte(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// A lead byte with a proper trail byte is one (unmapped) character; a lead byte followed by
// anything else is dropped alone, so that the following byte still converts.
size_t unconvertibleSjisLength(std::string_view rest) {
    bool pair =
        rest.size() >= 2 && isLeadByte(static_cast<uint8_t>(rest[0])) && isSjisTrailByte(static_cast<uint8_t>(rest[1]));
    return pair ? 2 : 1;
}

// The refused byte and the continuation bytes (10xxxxxx) after it, at most a four-byte form.
size_t unconvertibleUtf8Length(std::string_view rest) {
    size_t length = 1;
    while (length < rest.size() && length < 4 && (static_cast<uint8_t>(rest[length]) & 0xC0) == 0x80) {
        ++length;
    }
    return length;
}

// Without the converter (no CP932 module installed) only ASCII, common to both encodings, can
// be carried over.
std::string keepAsciiOnly(std::string_view input, UnconvertibleLength unconvertibleLength) {
    std::string out;
    for (size_t pos = 0; pos < input.size();) {
        if (static_cast<uint8_t>(input[pos]) < 0x80) {
            out += input[pos++];
        } else {
            out += '?';
            pos += unconvertibleLength(input.substr(pos));
        }
    }
    return out;
}

std::string convert(iconv_t cd, std::string_view input, UnconvertibleLength unconvertibleLength) {
    if (cd == invalidDescriptor) return keepAsciiOnly(input, unconvertibleLength);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state

    std::string out(input.size() * 2 + 16, '\0');
    size_t used = 0;
    char* in = const_cast<char*>(input.data());  // iconv does not write through it
    size_t inLeft = input.size();
    while (inLeft > 0) {
        char* outPtr = out.data() + used;
        size_t outLeft = out.size() - used;
        size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        used = static_cast<size_t>(outPtr - out.data());
        if (result != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ (malformed or no counterpart) or EINVAL (a character cut off by the end).
        if (used == out.size()) out.resize(out.size() * 2);
        out[used++] = '?';
        size_t skipped = unconvertibleLength(std::string_view(in, inLeft));
        in += skipped;
        inLeft -= skipped;
    }
    out.resize(used);
    return out;
}

}  // namespace

std::string sjisToUtf8(std::string_view sjis) {
    thread_local IconvDescriptor descriptor("UTF-8", "CP932");
    return convert(descriptor.cd, sjis, unconvertibleSjisLength);
}

std::string utf8ToSjis(std::string_view utf8) {
    thread_local IconvDescriptor descriptor("CP932", "UTF-8");
    return convert(descriptor.cd, utf8, unconvertibleUtf8Length);
}

}  // namespace qn
