// The SQL front end: the lexer, the parser and, through the public API, the binder and
// the emitter, which prepare the statement against a scratch database. Oracle errors
// are the expected answer to bad text; any other exception or a sanitizer report is
// a fault.
#include "engine/kdb.h"
#include "engine/sql/lexer.h"
#include "engine/sql/parser.h"
#include "fuzz/scratch_database.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::ScratchDatabase database;
    const std::string_view sql(reinterpret_cast<const char*>(data), size);
    try {
        kdb::sql::tokenize(sql);
    } catch (const kdb::Error&) {
        return 0; // the parser and the binder would stop at the same token
    }
    try {
        kdb::sql::parseStatement(sql);
    } catch (const kdb::Error&) {
    }
    try {
        // Prepared only: running what the fuzzer writes would change the fixture.
        database.session().prepare(sql);
    } catch (const kdb::Error&) {
    }
    return 0;
}
