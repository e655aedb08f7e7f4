#include "compiler/compile_state.h"

#include <iconv.h>

#include <algorithm>
#include <unordered_set>

namespace qn::qncom {

const Variable* CompileState::findVariable(int file, std::string_view name) const
{
    if (file >= 0 && file < static_cast<int>(localVariables.size())) {
        auto local = localVariables[file].find(name);
        if (local != localVariables[file].end()) return &variables[local->second];
    }
    auto global = globalVariables.find(name);
    return global == globalVariables.end() ? nullptr : &variables[global->second];
}

const Value* CompileState::findConstant(int file, std::string_view name) const
{
    if (file < 0 || file >= static_cast<int>(visibleConstantFiles.size())) return nullptr;
    for (int visible : visibleConstantFiles[file]) {
        auto found = constants[visible].find(name);
        if (found != constants[visible].end()) return &found->second;
    }
    return nullptr;
}

bool isKeyword(std::string_view word)
{
    static const std::unordered_set<std::string_view> keywords = {
        "if",   "elif",   "else",  "end",     "loop",   "while", "break", "next", "leave", "redo", "jump",
        "call", "return", "const", "include", "global", "local", "keep",  "int",  "real",  "str",  "num",
    };
    return keywords.count(word) != 0;
}

bool toShiftJis(std::string_view utf8, std::string& sjis)
{
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        sjis.assign(utf8);
        return true;
    }
    // One converter for the whole run: opening iconv costs far more than a conversion.
    static iconv_t converter = iconv_open("CP932", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    sjis.resize(utf8.size() * 2 + 4);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* out = sjis.data();
    size_t outLeft = sjis.size();
    if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) return false;
    sjis.resize(sjis.size() - outLeft);
    return true;
}

}  // namespace qn::qncom
