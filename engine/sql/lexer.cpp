/*
 * Turns SQL and PL/SQL text into a vector of tokens, each with a kind, a normalised value, a line,
 * a byte column, a byte offset and a length. The public functions build a Lexer over a string_view
 * and call run, which alternates between skipping blanks and comments and scanning one token until
 * the text ends or a token limit is reached. The Lexer keeps a byte position plus the current line
 * and where that line starts, and only advance updates them, so every token's line and column come
 * from that shared state. Scanning errors throw: tokenize lets them escape, while leadingTokens
 * keeps the tokens read before the failure.
 */
#include "engine/sql/lexer.h"

#include "engine/kdb.h"

namespace kdb::sql {

std::string upperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// This mirrors upperAscii: bytes outside A–Z, including UTF-8 bytes, are kept as they are.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

namespace {

bool isIdentStart(unsigned char c) {
    // Bytes 0x80 and up may start an identifier, so names written in UTF-8 letters are read whole.
    // Digits, '_', '$' and '#' may only follow the first character.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

bool isIdentChar(unsigned char c) {
    return isIdentStart(c) || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

class Lexer {
public:
    explicit Lexer(std::string_view text) : s_(text) {}

    // Appends tokens to `out` until the text ends (with End) or `out` holds `limit`.
    void run(std::vector<Token>& out, std::size_t limit) {
        // `limit` is compared with the whole size of `out`, so tokens already in it count toward
        // the limit. When the limit is reached first, no End token is pushed.
        while (out.size() < limit) {
            skipBlanksAndComments();
            Token t;
            t.line = line_;
            // The column is 1-based and counts bytes from the start of the current line.
            t.column = static_cast<int>(pos_ - lineStart_) + 1;
            t.offset = pos_;
            if (pos_ >= s_.size()) {
                t.kind = TokenKind::End;
                out.push_back(std::move(t));
                return;
            }
            scan(t);
            t.length = pos_ - t.offset;
            out.push_back(std::move(t));
        }
    }

private:
    char peek(std::size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }

    // Every step goes through here so that line_ and lineStart_ stay in step with pos_. Moving
    // pos_ any other way would skew the line and column of later tokens.
    void advance() {
        if (s_[pos_] == '\n') {
            ++line_;
            lineStart_ = pos_ + 1;
        }
        ++pos_;
    }

    void skipBlanksAndComments() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                advance();
            } else if (c == '-' && peek(1) == '-') {
                // A line comment stops before its newline, which the blank branch then consumes
                // and counts.
                while (pos_ < s_.size() && s_[pos_] != '\n')
                    advance();
            } else if (c == '/' && peek(1) == '*') {
                advance();
                advance();
                // An unclosed block comment runs to the end of the text without an error, and the
                // next token is End.
                while (pos_ < s_.size() && !(s_[pos_] == '*' && peek(1) == '/'))
                    advance();
                if (pos_ < s_.size()) {
                    advance();
                    advance();
                }
            } else {
                return;
            }
        }
    }

