// Recursive-descent parser for the Oracle-dialect SQL the engine runs. The
// expression and query entry points work on their own, so the PL/SQL half can parse
// an expression or a SELECT embedded in a block from its own token stream.
#pragma once

#include "engine/ora_codes.h"
#include "engine/sql/ast.h"
#include "engine/sql/lexer.h"

#include <string_view>
#include <vector>

namespace kdb::sql {

class Parser {
public:
    // `source` must outlive the parser: spans and view texts are cut from it.
    explicit Parser(std::string_view source);
    Parser(std::string_view source, std::vector<Token> tokens, std::size_t position = 0);

    // One whole statement; a trailing ';' is allowed. ORA-00933 when text remains.
    SqlStatement parseStatement();
    // Parsers for parts; they stop at the first token that cannot continue them.
    ExprPtr parseExpression();
    std::unique_ptr<Select> parseSelect();

    std::size_t position() const { return pos_; }
    const Token& peek(std::size_t ahead = 0) const;
    bool atEnd() const { return peek().kind == TokenKind::End; }
    const std::vector<Token>& tokens() const { return tokens_; }

private:
    const Token& next();
    bool acceptWord(std::string_view word);
    bool acceptOp(std::string_view op);
    void expectWord(std::string_view word, int ora = ora::MissingKeyword);
    void expectOp(std::string_view op);
    [[noreturn]] void fail(int ora, std::string_view detail = {}) const;
    Identifier parseIdentifier(int ora = ora::InvalidIdentifier);
    std::vector<Identifier> parseDottedName(int ora = ora::InvalidTableName);
    std::optional<Identifier> parseAlias(bool requireAs);

    std::unique_ptr<Select> parseQueryExpression();
    SelectCore parseSelectCore();
    void parseFrom(SelectCore& core);
    TableRef parseTableRef();
    std::vector<OrderItem> parseOrderBy();
    ExprPtr parseTrim(std::vector<Identifier> name, std::size_t start);

    ExprPtr parseOr();
    ExprPtr parseAnd();
    ExprPtr parseNot();
    ExprPtr parseComparison();
    ExprPtr parseAdditive();
    ExprPtr parseMultiplicative();
    ExprPtr parseUnary();
    ExprPtr parsePrimary();
    ExprPtr parseNameOrCall();
    ExprPtr parseCase();
    ExprPtr finish(ExprPtr e, std::size_t beginToken);

    SqlStatement parseInsert();
    SqlStatement parseUpdate();
    SqlStatement parseDelete();
    SqlStatement parseCreate();
    SqlStatement parseCreateTable(bool temporary);
    SqlStatement parseCreateView(bool orReplace);
    SqlStatement parseCreateIndex(bool unique);
    SqlStatement parseCreateSequence();
    SqlStatement parseCreateUser();
    std::string parsePassword();
    SqlStatement parseGrant();
    SqlStatement parseSetRole();
    void parseRoleChoice(SqlStatement& st, bool withPasswords);
    Identifier parseRoleName();
    std::string parseRolePassword();
    SqlStatement parseDrop();
    SqlStatement parseAlter();
    ColumnDef parseColumnDef();
    TableConstraint parseTableConstraint();
    void parseColumnType(ColumnDef& def);

    std::string_view source_;
    std::vector<Token> tokens_;
    std::size_t pos_ = 0;
};

SqlStatement parseStatement(std::string_view sql);

// True for words that end an expression or clause and so cannot be a bare alias.
bool isReservedWord(std::string_view upperWord);

} // namespace kdb::sql
