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
// kdb_register_statement: makes the function that runs one statement of a user's stored
// programs with the user's rights, for the user signed in or one whose role the session
// may take: SECURITY DEFINER, owned by the user's definer role (no session's role), the
// user's text a constant run as a single query, parameter and column types from a short
// list. kdb_unit_statements: records which of them a program runs and drops those no
// program of the user's runs any more. kdb_register_view / kdb_forget_view: the same for
// the query of one of the user's views, one function a view. kdb_statement_grants: gives
// EXECUTE on a user's program statements to whoever an EXECUTE grant lets run one of the
// user's programs, directly or through other users' programs, and on a view's function to
// whoever was granted SELECT on the view (and to the grantee's programs), and takes it
// from anyone else.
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
WITH RECURSIVE reach(grantee) AS (
    SELECT grantee FROM main.kdb_execute_grants WHERE owner = $1
    UNION
    SELECT g.grantee FROM reach r JOIN main.kdb_execute_grants g ON g.owner = r.grantee
)
SELECT $1 = main.kdb_me()
    OR ($1 <> 'SYSTEM' AND main.kdb_me() IS NOT NULL
        AND EXISTS (SELECT 1 FROM main.kdb_plsql_source s
                     WHERE s.owner = $1 AND strpos(upper(s.source), 'DBMS_JOB') > 0)
        AND EXISTS (SELECT 1 FROM reach r
                     WHERE r.grantee IN ('PUBLIC', main.kdb_me())
                        OR EXISTS (SELECT 1 FROM pg_catalog.pg_roles o
                                    WHERE o.rolname = current_database() || '$' || r.grantee
                                      AND pg_catalog.pg_has_role(current_user, o.oid, 'MEMBER'))))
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
CREATE FUNCTION main.kdb_require_registrant(me text) RETURNS void LANGUAGE plpgsql STABLE
SET search_path = pg_catalog AS $f$
BEGIN
    -- The user signed in, or one whose role it may take (SYSTEM's sessions may).
    IF NOT EXISTS (SELECT 1 FROM pg_roles r
                    WHERE r.rolname = current_database() || '$' || me AND r.rolcanlogin
                      AND pg_has_role(session_user, r.oid, 'MEMBER')) THEN
        RAISE EXCEPTION 'insufficient privileges' USING ERRCODE = '42501';
    END IF;
END
$f$;
CREATE FUNCTION main.kdb_register_statement(me text, fn text, parameters text[], columns text[], body text)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $f$
DECLARE
    place text;
    signature text;
    result text;
    arguments text;
    t text;
BEGIN
    PERFORM main.kdb_require_registrant(me);
    IF fn !~ '^kdb_[sv]_[0-9a-f]{32}$' OR coalesce(cardinality(columns), 0) = 0 THEN
        RAISE EXCEPTION 'insufficient privileges' USING ERRCODE = '42501';
    END IF;
    FOREACH t IN ARRAY coalesce(parameters, '{}') || columns LOOP
        IF t NOT IN ('numeric', 'text', 'bytea', 'boolean', 'smallint', 'integer', 'bigint', 'real',
                     'double precision', 'character varying', 'date', 'timestamp without time zone',
                     'timestamp with time zone', 'interval') THEN
            RAISE EXCEPTION 'insufficient privileges' USING ERRCODE = '42501';
        END IF;
    END LOOP;
    place := CASE WHEN me = 'SYSTEM' THEN 'main' ELSE me END;
    SELECT coalesce(string_agg(p, ', ' ORDER BY i), ''), coalesce(string_agg('$' || i, ', ' ORDER BY i), '')
      INTO signature, arguments FROM unnest(parameters) WITH ORDINALITY AS a(p, i);
    SELECT string_agg('kdb_c' || i || ' ' || c, ', ' ORDER BY i) INTO result
      FROM unnest(columns) WITH ORDINALITY AS a(c, i);
    IF pg_catalog.to_regprocedure(pg_catalog.format('%I.%I(%s)', place, fn, signature)) IS NOT NULL THEN
        RETURN;
    END IF;
    -- The owner's text is a constant of the function, run as one query (a cursor takes no
    -- more than one): it reads or writes with the owner's rights and can change nothing else.
    EXECUTE pg_catalog.format(
        'CREATE FUNCTION %I.%I(%s) RETURNS TABLE (%s) LANGUAGE plpgsql VOLATILE SECURITY DEFINER '
        'SET search_path = public AS %L', place, fn, signature, result,
        pg_catalog.format('BEGIN RETURN QUERY EXECUTE %L%s; END', body,
                          CASE WHEN arguments = '' THEN '' ELSE ' USING ' || arguments END));
    EXECUTE pg_catalog.format('ALTER FUNCTION %I.%I(%s) OWNER TO %I; REVOKE ALL ON FUNCTION %I.%I(%s) FROM PUBLIC',
        place, fn, signature, current_database() || '$' || me || '$$DEFINER', place, fn, signature);