    void scan(Token& t) {
        unsigned char c = static_cast<unsigned char>(s_[pos_]);
        if (isIdentStart(c)) {
            std::size_t start = pos_;
            while (pos_ < s_.size() && isIdentChar(static_cast<unsigned char>(s_[pos_])))
                advance();
            t.kind = TokenKind::Identifier;
            // The parser compares against the upper-cased value. The text as written can still be
            // found through the token's offset and length.
            t.value = upperAscii(s_.substr(start, pos_ - start));
            return;
        }
        if (c == '"') {
            advance();
            std::size_t start = pos_;
            // There is no escape for '"' inside a quoted identifier: the first quote closes it.
            while (pos_ < s_.size() && s_[pos_] != '"')
                advance();
            if (pos_ >= s_.size())
                throw oraError(ora::MissingDoubleQuote);
            t.kind = TokenKind::QuotedIdentifier;
            t.value = std::string(s_.substr(start, pos_ - start));
            advance();
            if (t.value.empty())
                throw oraError(ora::ZeroLengthIdentifier);
            return;
        }
        if (c == '\'') {
            advance();
            std::string text;
            // Two quotes in a row inside a string stand for one quote, so 'it''s' yields it's.
            for (;;) {
                if (pos_ >= s_.size())
                    throw oraError(ora::UnterminatedString);
                if (s_[pos_] == '\'') {
                    if (peek(1) == '\'') {
                        text += '\'';
                        advance();
                        advance();
                        continue;
                    }
                    advance();
                    break;
                }
                text += s_[pos_];
                advance();
            }
            t.kind = TokenKind::String;
            t.value = std::move(text);
            return;
        }
        // A dot followed by a digit starts a number, as in ".5". A lone '.' falls through to the
        // operator tables.
        if (isDigit(static_cast<char>(c)) || (c == '.' && isDigit(peek(1)))) {
            scanNumber(t);
            return;
        }
        // After the colon a bind name follows the identifier rules, except that it may also start
        // with a digit, so ":1" is a bind. A colon followed by anything else is left for ":=" or
        // the error below.
        if (c == ':' && (isIdentStart(static_cast<unsigned char>(peek(1))) || isDigit(peek(1)))) {
            advance();
            std::size_t start = pos_;
            while (pos_ < s_.size() && isIdentChar(static_cast<unsigned char>(s_[pos_])))
                advance();
            t.kind = TokenKind::Bind;
            t.value = upperAscii(s_.substr(start, pos_ - start));
            return;
        }
        // This is checked before the one-character table, so "( + )" becomes a single token
        // instead of three.
        if (c == '(' && outerJoinMarkAhead())
            return finishOuterJoinMark(t);
        static constexpr std::string_view twoChar[] = {
            "||", "<>", "!=", "^=", "~=", "<=", ">=", ":=", "=>", ".."};
        // Two-character operators are tried first so that "<=" is not split into "<" and "=". '!',
        // '^' and '~' are only accepted as part of these pairs.
        for (std::string_view op : twoChar) {
            if (s_.substr(pos_, 2) == op) {
                advance();
                advance();
                t.kind = TokenKind::Operator;
                t.value = std::string(op);
                return;
            }
        }
        static constexpr std::string_view oneChar = "(),.;+-*/=<>@%";
        if (oneChar.find(static_cast<char>(c)) != std::string_view::npos) {
            advance();
            t.kind = TokenKind::Operator;
            t.value = std::string(1, static_cast<char>(c));
            return;
        }
        // This is reached for characters such as '?', '&', '!' on its own, or a ':' that starts no
        // bind and no ":=".
        throw oraError(ora::InvalidCharacter);
    }

    void scanNumber(Token& t) {
        std::size_t start = pos_;
        while (isDigit(peek()))
            advance();
        // "1..10" is a range in PL/SQL: the dots are not a decimal point.
        if (peek() == '.' && peek(1) != '.') {
            advance();
            while (isDigit(peek()))
                advance();
        }
        // An exponent needs a digit after the 'e' or after its sign. In "1e" the 'e' is left alone
        // and starts an identifier.
        if ((peek() == 'e' || peek() == 'E') &&
            (isDigit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && isDigit(peek(2))))) {
            advance();
            if (peek() == '+' || peek() == '-')
                advance();
            while (isDigit(peek()))
                advance();
        }
        t.kind = TokenKind::Number;
        t.value = std::string(s_.substr(start, pos_ - start));
    }

    // "(+)" with optional blanks inside is the outer-join mark.
    bool outerJoinMarkAhead() const {
        // Only spaces and tabs may sit between the marks, so "(\n+)" is read as three separate
        // tokens.
        std::size_t p = pos_ + 1;
        while (p < s_.size() && (s_[p] == ' ' || s_[p] == '\t'))
            ++p;
        if (p >= s_.size() || s_[p] != '+')
            return false;
        ++p;
        while (p < s_.size() && (s_[p] == ' ' || s_[p] == '\t'))
            ++p;
        return p < s_.size() && s_[p] == ')';
    }

    void finishOuterJoinMark(Token& t) {
        // outerJoinMarkAhead has already seen the ')', so this loop stops within the text. Going
        // through advance keeps the line count correct.
        while (s_[pos_] != ')')
            advance();
        advance();
        t.kind = TokenKind::Operator;
        t.value = "(+)";
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    int line_ = 1;
    std::size_t lineStart_ = 0;
};

} // namespace

std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> out;
    // The limit is the largest size_t, so only the end of the text or an error stops the run.
    Lexer(text).run(out, static_cast<std::size_t>(-1));
    return out;
}

std::vector<Token> leadingTokens(std::string_view text, std::size_t count) {
    std::vector<Token> out;
    try {
        Lexer(text).run(out, count);
    } catch (const Error&) {
        // The tokens before the bad one stay; the statement's own parser reports it.
    }
    return out;
}

} // namespace kdb::sql
