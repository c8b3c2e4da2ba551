// The PL/SQL parser and interpreter: every input is parsed as an anonymous block, a
// stored routine and a unit header; a block that parses also runs, as the scratch
// schema's owner, in a transaction that is rolled back.
//
// Loops are bounded by a step budget: after every LOOP keyword that opens a loop the
// harness inserts a call to FUZZ_ORCAMENTO.PASSO, which raises once the budget is spent. The
// call sits at the top of the loop body, outside any block the input wrote, so no
// handler of the input's can swallow it and keep the same loop going. Inputs that
// could run a loop the rewrite does not see (dynamic SQL naming one) or sleep are
// parsed only.
#include "engine/kdb.h"
#include "engine/plsql/parser.h"
#include "engine/scope_exit.h"
#include "engine/sql/lexer.h"
#include "fuzz/scratch_database.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char* const kBudget = R"(CREATE OR REPLACE PACKAGE fuzz_orcamento IS
  passos NUMBER := 0;
  PROCEDURE zera;
  PROCEDURE passo;
END fuzz_orcamento;
/
CREATE OR REPLACE PACKAGE BODY fuzz_orcamento IS
  PROCEDURE zera IS
  BEGIN
    passos := 0;
  END;
  PROCEDURE passo IS
  BEGIN
    passos := passos + 1;
    IF passos > 2000 THEN
      RAISE_APPLICATION_ERROR(-20999, 'step budget spent');
    END IF;
  END;
END fuzz_orcamento;
/
CREATE OR REPLACE FUNCTION dobro(n IN NUMBER) RETURN NUMBER IS
BEGIN
  RETURN n * 2;
END;
)";

bool mentionsUnboundedWork(std::string_view text) {
    const std::string upper = kdb::sql::upperAscii(text);
    for (const char* word : {"LOOP", "SLEEP", "PROCEDURE", "FUNCTION", "PACKAGE", "TRIGGER"})
        if (upper.find(word) != std::string::npos)
            return true;
    return false;
}

// The block with a budget step at the top of every loop body, or nothing when the
// block should not run.
std::optional<std::string> withStepBudget(std::string_view block) {
    const std::vector<kdb::sql::Token> tokens = kdb::sql::tokenize(block);
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const kdb::sql::Token& t = tokens[i];
        if (t.kind == kdb::sql::TokenKind::String && mentionsUnboundedWork(t.value))
            return std::nullopt;
        if (t.isWord("SLEEP"))
            return std::nullopt;
        if (t.isWord("LOOP") && !(i > 0 && tokens[i - 1].isWord("END"))) {
            const std::size_t end = t.offset + t.length;
            out.append(block, copied, end - copied);
            out += " fuzz_orcamento.passo;";
            copied = end;
        }
    }
    out.append(block, copied);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchDatabase database(kBudget);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    try {
        kdb::plsql::parseCreateHeader(text, "FUZZ");
    } catch (const kdb::Error&) {
    }
    try {
        kdb::plsql::parseRoutineSource(text, "FUZZ");
    } catch (const kdb::Error&) {
    }
    try {
        kdb::plsql::parseAnonymous(text);
    } catch (const kdb::Error&) {
        return 0;
    }

    std::optional<std::string> block;
    try {
        block = withStepBudget(text);
    } catch (const kdb::Error&) {
    }
    if (!block)
        return 0;

    kdb::Session& session = database.session();
    try {
        session.execute("BEGIN fuzz_orcamento.zera; END;");
        session.begin();
        kdb::ScopeExit rollback([&] {
            if (session.inTransaction())
                session.rollback();
        });
        auto statement = session.prepare(*block);
        for (const std::string& name : statement->paramNames())
            statement->bind(name, kdb::Value(name.size() % 2 ? kdb::Value(7) : kdb::Value("texto")));
        statement->execute();
    } catch (const kdb::Error&) {
    }
    return 0;
}