END
$f$;
CREATE TABLE main.kdb_unit_statements (owner text, unit text, function_name text,
                                       PRIMARY KEY (owner, unit, function_name));
CREATE FUNCTION main.kdb_unit_statements(me text, target text, functions text[]) RETURNS void LANGUAGE plpgsql
SECURITY DEFINER SET search_path = pg_catalog AS $f$
DECLARE
    old text;
BEGIN
    PERFORM main.kdb_require_registrant(me);
    DELETE FROM main.kdb_unit_statements u WHERE u.owner = me AND u.unit = target;
    INSERT INTO main.kdb_unit_statements (owner, unit, function_name)
        SELECT DISTINCT me, target, f FROM unnest(functions) AS f;
    FOR old IN
        SELECT p.oid::regprocedure::text FROM pg_proc p
          JOIN pg_namespace n ON n.oid = p.pronamespace
          JOIN pg_roles d ON d.oid = p.proowner
         WHERE n.nspname = CASE WHEN me = 'SYSTEM' THEN 'main' ELSE me END
           AND d.rolname = current_database() || '$' || me || '$$DEFINER'
           AND p.proname ~ '^kdb_s_[0-9a-f]{32}$'
           AND NOT EXISTS (SELECT 1 FROM main.kdb_unit_statements u
                            WHERE u.owner = me AND u.function_name = p.proname)
    LOOP
        EXECUTE 'DROP FUNCTION ' || old;
    END LOOP;
END
$f$;
CREATE TABLE main.kdb_view_functions (owner text, view_name text, function_name text NOT NULL,
                                      PRIMARY KEY (owner, view_name));
CREATE FUNCTION main.kdb_forget_view(me text, target text) RETURNS void LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog AS $f$
DECLARE
    old text;
BEGIN
    PERFORM main.kdb_require_registrant(me);
    DELETE FROM main.kdb_view_functions f WHERE f.owner = me AND f.view_name = target
        RETURNING f.function_name INTO old;
    IF old IS NOT NULL THEN
        EXECUTE pg_catalog.format('DROP FUNCTION IF EXISTS %I.%I()', CASE WHEN me = 'SYSTEM' THEN 'main' ELSE me END,
                                  old);
    END IF;
END
$f$;
CREATE FUNCTION main.kdb_register_view(me text, target text, fn text, columns text[], body text)
RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS $f$
BEGIN
    IF fn !~ '^kdb_v_[0-9a-f]{32}$'
       OR NOT EXISTS (SELECT 1 FROM main.kdb_views v WHERE v.schema_name = me AND v.name = target) THEN
        RAISE EXCEPTION 'insufficient privileges' USING ERRCODE = '42501';
    END IF;
    PERFORM main.kdb_forget_view(me, target);
    PERFORM main.kdb_register_statement(me, fn, '{}', columns, body);
    INSERT INTO main.kdb_view_functions (owner, view_name, function_name) VALUES (me, target, fn);
    PERFORM main.kdb_statement_grants();
