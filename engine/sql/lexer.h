// Splits Oracle-dialect SQL (and PL/SQL) text into tokens. Keywords are ordinary
// identifiers: the parser recognises them by their upper-case spelling.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kdb::sql {

enum class TokenKind {
    Identifier,       // unquoted name or keyword; `value` is folded to upper case
    QuotedIdentifier, // "Name"; `value` keeps its case
    String,           // 'text'; `value` has doubled quotes undone
    Number,           // 12, 1.5, .5, 1e3; `value` is the text as written
    Bind,             // :NAME or :1; `value` is the name in upper case, without the colon
    Operator,         // ( ) , . ; + - * / || = <> != ^= < > <= >= (+) := => .. @ % ~=
    End,
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string value;
    int line = 1;           // 1-based
    int column = 1;         // 1-based, in bytes
    std::size_t offset = 0; // byte offset of the first character in the source
    std::size_t length = 0; // bytes of source text the token covers

    bool is(TokenKind k, std::string_view v) const { return kind == k && value == v; }
    bool isOp(std::string_view op) const { return kind == TokenKind::Operator && value == op; }
    // An unquoted identifier with this upper-case spelling.
    bool isWord(std::string_view word) const { return kind == TokenKind::Identifier && value == word; }
};

// Tokenises the whole text; the last token is End. Comments and blanks are skipped.
// Throws kdb::Error: ORA-01756 for an unterminated string, ORA-01740 for an
// unterminated quoted identifier, ORA-00911 for a character the language has no use for.
std::vector<Token> tokenize(std::string_view text);

// At most the first `count` tokens, for telling what a statement is without reading all
// of it; End is last only when the text ends within them. Never throws: a token it cannot
// read ends the list early (without End), leaving the error to the statement's parser.
std::vector<Token> leadingTokens(std::string_view text, std::size_t count);

// Upper-cases ASCII letters only (identifiers may carry UTF-8 bytes that stay as they are).
std::string upperAscii(std::string_view text);
std::string lowerAscii(std::string_view text);

} // namespace kdb::sql
