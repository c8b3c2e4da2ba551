// The engine's built-in functions on a PostgreSQL server. On SQLite the storage calls
// the C++ functions of engine/sql back; a server cannot, so every storage function the
// emitted SQL calls (kdb_substr, kdb_add, kdb_to_char...) is installed on the server as
// a SQL or PL/pgSQL function of the same name in schema `public`, giving the same
// results and the same Oracle errors.
//
// How a printer calls them:
// - Each parameter has a type. A Numeric or Text parameter takes its argument cast to
//   that type: `(x)::numeric`, `(x)::text`. A number cast with `::text` reads as the
//   server writes it ("0.5", "1.10"); `kdb_text(x)` writes it as the engine does
//   (".5", "1.1"), so print that for a number given to a Text parameter.
// - An Any parameter takes its argument as it is, uncast: the server has one function
//   for each type that can come there (a number, a text, bytes), and a function whose
//   result is Any returns the type of its Any arguments (kdb_nvl, kdb_greatest).
// - `parameters` lists every position a call may fill; a call may fill fewer (the
//   server has a function for each count the engine calls with). A variadic function
//   repeats its last parameter type for any count.
// - Dates are NUMERIC day serials as everywhere on the server. A date computed on the
//   server is the serial the engine's double gives, written in its shortest form, so
//   it compares equal to the same date bound from the engine.
// - Predicates (kdb_regexp_like, kdb_lnnvl, kdb_rownum_accept...) return 1, 0 or NULL;
//   the printer turns them into conditions (`kdb_lnnvl(x) = 1`).
// - Aggregates: kdb_sum, kdb_avg and kdb_median are server aggregates of those names
//   (exact NUMERIC sums rounded to 38 digits at the end, a mean that does not end kept
//   to 15 significant digits; `kdb_div(kdb_sum(x), count(x))` is the same mean, faster).
//   kdb_listagg is not: print the server's own
//   `string_agg(kdb_text(value), kdb_text(separator) ORDER BY key [DESC] [NULLS FIRST], ...)`
//   with each text key followed by `COLLATE "C"` (the engine orders texts by their bytes)
//   and NULLS LAST unless asked first; serverFunction("kdb_listagg") is nullptr.
// - ROWNUM counters: kdb_rownum_reset must run once per execution of the statement,
//   before its rows are read: print it as an uncorrelated scalar subquery,
//   `(SELECT kdb_rownum_reset('rownum7'))`, which the server runs once. Counters live in
//   the session's settings (`kdb_rownum.<token>`).
// - kdb_sysdate is the statement's start in the session's time zone (a connection
//   sets it to the process's own), to the second: printed as
//   `(SELECT kdb_sysdate())` a scan computes it once rather than for every row;
//   kdb_user is the role in force (`current_user`) without the database's prefix;
//   kdb_date_language is `current_setting('kdb.date_language')` when the session set
//   it (ALTER SESSION SET NLS_DATE_LANGUAGE), "NLS_DATE_LANGUAGE = AMERICAN" otherwise.
// - kdb_nextval('SCHEMA.NAME') and kdb_currval use the server sequence
//   "SCHEMA"."NAME"; CURRVAL before NEXTVAL in the session is ORA-08002.
// - kdb_call (a stored PL/SQL function called from SQL) is not on the server:
//   serverFunction returns nullptr for it.
// - Numbers given to Text parameters of kdb_rownum_limit ('<=', 5, ...) may be cast
//   with `::text`: it reads them back as numbers.
// - An Oracle error raised by a server function reaches the session as the same
//   kdb::Error the C++ function throws (SQLSTATE KD000 with the "ORA-nnnnn: ..." text).
#pragma once

#include "engine/backend/backend.h"

#include <string>
#include <string_view>
#include <vector>

namespace kdb::backend {

enum class ServerType { Numeric, Text, Bytea, Any };

struct ServerFunction {
    std::string name;
    std::vector<ServerType> parameters;
    bool variadic;
    ServerType result;
};

// The server function for a storage function name; nullptr when it has none.
const ServerFunction* serverFunction(std::string_view storageName);
// Every server function, aggregates included, in the order they are installed.
const std::vector<ServerFunction>& serverFunctions();

// Creates (or replaces) every server function in the connection's database. Run it
// again after an upgrade: it changes nothing else. (The server cannot rename the
// parameters of an installed function, so their names never change.)
void installServerFunctions(Connection& connection);

} // namespace kdb::backend
