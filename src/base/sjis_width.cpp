#include "base/sjis_width.h"

#include <array>
#include <cstdint>
#include <utility>

#include "base/shift_jis.h"

namespace qn {

namespace {

constexpr uint8_t kVoicedMark = 0xDE;
constexpr uint8_t kSemiVoicedMark = 0xDF;
constexpr uint8_t kFirstHalfWidthKana = 0xA1;
// Every wide form lies in the first three rows of the double-byte table (symbols, Latin
// letters and digits, katakana).
constexpr uint16_t kFirstWideCode = 0x8140;
constexpr uint16_t kLastWideCode = 0x839F;

// The wide forms of the ASCII characters that are neither digits nor letters. JIS X 0208 has
// no straight quotation marks, so '"' and '\'' take the closing curly ones.
constexpr std::pair<uint8_t, uint16_t> kWidePunctuation[] = {
    {' ', 0x8140},  {'!', 0x8149}, {'"', 0x8168}, {'#', 0x8194},  {'$', 0x8190}, {'%', 0x8193}, {'&', 0x8195},
    {'\'', 0x8166}, {'(', 0x8169}, {')', 0x816A}, {'*', 0x8196},  {'+', 0x817B}, {',', 0x8143}, {'-', 0x817C},
    {'.', 0x8144},  {'/', 0x815E}, {':', 0x8146}, {';', 0x8147},  {'<', 0x8183}, {'=', 0x8181}, {'>', 0x8184},
    {'?', 0x8148},  {'@', 0x8197}, {'[', 0x816D}, {'\\', 0x815F}, {']', 0x816E}, {'^', 0x814F}, {'_', 0x8151},
    {'`', 0x814D},  {'{', 0x816F}, {'|', 0x8162}, {'}', 0x8170},  {'~', 0x8160},
};

// The wide forms of the half-width katakana 0xA1 to 0xDF, in byte order: 。「」、・ヲァィゥェォャュョッー
// アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜
constexpr uint16_t kWideKatakana[] = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385,
    0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E, 0x8350, 0x8352,
    0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B,
    0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384,
    0x8386, 0x8388, 0x8389, 0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B,
};
static_assert(std::size(kWideKatakana) == 0xDF - kFirstHalfWidthKana + 1);

// The single-byte form of a wide character: one byte, or a kana and its mark.
struct NarrowForm {
    uint8_t length = 0;  // 0: the character has none
    uint8_t bytes[2] = {};
};

struct WidthTables {
    std::array<uint16_t, 256> wide{};        // 0: no wide form
    std::array<uint16_t, 256> voiced{};      // the kana with the voiced mark, 0: none
    std::array<uint16_t, 256> semiVoiced{};  // the kana with the semi-voiced mark, 0: none
    std::array<NarrowForm, kLastWideCode - kFirstWideCode + 1> narrow{};
    bool ambiguous = false;  // two single-byte forms would share one wide form
};

constexpr void addNarrowForm(WidthTables& tables, uint16_t wide, NarrowForm form) {
    NarrowForm& slot = tables.narrow[wide - kFirstWideCode];
    if (slot.length) tables.ambiguous = true;
    slot = form;
}

constexpr WidthTables buildWidthTables() {
    WidthTables t;
    for (const auto& [c, wide] : kWidePunctuation) t.wide[c] = wide;
    for (int i = 0; i < 10; ++i) t.wide['0' + i] = static_cast<uint16_t>(0x824F + i);
    for (int i = 0; i < 26; ++i) {
        t.wide['A' + i] = static_cast<uint16_t>(0x8260 + i);
        t.wide['a' + i] = static_cast<uint16_t>(0x8281 + i);
    }
    for (size_t i = 0; i < std::size(kWideKatakana); ++i) t.wide[kFirstHalfWidthKana + i] = kWideKatakana[i];
    // In the katakana row each kana that takes the voiced mark is directly followed by its
    // voiced form, and ハ to ホ by their semi-voiced forms after that (カ ガ, ハ バ パ). The
    // voiced ウ (ヴ) was added at the end of the row instead.
    for (int b = 0xB6; b <= 0xC4; ++b) t.voiced[b] = static_cast<uint16_t>(t.wide[b] + 1);  // カ to ト
    for (int b = 0xCA; b <= 0xCE; ++b) {                                                    // ハ to ホ
        t.voiced[b] = static_cast<uint16_t>(t.wide[b] + 1);
        t.semiVoiced[b] = static_cast<uint16_t>(t.wide[b] + 2);
    }
    t.voiced[0xB3] = 0x8394;
    // The narrow forms are the forward tables read backwards.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        if (t.wide[b]) addNarrowForm(t, t.wide[b], {1, {byte, 0}});
        if (t.voiced[b]) addNarrowForm(t, t.voiced[b], {2, {byte, kVoicedMark}});
        if (t.semiVoiced[b]) addNarrowForm(t, t.semiVoiced[b], {2, {byte, kSemiVoicedMark}});
    }
    return t;
}