END
$f$;
CREATE FUNCTION main.kdb_statement_grants() RETURNS void LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog AS $f$
DECLARE
    todo record;
BEGIN
    FOR todo IN
        WITH RECURSIVE reach(owner, grantee) AS (
            SELECT owner, grantee FROM main.kdb_execute_grants WHERE grantee <> owner
            UNION
            SELECT r.owner, g.grantee FROM reach r JOIN main.kdb_execute_grants g ON g.owner = r.grantee
             WHERE g.grantee <> r.owner
        ), statements AS (
            SELECT p.oid, p.proname, p.pronamespace, p.proowner FROM pg_proc p
             WHERE p.proname ~ '^kdb_[sv]_[0-9a-f]{32}$'
        ), wanted AS (
            SELECT s.oid, g.oid AS grantee FROM reach r
              JOIN pg_roles d ON d.rolname = current_database() || '$' || r.owner || '$$DEFINER'
              JOIN statements s ON s.proowner = d.oid AND s.proname LIKE 'kdb\_s\_%'
              JOIN pg_roles g ON g.rolname = current_database() || '$' || CASE WHEN r.grantee = 'PUBLIC'
                                                         THEN '$PUBLIC' ELSE r.grantee END
            UNION
            -- A view's reader: who was granted SELECT on it, and the reader's own programs.
            SELECT s.oid, g.oid FROM main.kdb_view_functions f
              JOIN main.kdb_object_grants o ON o.schema_name = f.owner AND o.name = f.view_name
                                           AND (o.privileges & 1) <> 0 AND o.grantee <> f.owner
              JOIN pg_roles d ON d.rolname = current_database() || '$' || f.owner || '$$DEFINER'
              JOIN statements s ON s.proowner = d.oid AND s.proname = f.function_name
              JOIN pg_roles g ON g.rolname IN (current_database() || '$' || CASE WHEN o.grantee = 'PUBLIC'
                                                                   THEN '$PUBLIC' ELSE o.grantee END,
                                               current_database() || '$' || o.grantee || '$$RIGHTS')
        ), held AS (
            SELECT s.oid, a.grantee FROM statements s
              JOIN pg_proc p ON p.oid = s.oid
              CROSS JOIN LATERAL aclexplode(p.proacl) a
             WHERE a.privilege_type = 'EXECUTE' AND a.grantee <> s.proowner
        )
        SELECT true AS give, w.oid::regprocedure::text AS f, n.nspname, g.rolname FROM wanted w
          JOIN statements s ON s.oid = w.oid JOIN pg_namespace n ON n.oid = s.pronamespace
          JOIN pg_roles g ON g.oid = w.grantee
         WHERE NOT EXISTS (SELECT 1 FROM held h WHERE h.oid = w.oid AND h.grantee = w.grantee)
        UNION ALL
        SELECT false, h.oid::regprocedure::text, NULL, g.rolname FROM held h
          JOIN pg_roles g ON g.oid = h.grantee
         WHERE NOT EXISTS (SELECT 1 FROM wanted w WHERE w.oid = h.oid AND w.grantee = h.grantee)
    LOOP
        IF todo.give THEN
            EXECUTE pg_catalog.format('GRANT USAGE ON SCHEMA %I TO %I; GRANT EXECUTE ON FUNCTION %s TO %I',
                                      todo.nspname, todo.rolname, todo.f, todo.rolname);
        ELSE
            EXECUTE pg_catalog.format('REVOKE EXECUTE ON FUNCTION %s FROM %I', todo.f, todo.rolname);
        END IF;
    END LOOP;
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
// is whoever may run the owner's programs (an EXECUTE grant reaches one, directly or
// through other owners' programs) when the owner has a program that works with jobs,
// never SYSTEM.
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

