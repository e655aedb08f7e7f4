#include "interp/variable_utility.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/shift_jis.h"
#include "base/sjis_width.h"
#include "base/text_encoding.h"
#include "definitions/command_numbers.h"
#include "interp/argument_decoder.h"
#include "interp/errors.h"
#include "interp/expression_evaluator.h"
#include "interp/system_variables.h"
#include "interp/variable_definitions.h"
#include "interp/variables.h"

namespace qn {

namespace {

namespace varop = command::varop;
namespace varinfo = command::varinfo;

struct ElementRef {
    int32_t variable = 0;
    int64_t element = 0;
};

// The variable and element argument k's expression named.
ElementRef namedElement(int k) {
    const int p = args.position(k);
    return {args.argVariable[p], args.argElement[p]};
}

int64_t intArgument(int k, int64_t absent) { return args.given(k) ? args.argValue[args.position(k)] : absent; }

// System variables carry the type the compiler gave them, user variables their declared one.
uint8_t typeOf(int32_t variable) {
    return variable >= 0 && variable < variables.count ? variables[variable].type : kTypeUndefined;
}

bool isNumeric(uint8_t type) { return type == kTypeInteger || type == kTypeReal; }

// Element values; a system variable's value is computed by its reader.
std::string readText(ElementRef ref) {
    if (ref.variable < kFirstUserVariable) {
        char buffer[kTextBufferSize];
        return std::string(buffer, systemText(ref.variable, ref.element, buffer));
    }
    uint32_t length = 0;
    const char* text = getTextElement(ref.variable, ref.element, &length);
    return std::string(text, length);
}

int64_t readInt(ElementRef ref) {
    return ref.variable < kFirstUserVariable ? systemInt(ref.variable, ref.element)
                                             : getIntElement(ref.variable, ref.element);
}

double readReal(ElementRef ref) {
    return ref.variable < kFirstUserVariable ? systemReal(ref.variable, ref.element)
                                             : getRealElement(ref.variable, ref.element);
}

// ---- Number <-> text ----------------------------------------------------------------------

int convertNumberText(ElementRef source, ElementRef destination) {
    const uint8_t from = typeOf(source.variable);
    const uint8_t to = typeOf(destination.variable);
    if (from == kTypeText && isNumeric(to)) {
        const std::string text = readText(source);
        int64_t integer = 0;
        double real = 0.0;
        bool isReal = false;
        if (!parseNumberText(text.data(), static_cast<uint32_t>(text.size()), integer, real, isReal)) return -1;
        return isReal ? setRealElement(destination.variable, destination.element, real)
                      : setIntElement(destination.variable, destination.element, integer);
    }
    if (!isNumeric(from) || to != kTypeText)
        return reportScriptError(ErrorCode::ConversionNeedsNumberAndText, Severity::Stop);
    // Even the largest double printed with "%f" (309 digits and 7 more) fits.
    char buffer[400];
    const int length = from == kTypeInteger
                           ? std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(readInt(source)))
                           : std::snprintf(buffer, sizeof buffer, "%f", readReal(source));
    return setTextElement(destination.variable, destination.element, buffer, static_cast<uint32_t>(length));
}

// ---- Text operations ----------------------------------------------------------------------

// Keeps (substring) or removes the characters from the start argument on, as many as the length
// argument gives (default: all the rest). Start and length are compared as unsigned numbers, so
// a negative one is beyond the end as well.
int cutCharacters(std::string& text, bool keep, ErrorCode startError, ErrorCode lengthError) {
    const uint64_t count = sjisCharCount(text);
    const auto start = static_cast<uint64_t>(intArgument(varop::kStart, 0));
    if (start > count) return reportScriptError(startError, Severity::Stop);
    const auto length = static_cast<uint64_t>(intArgument(varop::kLength, static_cast<int64_t>(count - start)));
    if (length > count - start) return reportScriptError(lengthError, Severity::Stop);
    text = keep ? sjisSubstring(text, start, length) : sjisRemove(text, start, length);
    return 0;
}

template <LetterCase Case, bool WideLetters>
int changeCase(std::string& text) {
    changeLetterCase(text, Case, WideLetters);
    return 0;
}

struct TextStep {
    int argument;
    int (*apply)(std::string& text);  // 0, or -1 after a report
};

// In the order they are applied, each to the result of the one before.
constexpr TextStep kTextSteps[] = {
    {varop::kSubstring,
     [](std::string& t) {
         return cutCharacters(t, true, ErrorCode::SubstringStartBeyondEnd, ErrorCode::SubstringLengthBeyondEnd);
     }},
    {varop::kRemove,
     [](std::string& t) {
         return cutCharacters(t, false, ErrorCode::RemoveStartBeyondEnd, ErrorCode::RemoveLengthBeyondEnd);
     }},
    {varop::kWide,
     [](std::string& t) {
         t = sjisToWide(t);
         return 0;
     }},
    {varop::kNarrow,
     [](std::string& t) {
         t = sjisToNarrow(t);
         return 0;
     }},
    {varop::kUpper, changeCase<LetterCase::upper, false>},
    {varop::kUpperWide, changeCase<LetterCase::upper, true>},
    {varop::kLower, changeCase<LetterCase::lower, false>},
    {varop::kLowerWide, changeCase<LetterCase::lower, true>},
};

int applyTextSteps(ElementRef source, ElementRef destination) {
    const bool any = std::any_of(std::begin(kTextSteps), std::end(kTextSteps),
                                 [](const TextStep& step) { return args.given(step.argument); });
    if (!any) return 0;
    if (typeOf(source.variable) != kTypeText || typeOf(destination.variable) != kTypeText)
        return reportScriptError(ErrorCode::NotATextVariable, Severity::Stop);
    std::string text = readText(source);
    for (const TextStep& step : kTextSteps) {
        if (args.given(step.argument) && step.apply(text) != 0) return -1;
    }
    // Widening can double the length; the cut keeps whole characters.
    return setTextElement(destination.variable, destination.element, text.data(),
                          static_cast<uint32_t>(sjisFitLength(text, kMaxTextLength)));
}

// ---- One-dimensional arrays ---------------------------------------------------------------

enum ArrayMessage {
    kBadNewSize,
    kResizeNotOneDimensional,
    kInsertNotOneDimensional,
    kRemoveNotOneDimensional,
    kArrayMessageCount
};

constexpr const char* kArrayMessagesUtf8[kArrayMessageCount] = {
    "変更後の配列サイズが不正です。",
    "配列サイズを変更しようとしましたが、この変数は１次元配列ではありません。",
    "配列挿入処理をしようとしましたが、この変数は１次元配列ではありません。",
    "配列削除処理をしようとしましたが、この変数は１次元配列ではありません。",
};

// A plain message box: the command only ends the task's turn, the engine goes on.
int showArrayMessage(ArrayMessage message) {
    static const std::array<std::string, kArrayMessageCount> texts = [] {
        std::array<std::string, kArrayMessageCount> converted;
        for (int i = 0; i < kArrayMessageCount; ++i) converted[i] = utf8ToSjis(kArrayMessagesUtf8[i]);
        return converted;
    }();
    showMessage(errors.caption.c_str(), "%s", texts[message].c_str());
    return -1;
}

// Calls `visit` with each element array the variable has; a text variable's capacities move
// together with its texts.
template <typename Visit>
void forEachElementArray(VariableRecord& record, Visit visit) {
    if (record.ints) visit(record.ints);
    if (record.reals) visit(record.reals);
    if (record.texts) {
        visit(record.texts);
        visit(record.textCapacity);
    }
}

template <typename T>
void fillEmpty(T* array, int64_t from, int64_t to) {
    std::fill(array + from, array + to, T{});
}

// Elements [from, to) become 0, 0.0 or the empty text; their texts are freed.
void emptyElements(VariableRecord& record, int64_t from, int64_t to) {
    if (record.texts) {
        for (int64_t i = from; i < to; ++i) std::free(record.texts[i]);
    }
    forEachElementArray(record, [&](auto* array) { fillEmpty(array, from, to); });
}

template <typename T>
bool reallocate(T*& array, int64_t count) {
    T* moved = static_cast<T*>(std::realloc(array, static_cast<size_t>(count) * sizeof(T)));
    if (!moved) return false;
    array = moved;
    return true;
}

int resizeArray(VariableRecord& record, int p) {
    const int64_t oldCount = record.elementCount;
    const int64_t newCount = applyOperator(args.argOperator[p], oldCount, args.argValue[p]);
    if (newCount <= 0) return showArrayMessage(kBadNewSize);
    if (newCount > kMaxElements)
        return reportScriptError(ErrorCode::TooManyElements, Severity::Stop, static_cast<int>(kMaxElements));
    if (newCount < oldCount) {
        emptyElements(record, newCount, oldCount);
        // A shrinking realloc that fails leaves the larger block, which still serves.
        forEachElementArray(record, [&](auto*& array) { reallocate(array, newCount); });
    } else if (newCount > oldCount) {
        // On failure the arrays grown so far are merely larger than the unchanged count needs.
        bool grown = true;
        forEachElementArray(record, [&](auto*& array) { grown = grown && reallocate(array, newCount); });
        if (!grown) return reportScriptError(ErrorCode::OutOfMemory, Severity::Stop);
        forEachElementArray(record, [&](auto* array) { fillEmpty(array, oldCount, newCount); });
    }
    record.elementCount = newCount;
    record.dims[0] = static_cast<int32_t>(newCount);
    return 0;
}

// An index outside the array changes nothing.
bool insideArray(const VariableRecord& record, int64_t index) { return index >= 0 && index < record.elementCount; }

// The last element drops out; the elements from the index on move up by one and an empty one
// takes the index.
int insertElement(VariableRecord& record, int p) {
    const int64_t index = args.argValue[p];
    if (!insideArray(record, index)) return 0;
    const int64_t last = record.elementCount - 1;
    emptyElements(record, last, last + 1);
    forEachElementArray(record, [&](auto* array) { std::rotate(array + index, array + last, array + last + 1); });
    return 0;
}

// The elements after the index move down by one; the last becomes empty.
int removeElement(VariableRecord& record, int p) {
    const int64_t index = args.argValue[p];
    if (!insideArray(record, index)) return 0;
    emptyElements(record, index, index + 1);
    forEachElementArray(
        record, [&](auto* array) { std::rotate(array + index, array + index + 1, array + record.elementCount); });
    return 0;
}

struct ArrayStep {
    int argument;
    ArrayMessage notOneDimensional;
    int (*apply)(VariableRecord& record, int position);  // 0, or -1 after a report
};

constexpr ArrayStep kArraySteps[] = {
    {varop::kResize, kResizeNotOneDimensional, resizeArray},
    {varop::kInsert, kInsertNotOneDimensional, insertElement},
    {varop::kRemoveAt, kRemoveNotOneDimensional, removeElement},
};

int applyArraySteps(int32_t variable) {
    for (const ArrayStep& step : kArraySteps) {
        if (!args.given(step.argument)) continue;
        if (!variables.isDefinedUser(variable) || variables[variable].dimCount != 1)
            return showArrayMessage(step.notOneDimensional);
        if (step.apply(variables[variable], args.position(step.argument)) != 0) return -1;
    }
    return 0;
}

// ---- Global reset -------------------------------------------------------------------------

int resetSelectedGlobals() {
    // The switches: four groups of integer, then of real, then of text variables.
    static_assert(varop::kResetStr4 == varop::kResetInt1 + 11);
    bool selected[3][4] = {};
    for (int type = 0; type < 3; ++type) {
        for (int group = 0; group < 4; ++group)
            selected[type][group] = intArgument(varop::kResetInt1 + type * 4 + group, 0) != 0;
    }
    return resetGlobalVariables(selected);
}

}  // namespace