constexpr WidthTables kWidth = buildWidthTables();
static_assert(!kWidth.ambiguous, "every wide form must have exactly one narrow form");

void appendCode(std::string& out, uint16_t code) {
    out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
}

// The voiced or semi-voiced kana that `kana` followed by `mark` make, or 0.
uint16_t combinedKana(uint8_t kana, uint8_t mark) {
    if (mark == kVoicedMark) return kWidth.voiced[kana];
    if (mark == kSemiVoicedMark) return kWidth.semiVoiced[kana];
    return 0;
}

const NarrowForm* narrowFormOf(uint8_t lead, uint8_t trail) {
    const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
    if (code < kFirstWideCode || code > kLastWideCode) return nullptr;
    const NarrowForm& form = kWidth.narrow[code - kFirstWideCode];
    return form.length ? &form : nullptr;
}

// Full-width Latin letters: upper case at trail bytes 0x60-0x79, lower case 0x21 further on.
constexpr uint8_t kWideLetterLead = 0x82;
constexpr uint8_t kWideUpperFirst = 0x60;
constexpr uint8_t kWideLowerFirst = 0x81;
constexpr uint8_t kWideCaseDistance = kWideLowerFirst - kWideUpperFirst;

}  // namespace

size_t sjisCharCount(std::string_view text) {
    size_t count = 0;
    for (size_t pos = 0; pos < text.size(); pos += charLength(text, pos)) ++count;
    return count;
}

size_t sjisCharOffset(std::string_view text, size_t index) {
    size_t pos = 0;
    for (; index > 0 && pos < text.size(); --index) pos += charLength(text, pos);
    return pos;
}

size_t sjisFitLength(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    size_t pos = 0;
    while (pos + charLength(text, pos) <= maxBytes) pos += charLength(text, pos);
    return pos;
}

std::string sjisSubstring(std::string_view text, size_t start, size_t count) {
    const size_t begin = sjisCharOffset(text, start);
    const size_t end = begin + sjisCharOffset(text.substr(begin), count);
    return std::string(text.substr(begin, end - begin));
}

std::string sjisRemove(std::string_view text, size_t start, size_t count) {
    const size_t begin = sjisCharOffset(text, start);
    const size_t end = begin + sjisCharOffset(text.substr(begin), count);
    std::string out(text.substr(0, begin));
    out.append(text.substr(end));
    return out;
}

std::string sjisToWide(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = charLength(text, pos);
        const auto c = static_cast<uint8_t>(text[pos]);
        const uint16_t wide = length == 1 ? kWidth.wide[c] : 0;
        if (!wide) {
            out.append(text.substr(pos, length));
            pos += length;
            continue;
        }
        const uint16_t combined = pos + 1 < text.size() ? combinedKana(c, static_cast<uint8_t>(text[pos + 1])) : 0;
        appendCode(out, combined ? combined : wide);
        pos += combined ? 2 : 1;
    }
    return out;
}

std::string sjisToNarrow(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const size_t length = charLength(text, pos);
        const NarrowForm* form =
            length == 2 ? narrowFormOf(static_cast<uint8_t>(text[pos]), static_cast<uint8_t>(text[pos + 1])) : nullptr;
        if (form) {
            out.append(reinterpret_cast<const char*>(form->bytes), form->length);
        } else {
            out.append(text.substr(pos, length));
        }
        pos += length;
    }
    return out;
}

void changeLetterCase(std::span<char> text, LetterCase letterCase, bool wideLetters) {
    const bool upper = letterCase == LetterCase::upper;
    const std::string_view view(text.data(), text.size());
    for (size_t pos = 0; pos < view.size(); pos += charLength(view, pos)) {
        const auto c = static_cast<uint8_t>(text[pos]);
        if (charLength(view, pos) == 1) {
            if (upper && c >= 'a' && c <= 'z') text[pos] = static_cast<char>(c - ('a' - 'A'));
            if (!upper && c >= 'A' && c <= 'Z') text[pos] = static_cast<char>(c + ('a' - 'A'));
            continue;
        }
        if (!wideLetters || c != kWideLetterLead) continue;
        const auto trail = static_cast<uint8_t>(text[pos + 1]);
        if (upper && trail >= kWideLowerFirst && trail < kWideLowerFirst + 26)
            text[pos + 1] = static_cast<char>(trail - kWideCaseDistance);
        if (!upper && trail >= kWideUpperFirst && trail < kWideUpperFirst + 26)
            text[pos + 1] = static_cast<char>(trail + kWideCaseDistance);
    }
}

}  // namespace qn
