// Scripts split into statements as the shell and the test fixtures read them.
#include "engine/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each case pairs a script with the statement texts expected from it, in order: a semicolon inside
// quotes or comments ends nothing, a line holding only a slash ends a block and keeps the block's
// own final semicolon, empty statements yield nothing, and text with no terminator still comes
// out.
TEST(ScriptSplitter, EndsStatementsAtSemicolonsAndBlocksAtSlashLines) {
    struct Case {
        const char* script;
        std::vector<std::string> statements;
    } cases[] = {
        {"select 1 from dual;\nselect 2\n  from dual;\n", {"select 1 from dual", "select 2\n  from dual"}},
        {"insert into t values ('a;b');\n", {"insert into t values ('a;b')"}},
        {"insert into t values ('a\n;b');\n", {"insert into t values ('a\n;b')"}},
        {"select 1 from dual -- trailing; comment\n;\n", {"select 1 from dual -- trailing; comment"}},
        {"/* a; */ select 1 from dual;", {"/* a; */ select 1 from dual"}},
        {"begin\n  x := 1;\n  y := 2;\nend;\n/\nselect 1 from dual;\n",
         {"begin\n  x := 1;\n  y := 2;\nend;", "select 1 from dual"}},
        {"create or replace package body p as\n procedure a is begin null; end;\nend p;\n/\n",
         {"create or replace package body p as\n procedure a is begin null; end;\nend p;"}},
        {"declare v number;\nbegin null; end;\n/\n", {"declare v number;\nbegin null; end;"}},
        {"select 3 from dual\n/\n", {"select 3 from dual"}},
        {"\n\n/\n;\n", {}},
        {"select 4 from dual", {"select 4 from dual"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        // Only the text is compared here; the terminated flag and line number are checked by the
        // next test.
        for (const auto& s : kdb::splitScript(c.script))
            got.push_back(s.text);
        // Streaming the script names the failing case in the output.
        EXPECT_EQ(got, c.statements) << c.script;
    }
}

TEST(ScriptSplitter, MarksTextTheScriptEndsInAsUnterminated) {
    // The block ends in "end;" with no slash line after it, so that semicolon does not terminate
    // it.
    auto all = kdb::splitScript("select 1 from dual;\n\nbegin\n  null;\nend;\n");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[0].terminated);
    EXPECT_EQ(all[0].line, 1);
    EXPECT_FALSE(all[1].terminated);
    EXPECT_EQ(all[1].line, 3);
}

} // namespace
