// The SQL front end on its own: tokens with their positions, and statements that
// print back to text that parses to the same tree.
#include "engine/kdb.h"
#include "engine/sql/lexer.h"
#include "engine/sql/parser.h"

#include <gtest/gtest.h>

namespace {

using kdb::sql::TokenKind;

// Builds one string of "kind:value" pairs joined by single spaces, stopping at the End token so
// the terminator never shows. Every kind not named in the chain, operators and punctuation alike,
// prints as "op". For example, the tokens of "x = 1" give "id:X op:= num:1".
std::string describe(const std::vector<kdb::sql::Token>& tokens) {
    std::string out;
    for (const auto& t : tokens) {
        if (t.kind == TokenKind::End)
            break;
        const char* k = t.kind == TokenKind::Identifier         ? "id"
                        : t.kind == TokenKind::QuotedIdentifier ? "qid"
                        : t.kind == TokenKind::String           ? "str"
                        : t.kind == TokenKind::Number           ? "num"
                        : t.kind == TokenKind::Bind             ? "bind"
                                                                : "op";
        // The space is added only once out holds something, so the first pair has no leading
        // separator.
        out += std::string(out.empty() ? "" : " ") + k + ":" + t.value;
    }
    return out;
}

TEST(Lexer, ProducesOracleTokens) {
    // Going by the expectations: identifiers and bind names are upper-cased; quoted identifiers
    // keep their spelling; a doubled quote inside a string becomes one. "(+)" is a single operator
    // even with spaces inside it, while "(+1)" stays three tokens. "1..10" splits into a number,
    // the ".." operator and a number. Comments vanish. The "açúcar" case upper-cases only the
    // ASCII letters.
    struct Case {
        const char* text;
        const char* tokens;
    } cases[] = {
        {"select a.b, \"Mixed Case\" from t", "id:SELECT id:A op:. id:B op:, qid:Mixed Case id:FROM id:T"},
        {"'it''s' || ''", "str:it's op:|| str:"},
        {"x = :Nome and y = :1", "id:X op:= bind:NOME id:AND id:Y op:= bind:1"},
        {"j.job(+) = r.id_job and k.a ( + ) = 1",
         "id:J op:. id:JOB op:(+) op:= id:R op:. id:ID_JOB id:AND id:K op:. id:A op:(+) op:= num:1"},
        {"f(+1)", "id:F op:( op:+ num:1 op:)"},
        {"1.5 .5 1e3 2.e-2 1..10", "num:1.5 num:.5 num:1e3 num:2.e-2 num:1 op:.. num:10"},
        {"a -- comment ;\n/* block\n ; */ b", "id:A id:B"},
        {"v := 3; x <> y != z ^= w <= >= => %",
         "id:V op::= num:3 op:; id:X op:<> id:Y op:!= id:Z op:^= id:W op:<= op:>= op:=> op:%"},
        {"açúcar_1$#", "id:AçúCAR_1$#"},
    };
    // The input text goes into the failure message so that a mismatch names its case.
    for (const auto& c : cases)
        EXPECT_EQ(describe(kdb::sql::tokenize(c.text)), c.tokens) << c.text;
}

TEST(Lexer, KeepsPositions) {
    auto tokens = kdb::sql::tokenize("select\n  :id,\n  'x'");
    // The five tokens are SELECT, the bind, the comma, the string and the End token, which counts
    // here even though describe drops it.
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[1].line, 2);
    EXPECT_EQ(tokens[1].column, 3);
    EXPECT_EQ(tokens[1].offset, 9u);
    // The length spans the raw text, so the colon counts even though the value holds only the
    // name. In the same way, the 3 for 'x' below counts both quotes.
    EXPECT_EQ(tokens[1].length, 3u);
    EXPECT_EQ(tokens[3].line, 3);
    EXPECT_EQ(tokens[3].length, 3u);
}

