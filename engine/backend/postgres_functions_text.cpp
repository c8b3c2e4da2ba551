// The server functions of texts: the string functions with the engine's case mapping
// and NULL for an empty result, NVL and GREATEST/LEAST, and the regular-expression
// family on the server's own engine, its patterns and match parameters read as the
// engine reads them.
#include <string>
#include <string_view>

namespace kdb::backend {

namespace {

// kdb_concat of 2 to 16 texts: nullif(coalesce(a1, '') || ... || coalesce(aN, ''), '').
std::string fixedConcatenations() {
    std::string out;
    // The bounds are inclusive, so both 2 and 16 get a form of their own. A call with one text, or
    // with more than sixteen, finds only the variadic kdb_concat in the main script. Raising the
    // upper bound adds more overloads of the same shape, and nothing else has to change.
    for (int count = 2; count <= 16; ++count) {
        // Both strings are rebuilt empty for every count, so each statement lists exactly its own
        // parameters and terms and carries nothing over from the count before.
        std::string parameters, body;
        // Parameters are numbered from 1 so they match the names a1..aN used in the body. For
        // count 3 the loop yields "a1 text, a2 text, a3 text".
        for (int i = 1; i <= count; ++i) {
            // Only the first parameter has no separator, and each later one starts with ", ", so
            // no trailing comma is left to trim.
            parameters += (i > 1 ? ", a" : "a") + std::to_string(i) + " text";
            // Each argument is wrapped in coalesce so that a NULL part counts as an empty text
            // instead of making the whole || chain NULL. For count 3 the body reads "coalesce(a1,
            // '') || coalesce(a2, '') || coalesce(a3, '')".
            body += (i > 1 ? " || coalesce(a" : "coalesce(a") + std::to_string(i) + ", '')";
        }
        // The nullif around the chain turns an all-empty or all-NULL result into NULL, as the
        // variadic form does: kdb_concat(NULL, '') gives NULL, and kdb_concat('a', NULL) gives
        // 'a'. CREATE OR REPLACE lets the script run again on a database that already holds these
        // functions. Unlike the variadic form, these are also declared PARALLEL SAFE. Each
        // statement ends in a semicolon and a newline, so the fifteen statements can simply be
        // appended one after another.
        out += "CREATE OR REPLACE FUNCTION kdb_concat(" + parameters +
               ") RETURNS text\nLANGUAGE sql IMMUTABLE PARALLEL SAFE AS $f$ SELECT nullif(" + body +
               ", '') $f$;\n";
    }
    // The text ends with the last statement's newline, so it can follow the main script directly
    // without any separator.
    return out;
}

// Returns a view of a raw string literal, which has static storage, so the view stays valid for
// the whole run and no copy is made. In the regular-expression part, kdb_regexp_pattern rewrites p
// = 'a.b' without 'n' to 'a[^\n]b', doubles a backslash found inside brackets, and copies
// '[:alpha:]' whole, nine characters, found by searching for ':]'. kdb_regexp_flags gives 'cs' for
// NULL, 'cs' for 'ic' because the later of 'i' and 'c' wins, and 'iw' for 'im'; the letter 'n'
// adds no flag and acts only through the pattern.
std::string_view textFunctionsSql() {
    // The sql delimiter lets the script hold quotes, backslashes and parentheses unescaped, and
    // function bodies sit in $f$ quotes so their own single quotes need no further doubling. Each
    // sql-language wrapper comes after the function it calls, since the server by default checks
    // an sql body against existing functions when it is created; keep that order when adding one.
    // For example, kdb_substr('hello', -3, 2) moves the position to 5 - 3 + 1 = 3 and gives 'll'.
    // kdb_instr('abcabc', 'bc', 1, 2) finds 'bc' at 2, resumes at 3 and returns 5, while with
    // position -1 it scans back from 6 and returns 5.
    return R"sql(
-- Case mapping of ASCII and the Latin-1 letters (á, ç, õ...), what Portuguese and
-- Spanish text needs; other letters stay as they are, whatever the server's locale
-- (the "C" collation maps ASCII alone).
CREATE OR REPLACE FUNCTION kdb_upper(s text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN octet_length(s) = length(s) THEN upper(s COLLATE "C")
            ELSE translate(upper(s COLLATE "C"), 'àáâãäåæçèéêëìíîïðñòóôõöøùúûüýþ',
                           'ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞ') END
$f$;

CREATE OR REPLACE FUNCTION kdb_lower(s text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN octet_length(s) = length(s) THEN lower(s COLLATE "C")
            ELSE translate(lower(s COLLATE "C"), 'ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞ',
                           'àáâãäåæçèéêëìíîïðñòóôõöøùúûüýþ') END
$f$;

-- The first letter of each word in upper case, the rest in lower case; a word is a
-- run of letters, digits and characters outside ASCII.
CREATE OR REPLACE FUNCTION kdb_initcap(s text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    low text := kdb_lower(s);
    out text := '';
    c text;
    start boolean := true;
    k integer;
BEGIN
    IF s IS NULL THEN
        RETURN NULL;
    END IF;
    FOR k IN 1 .. length(low) LOOP
        c := substr(low, k, 1);
        IF start THEN
            out := out || kdb_upper(c);
        ELSE
            out := out || c;
        END IF;
        start := NOT (c ~ '^[a-z0-9]$' OR ascii(c) >= 128);
    END LOOP;
    RETURN out;
END $f$;

-- Texts joined, NULL when the result is empty. The variadic form takes any count; the
-- counts a statement usually writes have a form of their own (below) whose body is a
-- plain expression of immutable operators, which the server inlines into the
-- statement instead of calling a function for each row.
CREATE OR REPLACE FUNCTION kdb_concat(VARIADIC parts text[]) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT nullif(array_to_string(parts, ''), '') $f$;

CREATE OR REPLACE FUNCTION kdb_length(s text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT nullif(length(s), 0)::numeric $f$;

-- A count or position argument as the engine reads it: truncated to an integer.
CREATE OR REPLACE FUNCTION kdb_whole(x numeric) RETURNS bigint
LANGUAGE sql IMMUTABLE AS $f$
SELECT greatest(-4000000000000000000, least(4000000000000000000, trunc(x)))::bigint
$f$;

-- SUBSTR: a position of 0 is 1, a negative one counts from the end; NULL outside the
-- text or for a count below 1.
CREATE OR REPLACE FUNCTION kdb_substr(s text, pos numeric, count numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN trunc(count) < 1 THEN NULL
            WHEN (CASE WHEN trunc(pos) = 0 THEN 1 WHEN trunc(pos) < 0 THEN length(s) + trunc(pos) + 1
                       ELSE trunc(pos) END) NOT BETWEEN 1 AND length(s) THEN NULL
            ELSE substr(s, (CASE WHEN trunc(pos) = 0 THEN 1 WHEN trunc(pos) < 0 THEN length(s) + trunc(pos) + 1
                                 ELSE trunc(pos) END)::integer,
                        least(trunc(count), length(s))::integer) END
$f$;

CREATE OR REPLACE FUNCTION kdb_substr(s text, pos numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_substr(s, pos, length(s)::numeric) $f$;

-- INSTR: the character where the `occurrence`-th `sub` starts, searching forwards from
-- `pos`, or backwards from the end when `pos` is negative; 0 when there is none.
CREATE OR REPLACE FUNCTION kdb_instr(s text, sub text, pos numeric, occurrence numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    n bigint := length(s);
    p bigint := kdb_whole(pos);
    left_ bigint := kdb_whole(occurrence);
    c bigint;
    found integer;
    w integer := length(sub);
BEGIN
    IF s IS NULL OR sub IS NULL OR pos IS NULL OR occurrence IS NULL THEN
        RETURN NULL;
    END IF;
    IF left_ <= 0 THEN
        PERFORM kdb_raise(1428, 'argument ''' || left_ || ''' is out of range');
    END IF;
    IF p = 0 THEN
        RETURN 0;
    END IF;
    IF p > 0 THEN
        c := p - 1;
        WHILE c < n LOOP
            found := strpos(substr(s, (c + 1)::integer), sub);
            IF found = 0 THEN
                RETURN 0;
            END IF;
            c := c + found - 1;
            left_ := left_ - 1;
            IF left_ = 0 THEN
                RETURN c + 1;
            END IF;
            c := c + 1;
        END LOOP;
        RETURN 0;
    END IF;
    c := n + p;
    WHILE c >= 0 LOOP
        IF c < n AND substr(s, (c + 1)::integer, w) = sub THEN
            left_ := left_ - 1;
            IF left_ = 0 THEN
                RETURN c + 1;
            END IF;
        END IF;
        c := c - 1;
    END LOOP;
    RETURN 0;
END $f$;

CREATE OR REPLACE FUNCTION kdb_instr(s text, sub text, pos numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_instr(s, sub, pos, 1) $f$;
-- The first occurrence from the start is the server's own strpos, inlined; an empty
-- text holds nothing, not even an empty one.
CREATE OR REPLACE FUNCTION kdb_instr(s text, sub text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT (CASE WHEN s = '' THEN 0 ELSE strpos(s, sub) END)::numeric $f$;

CREATE OR REPLACE FUNCTION kdb_lpad(s text, width numeric, pad text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN kdb_whole(width) <= 0 THEN NULL
            ELSE nullif(lpad(s, least(kdb_whole(width), 1000000000)::integer, pad), '') END
$f$;
CREATE OR REPLACE FUNCTION kdb_lpad(s text, width numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_lpad(s, width, ' ') $f$;
CREATE OR REPLACE FUNCTION kdb_rpad(s text, width numeric, pad text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN kdb_whole(width) <= 0 THEN NULL
            ELSE nullif(rpad(s, least(kdb_whole(width), 1000000000)::integer, pad), '') END
$f$;
CREATE OR REPLACE FUNCTION kdb_rpad(s text, width numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_rpad(s, width, ' ') $f$;

CREATE OR REPLACE FUNCTION kdb_trim(s text, set_ text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT nullif(btrim(s, set_), '') $f$;
CREATE OR REPLACE FUNCTION kdb_trim(s text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT nullif(btrim(s, ' '), '') $f$;
CREATE OR REPLACE FUNCTION kdb_ltrim(s text, set_ text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT nullif(ltrim(s, set_), '') $f$;
CREATE OR REPLACE FUNCTION kdb_ltrim(s text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT nullif(ltrim(s, ' '), '') $f$;
CREATE OR REPLACE FUNCTION kdb_rtrim(s text, set_ text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT nullif(rtrim(s, set_), '') $f$;
CREATE OR REPLACE FUNCTION kdb_rtrim(s text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT nullif(rtrim(s, ' '), '') $f$;

-- TRIM(LEADING | TRAILING | BOTH c FROM s): c one character (ORA-30001).
CREATE OR REPLACE FUNCTION kdb_trim_from(mode text, s text, c text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    IF s IS NULL OR c IS NULL THEN
        RETURN NULL;
    END IF;
    IF length(c) <> 1 THEN
        PERFORM kdb_raise(30001, 'trim set should have only one character');
    END IF;
    IF mode <> 'TRAILING' THEN
        s := ltrim(s, c);
    END IF;
    IF mode <> 'LEADING' THEN
        s := rtrim(s, c);
    END IF;
    RETURN nullif(s, '');
END $f$;

CREATE OR REPLACE FUNCTION kdb_replace(s text, from_ text, to_ text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN from_ IS NULL THEN s ELSE nullif(replace(s, from_, coalesce(to_, '')), '') END
$f$;
CREATE OR REPLACE FUNCTION kdb_replace(s text, from_ text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_replace(s, from_, NULL) $f$;

CREATE OR REPLACE FUNCTION kdb_translate(s text, from_ text, to_ text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT nullif(translate(s, from_, to_), '') $f$;

CREATE OR REPLACE FUNCTION kdb_chr(code numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT chr((kdb_whole(code) & 255)::integer) $f$;

-- The first byte of the text.
CREATE OR REPLACE FUNCTION kdb_ascii(s text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT get_byte(convert_to(s, 'UTF8'), 0)::numeric $f$;

-- HEXTORAW: bytes from hexadecimal digits (an odd count reads a leading zero);
-- ORA-01465 for anything else.
CREATE OR REPLACE FUNCTION kdb_hextoraw(x text) RETURNS bytea
LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    IF x IS NULL THEN
        RETURN NULL;
    END IF;
    IF x !~ '^[0-9A-Fa-f]*$' THEN
        PERFORM kdb_raise(1465, 'invalid hex number');
    END IF;
    IF length(x) % 2 = 1 THEN
        x := '0' || x;
    END IF;
    RETURN decode(x, 'hex');
END $f$;
CREATE OR REPLACE FUNCTION kdb_hextoraw(x bytea) RETURNS bytea
LANGUAGE sql IMMUTABLE AS $f$ SELECT x $f$;
CREATE OR REPLACE FUNCTION kdb_hextoraw(x numeric) RETURNS bytea
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_hextoraw(kdb_text(x)) $f$;

CREATE OR REPLACE FUNCTION kdb_rawtohex(x bytea) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT nullif(upper(encode(x, 'hex')), '') $f$;
CREATE OR REPLACE FUNCTION kdb_rawtohex(x text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT nullif(upper(encode(convert_to(x, 'UTF8'), 'hex')), '') $f$;
CREATE OR REPLACE FUNCTION kdb_rawtohex(x numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_rawtohex(kdb_text(x)) $f$;

-- ---------------------------------------------------------------- choices

CREATE OR REPLACE FUNCTION kdb_nvl(a anycompatible, b anycompatible) RETURNS anycompatible
LANGUAGE sql IMMUTABLE AS $f$ SELECT CASE WHEN a IS NULL THEN b ELSE a END $f$;

CREATE OR REPLACE FUNCTION kdb_nvl2(a text, b anycompatible, c anycompatible) RETURNS anycompatible
LANGUAGE sql IMMUTABLE AS $f$ SELECT CASE WHEN a IS NULL THEN c ELSE b END $f$;
CREATE OR REPLACE FUNCTION kdb_nvl2(a numeric, b anycompatible, c anycompatible) RETURNS anycompatible
LANGUAGE sql IMMUTABLE AS $f$ SELECT CASE WHEN a IS NULL THEN c ELSE b END $f$;
CREATE OR REPLACE FUNCTION kdb_nvl2(a bytea, b anycompatible, c anycompatible) RETURNS anycompatible
LANGUAGE sql IMMUTABLE AS $f$ SELECT CASE WHEN a IS NULL THEN c ELSE b END $f$;

-- GREATEST / LEAST: NULL when any argument is; texts by their bytes, numbers by value.
CREATE OR REPLACE FUNCTION kdb_greatest(VARIADIC v anycompatiblearray) RETURNS anycompatible
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN array_position(v, NULL) IS NOT NULL THEN NULL
            ELSE (SELECT x FROM unnest(v) WITH ORDINALITY u(x, k) ORDER BY x DESC, k LIMIT 1) END
$f$;
CREATE OR REPLACE FUNCTION kdb_least(VARIADIC v anycompatiblearray) RETURNS anycompatible
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN array_position(v, NULL) IS NOT NULL THEN NULL
            ELSE (SELECT x FROM unnest(v) WITH ORDINALITY u(x, k) ORDER BY x, k LIMIT 1) END
$f$;
CREATE OR REPLACE FUNCTION kdb_greatest(VARIADIC v text[]) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN array_position(v, NULL) IS NOT NULL THEN NULL
            ELSE (SELECT x FROM unnest(v) WITH ORDINALITY u(x, k) ORDER BY x COLLATE "C" DESC, k LIMIT 1) END
$f$;
CREATE OR REPLACE FUNCTION kdb_least(VARIADIC v text[]) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN array_position(v, NULL) IS NOT NULL THEN NULL
            ELSE (SELECT x FROM unnest(v) WITH ORDINALITY u(x, k) ORDER BY x COLLATE "C", k LIMIT 1) END
$f$;

-- ---------------------------------------------------------------- regular expressions

-- The server's flags for a match parameter: 'i' and 'c' switch case-insensitivity, 'n'
-- lets '.' match a newline, 'm' makes '^' and '$' match at line ends, 'x' ignores
-- blanks; ORA-01760 for any other letter.
CREATE OR REPLACE FUNCTION kdb_regexp_flags(parameter text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    caseless boolean := false;
    dot_all boolean := false;
    multiline boolean := false;
    extended boolean := false;
    k integer;
BEGIN
    FOR k IN 1 .. coalesce(length(parameter), 0) LOOP
        CASE substr(parameter, k, 1)
            WHEN 'i' THEN caseless := true;
            WHEN 'c' THEN caseless := false;
            WHEN 'n' THEN dot_all := true;
            WHEN 'm' THEN multiline := true;
            WHEN 'x' THEN extended := true;
            ELSE PERFORM kdb_raise(1760, 'illegal argument for function');
        END CASE;
    END LOOP;
    RETURN CASE WHEN caseless THEN 'i' ELSE 'c' END
        || CASE WHEN multiline THEN 'w' ELSE 's' END
        || CASE WHEN extended THEN 'x' ELSE '' END;
END $f$;

-- A pattern as the server reads the engine's: a backslash inside a bracket expression
-- is an ordinary character, as in POSIX; '.' matches a newline only under 'n'; with
-- 'x' a '#' is an ordinary character.
CREATE OR REPLACE FUNCTION kdb_regexp_pattern(p text, parameter text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    out text := '';
    i integer := 1;
    n integer := length(p);
    c text;
    kind text;
    close_at integer;
    dot_all boolean := strpos(coalesce(parameter, ''), 'n') > 0;
    extended boolean := strpos(coalesce(parameter, ''), 'x') > 0;
BEGIN
    IF strpos(p, '[') = 0 AND (dot_all OR strpos(p, '.') = 0) AND (NOT extended OR strpos(p, '#') = 0) THEN
        RETURN p;
    END IF;
    WHILE i <= n LOOP
        c := substr(p, i, 1);
        IF c = '\' AND i < n THEN
            out := out || substr(p, i, 2);
            i := i + 2;
            CONTINUE;
        END IF;
        IF c = '#' AND extended THEN
            out := out || '\#';
            i := i + 1;
            CONTINUE;
        END IF;
        IF c = '.' AND NOT dot_all THEN
            out := out || '[^\n]';
            i := i + 1;
            CONTINUE;
        END IF;
        IF c <> '[' THEN
            out := out || c;
            i := i + 1;
            CONTINUE;
        END IF;
        out := out || '[';
        i := i + 1;
        IF substr(p, i, 1) = '^' THEN
            out := out || '^';
            i := i + 1;
        END IF;
        IF substr(p, i, 1) = ']' THEN
            out := out || ']';
            i := i + 1;
        END IF;
        WHILE i <= n AND substr(p, i, 1) <> ']' LOOP
            IF substr(p, i, 1) = '[' AND substr(p, i + 1, 1) IN (':', '=', '.') THEN
                kind := substr(p, i + 1, 1);
                close_at := strpos(substr(p, i + 2), kind || ']');
                IF close_at = 0 THEN
                    EXIT;
                END IF;
                out := out || substr(p, i, close_at + 3);
                i := i + close_at + 3;
                CONTINUE;
            END IF;
            IF substr(p, i, 1) = '\' THEN
                out := out || '\';
            END IF;
            out := out || substr(p, i, 1);
            i := i + 1;
        END LOOP;
        IF i <= n THEN
            out := out || substr(p, i, 1);
            i := i + 1;
        END IF;
    END LOOP;
    RETURN out;
END $f$;

-- A position or occurrence argument at least `lowest` (ORA-01428 otherwise).
CREATE OR REPLACE FUNCTION kdb_at_least(x numeric, lowest integer) RETURNS integer
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
BEGIN
    IF kdb_whole(x) < lowest THEN
        PERFORM kdb_raise(1428, 'argument ''' || kdb_whole(x) || ''' is out of range');
    END IF;
    RETURN least(kdb_whole(x), 2000000000)::integer;
END $f$;

CREATE OR REPLACE FUNCTION kdb_group(x numeric) RETURNS integer
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
BEGIN
    IF kdb_whole(x) < 0 OR kdb_whole(x) > 9 THEN
        PERFORM kdb_raise(1428, 'argument ''' || kdb_whole(x) || ''' is out of range');
    END IF;
    RETURN kdb_whole(x)::integer;
END $f$;

CREATE OR REPLACE FUNCTION kdb_regexp_like_with(s text, pattern text, parameter text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    flags text;
BEGIN
    IF s IS NULL OR pattern IS NULL THEN
        RETURN NULL;
    END IF;
    flags := kdb_regexp_flags(parameter);
    RETURN CASE WHEN regexp_like(s, kdb_regexp_pattern(pattern, parameter), flags) THEN 1 ELSE 0 END;
END $f$;
-- Without match parameters, a text on one line and a pattern without brackets read
-- alike on the server: it matches them directly.
CREATE OR REPLACE FUNCTION kdb_regexp_like(s text, pattern text, parameter text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN parameter IS NULL AND strpos(s, E'\n') = 0 AND strpos(pattern, '[') = 0 THEN
                CASE WHEN regexp_like(s, pattern) THEN 1::numeric ELSE 0::numeric END
            ELSE kdb_regexp_like_with(s, pattern, parameter) END
$f$;
CREATE OR REPLACE FUNCTION kdb_regexp_like(s text, pattern text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_regexp_like(s, pattern, NULL) $f$;

CREATE OR REPLACE FUNCTION kdb_regexp_substr(s text, pattern text, pos numeric, occurrence numeric,
                                             parameter text, grp numeric) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    flags text;
BEGIN
    IF s IS NULL OR pattern IS NULL OR pos IS NULL OR occurrence IS NULL OR grp IS NULL THEN
        RETURN NULL;
    END IF;
    flags := kdb_regexp_flags(parameter);
    RETURN nullif(regexp_substr(s, kdb_regexp_pattern(pattern, parameter), kdb_at_least(pos, 1),
                                kdb_at_least(occurrence, 1), flags, kdb_group(grp)), '');
END $f$;
CREATE OR REPLACE FUNCTION kdb_regexp_substr(s text, pattern text, pos numeric, occurrence numeric,
                                             parameter text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_regexp_substr(s, pattern, pos, occurrence, parameter, 0) $f$;
CREATE OR REPLACE FUNCTION kdb_regexp_substr(s text, pattern text, pos numeric, occurrence numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_regexp_substr(s, pattern, pos, occurrence, NULL, 0) $f$;
CREATE OR REPLACE FUNCTION kdb_regexp_substr(s text, pattern text, pos numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_regexp_substr(s, pattern, pos, 1, NULL, 0) $f$;
CREATE OR REPLACE FUNCTION kdb_regexp_substr(s text, pattern text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_regexp_substr(s, pattern, 1, 1, NULL, 0) $f$;

CREATE OR REPLACE FUNCTION kdb_regexp_instr(s text, pattern text, pos numeric, occurrence numeric,
                                            after numeric, parameter text, grp numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    flags text;
BEGIN
    IF s IS NULL OR pattern IS NULL OR pos IS NULL OR occurrence IS NULL OR after IS NULL OR grp IS NULL THEN
        RETURN NULL;
    END IF;
    flags := kdb_regexp_flags(parameter);
    RETURN regexp_instr(s, kdb_regexp_pattern(pattern, parameter), kdb_at_least(pos, 1),
                        kdb_at_least(occurrence, 1), kdb_at_least(after, 0), flags, kdb_group(grp));
END $f$;
CREATE OR REPLACE FUNCTION kdb_regexp_instr(s text, pattern text, pos numeric, occurrence numeric,
                                            after numeric, parameter text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_regexp_instr(s, pattern, pos, occurrence, after, parameter, 0) $f$;
CREATE OR REPLACE FUNCTION kdb_regexp_instr(s text, pattern text, pos numeric, occurrence numeric,
                                            after numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_regexp_instr(s, pattern, pos, occurrence, after, NULL, 0) $f$;
CREATE OR REPLACE FUNCTION kdb_regexp_instr(s text, pattern text, pos numeric, occurrence numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_regexp_instr(s, pattern, pos, occurrence, 0, NULL, 0) $f$;
CREATE OR REPLACE FUNCTION kdb_regexp_instr(s text, pattern text, pos numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_regexp_instr(s, pattern, pos, 1, 0, NULL, 0) $f$;
CREATE OR REPLACE FUNCTION kdb_regexp_instr(s text, pattern text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_regexp_instr(s, pattern, 1, 1, 0, NULL, 0) $f$;

-- The replacement as the server reads it: \1 to \9 name groups, a backslash before
-- anything else is itself.
CREATE OR REPLACE FUNCTION kdb_regexp_replacement(r text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT regexp_replace(r, '\\&', '\\\\&', 'g') $f$;

CREATE OR REPLACE FUNCTION kdb_regexp_replace(s text, pattern text, replacement text, pos numeric,
                                              occurrence numeric, parameter text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    flags text;
BEGIN
    IF s IS NULL THEN
        RETURN NULL;
    END IF;
    IF pattern IS NULL THEN
        RETURN s;
    END IF;
    IF pos IS NULL OR occurrence IS NULL THEN
        RETURN NULL;
    END IF;
    flags := kdb_regexp_flags(parameter);
    RETURN nullif(regexp_replace(s, kdb_regexp_pattern(pattern, parameter),
                                 kdb_regexp_replacement(coalesce(replacement, '')), kdb_at_least(pos, 1),
                                 kdb_at_least(occurrence, 0), flags), '');
END $f$;
CREATE OR REPLACE FUNCTION kdb_regexp_replace(s text, pattern text, replacement text, pos numeric,
                                              occurrence numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN occurrence IS NULL AND s IS NOT NULL AND pattern IS NOT NULL THEN NULL
            ELSE kdb_regexp_replace(s, pattern, replacement, pos, coalesce(occurrence, 0), NULL) END
$f$;
CREATE OR REPLACE FUNCTION kdb_regexp_replace(s text, pattern text, replacement text, pos numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_regexp_replace(s, pattern, replacement, pos, 0, NULL) $f$;
CREATE OR REPLACE FUNCTION kdb_regexp_replace(s text, pattern text, replacement text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_regexp_replace(s, pattern, replacement, 1, 0, NULL) $f$;
CREATE OR REPLACE FUNCTION kdb_regexp_replace(s text, pattern text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_regexp_replace(s, pattern, NULL, 1, 0, NULL) $f$;

CREATE OR REPLACE FUNCTION kdb_regexp_count(s text, pattern text, pos numeric, parameter text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    flags text;
BEGIN
    IF s IS NULL OR pattern IS NULL OR pos IS NULL THEN
        RETURN NULL;
    END IF;
    flags := kdb_regexp_flags(parameter);
    RETURN regexp_count(s, kdb_regexp_pattern(pattern, parameter), kdb_at_least(pos, 1), flags);
END $f$;
CREATE OR REPLACE FUNCTION kdb_regexp_count(s text, pattern text, pos numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_regexp_count(s, pattern, pos, NULL) $f$;
CREATE OR REPLACE FUNCTION kdb_regexp_count(s text, pattern text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_regexp_count(s, pattern, 1, NULL) $f$;
)sql";
}

} // namespace

// Returns the complete script: the string, case, pad, trim, hex, choice and regular-expression
// functions, followed by the fixed-count kdb_concat overloads. Callers receive a view rather than
// ownership; the text behind it lives until the program ends. kdb_whole clamps to ±4e18, inside
// the bigint range, so its cast cannot overflow, and kdb_at_least caps at 2e9 for the same reason
// with integer. GREATEST and LEAST break ties on the argument's position, so among equal values
// the first one written is returned.
std::string_view serverTextFunctionsSql() {
    // A function-local static is built once, on the first call, and C++ runs that initialization
    // only once even with concurrent callers; later calls reuse the same string. The fixed-count
    // forms come last, and their bodies use only built-in functions, with no kdb_ function, so
    // their place in the script does not affect their creation.
    static const std::string sql = std::string(textFunctionsSql()) + fixedConcatenations();
    // The view points into the static string, so it stays valid after this function returns.
    // Building the string as a non-static local here would leave the caller holding a dangling
    // view.
    return sql;
}

} // namespace kdb::backend
