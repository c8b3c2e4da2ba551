#include "engine/plsql/registered.h"

#include "engine/plsql/catalog.h"
#include "engine/plsql/interpreter.h"
#include "engine/plsql/parser.h"
#include "engine/sql/lexer.h"
#include "engine/sql/parser.h"

#include <openssl/evp.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace kdb::plsql::registered {

namespace {

// kdb_s_ (a view's: kdb_v_) and the first half of the text's SHA-256: the same text gives
// the same name in every session, so a caller finds the owner's function without asking
// the owner.
std::string functionName(const std::string& sql, const char* prefix = "kdb_s_") {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(sql.data(), sql.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out = prefix;
    for (unsigned int i = 0; i < 16 && i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string schemaOf(const std::string& owner) {
    return owner == "SYSTEM" ? "main" : owner;
}

// Keeps, for this process, that `owner` has the function NAME taking parameters of these
// types (nothing: has none); the answer.
std::optional<DatabaseState::Registered> remember(Session::Impl& s, const std::string& owner,
                                                  const std::string& name,
                                                  std::optional<std::vector<std::string>> parameterTypes) {
    std::optional<DatabaseState::Registered> answer;
    if (parameterTypes)
        answer = DatabaseState::Registered{sql::quoteIdentifier(schemaOf(owner)) + "." + name,
                                           std::move(*parameterTypes)};
    s.database().rememberRegistered(owner + "\n" + name, answer);
    return answer;
}

std::vector<std::string> splitTypes(const std::string& list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t comma = list.find(',', start);
        out.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string>& types) {
    std::string out;
    for (const auto& t : types)
        out += (out.empty() ? "" : ",") + t;
    return out;
}

// A statement text as the interpreter runs it, with the binds that carry dates (from
// variables declared DATE): a date bind changes the translation.
struct Text {
    std::string sql;
    std::set<std::string> dateBinds;
    std::map<std::string, VarType> types; // declared types of the variables bound
};

class Collector {
public:
    std::vector<Text> texts;

    void routine(const Routine& r) {
        for (const auto& p : r.params)
            if (p.defaultValue)
                expr(*p.defaultValue);
        if (r.body)
            block(*r.body);
    }
    void block(const Block& b) {
        for (const auto& d : b.decls)
            if (d.init)
                expr(*d.init);
        list(b.body);
        for (const auto& h : b.handlers)
            list(h.body);
    }
    void list(const std::vector<StmtPtr>& statements) {
        for (const auto& s : statements)
            stmt(*s);
    }
    void stmt(const Stmt& s) {
        if (s.sql)
            add(s.sql->text, *s.sql);
        for (const ExprPtr* e : {&s.expr, &s.expr2})
            if (*e)
                expr(**e);
        for (const auto& [condition, body] : s.branches) {
            if (condition)
                expr(*condition);
            list(body);
        }
        list(s.elseBody);
        for (const auto& a : s.usingArgs)
            expr(*a);
        if (s.block)
            block(*s.block);
    }
    void expr(const Expr& e) {
        if (e.kind == Expr::Kind::Sql && e.sql)
            add("SELECT " + e.sql->text + " FROM DUAL", *e.sql);
        for (const auto& a : e.args)
            expr(*a);
    }

private:
    void add(std::string sql, const SqlText& text) {
        Text t{std::move(sql), {}, {}};
        for (const auto& [bind, ref] : text.variables) {
            if (ref.type == VarType::Date)
                t.dateBinds.insert(sql::upperAscii(bind));
            t.types[sql::upperAscii(bind)] = ref.type;
        }
        texts.push_back(std::move(t));
    }
};

bool isDml(sql::StatementKind k) {
    using K = sql::StatementKind;
    return k == K::Insert || k == K::Update || k == K::Delete;
}

// Translates `text` as its owner's program would and registers it; the name of its
// function. A statement the server cannot take as one query of known types is left out:
// it runs with the caller's own rights.
std::optional<std::string> registerText(Session::Impl& s, const std::string& owner, const Text& text) {
    sql::SqlStatement st = sql::Parser(text.sql).parseStatement();
    if (st.kind != sql::StatementKind::Select && !isDml(st.kind))
        return std::nullopt;
    sql::Translation tr = sql::translate(st, s.catalog(), text.dateBinds);
    std::string name = functionName(tr.sql);
    if (lookup(s, owner, tr.sql))
        return name;
    // A change's function answers its row count.
    std::string body =
        isDml(tr.kind) ? "WITH kdb_w AS (" + tr.sql + " RETURNING 1) SELECT count(*) FROM kdb_w" : tr.sql;
    // Parameters take the types their variables bind as at run time; the server infers
    // the others.
    std::vector<Value> samples;
    for (const auto& param : tr.params) {
        auto it = text.types.find(param);
        VarType type = it == text.types.end() ? VarType::Any : it->second;
        samples.push_back(type == VarType::Number ? Value(0.0)
                          : type == VarType::Text ? Value(std::string("x"))
                          : type == VarType::Date ? Value::date(0.0)
                                                  : Value());
    }
    auto shape = s.connection().describe(body, samples);
    if (!shape || shape->columnTypes.empty())
        return std::nullopt;
    catalog::query(s,
                   "SELECT main.kdb_register_statement(?1, ?2, coalesce(string_to_array(?3, ','), '{}'), "
                   "string_to_array(?4, ','), ?5)",
                   {Value(owner), Value(name), Value(joined(shape->parameterTypes)),
                    Value(joined(shape->columnTypes)), Value(shape->sql)});
    remember(s, owner, name, shape->parameterTypes);
    return name;
}

// Collects the statements of `owner`'s unit NAME as stored; false when it is not stored.
bool collect(Session::Impl& s, const std::string& owner, const std::string& name, const std::string& type,
             Collector& c) {
    if (type == "PROCEDURE" || type == "FUNCTION") {
        auto src = catalog::source(s, owner, name, type);
        if (!src)
            return false;
        c.routine(*parseRoutineSource(*src, owner));
        return true;
    }
    auto spec = catalog::source(s, owner, name, "PACKAGE");
    if (!spec)
        return false;
    auto body = catalog::source(s, owner, name, "PACKAGE BODY");
    auto p = parsePackageSources(*spec, body ? *body : std::string(), owner);
    for (const auto& v : p->variables)
        if (v.init)
            c.expr(*v.init);
    for (const auto& [routineName, r] : p->routines)
        c.routine(*r);
    if (p->init)
        c.block(*p->init);
    return true;
}

std::string viewFunctionName(const std::string& view, const std::string& query) {
    return functionName(view + "\n" + query, "kdb_v_");
}

std::optional<DatabaseState::Registered> findFunction(Session::Impl& s, const std::string& owner,
                                                      const std::string& name) {
    if (auto known = s.database().registered(owner + "\n" + name))
        return *known;
    auto rows = catalog::query(
        s,
        "SELECT coalesce((SELECT string_agg(format_type(t, NULL), ',' ORDER BY i) FROM "
        "unnest(p.proargtypes::oid[]) WITH ORDINALITY AS a(t, i)), '') FROM pg_proc p "
        "JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = ?1 AND "
        "p.proname = ?2 AND p.proowner = to_regrole(?3)",
        {Value(schemaOf(owner)), Value(name), Value(sql::quoteIdentifier(s.database().definerRole(owner)))});
    return remember(s, owner, name,
                    rows.empty() ? std::nullopt : std::optional(splitTypes(rows[0][0].toString())));
}

} // namespace

std::optional<DatabaseState::Registered> lookup(Session::Impl& s, const std::string& owner,
                                                const std::string& text) {
    if (!s.onServer())
        return std::nullopt;
    return findFunction(s, owner, functionName(text));
}

std::optional<std::string> viewFunction(Session::Impl& s, const std::string& owner, const std::string& name,
                                        const std::string& query) {
    if (!s.onServer())
        return std::nullopt;
    auto found = findFunction(s, owner, viewFunctionName(name, query));
    return found ? std::optional(found->function) : std::nullopt;
}

void registerView(Session::Impl& s, const std::string& owner, const std::string& name) {
    if (!s.onServer())
        return;
    auto info = s.catalog().findTable(owner, name, false);
    if (!info || !info->view)
        return;
    std::string query = sql::translateView(*info, s.catalog());
    std::string function = viewFunctionName(name, query);
    if (findFunction(s, owner, function))
        return;
    // A view whose query the server cannot take as one of known types is left out: its
    // readers are refused by the server.
    auto shape = s.connection().describe(query, {});
    if (!shape || shape->columnTypes.size() != info->columns.size())
        return;
    catalog::query(
        s, "SELECT main.kdb_register_view(?1, ?2, ?3, string_to_array(?4, ','), ?5)",
        {Value(owner), Value(name), Value(function), Value(joined(shape->columnTypes)), Value(shape->sql)});
    remember(s, owner, function, std::vector<std::string>{});
}

void forgetView(Session::Impl& s, const std::string& owner, const std::string& name) {
    if (!s.onServer())
        return;
    catalog::query(s, "SELECT main.kdb_forget_view(?1, ?2)", {Value(owner), Value(name)});
    s.database().forgetRegistered();
}

void registerUnit(Session::Impl& s, const std::string& owner, const std::string& name,
                  const std::string& type) {
    if (!s.onServer())
        return;
    Collector c;
    std::set<std::string> functions;
    bool pending = false;
    bool stored = collect(s, owner, name, type == "PACKAGE BODY" ? "PACKAGE" : type, c);
    if (stored)
        interpreterOf(s).asOwner(owner, [&] {
            for (const auto& text : c.texts) {
                // Left out, the statement runs with the caller's own rights (see the header).
                try {
                    if (auto function = registerText(s, owner, text))
                        functions.insert(*function);
                } catch (const std::exception&) {
                    pending = true;
                }
            }
        });
    // The unit's statements are these now: one that no unit of the owner's runs any more
    // goes, so a statement taken out of a program is no one's to call.
    catalog::query(s, "SELECT main.kdb_unit_statements(?1, ?2, coalesce(string_to_array(?3, ','), '{}'))",
                   {Value(owner), Value(name), Value(joined({functions.begin(), functions.end()}))});
    if (stored)
        catalog::query(
            s,
            "UPDATE main.kdb_plsql_source SET pending = ?3::boolean WHERE owner = ?1 AND name = ?2 AND "
            "pending <> ?3::boolean",
            {Value(owner), Value(name), Value(pending ? "true" : "false")});
    s.database().forgetRegistered();
    syncGrants(s);
}

void registerPending(Session::Impl& s) {
    if (!s.onServer())
        return;
    auto units =
        catalog::query(s,
                       "SELECT owner, name, type FROM main.kdb_plsql_source WHERE pending AND type <> "
                       "'PACKAGE BODY' AND (owner = ?1 OR ?1 = 'SYSTEM')",
                       {Value(s.user())});
    // Sessions of other processes look their statements up again when the DDL that
    // calls this counts its change of the catalogue.
    for (const auto& unit : units) {
        // A unit that still cannot be registered stays as it was: the DDL that gave
        // the chance succeeded all the same.
        try {
            registerUnit(s, unit[0].toString(), unit[1].toString(), unit[2].toString());
        } catch (const std::exception&) {
        }
    }
}

void syncGrants(Session::Impl& s) {
    if (s.onServer())
        catalog::query(s, "SELECT main.kdb_statement_grants()");
}

} // namespace kdb::plsql::registered