std::string definerRole(const std::string& database, const std::string& user) {
    return database + "$" + user + "$$DEFINER";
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

// SYSTEM manages the roles of its own database and no other: the roles named
// "<database>$...", through these functions, which run with the administrator's right to
// manage roles. SYSTEM itself holds no CREATEROLE, which on the server reaches every role
// that is not a superuser, those of every other database included. A role is made a
// login by its SCRAM verifier only, so no password in the clear ever reaches a call of
// them (or the server's statement log).
constexpr const char* kRoleFunctions = R"SQL(
CREATE SCHEMA kdb_admin;
REVOKE ALL ON SCHEMA kdb_admin FROM PUBLIC;
CREATE FUNCTION kdb_admin.checked(role text) RETURNS void
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $f$
BEGIN
    IF role IS NULL OR octet_length(role) > 63
       OR octet_length(role) <= octet_length(current_database()) + 1
       OR left(role, length(current_database()) + 1) <> current_database() || '$' THEN
        RAISE EXCEPTION 'not a role of this database' USING ERRCODE = '42501';
    END IF;
    IF EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolname = role
               AND (r.rolsuper OR r.rolcreaterole OR r.rolcreatedb OR r.rolreplication OR r.rolbypassrls)) THEN
        RAISE EXCEPTION 'not a role of this database' USING ERRCODE = '42501';
    END IF;
END
$f$;
CREATE FUNCTION kdb_admin.create_role(role text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
DECLARE
    system text := current_database() || '$SYSTEM';
BEGIN
    PERFORM kdb_admin.checked(role);
    IF NOT EXISTS (SELECT 1 FROM pg_roles r WHERE r.rolname = role) THEN
        EXECUTE format('CREATE ROLE %I NOLOGIN', role);
    END IF;
    IF role <> system THEN
        EXECUTE format('GRANT %I TO %I WITH ADMIN OPTION', role, system);
    END IF;
END
$f$;
CREATE FUNCTION kdb_admin.set_login(role text, verifier text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
BEGIN
    IF verifier IS NULL OR left(verifier, 14) <> 'SCRAM-SHA-256$' THEN
        RAISE EXCEPTION 'a login takes a password verifier' USING ERRCODE = '22023';
    END IF;
    PERFORM kdb_admin.create_role(role);
    EXECUTE format('ALTER ROLE %I LOGIN PASSWORD %L', role, verifier);
END
$f$;
CREATE FUNCTION kdb_admin.drop_role(role text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $f$
BEGIN
    PERFORM kdb_admin.checked(role);
    IF role = current_database() || '$SYSTEM' THEN
        RAISE EXCEPTION 'SYSTEM stays' USING ERRCODE = '42501';
    END IF;
    EXECUTE format('DROP ROLE IF EXISTS %I', role);
END
$f$;
REVOKE ALL ON FUNCTION kdb_admin.checked(text), kdb_admin.create_role(text),
    kdb_admin.set_login(text, text), kdb_admin.drop_role(text) FROM PUBLIC;
GRANT USAGE ON SCHEMA kdb_admin TO @SYSTEM@;
GRANT EXECUTE ON FUNCTION kdb_admin.create_role(text), kdb_admin.set_login(text, text),
    kdb_admin.drop_role(text) TO @SYSTEM@;
)SQL";

void installRoleFunctions(Connection& admin, const std::string& systemRole) {
    admin.execute("BEGIN;" + replaced(kRoleFunctions, "@SYSTEM@", identifier(systemRole)) + "COMMIT");
}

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
    // SYSTEM's registered statements live in the catalogue's schema.
    sql += "GRANT USAGE, CREATE ON SCHEMA main TO " + identifier(definerRole(database, "SYSTEM")) + ";\n";
    system.execute(replaced(replaced(sql, "@EVERYONE@", everyone), "@TEMPORARY@", temporary));
}

} // namespace kdb::backend
