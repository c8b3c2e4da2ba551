#include "engine/backend/postgres_catalog_security.h"

#include <libpq-fe.h>

#include <memory>
#include <string_view>

namespace kdb::backend {

namespace {

std::string identifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string replaced(std::string text, std::string_view mark, const std::string& by) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
        text.replace(at, mark.size(), by);
    return text;
}

// The helpers the checks use. Each fixes its search_path, so a session's own setting
// never changes what a check calls.
//
// kdb_me: the engine user of the role in force (the login role, or the role a job
// runner set), NULL for any role that is no user's (the database's PUBLIC role, a
// rights role, an engine role).
//
// kdb_role_password_salt / kdb_role_password_check: a role's password hash stays
// unreadable; a session learns the salt and the work factor, derives the hash of the
// password it was given in its own process, and asks whether that is the stored one.
// The comparison is of digests, so its time tells nothing about the stored value.
//
// kdb_create_temporary: another user's temporary table is made from the statements
// its owner stored, as a role that holds nothing and may not change role: whatever
// else the text says runs without the rights of the session that runs it.
constexpr const char* kHelpers = R"SQL(
CREATE FUNCTION main.kdb_me() RETURNS text LANGUAGE sql STABLE SET search_path = pg_catalog AS $f$
SELECT substr(r.rolname::text, length(current_database()) + 2)
  FROM pg_catalog.pg_roles r
 WHERE r.rolname = current_user AND r.rolcanlogin
   AND left(r.rolname::text, length(current_database()) + 1) = current_database() || '$'
$f$;
CREATE FUNCTION main.kdb_acts_for(text) RETURNS boolean LANGUAGE sql STABLE SET search_path = pg_catalog AS $f$
SELECT $1 = main.kdb_me()
    OR ($1 <> 'SYSTEM' AND main.kdb_me() IS NOT NULL
        AND EXISTS (SELECT 1 FROM pg_catalog.pg_roles r
                     WHERE r.rolname = current_database() || '$' || $1 || '$$RIGHTS'
                       AND pg_catalog.pg_has_role(current_user, r.oid, 'MEMBER')))
$f$;
CREATE FUNCTION main.kdb_refuse() RETURNS trigger LANGUAGE plpgsql SET search_path = pg_catalog AS $f$
BEGIN
    RAISE EXCEPTION 'insufficient privileges' USING ERRCODE = '42501';
END
$f$;
CREATE FUNCTION main.kdb_role_password_salt(text) RETURNS text LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog AS $f$
SELECT left(password, length(password) - length(split_part(password, '$', 4)) - 1)
  FROM main.kdb_roles WHERE name = $1 AND password IS NOT NULL
$f$;
CREATE FUNCTION main.kdb_role_password_check(text, text) RETURNS integer LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog AS $f$
SELECT CASE WHEN sha256(convert_to(split_part(password, '$', 4), 'UTF8')) = sha256(convert_to($2, 'UTF8'))
            THEN 1 ELSE 0 END
  FROM main.kdb_roles WHERE name = $1 AND password IS NOT NULL
$f$;
CREATE FUNCTION main.kdb_intact() RETURNS boolean LANGUAGE sql STABLE SET search_path = pg_catalog AS $f$
SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_proc
                WHERE oid = pg_catalog.to_regprocedure('main.kdb_create_temporary(text)')
                  AND prosecdef AND proconfig = ARRAY['search_path=public'])
$f$;
CREATE FUNCTION main.kdb_settings() RETURNS text LANGUAGE sql VOLATILE SET search_path = pg_catalog AS $f$
SELECT string_agg(name || '=' || coalesce(setting, ''), ',' ORDER BY name) FROM pg_catalog.pg_settings
$f$;
CREATE FUNCTION main.kdb_create_temporary(text) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public AS $f$
DECLARE
    settings text;
