/*
 * Recursive-descent parser for an Oracle-style SQL dialect. It tokenizes the source once and walks
 * the token vector with pos_, using one method per statement, clause and precedence level to build
 * SqlStatement, Select and Expr trees. Each method consumes the tokens of its own construct and
 * leaves pos_ on the next one, so the order in which callers peek and accept defines the grammar.
 * Expressions record byte offsets into source_, which lets view bodies and select items keep their
 * original text. Errors are thrown through fail with an ora code.
 */
#include "engine/sql/parser.h"

#include "engine/kdb.h"

#include <algorithm>
#include <array>

namespace kdb::sql {

// Matches exactly, so a word must be given in upper case. These words can never be a bare alias,
// and apart from PRIOR they cannot start an expression.
bool isReservedWord(std::string_view w) {
    static constexpr std::array<std::string_view, 48> words = {
        "SELECT",    "FROM",    "WHERE",  "GROUP", "ORDER", "HAVING",  "UNION",  "MINUS",
        "INTERSECT", "CONNECT", "START",  "AND",   "OR",    "NOT",     "ON",     "JOIN",
        "INNER",     "LEFT",    "RIGHT",  "FULL",  "CROSS", "INTO",    "VALUES", "SET",
        "AS",        "BY",      "IN",     "IS",    "LIKE",  "BETWEEN", "NULL",   "DISTINCT",
        "ALL",       "WHEN",    "THEN",   "ELSE",  "END",   "CASE",    "FOR",    "WITH",
        "USING",     "OUTER",   "EXISTS", "ASC",   "DESC",  "NULLS",   "PRIOR",  "RETURNING"};
    return std::find(words.begin(), words.end(), w) != words.end();
}

Parser::Parser(std::string_view source) : source_(source), tokens_(tokenize(source)) {}

// Resumes parsing inside an existing token list. An End token is appended when missing, so peek
// and next always have a sentinel to stop on.
Parser::Parser(std::string_view source, std::vector<Token> tokens, std::size_t position)
    : source_(source), tokens_(std::move(tokens)), pos_(position) {
    if (tokens_.empty() || tokens_.back().kind != TokenKind::End)
        tokens_.push_back(Token{});
}

const Token& Parser::peek(std::size_t ahead) const {
    // Lookahead past the end is clamped to the last token, which returns End instead of reading
    // out of range.
    std::size_t i = std::min(pos_ + ahead, tokens_.size() - 1);
    return tokens_[i];
}

const Token& Parser::next() {
    const Token& t = tokens_[pos_];
    // The position never moves past the last token, so repeated calls at the end keep returning
    // End.
    if (pos_ + 1 < tokens_.size())
        ++pos_;
    return t;
}

bool Parser::acceptWord(std::string_view word) {
    if (!peek().isWord(word))
        return false;
    next();
    return true;
}

bool Parser::acceptOp(std::string_view op) {
    if (!peek().isOp(op))
        return false;
    next();
    return true;
}

void Parser::expectWord(std::string_view word, int ora) {
    if (!acceptWord(word))
        fail(ora);
}

// Missing punctuation maps to its own error code. Any other operator falls back to
// NotProperlyEnded.
void Parser::expectOp(std::string_view op) {
    if (acceptOp(op))
        return;
    if (op == ")")
        fail(ora::MissingRightParen);
    if (op == "(")
        fail(ora::MissingLeftParen);
    if (op == ",")
        fail(ora::MissingComma);
    if (op == "=")
        fail(ora::MissingEqualSign);
    fail(ora::NotProperlyEnded);
}

// fail always throws. Methods such as parseIdentifier rely on that, because they end with a call
// to it.
void Parser::fail(int ora, std::string_view detail) const {
    throw oraError(ora, detail);
}

// The quoted flag is kept so that later lookups can tell "x" apart from x.
Identifier Parser::parseIdentifier(int ora) {
    const Token& t = peek();
    if (t.kind == TokenKind::QuotedIdentifier) {
        next();
        return {t.value, true};
    }
    if (t.kind == TokenKind::Identifier) {
        next();
        return {t.value, false};
    }
    fail(ora);
}

std::vector<Identifier> Parser::parseDottedName(int ora) {
    std::vector<Identifier> parts;
    parts.push_back(parseIdentifier(ora));
    // A dot joins the name only when an identifier follows it, so in 't.*' the '.' and '*' are
    // left for the caller.
    while (peek().isOp(".") &&
           (peek(1).kind == TokenKind::Identifier || peek(1).kind == TokenKind::QuotedIdentifier)) {
        next();
        parts.push_back(parseIdentifier(ora));
    }
    return parts;
}

// AS always introduces an alias and fails with FromNotFound when no name follows. With requireAs
// set, no bare alias is taken. A bare unquoted alias must not be a reserved word, so 'FROM t
// WHERE' does not read WHERE as an alias.
std::optional<Identifier> Parser::parseAlias(bool requireAs) {
    if (acceptWord("AS"))
        return parseIdentifier(ora::FromNotFound);
    if (requireAs)
        return std::nullopt;
    const Token& t = peek();
    if (t.kind == TokenKind::QuotedIdentifier)
        return parseIdentifier();
    if (t.kind == TokenKind::Identifier && !isReservedWord(t.value))
        return parseIdentifier();
    return std::nullopt;
}

// ---------------------------------------------------------------- statements

SqlStatement parseStatement(std::string_view sql) {
    return Parser(sql).parseStatement();
}

// Dispatches on the first token. After the statement, one optional ';' may follow, and then the
// End token is required.
SqlStatement Parser::parseStatement() {
    SqlStatement st;
    const Token& t = peek();
    if (t.isWord("SELECT") || t.isWord("WITH") || t.isOp("(")) {
        st.kind = StatementKind::Select;
        st.select = parseSelect();
    } else if (t.isWord("INSERT")) {
        st = parseInsert();
    } else if (t.isWord("UPDATE")) {
        st = parseUpdate();
    } else if (t.isWord("DELETE")) {
        st = parseDelete();
    } else if (t.isWord("CREATE")) {
        st = parseCreate();
    } else if (t.isWord("DROP")) {
        st = parseDrop();
    } else if (t.isWord("ALTER")) {
        st = parseAlter();
    } else if (t.isWord("TRUNCATE")) {
        next();
        expectWord("TABLE", ora::MissingKeyword);
        st.kind = StatementKind::TruncateTable;
        st.table = parseDottedName();
    } else if (t.isWord("COMMIT")) {
        next();
        acceptWord("WORK");
        st.kind = StatementKind::Commit;
    } else if (t.isWord("ROLLBACK")) {
        next();
        acceptWord("WORK");
        st.kind = StatementKind::Rollback;
    } else if (t.isWord("GRANT") || t.isWord("REVOKE")) {
        st = parseGrant();
    } else if (t.isWord("SET")) {
        st = parseSetRole();
    } else {
        fail(ora::InvalidStatement);
    }
    acceptOp(";");
    if (!atEnd())
        fail(ora::NotProperlyEnded);
    return st;
}

// An identifier after the table name is an alias unless it is VALUES, SELECT or WITH. A '(' starts
// a column list only when SELECT or WITH does not follow it, so 'INSERT INTO t (SELECT ...)' reads
// as a query. VALUES takes exactly one row.
SqlStatement Parser::parseInsert() {
    SqlStatement st;
    st.kind = StatementKind::Insert;
    expectWord("INSERT", ora::InvalidStatement);
    expectWord("INTO", ora::MissingInto);
    st.table = parseDottedName();
    if (peek().kind == TokenKind::Identifier && !peek().isWord("VALUES") && !peek().isWord("SELECT") &&
        !peek().isWord("WITH"))
        st.alias = parseIdentifier();
    if (peek().isOp("(") && !(peek(1).isWord("SELECT") || peek(1).isWord("WITH"))) {
        next();
        do
            st.columns.push_back(parseIdentifier());
        while (acceptOp(","));
        expectOp(")");
    }
    if (acceptWord("VALUES")) {
        expectOp("(");
        std::vector<ExprPtr> row;
        do
            row.push_back(parseExpression());
        while (acceptOp(","));
        expectOp(")");
        st.values.push_back(std::move(row));
    } else if (peek().isWord("SELECT") || peek().isWord("WITH") || peek().isOp("(")) {
        st.select = parseSelect();
    } else {
        fail(ora::MissingValues);
    }
    return st;
}

SqlStatement Parser::parseUpdate() {
    SqlStatement st;
    st.kind = StatementKind::Update;
    expectWord("UPDATE", ora::InvalidStatement);
    st.table = parseDottedName();
    // Any word other than SET directly after the table is tried as an alias.
    if (!peek().isWord("SET"))
        st.alias = parseAlias(false);
    expectWord("SET", ora::MissingSet);
    do {
        Identifier column = parseIdentifier();
        // "SET t.col = ..." names the column through the alias
        if (acceptOp("."))
            column = parseIdentifier();
        expectOp("=");
        st.assignments.emplace_back(std::move(column), parseExpression());
    } while (acceptOp(","));
    if (acceptWord("WHERE"))
        st.where = parseExpression();
    return st;
}

SqlStatement Parser::parseDelete() {
    SqlStatement st;
    st.kind = StatementKind::Delete;
    expectWord("DELETE", ora::InvalidStatement);
    // FROM is optional, so 'DELETE t' and 'DELETE FROM t' parse alike.
    acceptWord("FROM");
    st.table = parseDottedName();
    if (!peek().isWord("WHERE"))
        st.alias = parseAlias(false);
    if (acceptWord("WHERE"))
        st.where = parseExpression();
    return st;
}

// OR REPLACE is recorded only for views. Before TABLE, INDEX, SEQUENCE or USER it is accepted and
// then dropped, and before ROLE it makes the statement InvalidCreate. FORCE is consumed and must
// be followed by VIEW.
SqlStatement Parser::parseCreate() {
    expectWord("CREATE", ora::InvalidStatement);
    bool orReplace = false;
    if (acceptWord("OR")) {
        expectWord("REPLACE", ora::InvalidOption);
        orReplace = true;
    }
    if (acceptWord("GLOBAL")) {
        expectWord("TEMPORARY", ora::InvalidCreate);
        expectWord("TABLE", ora::InvalidCreate);
        return parseCreateTable(true);
    }
    if (acceptWord("TABLE"))
        return parseCreateTable(false);
    if (acceptWord("FORCE") || peek().isWord("VIEW")) {
        expectWord("VIEW", ora::InvalidCreate);
        return parseCreateView(orReplace);
    }
    if (acceptWord("UNIQUE")) {
        expectWord("INDEX", ora::InvalidCreate);
        return parseCreateIndex(true);
    }
    if (acceptWord("INDEX"))
        return parseCreateIndex(false);
    if (acceptWord("SEQUENCE"))
        return parseCreateSequence();
    if (acceptWord("USER"))
        return parseCreateUser();
    if (!orReplace && acceptWord("ROLE")) {
        // CREATE ROLE name [IDENTIFIED BY password | NOT IDENTIFIED]
        SqlStatement st;
        st.kind = StatementKind::CreateRole;
        st.table = {parseRoleName()};
        if (peek().isWord("IDENTIFIED"))
            st.password = parseRolePassword();
        else if (acceptWord("NOT"))
            acceptWord("IDENTIFIED");
        return st;
    }
    fail(ora::InvalidCreate);
}

// Reads a type name and folds its synonyms. VARCHAR and NVARCHAR2 become VARCHAR2, and NCHAR
// becomes CHAR. DECIMAL, NUMERIC, FLOAT, INTEGER, INT and SMALLINT become NUMBER. NCLOB and LONG
// become CLOB, and TIMESTAMP becomes DATE. CHAR and NCHAR default to length 1, while the other
// character types and RAW require a length. A BYTE or CHAR qualifier is dropped.
void Parser::parseColumnType(ColumnDef& def) {
    const Token& t = peek();
    if (t.kind != TokenKind::Identifier)
        fail(ora::InvalidDatatype);
    std::string type = t.value;
    next();
    if (type == "VARCHAR2" || type == "VARCHAR" || type == "NVARCHAR2" || type == "CHAR" || type == "NCHAR" ||
        type == "RAW") {
        if (acceptOp("(")) {
            if (peek().kind != TokenKind::Number)
                fail(ora::LengthTooLong);
            // The length comes from the numeric token's text, so VARCHAR2(10 CHAR) stores 10.
            def.size = std::stoi(next().value);
            acceptWord("BYTE") || acceptWord("CHAR");
            expectOp(")");
        } else if (type != "CHAR" && type != "NCHAR") {
            fail(ora::MissingLeftParen);
        } else {
            def.size = 1;
        }
        if (type == "VARCHAR" || type == "NVARCHAR2")
            type = "VARCHAR2";
        if (type == "NCHAR")
            type = "CHAR";
    } else if (type == "NUMBER" || type == "DECIMAL" || type == "NUMERIC" || type == "FLOAT") {
        if (acceptOp("(")) {
            if (acceptOp("*")) {
                // NUMBER(*) or NUMBER(*, s) takes precision 38.
                def.size = 38;
            } else {
                if (peek().kind != TokenKind::Number)
                    fail(ora::PrecisionOutOfRange);
                def.size = std::stoi(next().value);
            }
            if (acceptOp(",")) {
                bool negative = acceptOp("-");
                if (peek().kind != TokenKind::Number)
                    fail(ora::PrecisionOutOfRange);
                // A minus before the scale makes it negative, so NUMBER(5, -2) stores scale -2.
                def.scale = std::stoi(next().value) * (negative ? -1 : 1);
            }
            expectOp(")");
        }
        // FLOAT(p) counts binary digits and never rounds to a scale.
        if (type == "FLOAT") {
            def.size = 0;
            def.scale.reset();
        }
        type = "NUMBER";
    } else if (type == "INTEGER" || type == "INT" || type == "SMALLINT") {
        type = "NUMBER";
        // The integer forms fix precision 38 and scale 0.
        def.size = 38;
        def.scale = 0;
    } else if (type == "DATE" || type == "CLOB" || type == "NCLOB" || type == "BLOB" || type == "LONG") {
        if (type == "NCLOB" || type == "LONG")
            type = "CLOB";
    } else if (type == "TIMESTAMP") {
        if (acceptOp("(")) {
            // The fractional-seconds precision token is skipped without checking.
            next();
            expectOp(")");
        }
        type = "DATE";
    } else {
        fail(ora::InvalidDatatype);
    }
    def.type = type;
}

// After the type, column clauses repeat in any order until an unknown word appears. A CONSTRAINT
// name is recorded only for PRIMARY KEY and UNIQUE, and a name followed by no known clause is
// InvalidDatatype. REFERENCES and CHECK are parsed for syntax and then discarded.
ColumnDef Parser::parseColumnDef() {
    ColumnDef def;
    def.name = parseIdentifier();
    parseColumnType(def);
    for (;;) {
        std::optional<Identifier> constraintName;
        if (acceptWord("CONSTRAINT"))
            constraintName = parseIdentifier();
        if (acceptWord("DEFAULT")) {
            def.defaultValue = parseExpression();
        } else if (acceptWord("NOT")) {
            expectWord("NULL", ora::MissingKeyword);
            def.notNull = true;
        } else if (acceptWord("NULL")) {
        } else if (acceptWord("PRIMARY")) {
            expectWord("KEY", ora::MissingKeyword);
            def.primaryKey = true;
            // A primary key column is also marked NOT NULL.
            def.notNull = true;
            def.constraintName = constraintName;
        } else if (acceptWord("UNIQUE")) {
            def.unique = true;
            def.constraintName = constraintName;
        } else if (acceptWord("GENERATED")) {
            // Both 'BY DEFAULT [ON NULL]' and '[ALWAYS]' lead to the same AS IDENTITY, and both
            // set only the identity flag.
            if (acceptWord("BY")) {
                expectWord("DEFAULT", ora::MissingKeyword);
                if (acceptWord("ON"))
                    expectWord("NULL", ora::MissingKeyword);
            } else {
                acceptWord("ALWAYS");
            }
            expectWord("AS", ora::MissingKeyword);
            expectWord("IDENTITY", ora::MissingKeyword);
            def.identity = true;
        } else if (acceptWord("REFERENCES")) {
            parseDottedName();
            if (acceptOp("(")) {
                do
                    parseIdentifier();
                while (acceptOp(","));
                expectOp(")");
            }
        } else if (acceptWord("CHECK")) {
            expectOp("(");
            parseExpression();
            expectOp(")");
        } else {
            if (constraintName)
                fail(ora::InvalidDatatype);
            break;
        }
    }
    return def;
}

// Parses one table-level constraint, with an optional name, into one of four kinds. ON DELETE
// CASCADE and ON DELETE SET NULL are checked for syntax but not recorded.
TableConstraint Parser::parseTableConstraint() {
    TableConstraint c;
    if (acceptWord("CONSTRAINT"))
        c.name = parseIdentifier();
    auto columnList = [&] {
        std::vector<Identifier> cols;
        expectOp("(");
        do
            cols.push_back(parseIdentifier());
        while (acceptOp(","));
        expectOp(")");
        return cols;
    };
    if (acceptWord("PRIMARY")) {
        expectWord("KEY", ora::MissingKeyword);
        c.kind = TableConstraint::Kind::PrimaryKey;
        c.columns = columnList();
    } else if (acceptWord("UNIQUE")) {
        c.kind = TableConstraint::Kind::Unique;
        c.columns = columnList();
    } else if (acceptWord("CHECK")) {
        c.kind = TableConstraint::Kind::Check;
        expectOp("(");
        c.check = parseExpression();
        expectOp(")");
    } else if (acceptWord("FOREIGN")) {
        expectWord("KEY", ora::MissingKeyword);
        c.kind = TableConstraint::Kind::ForeignKey;
        c.columns = columnList();
        expectWord("REFERENCES", ora::MissingKeyword);
        c.refTable = parseDottedName();
        if (peek().isOp("("))
            c.refColumns = columnList();
        if (acceptWord("ON")) {
            expectWord("DELETE", ora::MissingKeyword);
            if (!acceptWord("CASCADE")) {
                expectWord("SET", ora::MissingKeyword);
                expectWord("NULL", ora::MissingKeyword);
            }
        }
    } else {
        fail(ora::InvalidDatatype);
    }
    return c;
}

// CREATE TABLE ... AS SELECT returns right after the query. Otherwise the list mixes columns and
// constraints, and the leading keyword decides which each element is. ON COMMIT DELETE ROWS leaves
// preserveRows at its default.
SqlStatement Parser::parseCreateTable(bool temporary) {
    SqlStatement st;
    st.kind = StatementKind::CreateTable;
    st.temporary = temporary;
    st.table = parseDottedName();
    if (acceptWord("AS")) {
        st.select = parseSelect();
        return st;
    }
    expectOp("(");
    do {
        const Token& t = peek();
        if (t.isWord("CONSTRAINT") || t.isWord("PRIMARY") || t.isWord("UNIQUE") || t.isWord("CHECK") ||
            t.isWord("FOREIGN"))
            st.constraints.push_back(parseTableConstraint());
        else
            st.columnDefs.push_back(parseColumnDef());
    } while (acceptOp(","));
    expectOp(")");
    if (acceptWord("ON")) {
        expectWord("COMMIT", ora::MissingKeyword);
        if (acceptWord("PRESERVE"))
            st.preserveRows = true;
        else
            expectWord("DELETE", ora::MissingKeyword);
        expectWord("ROWS", ora::MissingKeyword);
    }
    // Storage clauses of the original DDL are accepted and ignored.
    while (acceptWord("TABLESPACE"))
        parseIdentifier();
    return st;
}

// viewText is the raw source from the first token after AS up to the token that follows the query.
// Trailing ';', blanks, CR and LF are trimmed from it. Because the cut ends where the next token
// starts, a WITH READ ONLY clause stays out of the stored text.
SqlStatement Parser::parseCreateView(bool orReplace) {
    SqlStatement st;
    st.kind = StatementKind::CreateView;
    st.orReplace = orReplace;
    st.table = parseDottedName();
    if (acceptOp("(")) {
        do
            st.columns.push_back(parseIdentifier());
        while (acceptOp(","));
        expectOp(")");
    }
    expectWord("AS", ora::MissingKeyword);
    std::size_t begin = peek().offset;
    st.select = parseSelect();
    // When the query runs to the end of the input, the text extends to the end of the source.
    std::size_t end = peek().kind == TokenKind::End ? source_.size() : peek().offset;
    st.viewText = std::string(source_.substr(begin, end - begin));
    while (!st.viewText.empty() && (st.viewText.back() == ';' || st.viewText.back() == ' ' ||
                                    st.viewText.back() == '\n' || st.viewText.back() == '\r'))
        st.viewText.pop_back();
    if (acceptWord("WITH")) {
        acceptWord("READ");
        acceptWord("ONLY");
    }
    return st;
}

// descending grows in step with columns, one entry for each indexed column, and ASC is the same as
// giving no order.
SqlStatement Parser::parseCreateIndex(bool unique) {
    SqlStatement st;
    st.kind = StatementKind::CreateIndex;
    st.unique = unique;
    st.indexName = parseDottedName();
    expectWord("ON", ora::MissingOn);
    st.table = parseDottedName();
    expectOp("(");
    do {
        st.columns.push_back(parseIdentifier());
        bool desc = acceptWord("DESC");
        if (!desc)
            acceptWord("ASC");
        st.descending.push_back(desc);
    } while (acceptOp(","));
    expectOp(")");
    while (acceptWord("TABLESPACE"))
        parseIdentifier();
    return st;
}

// Options may come in any order. Only START WITH and INCREMENT BY are stored, parsed as double
// through stod. The values of MINVALUE, MAXVALUE and CACHE are read and dropped, and the flag
// words are simply accepted. The loop stops at the first unknown word, and parseStatement then
// insists on the end.
SqlStatement Parser::parseCreateSequence() {
    SqlStatement st;
    st.kind = StatementKind::CreateSequence;
    st.table = parseDottedName();
    auto number = [&] {
        bool negative = acceptOp("-");
        if (peek().kind != TokenKind::Number)
            fail(ora::NotProperlyEnded);
        double v = std::stod(next().value);
        return negative ? -v : v;
    };
    for (;;) {
        if (acceptWord("START")) {
            expectWord("WITH", ora::MissingKeyword);
            st.start = number();
        } else if (acceptWord("INCREMENT")) {
            expectWord("BY", ora::MissingKeyword);
            st.increment = number();
        } else if (acceptWord("MINVALUE") || acceptWord("MAXVALUE") || acceptWord("CACHE")) {
            number();
        } else if (acceptWord("NOCACHE") || acceptWord("NOCYCLE") || acceptWord("NOMAXVALUE") ||
                   acceptWord("NOMINVALUE") || acceptWord("ORDER") || acceptWord("NOORDER")) {
        } else {
            break;
        }
    }
    return st;
}

SqlStatement Parser::parseCreateUser() {
    SqlStatement st;
    st.kind = StatementKind::CreateUser;
    // The user name must be an identifier, and the password clause is mandatory.
    st.table = {parseIdentifier(ora::InvalidOption)};
    st.password = parsePassword();
    return st;
}

// IDENTIFIED BY password, as CREATE USER and ALTER USER both take it: a name, a quoted
// name or a string; anything else is ORA-00988.
std::string Parser::parsePassword() {
    expectWord("IDENTIFIED", ora::InvalidOption);
    expectWord("BY", ora::InvalidOption);
    const Token& t = peek();
    if (t.kind != TokenKind::Identifier && t.kind != TokenKind::QuotedIdentifier &&
        t.kind != TokenKind::String)
        fail(ora::InvalidPassword);
    // An unquoted password keeps the case it was typed in.
    std::string password =
        t.kind == TokenKind::Identifier ? std::string(source_.substr(t.offset, t.length)) : t.value;
    next();
    return password;
}

// GRANT | REVOKE privilege, ... [ON [schema.]object] TO | FROM grantee, ...
// [WITH ADMIN | GRANT OPTION]. A privilege is one or more words (CREATE SESSION,
// ALL PRIVILEGES) or a role.
SqlStatement Parser::parseGrant() {
    SqlStatement st;
    const bool grant = peek().isWord("GRANT");
    next();
    st.kind = grant ? StatementKind::Grant : StatementKind::Revoke;
    do {
        std::vector<Identifier> words{parseRoleName()};
        while (peek().kind == TokenKind::Identifier && !peek().isWord("ON") && !peek().isWord("TO") &&
               !peek().isWord("FROM"))
            words.push_back(parseRoleName());
        st.privileges.push_back(std::move(words));
    } while (acceptOp(","));
    if (acceptWord("ON")) {
        st.table = {parseRoleName()};
        while (acceptOp("."))
            st.table.push_back(parseRoleName());
    }
    if (!acceptWord(grant ? "TO" : "FROM"))
        fail(ora::MissingKeyword);
    do
        st.grantees.push_back(parseRoleName());
    while (acceptOp(","));
    if (acceptWord("WITH")) {
        st.withOption = parseRoleName();
        acceptWord("OPTION");
    }
    return st;
}

// SET ROLE { ALL [EXCEPT role, ...] | NONE | role [IDENTIFIED BY password], ... }
SqlStatement Parser::parseSetRole() {
    SqlStatement st;
    expectWord("SET", ora::InvalidStatement);
    expectWord("ROLE", ora::InvalidStatement);
    st.kind = StatementKind::SetRole;
    parseRoleChoice(st, true);
    return st;
}

// Parses NONE, ALL [EXCEPT list] or a list of roles. Per-role passwords are read only when
// withPasswords is set, as it is for SET ROLE. ALTER USER ... DEFAULT ROLE passes false.
void Parser::parseRoleChoice(SqlStatement& st, bool withPasswords) {
    if (acceptWord("NONE")) {
        st.roleChoice = RoleChoice::None;
        return;
    }
    if (acceptWord("ALL")) {
        st.roleChoice = RoleChoice::All;
        if (!acceptWord("EXCEPT"))
            return;
        st.roleChoice = RoleChoice::AllExcept;
        do
            st.roles.push_back({parseRoleName(), std::nullopt});
        while (acceptOp(","));
        return;
    }
    st.roleChoice = RoleChoice::List;
    do {
        RoleItem role{parseRoleName(), std::nullopt};
        if (withPasswords && peek().isWord("IDENTIFIED"))
            role.password = parseRolePassword();
        st.roles.push_back(std::move(role));
    } while (acceptOp(","));
}

// A name in a role or grant statement: a missing one is ORA-00921, anything else in
// its place ORA-00922.
Identifier Parser::parseRoleName() {
    // Running out of input gets its own error, UnexpectedEnd, instead of InvalidOption.
    const Token& t = peek();
    if (t.kind == TokenKind::End)
        fail(ora::UnexpectedEnd);
    return parseIdentifier(ora::InvalidOption);
}

// IDENTIFIED BY password of a role, exactly as written: the text of a quoted name, or
// else every character up to the next blank, comma or semicolon (a role password may
// be any word, one that starts with a digit too).
std::string Parser::parseRolePassword() {
    // Reads the raw source after BY instead of tokens. A quoted password runs to the next '"' and
    // fails with MissingDoubleQuote when none is found. Otherwise it runs to a blank, comma or
    // semicolon, so 'IDENTIFIED BY 9lives, r2' yields "9lives" and parsing resumes at the ','.
    expectWord("IDENTIFIED", ora::InvalidOption);
    const Token& by = peek();
    if (!by.isWord("BY"))
        fail(ora::InvalidOption);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t i = by.offset + by.length;
    while (i < source_.size() && blank(source_[i]))
        ++i;
    std::string password;
    std::size_t end = i;
    if (i < source_.size() && source_[i] == '"') {
        end = source_.find('"', i + 1);
        if (end == std::string_view::npos)
            fail(ora::MissingDoubleQuote);
        password = std::string(source_.substr(i + 1, end - i - 1));
        ++end;
    } else {
        while (end < source_.size() && !blank(source_[end]) && source_[end] != ',' && source_[end] != ';')
            ++end;
        if (end == i)
            fail(ora::InvalidPassword);
        password = std::string(source_.substr(i, end - i));
    }
    // BY is consumed first. Then every token that starts inside the password is skipped, however
    // the lexer split that text.
    next(); // BY
    while (!atEnd() && peek().offset < end)
        next();
    return password;
}

// Each object kind reads its name and only its own options: CASCADE CONSTRAINTS and PURGE for
// tables, CASCADE for users. Any other kind is InvalidDrop.
SqlStatement Parser::parseDrop() {
    SqlStatement st;
    expectWord("DROP", ora::InvalidStatement);
    if (acceptWord("TABLE")) {
        st.kind = StatementKind::DropTable;
        st.table = parseDottedName();
        if (acceptWord("CASCADE")) {
            expectWord("CONSTRAINTS", ora::MissingKeyword);
            st.cascade = true;
        }
        acceptWord("PURGE");
    } else if (acceptWord("VIEW")) {
        st.kind = StatementKind::DropView;
        st.table = parseDottedName();
    } else if (acceptWord("INDEX")) {
        st.kind = StatementKind::DropIndex;
        st.indexName = parseDottedName();
    } else if (acceptWord("SEQUENCE")) {
        st.kind = StatementKind::DropSequence;
        st.table = parseDottedName();
    } else if (acceptWord("ROLE")) {
        st.kind = StatementKind::DropRole;
        st.table = {parseRoleName()};
    } else if (acceptWord("USER")) {
        st.kind = StatementKind::DropUser;
        st.table = {parseIdentifier(ora::InvalidOption)};
        st.cascade = acceptWord("CASCADE");
    } else {
        fail(ora::InvalidDrop);
    }
    return st;
}

// ALTER SESSION SET reads 'name = expression' pairs. ALTER USER takes either DEFAULT ROLE or
// IDENTIFIED BY. ALTER TABLE takes ADD of a constraint, of one column or of a parenthesised column
// list, or DROP COLUMN of a single column.
SqlStatement Parser::parseAlter() {
    SqlStatement st;
    expectWord("ALTER", ora::InvalidStatement);
    if (acceptWord("SESSION")) {
        expectWord("SET", ora::InvalidOption);
        st.kind = StatementKind::AlterSession;
        do {
            Identifier setting = parseIdentifier(ora::InvalidOption);
            expectOp("=");
            st.assignments.emplace_back(std::move(setting), parseExpression());
        } while (!atEnd() && !peek().isOp(";"));
        return st;
    }
    if (acceptWord("USER")) {
        st.kind = StatementKind::AlterUser;
        st.table = {parseIdentifier(ora::InvalidOption)};
        if (acceptWord("DEFAULT")) {
            // ALTER USER name DEFAULT ROLE { ALL [EXCEPT role, ...] | NONE | role, ... }
            expectWord("ROLE", ora::InvalidOption);
            st.kind = StatementKind::AlterUserDefaultRole;
            parseRoleChoice(st, false);
            return st;
        }
        st.password = parsePassword();
        return st;
    }
    expectWord("TABLE", ora::InvalidAlter);
    st.kind = StatementKind::AlterTable;
    st.table = parseDottedName();
    if (acceptWord("ADD")) {
        const Token& t = peek();
        if (t.isWord("CONSTRAINT") || t.isWord("PRIMARY") || t.isWord("UNIQUE") || t.isWord("CHECK") ||
            t.isWord("FOREIGN")) {
            st.alterAction = "ADD CONSTRAINT";
            st.constraints.push_back(parseTableConstraint());
        } else {
            st.alterAction = "ADD";
            if (acceptOp("(")) {
                do
                    st.columnDefs.push_back(parseColumnDef());
                while (acceptOp(","));
                expectOp(")");
            } else {
                st.columnDefs.push_back(parseColumnDef());
            }
        }
    } else if (acceptWord("DROP")) {
        expectWord("COLUMN", ora::MissingKeyword);
        st.alterAction = "DROP COLUMN";
        st.dropColumns.push_back(parseIdentifier());
    } else {
        fail(ora::InvalidAlterTable);
    }
    return st;
}

// ---------------------------------------------------------------- queries

std::unique_ptr<Select> Parser::parseSelect() {
    // ORDER BY and FOR UPDATE apply to the whole set-operation chain. The FOR UPDATE OF columns
    // are parsed and dropped, and NOWAIT is accepted.
    auto select = parseQueryExpression();
    if (acceptWord("ORDER")) {
        expectWord("BY", ora::MissingBy);
        select->orderBy = parseOrderBy();
    }
    if (acceptWord("FOR")) {
        expectWord("UPDATE", ora::MissingKeyword);
        select->forUpdate = true;
        if (acceptWord("OF")) {
            do
                parseDottedName();
            while (acceptOp(","));
        }
        acceptWord("NOWAIT");
    }
    return select;
}

// cores and ops form a parallel chain in which ops[i] joins cores[i] and cores[i+1], read left to
// right. A parenthesised branch with a single core and no ORDER BY is flattened into the chain.
// Any other parenthesised branch becomes 'SELECT * FROM (inner)', so its own set operations and
// ordering stay grouped.
std::unique_ptr<Select> Parser::parseQueryExpression() {
    auto select = std::make_unique<Select>();
    auto parseBranch = [&]() {
        if (peek().isOp("(") && (peek(1).isWord("SELECT") || peek(1).isOp("("))) {
            // A parenthesised branch: kept as a sub-query selected entirely.
            next();
            auto inner = parseSelect();
            expectOp(")");
            if (inner->cores.size() == 1 && inner->orderBy.empty()) {
                select->cores.push_back(std::move(inner->cores[0]));
                return;
            }
            SelectCore core;
            SelectItem item;
            item.expr = std::make_unique<Expr>(ExprKind::Star);
            core.items.push_back(std::move(item));
            TableRef ref;
            ref.subquery = std::move(inner);
            core.from.push_back(std::move(ref));
            select->cores.push_back(std::move(core));
            return;
        }
        select->cores.push_back(parseSelectCore());
    };
    parseBranch();
    for (;;) {
        if (acceptWord("UNION")) {
            select->ops.push_back(acceptWord("ALL") ? SetOp::UnionAll : SetOp::Union);
        } else if (acceptWord("MINUS")) {
            select->ops.push_back(SetOp::Minus);
        } else if (acceptWord("INTERSECT")) {
            select->ops.push_back(SetOp::Intersect);
        } else {
            break;
        }
        parseBranch();
    }
    return select;
}

SelectCore Parser::parseSelectCore() {
    SelectCore core;
    expectWord("SELECT", ora::MissingSelect);
    // UNIQUE is read as a synonym for DISTINCT, and ALL is accepted with no effect.
    if (acceptWord("DISTINCT") || acceptWord("UNIQUE"))
        core.distinct = true;
    else
        acceptWord("ALL");
    do {
        SelectItem item;
        std::size_t begin = peek().offset;
        // Three star forms come before ordinary expressions: *, q.* and a.b.*.
        if (peek().isOp("*")) {
            next();
            item.expr = std::make_unique<Expr>(ExprKind::Star);
        } else if ((peek().kind == TokenKind::Identifier || peek().kind == TokenKind::QuotedIdentifier) &&
                   peek(1).isOp(".") && peek(2).isOp("*")) {
            auto star = std::make_unique<Expr>(ExprKind::Star);
            star->name.push_back(parseIdentifier());
            // These two calls consume the '.' and the '*'.
            next();
            next();
            item.expr = std::move(star);
        } else if ((peek().kind == TokenKind::Identifier || peek().kind == TokenKind::QuotedIdentifier) &&
                   peek(1).isOp(".") && peek(2).kind == TokenKind::Identifier && peek(3).isOp(".") &&
                   peek(4).isOp("*")) {
            auto star = std::make_unique<Expr>(ExprKind::Star);
            star->name.push_back(parseIdentifier());
            next();
            star->name.push_back(parseIdentifier());
            next();
            next();
            item.expr = std::move(star);
        } else {
            item.expr = parseExpression();
            item.alias = parseAlias(false);
        }
        // sourceText stops at the end of the expression, so 'a + b AS x' keeps "a + b" without the
        // alias.
        std::size_t end = item.expr->end;
        if (item.expr->kind == ExprKind::Star)
            end = tokens_[pos_ - 1].offset + tokens_[pos_ - 1].length;
        item.sourceText = std::string(source_.substr(begin, end - begin));
        core.items.push_back(std::move(item));
    } while (acceptOp(","));
    // INTO is rejected here with MissingKeyword.
    if (acceptWord("INTO"))
        fail(ora::MissingKeyword); // SELECT ... INTO belongs to PL/SQL
    if (!acceptWord("FROM"))
        fail(ora::FromNotFound);
    parseFrom(core);
    if (acceptWord("WHERE"))
        core.where = parseExpression();
    if (acceptWord("GROUP")) {
        expectWord("BY", ora::MissingBy);
        do
            core.groupBy.push_back(parseExpression());
        while (acceptOp(","));
    }
    if (acceptWord("HAVING"))
        core.having = parseExpression();
    return core;
}

// Comma-separated tables keep the default join. Each JOIN keyword sets a kind, and OUTER is
// optional after LEFT, RIGHT and FULL. CROSS JOIN takes no condition, and every other join
// requires USING (columns) or ON expression.
void Parser::parseFrom(SelectCore& core) {
    core.from.push_back(parseTableRef());
    for (;;) {
        // Every path that reaches the use of kind either assigns it or returns first.
        JoinKind kind;
        if (acceptOp(",")) {
            core.from.push_back(parseTableRef());
            continue;
        }
        if (acceptWord("JOIN")) {
            kind = JoinKind::Inner;
        } else if (acceptWord("INNER")) {
            expectWord("JOIN", ora::MissingKeyword);
            kind = JoinKind::Inner;
        } else if (acceptWord("LEFT")) {
            acceptWord("OUTER");
            expectWord("JOIN", ora::MissingKeyword);
            kind = JoinKind::Left;
        } else if (acceptWord("RIGHT")) {
            acceptWord("OUTER");
            expectWord("JOIN", ora::MissingKeyword);
            kind = JoinKind::Right;
        } else if (acceptWord("FULL")) {
            acceptWord("OUTER");
            expectWord("JOIN", ora::MissingKeyword);
            kind = JoinKind::Full;
        } else if (acceptWord("CROSS")) {
            expectWord("JOIN", ora::MissingKeyword);
            kind = JoinKind::Cross;
        } else {
            return;
        }
        TableRef ref = parseTableRef();
        ref.join = kind;
        if (kind != JoinKind::Cross) {
            if (acceptWord("USING")) {
                expectOp("(");
                do
                    ref.using_.push_back(parseIdentifier());
                while (acceptOp(","));
                expectOp(")");
            } else {
                expectWord("ON", ora::MissingKeyword);
                ref.on = parseExpression();
            }
        }
        core.from.push_back(std::move(ref));
    }
}

TableRef Parser::parseTableRef() {
    TableRef ref;
    if (acceptOp("(")) {
        ref.subquery = parseSelect();
        expectOp(")");
    } else {
        ref.name = parseDottedName();
    }
    // An AS before a table alias is rejected with NotProperlyEnded.
    if (peek().isWord("AS"))
        fail(ora::NotProperlyEnded); // Oracle takes no AS before a table alias
    ref.alias = parseAlias(false);
    return ref;
}

// Each item takes an optional ASC or DESC and an optional NULLS FIRST or NULLS LAST. Without
// NULLS, nullsFirst keeps its default.
std::vector<OrderItem> Parser::parseOrderBy() {
    std::vector<OrderItem> items;
    do {
        OrderItem item;
        item.expr = parseExpression();
        if (acceptWord("DESC"))
            item.descending = true;
        else
            acceptWord("ASC");
        if (acceptWord("NULLS")) {
            if (acceptWord("FIRST"))
                item.nullsFirst = true;
            else {
                expectWord("LAST", ora::MissingKeyword);
                item.nullsFirst = false;
            }
        }
        items.push_back(std::move(item));
    } while (acceptOp(","));
    return items;
}

// ---------------------------------------------------------------- expressions

ExprPtr Parser::finish(ExprPtr e, std::size_t beginToken) {
    e->begin = tokens_[beginToken].offset;
    const Token& last = tokens_[pos_ > 0 ? pos_ - 1 : 0];
    e->end = last.offset + last.length;
    return e;
}

// Precedence from loosest to tightest: OR, AND, NOT, comparison, + - ||, * /, unary sign, then
// primary. The binary levels loop, so they associate to the left: a - b - c is (a - b) - c.
ExprPtr Parser::parseExpression() {
    return parseOr();
}

ExprPtr Parser::parseOr() {
    std::size_t start = pos_;
    auto left = parseAnd();
    while (acceptWord("OR")) {
        auto e = std::make_unique<Expr>(ExprKind::Binary);
        e->text = "OR";
        e->args.push_back(std::move(left));
        e->args.push_back(parseAnd());
        left = finish(std::move(e), start);
    }
    return left;
}

ExprPtr Parser::parseAnd() {
    std::size_t start = pos_;
    auto left = parseNot();
    while (acceptWord("AND")) {
        auto e = std::make_unique<Expr>(ExprKind::Binary);
        e->text = "AND";
        e->args.push_back(std::move(left));
        e->args.push_back(parseNot());
        left = finish(std::move(e), start);
    }
    return left;
}

ExprPtr Parser::parseNot() {
    std::size_t start = pos_;
    if (acceptWord("NOT")) {
        auto e = std::make_unique<Expr>(ExprKind::Unary);
        e->text = "NOT";
        // NOT recurses, so NOT NOT x parses. Because it sits above comparison, NOT a = b means NOT
        // (a = b).
        e->args.push_back(parseNot());
        return finish(std::move(e), start);
    }
    return parseComparison();
}

// Comparisons loop and associate to the left. The operators !=, ^= and ~= are normalised to <>,
// and ANY, SOME or ALL after an operator is MissingExpression. LIKE, IN, BETWEEN and IS NULL are
// handled in the same loop.
ExprPtr Parser::parseComparison() {
    std::size_t start = pos_;
    auto left = parseAdditive();
    for (;;) {
        const Token& t = peek();
        if (t.kind == TokenKind::Operator &&
            (t.value == "=" || t.value == "<>" || t.value == "!=" || t.value == "^=" || t.value == "~=" ||
             t.value == "<" || t.value == "<=" || t.value == ">" || t.value == ">=")) {
            std::string op = next().value;
            if (op == "!=" || op == "^=" || op == "~=")
                op = "<>";
            auto e = std::make_unique<Expr>(ExprKind::Binary);
            e->text = op;
            e->args.push_back(std::move(left));
            if (peek().isWord("ANY") || peek().isWord("SOME") || peek().isWord("ALL"))
                fail(ora::MissingExpression);
            e->args.push_back(parseAdditive());
            left = finish(std::move(e), start);
            continue;
        }
        bool negated = false;
        // NOT is taken here only when LIKE, IN or BETWEEN follows it. Any other NOT ends the
        // comparison and is left to the caller.
        if (t.isWord("NOT") &&
            (peek(1).isWord("LIKE") || peek(1).isWord("IN") || peek(1).isWord("BETWEEN"))) {
            next();
            negated = true;
        }
        if (acceptWord("LIKE")) {
            auto e = std::make_unique<Expr>(ExprKind::Like);
            e->negated = negated;
            e->args.push_back(std::move(left));
            e->args.push_back(parseAdditive());
            // An ESCAPE expression becomes a third argument.
            if (acceptWord("ESCAPE"))
                e->args.push_back(parseAdditive());
            left = finish(std::move(e), start);
        } else if (acceptWord("IN")) {
            auto e = std::make_unique<Expr>(ExprKind::In);
            e->negated = negated;
            e->args.push_back(std::move(left));
            expectOp("(");
            // IN keeps a query in subquery and a value list in args after the left operand.
            if (peek().isWord("SELECT") || peek().isWord("WITH")) {
                e->subquery = parseSelect();
            } else {
                do
                    e->args.push_back(parseExpression());
                while (acceptOp(","));
            }
            expectOp(")");
            left = finish(std::move(e), start);
        } else if (acceptWord("BETWEEN")) {
            auto e = std::make_unique<Expr>(ExprKind::Between);
            e->negated = negated;
            e->args.push_back(std::move(left));
            // The bounds are parsed at the additive level, so the AND that follows is taken as the
            // separator and not as a logical AND.
            e->args.push_back(parseAdditive());
            expectWord("AND", ora::MissingKeyword);
            e->args.push_back(parseAdditive());
            left = finish(std::move(e), start);
        } else if (acceptWord("IS")) {
            auto e = std::make_unique<Expr>(ExprKind::IsNull);
            e->negated = acceptWord("NOT");
            expectWord("NULL", ora::MissingNullKeyword);
            e->args.push_back(std::move(left));
            left = finish(std::move(e), start);
        } else {
            if (negated)
                fail(ora::InvalidRelationalOperator);
            return left;
        }
    }
}

ExprPtr Parser::parseAdditive() {
    std::size_t start = pos_;
    auto left = parseMultiplicative();
    for (;;) {
        const Token& t = peek();
        // || shares the precedence of + and -, so a || b + c is (a || b) + c.
        if (!(t.isOp("+") || t.isOp("-") || t.isOp("||")))
            return left;
        auto e = std::make_unique<Expr>(ExprKind::Binary);
        e->text = next().value;
        e->args.push_back(std::move(left));
        e->args.push_back(parseMultiplicative());
        left = finish(std::move(e), start);
    }
}

ExprPtr Parser::parseMultiplicative() {
    std::size_t start = pos_;
    auto left = parseUnary();
    for (;;) {
        const Token& t = peek();
        if (!(t.isOp("*") || t.isOp("/")))
            return left;
        auto e = std::make_unique<Expr>(ExprKind::Binary);
        e->text = next().value;
        e->args.push_back(std::move(left));
        e->args.push_back(parseUnary());
        left = finish(std::move(e), start);
    }
}

ExprPtr Parser::parseUnary() {
    std::size_t start = pos_;
    // A sign binds tighter than * and /, so -a * b is (-a) * b.
    if (peek().isOp("-") || peek().isOp("+")) {
        auto e = std::make_unique<Expr>(ExprKind::Unary);
        e->text = next().value;
        e->args.push_back(parseUnary());
        return finish(std::move(e), start);
    }
    return parsePrimary();
}

// Dispatches on the token kind. An empty string literal becomes a Null node. A '(' starts one of
// three things: a subquery, a List for '(a, b)', or a parenthesised expression. The last is
// returned as the same node, with the flag set and the span widened to include the parentheses.
ExprPtr Parser::parsePrimary() {
    std::size_t start = pos_;
    const Token& t = peek();
    switch (t.kind) {
    case TokenKind::Number: {
        auto e = std::make_unique<Expr>(ExprKind::Number);
        e->text = next().value;
        return finish(std::move(e), start);
    }
    case TokenKind::String: {
        auto e = std::make_unique<Expr>(t.value.empty() ? ExprKind::Null : ExprKind::String);
        e->text = next().value;
        return finish(std::move(e), start);
    }
    case TokenKind::Bind: {
        auto e = std::make_unique<Expr>(ExprKind::Bind);
        e->text = next().value;
        return finish(std::move(e), start);
    }
    case TokenKind::Operator:
        if (t.value == "(") {
            next();
            if (peek().isWord("SELECT") || peek().isWord("WITH")) {
                auto e = std::make_unique<Expr>(ExprKind::Subquery);
                e->subquery = parseSelect();
                expectOp(")");
                return finish(std::move(e), start);
            }
            auto first = parseExpression();
            if (peek().isOp(",")) {
                auto list = std::make_unique<Expr>(ExprKind::List);
                list->args.push_back(std::move(first));
                while (acceptOp(","))
                    list->args.push_back(parseExpression());
                expectOp(")");
                return finish(std::move(list), start);
            }
            expectOp(")");
            first->parenthesized = true;
            first->begin = tokens_[start].offset;
            // The closing ')' is one character long, so the span ends just after it.
            first->end = tokens_[pos_ - 1].offset + 1;
            return first;
        }
        // fail throws, so control never falls into the Identifier case.
        fail(ora::MissingExpression);
    case TokenKind::Identifier:
        if (t.value == "NULL") {
            next();
            return finish(std::make_unique<Expr>(ExprKind::Null), start);
        }
        if (t.value == "CASE")
            return parseCase();
        if (t.value == "EXISTS" && peek(1).isOp("(")) {
            next();
            next();
            auto e = std::make_unique<Expr>(ExprKind::Exists);
            e->subquery = parseSelect();
            expectOp(")");
            return finish(std::move(e), start);
        }
        // Parses INTERVAL 'text' unit, where the unit must be one of six words. An optional '(n)'
        // after the unit is skipped without checking.
        if (t.value == "INTERVAL" && peek(1).kind == TokenKind::String) {
            next();
            auto e = std::make_unique<Expr>(ExprKind::Interval);
            e->text = next().value;
            const Token& unit = peek();
            if (!(unit.isWord("DAY") || unit.isWord("HOUR") || unit.isWord("MINUTE") ||
                  unit.isWord("SECOND") || unit.isWord("MONTH") || unit.isWord("YEAR")))
                fail(ora::InvalidInterval);
            e->unit = next().value;
            if (acceptOp("(")) {
                next();
                expectOp(")");
            }
            return finish(std::move(e), start);
        }
        // A DATE or TIMESTAMP literal is rewritten as a TO_DATE call. A text of 10 characters or
        // fewer gets the date-only format, and a longer text also gets the time.
        if ((t.value == "DATE" || t.value == "TIMESTAMP") && peek(1).kind == TokenKind::String) {
            // ANSI date literal: DATE '2024-01-31'
            next();
            auto e = std::make_unique<Expr>(ExprKind::Function);
            e->name = {{"TO_DATE", false}};
            e->parenthesized = true;
            auto text = std::make_unique<Expr>(ExprKind::String);
            text->text = next().value;
            auto format = std::make_unique<Expr>(ExprKind::String);
            format->text = text->text.size() > 10 ? "YYYY-MM-DD HH24:MI:SS" : "YYYY-MM-DD";
            e->args.push_back(std::move(text));
            e->args.push_back(std::move(format));
            return finish(std::move(e), start);
        }
        // Reserved words cannot start an expression. PRIOR is the exception and is parsed on as a
        // name.
        if (isReservedWord(t.value) && t.value != "PRIOR")
            fail(ora::MissingExpression);
        return parseNameOrCall();
    case TokenKind::QuotedIdentifier:
        return parseNameOrCall();
    case TokenKind::End:
        fail(ora::MissingExpression);
    }
    fail(ora::MissingExpression);
}

// Parses a dotted name, then handles TRIM and CAST specially. A name followed by '(' becomes a
// Function node with its arguments. Otherwise it is a Name node, with an optional (+) outer-join
// marker. Only a single unquoted name counts as builtin, so "TRIM"(x) is an ordinary call.
ExprPtr Parser::parseNameOrCall() {
    std::size_t start = pos_;
    std::vector<Identifier> name = parseDottedName(ora::InvalidIdentifier);
    bool builtin = name.size() == 1 && !name[0].quoted;
    if (builtin && name[0].name == "TRIM" && peek().isOp("("))
        return parseTrim(std::move(name), start);
    if (name.size() == 1 && !name[0].quoted && name[0].name == "CAST" && peek().isOp("(")) {
        // CAST(x AS type): the target type is kept as its text in `unit`.
        next();
        auto e = std::make_unique<Expr>(ExprKind::Function);
        e->name = std::move(name);
        e->parenthesized = true;
        e->args.push_back(parseExpression());
        expectWord("AS", ora::MissingKeyword);
        ColumnDef type;
        parseColumnType(type);
        e->unit = type.typeText();
        expectOp(")");
        return finish(std::move(e), start);
    }
    if (peek().isOp("(")) {
        next();
        auto e = std::make_unique<Expr>(ExprKind::Function);
        e->name = std::move(name);
        e->parenthesized = true;
        if (!peek().isOp(")")) {
            // DISTINCT or ALL may lead the arguments, as in COUNT(DISTINCT x).
            if (acceptWord("DISTINCT"))
                e->distinct = true;
            else
                acceptWord("ALL");
            do {
                // A bare '*' argument becomes a Star node, as in COUNT(*).
                if (peek().isOp("*")) {
                    next();
                    e->args.push_back(std::make_unique<Expr>(ExprKind::Star));
                } else {
                    // named notation (p => v) keeps the value only
                    if ((peek().kind == TokenKind::Identifier) && peek(1).isOp("=>")) {
                        next();
                        next();
                    }
                    e->args.push_back(parseExpression());
                }
            } while (acceptOp(","));
        }
        expectOp(")");
        if (builtin && e->name[0].name == "LISTAGG") {
            // LISTAGG(x, sep) WITHIN GROUP (ORDER BY ...): the ordering is kept as the
            // ORDER BY of a query without a body.
            expectWord("WITHIN", ora::MissingKeyword);
            expectWord("GROUP", ora::MissingKeyword);
            expectOp("(");
            expectWord("ORDER", ora::MissingKeyword);
            expectWord("BY", ora::MissingBy);
            e->subquery = std::make_unique<Select>();
            e->subquery->orderBy = parseOrderBy();
            expectOp(")");
        }
        return finish(std::move(e), start);
    }
    auto e = std::make_unique<Expr>(ExprKind::Name);
    e->name = std::move(name);
    // The lexer supplies '(+)' as a single operator token.
    if (acceptOp("(+)"))
        e->outerJoin = true;
    return finish(std::move(e), start);
}

// TRIM([[LEADING|TRAILING|BOTH] [c] FROM] s): the mode goes to `unit`, a trim
// character after the source.
ExprPtr Parser::parseTrim(std::vector<Identifier> name, std::size_t start) {
    // The source is always the first argument and the trim character, if any, the second.
    // TRIM(LEADING 'x' FROM s) gives args [s, 'x'] and unit LEADING. TRIM(LEADING FROM s) gives
    // [s] and LEADING. TRIM('x' FROM s) defaults to BOTH. A mode with no FROM is MissingKeyword,
    // and a plain comma list keeps its argument order with an empty mode.
    expectOp("(");
    auto e = std::make_unique<Expr>(ExprKind::Function);
    e->name = std::move(name);
    e->parenthesized = true;
    std::string mode;
    if (peek().isWord("LEADING") || peek().isWord("TRAILING") || peek().isWord("BOTH"))
        mode = next().value;
    ExprPtr set;
    if (!mode.empty() && acceptWord("FROM")) {
        e->args.push_back(parseExpression());
    } else {
        ExprPtr first = parseExpression();
        if (acceptWord("FROM")) {
            set = std::move(first);
            e->args.push_back(parseExpression());
            if (mode.empty())
                mode = "BOTH";
        } else {
            if (!mode.empty())
                fail(ora::MissingKeyword);
            e->args.push_back(std::move(first));
            while (acceptOp(","))
                e->args.push_back(parseExpression());
        }
    }
    if (set)
        e->args.push_back(std::move(set));
    e->unit = mode;
    expectOp(")");
    return finish(std::move(e), start);
}

ExprPtr Parser::parseCase() {
    // The args list holds the operand first when hasOperand is set, then alternating WHEN and THEN
    // expressions, then the ELSE expression when hasElse is set. At least one WHEN is required.
    std::size_t start = pos_;
    expectWord("CASE", ora::MissingExpression);
    auto e = std::make_unique<Expr>(ExprKind::Case);
    if (!peek().isWord("WHEN")) {
        e->hasOperand = true;
        e->args.push_back(parseExpression());
    }
    if (!peek().isWord("WHEN"))
        fail(ora::MissingKeyword);
    while (acceptWord("WHEN")) {
        e->args.push_back(parseExpression());
        expectWord("THEN", ora::MissingKeyword);
        e->args.push_back(parseExpression());
    }
    if (acceptWord("ELSE")) {
        e->hasElse = true;
        e->args.push_back(parseExpression());
    }
    expectWord("END", ora::MissingKeyword);
    return finish(std::move(e), start);
}

} // namespace kdb::sql
