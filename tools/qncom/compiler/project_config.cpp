/*
 * Reads the project settings file line by line into a ProjectConfig that starts from the defaults
 * in its header. Blank lines and lines whose first non-blank character is '#' or ';' are skipped.
 * title and the two order lists are parsed specially; every other key is looked up in kIntegerKeys
 * and range-checked. Each bad line adds an error and parsing goes on with the next line. The
 * screen size is checked only after the whole file has been read.
 */
#include "compiler/project_config.h"

#include "compiler/compile_state.h"
#include "compiler/source_files.h"

#include <algorithm>
#include <cstdlib>

namespace qn::qncom {
namespace {

// Drops spaces and tabs at both ends and a carriage return at the end, so CRLF files parse like LF
// ones.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// A pointer to member lets one table entry name both the field it stores into and that field's
// inclusive range.
struct IntegerKey {
    std::string_view key;
    int32_t ProjectConfig::*field;
    int32_t minimum, maximum;
};
// The ranges are inclusive; version takes any 32-bit value.
constexpr IntegerKey kIntegerKeys[] = {
    {"width", &ProjectConfig::width, 0, 8192},
    {"height", &ProjectConfig::height, 0, 8192},
    {"display_option", &ProjectConfig::displayOption, 0, 255},
    {"frame_thread", &ProjectConfig::frameThread, 0, 1},
    {"development", &ProjectConfig::development, 0, 1},
    {"sound", &ProjectConfig::sound, 0, 2},
    {"resizable", &ProjectConfig::resizable, 0, 1},
    {"frame", &ProjectConfig::frame, 0, 1},
    {"loose_files_first", &ProjectConfig::looseFirstUnpacked, 0, 1},
    {"loose_files_first_packed", &ProjectConfig::looseFirstPacked, 0, 1},
    {"version", &ProjectConfig::version, INT32_MIN, INT32_MAX},
};

constexpr std::string_view kImageSuffixes[] = {"png", "bmp", "jpg", "gif", "psb", "webp"};
constexpr std::string_view kSoundSuffixes[] = {"ogg", "wav"};

// "png bmp jpg" → codes 1-based in `names`; false on an unknown or repeated name.
template <size_t N, size_t M>
bool parseOrder(std::string_view value, const std::string_view (&names)[N], std::array<uint8_t, M>& order,
                size_t used) {
    // Zeroed first so that a shorter list leaves 0 in the unused slots: "webp png" gives {6, 1, 0,
    // ...}.
    order.fill(0);
    size_t count = 0;
    while (!(value = trim(value)).empty()) {
        // Words are split at a single space, tab or comma, so "png,bmp" and "png bmp" both give
        // two words.
        size_t end = std::min(value.find_first_of(" \t,"), value.size());
        std::string_view word = value.substr(0, end);
        value.remove_prefix(end);
        if (!value.empty()) value.remove_prefix(1);
        auto found = std::find(std::begin(names), std::end(names), word);
        // used caps the number of entries, which may be below the array's size.
        if (found == std::end(names) || count == used) return false;
        uint8_t code = static_cast<uint8_t>(found - std::begin(names) + 1);
        // Only the slots filled so far are searched, which catches a name given twice.
        if (std::find(order.begin(), order.begin() + count, code) != order.begin() + count) return false;
        order[count++] = code;
    }
    return true;
}

}  // namespace

ProjectConfig parseProjectConfig(const SourceFile& file, int fileIndex, Diagnostics& diagnostics) {
    ProjectConfig config;
    int widthLine = 0, widthColumn = 0, heightLine = 0, heightColumn = 0;
    for (int number = 1; number <= file.lineCount(); ++number) {
        std::string_view line = file.line(number);
        std::string_view content = trim(line);
        if (content.empty() || content[0] == '#' || content[0] == ';') continue;
        // Byte offset of the first non-blank character; Diagnostics::render turns byte columns
        // into character columns.
        int column = static_cast<int>(content.data() - line.data());
        size_t equals = content.find('=');
        if (equals == std::string_view::npos) {
            diagnostics.error(fileIndex, number, column, "setting expected: key = value");
            continue;
        }
        std::string_view key = trim(content.substr(0, equals));
        std::string_view value = trim(content.substr(equals + 1));
        int valueColumn = static_cast<int>(value.data() - line.data());
        if (key == "title") {
            // Quotes are stripped only when the value both starts and ends with one; a value with
            // a single leading quote is kept whole.
            config.title = std::string(value.size() >= 2 && value.front() == '"' && value.back() == '"'
                                           ? value.substr(1, value.size() - 2)
                                           : value);
            std::string sjis;
            std::string_view character;
            // The search runs on the raw value, quotes included, so at is an offset from
            // valueColumn.
            if (size_t at = findUnencodable(value, &character); at != std::string_view::npos)
                diagnostics.error(
                    fileIndex, number, valueColumn + static_cast<int>(at),
                    "the title has a character that Shift-JIS cannot represent: '" + std::string(character) + "'");
            else if (toShiftJis(config.title, sjis) && sjis.size() > 128)
                diagnostics.error(fileIndex, number, valueColumn, "the title is at most 128 bytes in Shift-JIS");
            continue;
        }
        if (key == "image_order" || key == "sound_order") {
            bool ok = key == "image_order" ? parseOrder(value, kImageSuffixes, config.imageOrder, 7)
                                           : parseOrder(value, kSoundSuffixes, config.soundOrder, 2);
            if (!ok)
                diagnostics.error(fileIndex, number, valueColumn,
                                  key == "image_order"
                                      ? "image_order lists png, bmp, jpg, gif, psb, webp, each at most once"
                                      : "sound_order lists ogg, wav, each at most once");
            continue;
        }
        auto integer = std::find_if(std::begin(kIntegerKeys), std::end(kIntegerKeys),
                                    [&](const IntegerKey& k) { return k.key == key; });
        if (integer == std::end(kIntegerKeys)) {
            diagnostics.error(fileIndex, number, column, "unknown setting '" + std::string(key) + "'");
            continue;
        }
        std::string digits(value);
        char* end = nullptr;
        // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal: "0x280" gives 640 and "010"
        // gives 8. The *end test then rejects trailing text such as "640px".
        long long parsed = std::strtoll(digits.c_str(), &end, 0);
        if (digits.empty() || *end != 0 || parsed < integer->minimum || parsed > integer->maximum) {
            diagnostics.error(fileIndex, number, valueColumn,
                              std::string(key) + " must be a number from " + std::to_string(integer->minimum) + " to " +
                                  std::to_string(integer->maximum));
            continue;
        }
        // A repeated key simply overwrites the earlier value.
        config.*(integer->field) = static_cast<int32_t>(parsed);
        if (key == "width") widthLine = number, widthColumn = valueColumn;
        if (key == "height") heightLine = number, heightColumn = valueColumn;
    }
    // 0 and 0 means the desktop size. Otherwise width 100 with height 480 is reported on the width
    // line, and width 640 with height 8 on the height line.
    bool desktop = config.width == 0 && config.height == 0;
    if (!desktop && (config.width < 128 || config.height < 16))
        diagnostics.error(fileIndex, config.width < 128 ? widthLine : heightLine,
                          config.width < 128 ? widthColumn : heightColumn,
                          "the screen is 128..8192 wide and 16..8192 high (0 and 0: the desktop's size)");
    return config;
}

}  // namespace qn::qncom