BEGIN
    -- The text runs as this function's owner, which may change the function: made to
    -- run as its caller or with other settings, it refuses to run, and a text that
    -- changed it, or the session's settings (its time zone...), is undone with all it did.
    IF NOT main.kdb_intact() THEN
        RAISE EXCEPTION 'insufficient privileges' USING ERRCODE = '42501';
    END IF;
    settings := main.kdb_settings();
    EXECUTE $1;
    IF NOT main.kdb_intact() OR main.kdb_settings() IS DISTINCT FROM settings THEN
        RAISE EXCEPTION 'insufficient privileges' USING ERRCODE = '42501';
    END IF;
    -- Private to this session whoever made them: the engine checks who may use them.
    EXECUTE pg_catalog.format('GRANT ALL ON ALL TABLES IN SCHEMA %I TO @EVERYONE@',
        (SELECT nspname FROM pg_catalog.pg_namespace WHERE oid = pg_catalog.pg_my_temp_schema()));
END
$f$;
GRANT CREATE ON SCHEMA main TO @TEMPORARY@;
ALTER FUNCTION main.kdb_create_temporary(text) OWNER TO @TEMPORARY@;
REVOKE CREATE ON SCHEMA main FROM @TEMPORARY@;
GRANT USAGE ON SCHEMA main TO @TEMPORARY@;
)SQL";

// Tables whose rows belong to a user named in one column: that user's role changes
// them, SYSTEM changes all, everyone reads them.
constexpr std::pair<const char*, const char*> kOwnedRows[] = {
    {"kdb_plsql_source", "owner"},        {"kdb_execute_grants", "owner"},
    {"kdb_object_grants", "schema_name"}, {"kdb_sequences", "schema_name"},
    {"kdb_constraints", "schema_name"},   {"kdb_temp_tables", "schema_name"},
    {"kdb_views", "schema_name"},         {"kdb_view_columns", "schema_name"},
};

// The rest. Users, schemas, roles, role grants and default roles change only through
// SYSTEM; of the roles only the names are readable. The version of the stored
// programs and the counters only go forward. A job is submitted as its submitter and
// runs as it, or as the owner of the stored program that submits it: on the server that
// is whoever may run the owner's programs (holds the owner's rights role), never SYSTEM.
// The submitter and whoever acts for the user it runs as change it, never who it runs as.
constexpr const char* kRules = R"SQL(
GRANT SELECT ON main.kdb_users, main.kdb_schemas, main.kdb_default_roles, main.kdb_role_grants TO @EVERYONE@;
GRANT SELECT (name) ON main.kdb_roles TO @EVERYONE@;
GRANT SELECT, UPDATE ON main.kdb_plsql_version TO @EVERYONE@;
CREATE TRIGGER kdb_forward BEFORE UPDATE ON main.kdb_plsql_version FOR EACH ROW
    WHEN (NEW.v < OLD.v) EXECUTE FUNCTION main.kdb_refuse();
GRANT SELECT, INSERT, UPDATE (value) ON main.kdb_counters TO @EVERYONE@;
CREATE TRIGGER kdb_forward BEFORE UPDATE ON main.kdb_counters FOR EACH ROW
    WHEN (NEW.value < OLD.value) EXECUTE FUNCTION main.kdb_refuse();
ALTER TABLE main.kdb_counters ENABLE ROW LEVEL SECURITY;
CREATE POLICY kdb_read ON main.kdb_counters FOR SELECT USING (true);
CREATE POLICY kdb_start ON main.kdb_counters FOR INSERT WITH CHECK (value = 0);
CREATE POLICY kdb_count ON main.kdb_counters FOR UPDATE USING (true);
GRANT SELECT, INSERT, DELETE, UPDATE ("last_date", "this_date", "next_date", "total_time", "broken", "interval",
    "failures", "what", "this_runner") ON main.kdb_jobs TO @EVERYONE@;
ALTER TABLE main.kdb_jobs ENABLE ROW LEVEL SECURITY;
CREATE POLICY kdb_read ON main.kdb_jobs FOR SELECT USING (true);
CREATE POLICY kdb_submit ON main.kdb_jobs FOR INSERT
    WITH CHECK (log_user = main.kdb_me() AND schema_user = priv_user AND main.kdb_acts_for(priv_user));
