/*
 * Splits one source line into tokens for the expression parser, each with the byte columns it
 * covers. tokenize skips blanks and then reads a name (a leading '@' marks a system name), a
 * number through readNumber, a quoted text or punctuation through readPunct. The list always ends
 * with a default token whose begin equals its end. Reading stops at the first Invalid token, and
 * `message` then explains it. decodeString later turns a quoted text token into its characters.
 */
#include "compiler/lexer.h"

#include <cerrno>
#include <cstdlib>

namespace qn::qncom {
namespace {

// The punctuation token at `text` (which is not empty) and its length, or Punct::None.
Punct readPunct(std::string_view text, size_t& length) {
    // Past the end `second` is 0, so a last character falls back to its one-character form.
    // `length` starts at 2 so each two-character match can return at once, and every
    // single-character branch resets it to 1.
    char second = text.size() > 1 ? text[1] : 0;
    length = 2;
    switch (text[0]) {
        case '=':
            if (second == '=') return Punct::Eq;
            length = 1;
            return Punct::Assign;
        case '!':
            if (second == '=') return Punct::Ne;
            length = 1;
            return Punct::Bang;
        case '<':
            if (second == '=') return Punct::Le;
            length = 1;
            return Punct::Lt;
        case '>':
            if (second == '=') return Punct::Ge;
            length = 1;
            return Punct::Gt;
        case '&':
            if (second == '&') return Punct::AndAnd;
            if (second == '=') return Punct::AmpAssign;
            length = 1;
            return Punct::Amp;
        case '|':
            if (second == '|') return Punct::OrOr;
            if (second == '=') return Punct::PipeAssign;
            length = 1;
            return Punct::Pipe;
        case '+':
            if (second == '+') return Punct::PlusPlus;
            if (second == '=') return Punct::PlusAssign;
            length = 1;
            return Punct::Plus;
        case '-':
            if (second == '-') return Punct::MinusMinus;
            if (second == '=') return Punct::MinusAssign;
            length = 1;
            return Punct::Minus;
        case '*':
            if (second == '=') return Punct::StarAssign;
            length = 1;
            return Punct::Star;
        case '/':
            if (second == '=') return Punct::SlashAssign;
            length = 1;
            return Punct::Slash;
        case '%':
            if (second == '=') return Punct::PercentAssign;
            length = 1;
            return Punct::Percent;
        case '^':
            if (second == '=') return Punct::CaretAssign;
            length = 1;
            return Punct::Caret;
        default: break;
    }
    // Reached only for characters that have no two-character form.
    length = 1;
    switch (text[0]) {
        case '(': return Punct::LParen;
        case ')': return Punct::RParen;
        case '[': return Punct::LBracket;
        case ']': return Punct::RBracket;
        case '{': return Punct::LBrace;
        case '}': return Punct::RBrace;
        case ',': return Punct::Comma;
        case '~': return Punct::Tilde;
        case '`': return Punct::Backtick;
        case '#': return Punct::Hash;
        default: return Punct::None;
    }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a number at `pos`; returns false with a message when it is malformed or too large.
bool readNumber(std::string_view line, size_t& pos, Token& token, std::string& message) {
    size_t start = pos;
    // Hexadecimal numbers can use all 64 bits and are reinterpreted as signed, so
    // 0xFFFFFFFFFFFFFFFF becomes -1. The loop keeps shifting past 16 digits, but the digit count
    // below rejects such a number.
    if (line[pos] == '0' && pos + 1 < line.size() && (line[pos + 1] == 'x' || line[pos + 1] == 'X')) {
        pos += 2;
        uint64_t value = 0;
        int digits = 0;
        for (; pos < line.size() && hexValue(line[pos]) >= 0; ++pos, ++digits)
            value = (value << 4) | static_cast<uint64_t>(hexValue(line[pos]));
        if (digits == 0 || digits > 16) {
            message = digits ? "hexadecimal number has more than 16 digits" : "hexadecimal digits expected after 0x";
            return false;
        }
        token.kind = TokenKind::Integer;
        token.integer = static_cast<int64_t>(value);
    } else {
        while (pos < line.size() && isDigit(line[pos])) ++pos;
        bool isReal = false;
        // A dot counts only when a digit follows it, so in `1.` the dot is left for the next
        // token.
        if (pos + 1 < line.size() && line[pos] == '.' && isDigit(line[pos + 1])) {
            isReal = true;
            for (++pos; pos < line.size() && isDigit(line[pos]);) ++pos;
        }
        // An `e` with no digits after its optional sign is not taken into the number. It is left
        // for the trailing-character check below.
        if (pos < line.size() && (line[pos] == 'e' || line[pos] == 'E')) {
            size_t exponent = pos + 1;
            if (exponent < line.size() && (line[exponent] == '+' || line[exponent] == '-')) ++exponent;
            if (exponent < line.size() && isDigit(line[exponent])) {
                isReal = true;
                for (pos = exponent; pos < line.size() && isDigit(line[pos]);) ++pos;
            }
        }
        std::string digits(line.substr(start, pos - start));
        // Cleared so that ERANGE reflects only the strtoull call below. The result of strtod is
        // not checked against errno.
        errno = 0;
        if (isReal) {
            token.kind = TokenKind::Real;
            token.real = std::strtod(digits.c_str(), nullptr);
        } else {
            token.kind = TokenKind::Integer;
            uint64_t value = std::strtoull(digits.c_str(), nullptr, 10);
            // 9223372036854775808 is allowed so that its negation gives the smallest integer.
            if (errno == ERANGE || value > 9223372036854775808ull) {
                message = "integer constant is too large for 64 bits";
                return false;
            }
            token.integer = static_cast<int64_t>(value);
        }
    }
    // A number that runs straight into a name character, as in `12ab`, is refused rather than
    // split into two tokens.
    if (pos < line.size() && isIdentifierChar(line[pos])) {
        message = "invalid character '" + std::string(1, line[pos]) + "' in a number";
        return false;
    }
    return true;
}

}  // namespace

// `pos` lets the caller start reading partway through the line. Blanks are spaces, tabs and
// carriage returns.
void tokenize(std::string_view line, size_t pos, std::vector<Token>& tokens, std::string& message) {
    tokens.clear();
    while (true) {
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r')) ++pos;
        Token token;
        token.begin = static_cast<uint32_t>(pos);
        if (pos >= line.size()) {
            token.end = token.begin;
            tokens.push_back(token);
            return;
        }
        char c = line[pos];
        // An '@' that is not followed by a name start falls through to readPunct, which returns
        // None for it, so the token becomes Invalid.
        if (isIdentifierStart(c) || (c == '@' && pos + 1 < line.size() && isIdentifierStart(line[pos + 1]))) {
            token.kind = c == '@' ? TokenKind::SystemName : TokenKind::Identifier;
            for (++pos; pos < line.size() && isIdentifierChar(line[pos]);) ++pos;
        } else if (isDigit(c) || (c == '.' && pos + 1 < line.size() && isDigit(line[pos + 1]))) {
            // `.5` gets its own message. `pos` is not advanced, so this Invalid token covers no
            // characters.
            if (c == '.') {
                message = "write reals with a leading digit (0.5)";
                token.kind = TokenKind::Invalid;
            } else if (!readNumber(line, pos, token, message)) {
                token.kind = TokenKind::Invalid;
            }
        } else if (c == '"') {
            token.kind = TokenKind::String;
            // A backslash skips the character after it, so `\"` does not close the text. An
            // unclosed text becomes Invalid and runs to the end of the line.
            for (++pos; pos < line.size() && line[pos] != '"'; ++pos)
                if (line[pos] == '\\' && pos + 1 < line.size()) ++pos;
            if (pos >= line.size()) {
                message = "text constant is not closed with \"";
                token.kind = TokenKind::Invalid;
            } else {
                ++pos;
            }
        } else {
            size_t length = 0;
            token.punct = readPunct(line.substr(pos), length);
            if (token.punct != Punct::None) {
                token.kind = TokenKind::Punct;
                pos += length;
            } else {
                // Bytes of 0x80 or above, such as Shift-JIS lead bytes, are reported without
                // echoing the byte itself.
                message = static_cast<unsigned char>(c) >= 0x80 ? "unexpected character (names are ASCII)"
                                                                : "unexpected character '" + std::string(1, c) + "'";
                token.kind = TokenKind::Invalid;
            }
        }
        token.end = static_cast<uint32_t>(pos);
        tokens.push_back(token);
        // The end token is still appended after an Invalid one, so the parser finds its
        // terminator. The rest of the line is never read.
        if (token.kind == TokenKind::Invalid) {
            Token end;
            end.begin = end.end = token.end;
            tokens.push_back(end);
            return;
        }
    }
}

// `literal` includes both quotes, which the loop bounds skip. The check `i + 2 < size` makes a
// backslash just before the closing quote come out as itself. Escapes: `\n` and `\t` become
// control characters, and any other escaped character, such as `\"`, stands for itself.
void decodeString(std::string_view literal, std::string& out) {
    out.clear();
    for (size_t i = 1; i + 1 < literal.size(); ++i) {
        char c = literal[i];
        if (c == '\\' && i + 2 < literal.size()) {
            char next = literal[++i];
            out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        } else {
            out += c;
        }
    }
}

}  // namespace qn::qncom
