// System utility services on texts: the tokenizer, and the lengths of a row of strings.
#include "app/system_utility_command.h"
#include "app/utility_tokenizer.h"
#include "interp/variables.h"

namespace qn {

namespace {

// A reference value's element `k` places further on, as variable and element.
struct ElementRef {
    int32_t variable;
    int64_t element;
};
ElementRef elementAfter(int64_t reference, int64_t k) {
    return {referenceVariable(reference), referenceElement(reference) + k};
}

// 22: the tokens of text1 go to the string array that value1 references, their kinds to the
// number array of value2; value3 references the element that carries an open block comment from
// line to line.
int tokenize(const UtilityCall& call) {
    const ElementRef state = elementAfter(call.value3, 0);
    const Tokenization tokens = tokenizeLine(call.text1, getIntElement(state.variable, state.element));
    for (const TokenStore& store : tokens.stores) {
        const ElementRef text = elementAfter(call.value1, store.index);
        if (setTextElement(text.variable, text.element, store.text.data(), static_cast<uint32_t>(store.text.size())) !=
            0)
            return -1;
        if (store.kind == kNoTokenKind) continue;
        const ElementRef kind = elementAfter(call.value2, store.index);
        if (setIntElement(kind.variable, kind.element, store.kind) != 0) return -1;
    }
    if (tokens.stateWritten && setIntElement(state.variable, state.element, tokens.commentState) != 0) return -1;
    return call.storeInt(tokens.count);
}

// 23: the byte length of each string from the one value1 references into the numbers from the
// one value2 references, up to and including the first empty string (an element past the
// array's end is empty); the number of non-empty strings is the result.
int measureTexts(const UtilityCall& call) {
    int64_t k = 0;
    for (;; ++k) {
        const ElementRef text = elementAfter(call.value1, k);
        uint32_t length = 0;
        getTextElement(text.variable, text.element, &length);
        const ElementRef number = elementAfter(call.value2, k);
        if (setIntElement(number.variable, number.element, length) != 0) return -1;
        if (length == 0) break;
    }
    return call.storeInt(k);
}

constexpr UtilityEntry kTextServices[] = {
    {22, tokenize},
    {23, measureTexts},
};

}  // namespace

std::span<const UtilityEntry> textUtilityServices() { return kTextServices; }

}  // namespace qn