int variableUtilityCommand() {
    if (decodeArguments(command::kVarop) != 0) return -1;
    const ElementRef source = namedElement(varop::kSource);
    const ElementRef destination = args.given(varop::kDest) ? namedElement(varop::kDest) : source;
    if (args.given(varop::kConvert)) return convertNumberText(source, destination) != 0 ? -1 : 0;
    if (applyTextSteps(source, destination) != 0) return -1;
    if (applyArraySteps(destination.variable) != 0) return -1;
    if (args.given(varop::kReset) && resetSelectedGlobals() != 0) return -1;
    return 0;
}

int variableQueryCommand() {
    if (decodeArguments(command::kVarinfo) != 0) return -1;
    const int examined = args.position(varinfo::kSource);
    const ElementRef answer = namedElement(varinfo::kVar);
    if (args.given(varinfo::kType) &&
        setIntElement(answer.variable, answer.element, typeOf(args.argVariable[examined])) != 0)
        return -1;
    if (args.given(varinfo::kFirstWide)) {
        const uint32_t length = args.argTextLength[examined];
        if (length == 0) return reportScriptError(ErrorCode::EmptyTextHasNoKind, Severity::Stop);
        const std::string_view text(args.argText[examined], length);
        if (setIntElement(answer.variable, answer.element, charLength(text, 0) == 2 ? 2 : 1) != 0) return -1;
    }
    return 0;
}

}  // namespace qn
