// Placeholder until the PL/SQL interpreter lands: every procedural statement fails.
#include "engine/plsql/plsql.h"

namespace kdb::plsql {

bool handles(std::string_view) { return false; }

std::unique_ptr<Statement::Impl> prepare(Session::Impl&, std::string_view) {
    throw oraError(6550, "line 1, column 1:\nPLS-00103: PL/SQL is not available");
}

bool isFunction(Session::Impl&, std::string_view) { return false; }

Value callFunction(Session::Impl&, std::string_view dottedName, const std::vector<Value>&) {
    throw oraError(904, "\"" + std::string(dottedName) + "\": invalid identifier");
}

void installCatalog(Session::Impl&) {}

} // namespace kdb::plsql