CREATE POLICY kdb_change ON main.kdb_jobs FOR UPDATE
    USING (log_user = main.kdb_me() OR main.kdb_acts_for(priv_user));
CREATE POLICY kdb_remove ON main.kdb_jobs FOR DELETE
    USING (log_user = main.kdb_me() OR main.kdb_acts_for(priv_user));
GRANT SELECT ON main."DBA_JOBS" TO @EVERYONE@;
ALTER VIEW main."DBA_JOBS" SET (security_invoker = true);
)SQL";

} // namespace

std::string everyoneRole(const std::string& database) {
    return database + "$$PUBLIC";
}

std::string temporaryRole(const std::string& database) {
    return database + "$$TEMPORARY";
}

std::string sameLoginOtherDatabase(std::string_view url, std::string_view database) {
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> options(
        PQconninfoParse(std::string(url).c_str(), &error), PQconninfoFree);
    if (error)
        PQfreemem(error);
    if (!options)
        return "";
    // Values in single quotes, backslash and quote escaped, as libpq reads them.
    auto value = [](std::string_view v) {
        std::string out = "'";
        for (char c : v) {
            if (c == '\\' || c == '\'')
                out += '\\';
            out += c;
        }
        return out + "'";
    };
    std::string out;
    for (auto* o = options.get(); o->keyword; ++o)
        if (o->val && std::string_view(o->keyword) != "dbname")
            out += std::string(o->keyword) + "=" + value(o->val) + " ";
    return out + "dbname=" + value(database);
}

// The server's functions that run a query given as text, or read a whole table or
// schema, with the rights of whoever calls them: put in a column's default or check, they
// would read for the table's owner whatever a session that writes to the table may read.
constexpr const char* kQueryFunctions = R"SQL(
DO $r$
DECLARE
    f regprocedure;
BEGIN
    FOR f IN SELECT oid::regprocedure FROM pg_catalog.pg_proc
              WHERE pronamespace = 'pg_catalog'::regnamespace
                AND proname IN ('query_to_xml', 'query_to_xml_and_xmlschema', 'query_to_xmlschema',
                                'table_to_xml', 'table_to_xml_and_xmlschema', 'cursor_to_xml',
                                'schema_to_xml', 'schema_to_xml_and_xmlschema', 'database_to_xml',
                                'database_to_xml_and_xmlschema', 'ts_stat', 'ts_rewrite') LOOP
        EXECUTE pg_catalog.format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', f);
    END LOOP;
END
$r$;
)SQL";

bool restrictServerLanguages(Connection& admin, const std::string& systemRole) {
    try {
        admin.execute("BEGIN; REVOKE USAGE ON LANGUAGE plpgsql, sql FROM PUBLIC; GRANT USAGE ON LANGUAGE "
                      "plpgsql, sql TO " +
                      identifier(systemRole) + ";" + kQueryFunctions + "COMMIT");
        return true;
    } catch (const Failure&) {
        try {
            admin.execute("ROLLBACK");
        } catch (const Failure&) {
        }
        return false;
    }
}

void secureServerCatalogue(Connection& system, const std::string& database) {
    std::string everyone = identifier(everyoneRole(database));
    std::string temporary = identifier(temporaryRole(database));
    std::string sql = kHelpers;
    for (auto [table, column] : kOwnedRows) {
        std::string t = std::string("main.") + table;
        std::string mine = std::string(column) + " = main.kdb_me()";
        sql += "ALTER TABLE " + t + " ENABLE ROW LEVEL SECURITY; CREATE POLICY kdb_read ON " + t +
               " FOR SELECT USING (true); CREATE POLICY kdb_own ON " + t + " FOR ALL USING (" + mine +
               ") WITH CHECK (" + mine + "); GRANT SELECT, INSERT, UPDATE, DELETE ON " + t +
               " TO @EVERYONE@;\n";
    }
    sql += kRules;
    system.execute(replaced(replaced(sql, "@EVERYONE@", everyone), "@TEMPORARY@", temporary));
}

} // namespace kdb::backend