// The cases are an unclosed string, an unclosed quoted name, a stray "?" and an empty quoted name,
// each of which must raise kdb::Error with its own code.
TEST(Lexer, RefusesUnfinishedTextWithOracleErrors) {
    struct Case {
        const char* text;
        int code;
    } cases[] = {
        {"select 'abc", 1756}, {"select \"abc", 1740}, {"select ?", 911}, {"select \"\" from t", 1741}};
    for (const auto& c : cases) {
        try {
            kdb::sql::tokenize(c.text);
            // This is reached only when tokenize returns normally, which fails the case.
            ADD_FAILURE() << c.text;
        } catch (const kdb::Error& e) {
            EXPECT_EQ(e.code(), c.code) << c.text;
        }
    }
}

// The first printout is normalised text, not the input. Reparsing it must print identically, which
// makes printing a fixed point. The clone must print the same too, so it keeps everything toString
// reads.
TEST(Parser, QueriesPrintBackToAnEquivalentText) {
    const char* queries[] = {
        "select distinct a.x, b.* , count(*) n from s.t a, u b where a.id = b.id(+) and not a.y like 'x%' "
        "escape '\\'",
        "select decode(x, 1, 'a', 'b') d, nvl(y, 0) + 1 from t group by x, y having count(1) > 1 order by 1 "
        "desc, d",
        "select * from (select id from a union all select 0 from dual) x order by x.id",
        "select case when a between 1 and 2 then 'in' when a is not null then 'n' else 'z' end from t",
        "select id from t where id in (select id from u where u.k = t.k) or exists (select 1 from v) or id "
        "not in (1, 2)",
        "select sysdate - interval '1' hour, -x * (y + 2) / 3, 'a' || b from t left join u on u.id = t.id",
        "select keran.pkg_keran.get_empresa e, keran.so_numero(cgc) from dual",
    };
    for (const char* q : queries) {
        auto first = kdb::sql::Parser(q).parseSelect();
        std::string printed = first->toString();
        auto second = kdb::sql::Parser(printed).parseSelect();
        // The comparison is with the printed text rather than q, because printing upper-cases
        // names and changes spacing and parentheses.
        EXPECT_EQ(second->toString(), printed) << q;
        EXPECT_EQ(first->clone()->toString(), printed) << q;
    }
}

TEST(Parser, ExpressionsParseOnTheirOwnFromATokenStream) {
    std::string text = "x := nvl(:a, 0) + 1; next";
    auto tokens = kdb::sql::tokenize(text);
    // Starting at index 2 skips the tokens X and :=, so parsing begins at nvl over the token
    // stream already made.
    kdb::sql::Parser parser(text, tokens, 2);
    auto e = parser.parseExpression();
    // The printed form wraps each binary operation in parentheses and upper-cases names and binds.
    EXPECT_EQ(e->toString(), "(NVL(:A, 0) + 1)");
    // The expression stops before the semicolon and leaves it unconsumed, so a caller can carry on
    // with the rest of the stream.
    EXPECT_TRUE(parser.peek().isOp(";"));
    // begin and end are character offsets into the source with end exclusive, so the span gives
    // the original lower-case spelling without the space before ";".
    EXPECT_EQ(text.substr(e->begin, e->end - e->begin), "nvl(:a, 0) + 1");
}

// parseStatement accepts any statement kind, so insert, update and create texts go through it as
// well. An AS before a table alias ("as x") is refused with the same code as two aliases ("x y").
TEST(Parser, ReportsSyntaxErrorsAsOracleDoes) {
    struct Case {
        const char* sql;
        int code;
    } cases[] = {
        {"selec 1 from dual", 900},   {"select 1 dual", 923},          {"select 1 from dual where", 936},
        {"select (1 from dual", 907}, {"select 1 from dual x y", 933}, {"insert into t (a) select", 936},
        {"update t a = 1", 971},      {"create table t (a foo)", 902}, {"insert t values (1)", 925},
        {"create bogus x", 901},      {"select 1 from t as x", 933},
    };
    for (const auto& c : cases) {
        try {
            kdb::sql::parseStatement(c.sql);
            ADD_FAILURE() << c.sql << " parsed";
        } catch (const kdb::Error& e) {
            EXPECT_EQ(e.code(), c.code) << c.sql << ": " << e.what();
        }
    }
}

} // namespace
