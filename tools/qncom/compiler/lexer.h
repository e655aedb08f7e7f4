// Splits one statement line into tokens. Tokens point into the line; nothing is allocated
// once the token vector has grown to the longest line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qn::qncom {

enum class TokenKind : uint8_t { End, Identifier, Integer, Real, String, SystemName, Punct, Invalid };

enum class Punct : uint8_t {
    None,
    LParen,
    RParen,
    LBracket,
    RBracket,
    LBrace,
    RBrace,
    Comma,
    Assign,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Plus,
    Minus,
    Star,
    Slash,
    Percent,
    Amp,
    Pipe,
    Caret,
    Bang,
    Tilde,
    AndAnd,
    OrOr,
    PlusAssign,
    MinusAssign,
    StarAssign,
    SlashAssign,
    PercentAssign,
    AmpAssign,
    PipeAssign,
    CaretAssign,
    PlusPlus,
    MinusMinus,
    Backtick,
    Hash,
};

struct Token {
    TokenKind kind = TokenKind::End;
    Punct punct = Punct::None;
    uint32_t begin = 0;  // byte offsets in the line
    uint32_t end = 0;
    int64_t integer = 0;
    double real = 0;
};

// Tokenises `line` into `tokens` (always ending with an End token). A malformed token becomes
// Invalid with `message` set; tokenising stops there.
void tokenize(std::string_view line, size_t from, std::vector<Token>& tokens, std::string& message);

// The UTF-8 content of a string literal token, escapes resolved (\" \\ \n \t \{ \}).
void decodeString(std::string_view literal, std::string& out);

// The text of a token.
inline std::string_view tokenText(std::string_view line, const Token& token) {
    return line.substr(token.begin, token.end - token.begin);
}

inline bool isIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool isIdentifierChar(char c) { return isIdentifierStart(c) || (c >= '0' && c <= '9'); }

}  // namespace qn::qncom
