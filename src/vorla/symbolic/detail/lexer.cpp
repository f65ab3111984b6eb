#include "vorla/symbolic/detail/lexer.h"
#include "vorla/symbolic/detail/quoting.h"

namespace vorla::symbolic::detail {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isNameStart(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || u >= 0x80;
}

bool isNameChar(char c) {
    return isNameStart(c) || isDigit(c);
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::size_t skipDigits(std::string_view text, std::size_t i) {
    while (i < text.size() && isDigit(text[i])) ++i;
    return i;
}

/// Lexes a number starting at `start`: digits [. digits] [(e|E) [+|-] digits], or . digits ....
Token lexNumber(std::string_view text, std::size_t start) {
    std::size_t i = skipDigits(text, start);
    bool isFloat = false;
    if (i < text.size() && text[i] == '.') {
        isFloat = true;
        i = skipDigits(text, i + 1);
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && isDigit(text[j])) {
            isFloat = true;
            i = skipDigits(text, j);
        }
    }
    if (i < text.size() && (isNameChar(text[i]) || text[i] == '.')) {
        std::size_t end = i;
        while (end < text.size() && (isNameChar(text[end]) || text[end] == '.')) ++end;
        throw SyntaxError{start, "invalid number " + quotedText(text.substr(start, end - start))};
    }
    return {Token::Kind::Number, text.substr(start, i - start), start, isFloat};
}

Token::Kind punctuation(char c) {
    switch (c) {
        case '+':
            return Token::Kind::Plus;
        case '-':
            return Token::Kind::Minus;
        case '*':
            return Token::Kind::Star;
        case '/':
            return Token::Kind::Slash;
        case '^':
            return Token::Kind::Power;
        case '(':
            return Token::Kind::LeftParen;
        case ')':
            return Token::Kind::RightParen;
        case ',':
            return Token::Kind::Comma;
        default:
            return Token::Kind::End;
    }
}

}  // namespace

std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (isSpace(c)) {
            ++i;
        } else if (isDigit(c) || (c == '.' && i + 1 < text.size() && isDigit(text[i + 1]))) {
            tokens.push_back(lexNumber(text, i));
            i += tokens.back().text.size();
        } else if (isNameStart(c)) {
            std::size_t end = i;
            while (end < text.size() && isNameChar(text[end])) ++end;
            tokens.push_back({Token::Kind::Name, text.substr(i, end - i), i});
            i = end;
        } else if (c == '*' && i + 1 < text.size() && text[i + 1] == '*') {
            tokens.push_back({Token::Kind::Power, text.substr(i, 2), i});
            i += 2;
        } else if (const Token::Kind kind = punctuation(c); kind != Token::Kind::End) {
            tokens.push_back({kind, text.substr(i, 1), i});
            ++i;
        } else {
            throw SyntaxError{i, "unexpected character '" + std::string(1, c) + "'"};
        }
    }
    tokens.push_back({Token::Kind::End, text.substr(text.size()), text.size()});
    return tokens;
}

std::size_t characterPosition(std::string_view text, std::size_t offset) {
    std::size_t position = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++position;
    return position;
}

std::string describe(const Token& token) {
    if (token.kind == Token::Kind::End) return "the end of the text";
    return quotedText(token.text);
}

}  // namespace vorla::symbolic::detail
