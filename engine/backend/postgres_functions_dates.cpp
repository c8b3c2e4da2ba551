// The server functions of dates: the calendar of day serials computed in the same
// binary floating point as the engine, so a date made here is the number the engine
// makes; date formats and names in both date languages; date arithmetic, ROUND and
// TRUNC of dates; and what belongs to the session: the clock, the user, sequences and
// the ROWNUM counters.
#include <string_view>

namespace kdb::backend {

std::string_view serverDateFunctionsSql() {
    return R"sql(
-- ---------------------------------------------------------------- calendar

-- The day serial (days since 1899-12-30) of a civil date, proleptic Gregorian.
CREATE OR REPLACE FUNCTION kdb_serial_day(y bigint, m bigint, d bigint) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    era bigint;
    yoe bigint;
    doy bigint;
    doe bigint;
BEGIN
    y := y - CASE WHEN m <= 2 THEN 1 ELSE 0 END;
    era := (CASE WHEN y >= 0 THEN y ELSE y - 399 END) / 400;
    yoe := y - era * 400;
    doy := (153 * (m + CASE WHEN m > 2 THEN -3 ELSE 9 END) + 2) / 5 + d - 1;
    doe := yoe * 365 + yoe / 4 - yoe / 100 + doy;
    RETURN era * 146097 + doe - 719468 + 25569;
END $f$;

CREATE OR REPLACE FUNCTION kdb_civil_day(serial_day bigint, OUT year integer, OUT month integer, OUT day integer)
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    z bigint := serial_day - 25569 + 719468;
    era bigint;
    doe bigint;
    yoe bigint;
    doy bigint;
    mp bigint;
BEGIN
    era := (CASE WHEN z >= 0 THEN z ELSE z - 146096 END) / 146097;
    doe := z - era * 146097;
    yoe := (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    doy := doe - (365 * yoe + yoe / 4 - yoe / 100);
    mp := (5 * doy + 2) / 153;
    day := doy - (153 * mp + 2) / 5 + 1;
    month := CASE WHEN mp < 10 THEN mp + 3 ELSE mp - 9 END;
    year := yoe + era * 400 + CASE WHEN month <= 2 THEN 1 ELSE 0 END;
END $f$;

CREATE OR REPLACE FUNCTION kdb_days_in_month(y integer, m integer) RETURNS integer
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN m = 2 AND ((y % 4 = 0 AND y % 100 <> 0) OR y % 400 = 0) THEN 29
            ELSE (ARRAY[31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31])[m] END
$f$;

-- x rounded to the nearest integer, halves away from zero.
CREATE OR REPLACE FUNCTION kdb_llround(x double precision) RETURNS bigint
LANGUAGE sql IMMUTABLE AS $f$
SELECT (CASE WHEN x >= 0 THEN floor(x) + CASE WHEN x - floor(x) >= 0.5 THEN 1 ELSE 0 END
             ELSE -(floor(-x) + CASE WHEN -x - floor(-x) >= 0.5 THEN 1 ELSE 0 END) END)::bigint
$f$;

-- The calendar date and time of a day serial, to the second.
CREATE OR REPLACE FUNCTION kdb_civil(serial double precision, OUT year integer, OUT month integer,
    OUT day integer, OUT hour integer, OUT minute integer, OUT second integer)
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    day_part double precision := floor(serial);
    secs bigint := kdb_llround((serial - day_part) * 86400::float8);
    days bigint := day_part::bigint;
    d record;
BEGIN
    IF secs >= 86400 THEN
        secs := secs - 86400;
        days := days + 1;
    END IF;
    d := kdb_civil_day(days);
    year := d.year;
    month := d.month;
    day := d.day;
    hour := secs / 3600;
    minute := secs / 60 % 60;
    second := secs % 60;
END $f$;

-- The serial of a civil date and time as the engine's double computes it.
CREATE OR REPLACE FUNCTION kdb_serial_double(y bigint, m bigint, d bigint, hh bigint DEFAULT 0,
                                             mi bigint DEFAULT 0, ss bigint DEFAULT 0) RETURNS double precision
LANGUAGE sql IMMUTABLE AS $f$
SELECT kdb_serial_day(y, m, d)::float8 + (hh * 3600 + mi * 60 + ss)::float8 / 86400::float8
$f$;

-- A date computed here, as the number the engine holds for it.
CREATE OR REPLACE FUNCTION kdb_date_number(serial double precision) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_from_double(serial) $f$;

-- Day of the week, 0 = Sunday (1899-12-30 was a Saturday).
CREATE OR REPLACE FUNCTION kdb_weekday(serial double precision) RETURNS integer
LANGUAGE sql IMMUTABLE AS $f$ SELECT (((floor(serial)::bigint + 6) % 7 + 7) % 7)::integer $f$;

CREATE OR REPLACE FUNCTION kdb_iso_year(serial double precision) RETURNS integer
LANGUAGE sql IMMUTABLE AS $f$
SELECT (kdb_civil(floor(serial) - (kdb_weekday(floor(serial)) + 6) % 7 + 3)).year
$f$;

-- Monday of ISO week 1: the week holding January 4th.
CREATE OR REPLACE FUNCTION kdb_iso_year_start(y integer) RETURNS double precision
LANGUAGE sql IMMUTABLE AS $f$
SELECT kdb_serial_double(y, 1, 4) - (kdb_weekday(kdb_serial_double(y, 1, 4)) + 6) % 7
$f$;

CREATE OR REPLACE FUNCTION kdb_iso_week(serial double precision) RETURNS integer
LANGUAGE sql IMMUTABLE AS $f$
SELECT trunc((floor(serial) - kdb_iso_year_start(kdb_iso_year(floor(serial)))) / 7)::integer + 1
$f$;

-- ---------------------------------------------------------------- names

-- The names of months and days, upper case: kind 'month', 'mon', 'day' or 'dy';
-- language 'P' for Portuguese, anything else American.
CREATE OR REPLACE FUNCTION kdb_names(kind text, language text) RETURNS text[]
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN language = 'P' THEN
    CASE kind
        WHEN 'month' THEN ARRAY['JANEIRO', 'FEVEREIRO', 'MARÇO', 'ABRIL', 'MAIO', 'JUNHO', 'JULHO', 'AGOSTO',
                                'SETEMBRO', 'OUTUBRO', 'NOVEMBRO', 'DEZEMBRO']
        WHEN 'mon' THEN ARRAY['JAN', 'FEV', 'MAR', 'ABR', 'MAI', 'JUN', 'JUL', 'AGO', 'SET', 'OUT', 'NOV', 'DEZ']
        WHEN 'day' THEN ARRAY['DOMINGO', 'SEGUNDA-FEIRA', 'TERÇA-FEIRA', 'QUARTA-FEIRA', 'QUINTA-FEIRA',
                              'SEXTA-FEIRA', 'SÁBADO']
        ELSE ARRAY['DOM', 'SEG', 'TER', 'QUA', 'QUI', 'SEX', 'SÁB'] END
ELSE
    CASE kind
        WHEN 'month' THEN ARRAY['JANUARY', 'FEBRUARY', 'MARCH', 'APRIL', 'MAY', 'JUNE', 'JULY', 'AUGUST',
                                'SEPTEMBER', 'OCTOBER', 'NOVEMBER', 'DECEMBER']
        WHEN 'mon' THEN ARRAY['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC']
        WHEN 'day' THEN ARRAY['SUNDAY', 'MONDAY', 'TUESDAY', 'WEDNESDAY', 'THURSDAY', 'FRIDAY', 'SATURDAY']
        ELSE ARRAY['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'] END
END
$f$;

-- Accents removed from upper-case Latin-1 letters: Ç is C, À to Å are A, others '?'.
CREATE OR REPLACE FUNCTION kdb_unaccented(s text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
SELECT translate(s, 'ÀÁÂÃÄÅÇÆÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ',
                    'AAAAAAC?????????????????????????????????????????????????????????')
$f$;

-- The date language an NLS argument names: 'A' (AMERICAN, ENGLISH) or 'P'
-- ([BRAZILIAN] PORTUGUESE); ORA-12702 for anything else.
CREATE OR REPLACE FUNCTION kdb_language_of(nls text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    compact text := replace(replace(upper(nls), '''', ''), '"', '');
    eq integer := position('=' IN compact);
    language text;
BEGIN
    IF eq = 0 OR btrim(left(compact, eq - 1), ' ') <> 'NLS_DATE_LANGUAGE' THEN
        PERFORM kdb_raise(12702, 'invalid NLS parameter string used in SQL function');
    END IF;
    language := btrim(substr(compact, eq + 1), ' ');
    IF language IN ('AMERICAN', 'ENGLISH') THEN
        RETURN 'A';
    END IF;
    IF language IN ('BRAZILIAN PORTUGUESE', 'PORTUGUESE') THEN
        RETURN 'P';
    END IF;
    RETURN kdb_raise(12702, 'invalid NLS parameter string used in SQL function')::text;
END $f$;

-- The longest name of `names` (as written or without accents) that starts `rest`;
-- its index (1-based) and length in characters; 0 and 0 when none does.
CREATE OR REPLACE FUNCTION kdb_read_name(names text[], rest text, OUT hit integer, OUT size integer)
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    u text := kdb_upper(rest);
    k integer;
    form text;
BEGIN
    hit := 0;
    size := 0;
    FOR k IN 1 .. array_length(names, 1) LOOP
        FOREACH form IN ARRAY ARRAY[names[k], kdb_unaccented(names[k])] LOOP
            IF length(form) > size AND left(u, length(form)) = form THEN
                hit := k;
                size := length(form);
            END IF;
        END LOOP;
    END LOOP;
END $f$;

-- The weekday (0 = Sunday) a NEXT_DAY argument names: an abbreviation of either
-- language starting the text, or a day number (1 = Sunday); ORA-01846 otherwise.
CREATE OR REPLACE FUNCTION kdb_weekday_named(day text) RETURNS integer
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    name text := kdb_upper(day);
    plain text := kdb_unaccented(name);
    language text;
    k integer;
    abbreviation text;
    n double precision;
BEGIN
    FOREACH language IN ARRAY ARRAY['A', 'P'] LOOP
        FOR k IN 1 .. 7 LOOP
            abbreviation := (kdb_names('dy', language))[k];
            IF left(name, length(abbreviation)) = abbreviation
               OR left(plain, length(abbreviation)) = kdb_unaccented(abbreviation) THEN
                RETURN k - 1;
            END IF;
        END LOOP;
    END LOOP;
    IF name ~ '[^0-9 ]' THEN
        PERFORM kdb_raise(1846, 'not a valid day of the week');
    END IF;
    n := kdb_parse_number(day)::float8;
    RETURN kdb_weekday_named(n::numeric);
END $f$;

CREATE OR REPLACE FUNCTION kdb_weekday_named(day numeric) RETURNS integer
LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    IF day::float8 < 1 OR day::float8 >= 8 THEN
        PERFORM kdb_raise(1846, 'not a valid day of the week');
    END IF;
    RETURN trunc(day::float8)::integer - 1;
END $f$;

-- ---------------------------------------------------------------- date formats

-- The format element starting `format` at `i`, longest first; NULL for none.
CREATE OR REPLACE FUNCTION kdb_date_element(format text, i integer) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    u text := upper(substr(format, i, 5));
    e text;
    best text := NULL;
BEGIN
    FOREACH e IN ARRAY ARRAY['YYYY', 'SYYYY', 'HH24', 'HH12', 'MONTH', 'DDD', 'DAY', 'YYY', 'RRRR', 'MON', 'DY',
                             'DD', 'MM', 'YY', 'RR', 'HH', 'MI', 'SS', 'AM', 'PM', 'A.M.', 'P.M.', 'FM', 'D',
                             'Q', 'Y', 'J', 'SSSSS', 'IYYY', 'IYY', 'IY', 'I', 'IW', 'WW', 'W', 'CC', 'SCC',
                             'RM', 'TH'] LOOP
        IF length(e) > coalesce(length(best), 0) AND left(u, length(e)) = e THEN
            best := e;
        END IF;
    END LOOP;
    RETURN best;
END $f$;

-- "MONTH" -> "JANUARY", "Month" -> "January", "month" -> "january".
CREATE OR REPLACE FUNCTION kdb_capitalised(word text, element text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN element ~ '^[A-Z][a-z]' THEN left(word, 1) || kdb_lower(substr(word, 2))
            WHEN element ~ '^[a-z]' THEN kdb_lower(word)
            ELSE word END
$f$;

-- TO_CHAR(date, format): language 'A' or 'P'.
CREATE OR REPLACE FUNCTION kdb_format_date_elements(serial double precision, format text, language text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    t record;
    out text := '';
    fm boolean := false;
    i integer := 1;
    n integer := length(format);
    c text;
    el text;
    written text;
    close_at integer;
    v bigint;
    width integer;
    name text;
    digits text;
    last_two integer;
    suffix text;
    jan1 double precision;
BEGIN
    t := kdb_civil(serial);
    WHILE i <= n LOOP
        c := substr(format, i, 1);
        IF c = '"' THEN
            close_at := strpos(substr(format, i + 1), '"');
            IF close_at = 0 THEN
                close_at := n - i + 1;
            END IF;
            out := out || substr(format, i + 1, close_at - 1);
            i := i + close_at + 1;
            CONTINUE;
        END IF;
        el := kdb_date_element(format, i);
        IF el IS NULL THEN
            IF c ~ '^[a-zA-Z]$' THEN
                PERFORM kdb_raise(1821, 'date format not recognized');
            END IF;
            out := out || c;
            i := i + 1;
            CONTINUE;
        END IF;
        written := substr(format, i, length(el));
        i := i + length(el);
        v := NULL;
        width := 0;
        CASE el
            WHEN 'FM' THEN fm := NOT fm;
            WHEN 'YYYY', 'RRRR', 'SYYYY' THEN v := t.year; width := 4;
            WHEN 'YYY' THEN v := t.year % 1000; width := 3;
            WHEN 'IYYY' THEN v := kdb_iso_year(serial); width := 4;
            WHEN 'IYY' THEN v := kdb_iso_year(serial) % 1000; width := 3;
            WHEN 'IY' THEN v := kdb_iso_year(serial) % 100; width := 2;
            WHEN 'I' THEN v := kdb_iso_year(serial) % 10; width := 1;
            WHEN 'IW' THEN v := kdb_iso_week(serial); width := 2;
            WHEN 'WW' THEN
                jan1 := kdb_serial_double(t.year, 1, 1);
                v := trunc(floor(serial) - jan1)::bigint / 7 + 1;
                width := 2;
            WHEN 'W' THEN out := out || ((t.day - 1) / 7 + 1)::text;
            WHEN 'CC', 'SCC' THEN v := (t.year - 1) / 100 + 1; width := 2;
            WHEN 'RM' THEN
                name := (ARRAY['I', 'II', 'III', 'IV', 'V', 'VI', 'VII', 'VIII', 'IX', 'X', 'XI', 'XII'])[t.month];
                IF written = 'rm' THEN name := lower(name); END IF;
                IF NOT fm THEN name := rpad(name, 4); END IF;
                out := out || name;
            WHEN 'YY', 'RR' THEN v := t.year % 100; width := 2;
            WHEN 'Y' THEN v := t.year % 10; width := 1;
            WHEN 'MM' THEN v := t.month; width := 2;
            WHEN 'DD' THEN v := t.day; width := 2;
            WHEN 'DDD' THEN
                v := (floor(serial) - kdb_serial_double(t.year, 1, 1))::bigint + 1;
                width := 3;
            WHEN 'D' THEN out := out || (kdb_weekday(serial) + 1)::text;
            WHEN 'J' THEN out := out || (floor(serial)::bigint + 2415019)::text;
            WHEN 'Q' THEN out := out || ((t.month - 1) / 3 + 1)::text;
            WHEN 'HH24' THEN v := t.hour; width := 2;
            WHEN 'HH', 'HH12' THEN v := CASE WHEN t.hour % 12 = 0 THEN 12 ELSE t.hour % 12 END; width := 2;
            WHEN 'MI' THEN v := t.minute; width := 2;
            WHEN 'SS' THEN v := t.second; width := 2;
            WHEN 'SSSSS' THEN v := t.hour * 3600 + t.minute * 60 + t.second; width := 5;
            WHEN 'AM', 'PM' THEN
                out := out || kdb_capitalised(CASE WHEN t.hour < 12 THEN 'AM' ELSE 'PM' END, written);
            WHEN 'A.M.', 'P.M.' THEN
                out := out || kdb_capitalised(CASE WHEN t.hour < 12 THEN 'A.M.' ELSE 'P.M.' END, written);
            WHEN 'MONTH' THEN
                name := kdb_capitalised((kdb_names('month', language))[t.month], written);
                out := out || CASE WHEN fm THEN name ELSE rpad(name, 9) END;
            WHEN 'MON' THEN
                out := out || kdb_capitalised((kdb_names('mon', language))[t.month], written);
            WHEN 'DAY' THEN
                name := kdb_capitalised((kdb_names('day', language))[kdb_weekday(serial) + 1], written);
                out := out || CASE WHEN fm THEN name
                                   ELSE rpad(name, CASE WHEN language = 'P' THEN 13 ELSE 9 END) END;
            WHEN 'DY' THEN
                out := out || kdb_capitalised((kdb_names('dy', language))[kdb_weekday(serial) + 1], written);
            WHEN 'TH' THEN
                digits := substring(out FROM '[0-9]+$');
                IF digits IS NULL THEN
                    PERFORM kdb_raise(1821, 'date format not recognized');
                END IF;
                last_two := right(digits, 2)::integer;
                suffix := CASE WHEN last_two / 10 = 1 THEN 'TH' WHEN last_two % 10 = 1 THEN 'ST'
                               WHEN last_two % 10 = 2 THEN 'ND' WHEN last_two % 10 = 3 THEN 'RD' ELSE 'TH' END;
                out := out || CASE WHEN left(written, 1) = 't' THEN lower(suffix) ELSE suffix END;
            ELSE NULL;
        END CASE;
        IF v IS NOT NULL THEN
            out := out || CASE WHEN fm THEN v::text ELSE lpad(v::text, greatest(width, length(v::text)), '0') END;
        END IF;
    END LOOP;
    RETURN nullif(out, '');
END $f$;

-- The text of a date where Oracle converts implicitly: DD/MM/YYYY, with the time
-- when it is not midnight. Years 1 to 9999 go through the server's own formatting.
CREATE OR REPLACE FUNCTION kdb_default_date_text(serial double precision) RETURNS text
LANGUAGE plpgsql STABLE STRICT AS $f$
DECLARE
    day double precision := floor(serial);
    x double precision := (serial - floor(serial)) * 86400::float8;
    secs bigint := floor(x)::bigint + CASE WHEN x - floor(x) >= 0.5 THEN 1 ELSE 0 END;
BEGIN
    IF serial >= -693593 AND serial < 2958466 THEN
        RETURN to_char(date '1899-12-30' + day::integer + make_interval(secs => secs),
                       CASE WHEN secs = 0 THEN 'DD/MM/YYYY' ELSE 'DD/MM/YYYY HH24:MI:SS' END);
    END IF;
    RETURN kdb_format_date_elements(serial, CASE WHEN least(secs, 86399) = 0 THEN 'DD/MM/YYYY'
                                                 ELSE 'DD/MM/YYYY HH24:MI:SS' END, 'A');
END $f$;

-- A format of numbers only (DD/MM/YYYY HH24:MI:SS and the like) for a date of the
-- years 1 to 9999 goes through the server's own formatting, which writes them alike
-- (stable, as the server's to_char is, so that it stays inline).
CREATE OR REPLACE FUNCTION kdb_format_date(serial double precision, format text, language text) RETURNS text
LANGUAGE sql STABLE AS $f$
SELECT CASE WHEN serial IS NULL THEN NULL
            WHEN (format IS NULL OR format = '') AND language IS NOT NULL THEN kdb_default_date_text(serial)
            WHEN serial >= -693593 AND serial < 2958465 AND language IS NOT NULL
                 AND upper(format) ~ '^(YYYY|YY|MM|DD|HH24|HH12|HH|MI|SS|[-/:., ])+$' THEN
                to_char(date '1899-12-30' + floor(serial)::integer
                        + make_interval(secs => kdb_llround((serial - floor(serial)) * 86400::float8)), upper(format))
            ELSE kdb_format_date_elements(serial, format, language) END
$f$;

-- TO_DATE(text, format): the serial the text names; an empty format reads DD/MM/YYYY
-- or YYYY-MM-DD, each with an optional time.
CREATE OR REPLACE FUNCTION kdb_parse_date(s text, format text, language text) RETURNS double precision
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    y bigint := 0;
    mo bigint := 1;
    d bigint := 1;
    hh bigint := 0;
    mi bigint := 0;
    ss bigint := 0;
    have_year boolean := false;
    pm boolean := false;
    twelve boolean := false;
    i integer := 1;
    p integer := 1;
    n integer := length(format);
    len integer := length(s);
    c text;
    el text;
    close_at integer;
    got record;
    digits text;
    negative boolean;
BEGIN
    IF s IS NULL OR s = '' THEN
        RETURN NULL;
    END IF;
    IF format IS NULL OR format = '' THEN
        RETURN kdb_parse_date(s, CASE WHEN octet_length(s) >= 10 AND substr(convert_to(s, 'UTF8'), 5, 1) = '\x2d'
                                      THEN 'YYYY-MM-DD HH24:MI:SS' ELSE 'DD/MM/YYYY HH24:MI:SS' END, 'A');
    END IF;
    WHILE i <= n LOOP
        IF p > len THEN
            EXIT;
        END IF;
        c := substr(format, i, 1);
        IF c = '"' THEN
            close_at := strpos(substr(format, i + 1), '"');
            IF close_at = 0 THEN
                close_at := n - i + 1;
            END IF;
            p := p + close_at - 1;
            i := i + close_at + 1;
            CONTINUE;
        END IF;
        el := kdb_date_element(format, i);
        IF el IS NULL THEN
            i := i + 1;
            IF p <= len AND substr(s, p, 1) !~ '^[0-9A-Za-z]$' THEN
                p := p + 1;
            END IF;
            CONTINUE;
        END IF;
        i := i + length(el);
        IF el = 'FM' THEN
            CONTINUE;
        END IF;
        IF el IN ('MON', 'MONTH', 'DY', 'DAY', 'AM', 'PM', 'A.M.', 'P.M.', 'TH') THEN
            WHILE substr(s, p, 1) = ' ' LOOP p := p + 1; END LOOP;
            IF el IN ('MON', 'MONTH') THEN
                got := kdb_read_name(kdb_names('month', language), substr(s, p));
                IF got.hit = 0 THEN
                    got := kdb_read_name(kdb_names('mon', language), substr(s, p));
                END IF;
                IF got.hit = 0 THEN
                    PERFORM kdb_raise(1843, 'not a valid month');
                END IF;
                mo := got.hit;
                p := p + got.size;
            ELSIF el IN ('DY', 'DAY') THEN
                got := kdb_read_name(kdb_names('day', language), substr(s, p));
                IF got.hit = 0 THEN
                    got := kdb_read_name(kdb_names('dy', language), substr(s, p));
                END IF;
                IF got.hit = 0 THEN
                    PERFORM kdb_raise(1846, 'not a valid day of the week');
                END IF;
                p := p + got.size;
            ELSIF el = 'TH' THEN
                IF upper(substr(s, p, 2)) IN ('ST', 'ND', 'RD', 'TH') THEN
                    p := p + 2;
                END IF;
            ELSE
                pm := upper(substr(s, p, 1)) = 'P';
                p := p + length(el);
            END IF;
            CONTINUE;
        END IF;
        -- A number of at most so many digits, blanks and a sign before it.
        WHILE substr(s, p, 1) = ' ' LOOP p := p + 1; END LOOP;
        negative := false;
        IF substr(s, p, 1) IN ('-', '+') THEN
            negative := substr(s, p, 1) = '-';
            p := p + 1;
        END IF;
        digits := substring(substr(s, p, CASE el WHEN 'J' THEN 7
                                                  WHEN 'YYYY' THEN 4 WHEN 'RRRR' THEN 4 WHEN 'SYYYY' THEN 4
                                                  WHEN 'YY' THEN 4 WHEN 'RR' THEN 4
                                                  WHEN 'MM' THEN 2 WHEN 'DD' THEN 2 WHEN 'HH24' THEN 2
                                                  WHEN 'HH' THEN 2 WHEN 'HH12' THEN 2 WHEN 'MI' THEN 2
                                                  WHEN 'SS' THEN 2 ELSE 3 END) FROM '^[0-9]+');
        IF digits IS NULL THEN
            PERFORM kdb_raise(1858, 'a non-numeric character was found where a numeric was expected');
        END IF;
        p := p + length(digits);
        CASE el
            WHEN 'YYYY', 'RRRR', 'SYYYY' THEN
                y := digits::bigint * CASE WHEN negative THEN -1 ELSE 1 END;
                have_year := true;
            WHEN 'YY', 'RR' THEN
                y := digits::bigint * CASE WHEN negative THEN -1 ELSE 1 END;
                IF y < 100 THEN
                    y := y + CASE WHEN el = 'RR' AND y >= 50 THEN 1900 ELSE 2000 END;
                END IF;
                have_year := true;
            WHEN 'MM' THEN
                mo := digits::bigint * CASE WHEN negative THEN -1 ELSE 1 END;
                IF mo < 1 OR mo > 12 THEN
                    PERFORM kdb_raise(1843, 'not a valid month');
                END IF;
            WHEN 'DD' THEN
                d := digits::bigint * CASE WHEN negative THEN -1 ELSE 1 END;
            WHEN 'HH24' THEN
                hh := digits::bigint * CASE WHEN negative THEN -1 ELSE 1 END;
                IF hh > 23 THEN
                    PERFORM kdb_raise(1850, 'hour must be between 0 and 23');
                END IF;
            WHEN 'HH', 'HH12' THEN
                hh := digits::bigint * CASE WHEN negative THEN -1 ELSE 1 END;
                twelve := true;
                IF hh < 1 OR hh > 12 THEN
                    PERFORM kdb_raise(1849, 'hour must be between 1 and 12');
                END IF;
            WHEN 'MI' THEN
                mi := digits::bigint * CASE WHEN negative THEN -1 ELSE 1 END;
                IF mi > 59 THEN
                    PERFORM kdb_raise(1851, 'minutes must be between 0 and 59');
                END IF;
            WHEN 'SS' THEN
                ss := digits::bigint * CASE WHEN negative THEN -1 ELSE 1 END;
                IF ss > 59 THEN
                    PERFORM kdb_raise(1852, 'seconds must be between 0 and 59');
                END IF;
            WHEN 'J' THEN
                RETURN (digits::bigint * CASE WHEN negative THEN -1 ELSE 1 END)::float8 - 2415019::float8;
            ELSE NULL;
        END CASE;
    END LOOP;
    WHILE substr(s, p, 1) = ' ' LOOP p := p + 1; END LOOP;
    IF p <= len THEN
        PERFORM kdb_raise(1830, 'date format picture ends before converting entire input string');
    END IF;
    IF NOT have_year THEN
        y := extract(year FROM localtimestamp)::bigint;
    END IF;
    IF twelve THEN
        hh := hh % 12 + CASE WHEN pm THEN 12 ELSE 0 END;
    END IF;
    IF y = 0 THEN
        PERFORM kdb_raise(1841, '(full) year must be between -4713 and +9999, and not be 0');
    END IF;
    IF d < 1 OR d > kdb_days_in_month(y::integer, mo::integer) THEN
        PERFORM kdb_raise(1847, 'day of month must be between 1 and last day of month');
    END IF;
    RETURN kdb_serial_double(y, mo, d, hh, mi, ss);
END $f$;

-- A value used as a date: a number is a serial, a text reads in a default format.
CREATE OR REPLACE FUNCTION kdb_as_date(x numeric) RETURNS double precision
LANGUAGE sql IMMUTABLE AS $f$ SELECT x::float8 $f$;
CREATE OR REPLACE FUNCTION kdb_as_date(x text) RETURNS double precision
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_parse_date(x, '', 'A') $f$;
CREATE OR REPLACE FUNCTION kdb_as_date(x bytea) RETURNS double precision
LANGUAGE sql VOLATILE AS $f$ SELECT kdb_raise(932, 'inconsistent datatypes: expected DATE got BLOB')::float8 $f$;

-- ---------------------------------------------------------------- date functions

CREATE OR REPLACE FUNCTION kdb_datetext(x numeric) RETURNS text
LANGUAGE sql STABLE AS $f$ SELECT kdb_default_date_text(x::float8) $f$;
CREATE OR REPLACE FUNCTION kdb_datetext(x text) RETURNS text
LANGUAGE sql STABLE AS $f$ SELECT kdb_default_date_text(kdb_as_date(x)) $f$;

CREATE OR REPLACE FUNCTION kdb_date_in(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT x $f$;
CREATE OR REPLACE FUNCTION kdb_date_in(x text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_date_number(kdb_parse_date(x, '', 'A')) $f$;

CREATE OR REPLACE FUNCTION kdb_to_date(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_date_number(x::float8) $f$;
CREATE OR REPLACE FUNCTION kdb_to_date(x numeric, format text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_date_number(x::float8) $f$;
CREATE OR REPLACE FUNCTION kdb_to_date(x numeric, format text, nls text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_date_number(x::float8) $f$;
CREATE OR REPLACE FUNCTION kdb_to_date(x text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_date_number(kdb_parse_date(x, '', 'A')) $f$;
CREATE OR REPLACE FUNCTION kdb_to_date(x text, format text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_date_number(kdb_parse_date(x, coalesce(format, ''), 'A')) $f$;
CREATE OR REPLACE FUNCTION kdb_to_date(x text, format text, nls text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$
SELECT kdb_date_number(kdb_parse_date(x, coalesce(format, ''),
                                      CASE WHEN nls IS NULL THEN 'A' ELSE kdb_language_of(nls) END))
$f$;

CREATE OR REPLACE FUNCTION kdb_to_char_date(x numeric, format text, nls text) RETURNS text
LANGUAGE sql STABLE AS $f$
SELECT kdb_format_date(x::float8, coalesce(format, ''), CASE WHEN nls IS NULL THEN 'A' ELSE kdb_language_of(nls) END)
$f$;
CREATE OR REPLACE FUNCTION kdb_to_char_date(x text, format text, nls text) RETURNS text
LANGUAGE sql STABLE AS $f$
SELECT kdb_format_date(kdb_as_date(x), coalesce(format, ''), CASE WHEN nls IS NULL THEN 'A' ELSE kdb_language_of(nls) END)
$f$;
CREATE OR REPLACE FUNCTION kdb_to_char_date(x numeric, format text) RETURNS text
LANGUAGE sql STABLE AS $f$ SELECT kdb_to_char_date(x, format, NULL) $f$;
CREATE OR REPLACE FUNCTION kdb_to_char_date(x text, format text) RETURNS text
LANGUAGE sql STABLE AS $f$ SELECT kdb_to_char_date(x, format, NULL) $f$;
CREATE OR REPLACE FUNCTION kdb_to_char_date(x numeric) RETURNS text
LANGUAGE sql STABLE AS $f$ SELECT kdb_to_char_date(x, NULL, NULL) $f$;
CREATE OR REPLACE FUNCTION kdb_to_char_date(x text) RETURNS text
LANGUAGE sql STABLE AS $f$ SELECT kdb_to_char_date(x, NULL, NULL) $f$;

-- TO_CHAR of a number: its text without a format; a format naming date elements (and
-- no 9) formats the number as a date serial.
CREATE OR REPLACE FUNCTION kdb_to_char(x numeric, format text, nls text) RETURNS text
LANGUAGE sql STABLE AS $f$
SELECT CASE WHEN x IS NULL THEN NULL
            WHEN format IS NULL OR format = '' THEN kdb_text(x)
            WHEN upper(format) ~ '[YMDHS]' AND strpos(format, '9') = 0 AND NOT kdb_is_standalone_model(format)
                THEN kdb_format_date(x::float8, format, 'A')
            ELSE kdb_format_number(x, format, coalesce(nls, '')) END
$f$;
CREATE OR REPLACE FUNCTION kdb_to_char(x text, format text, nls text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN x IS NULL THEN NULL
            WHEN format IS NULL OR format = '' THEN x
            ELSE kdb_format_number(kdb_parse_number(x), format, coalesce(nls, '')) END
$f$;
CREATE OR REPLACE FUNCTION kdb_to_char(x numeric, format text) RETURNS text
LANGUAGE sql STABLE AS $f$ SELECT kdb_to_char(x, format, NULL) $f$;
CREATE OR REPLACE FUNCTION kdb_to_char(x text, format text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_to_char(x, format, NULL) $f$;
CREATE OR REPLACE FUNCTION kdb_to_char(x numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_text(x) $f$;
CREATE OR REPLACE FUNCTION kdb_to_char(x text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT x $f$;

CREATE OR REPLACE FUNCTION kdb_last_day_of(s double precision) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    t record := kdb_civil(s);
BEGIN
    RETURN kdb_date_number(s + (kdb_days_in_month(t.year, t.month) - t.day));
END $f$;
CREATE OR REPLACE FUNCTION kdb_last_day(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_last_day_of(x::float8) $f$;
CREATE OR REPLACE FUNCTION kdb_last_day(x text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_last_day_of(kdb_as_date(x)) $f$;

-- ADD_MONTHS: the last day of a month stays the last day; a day past the end of the
-- new month becomes its last day.
CREATE OR REPLACE FUNCTION kdb_add_months_to(s double precision, months numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    t record := kdb_civil(s);
    time_of_day double precision := s - floor(s);
    last_day boolean := t.day = kdb_days_in_month(t.year, t.month);
    total bigint := t.year::bigint * 12 + (t.month - 1) + trunc(months::float8)::bigint;
    y integer := (total / 12)::integer;
    m integer := (total % 12)::integer + 1;
    dim integer := kdb_days_in_month(y, m);
BEGIN
    RETURN kdb_date_number(kdb_serial_double(y, m, CASE WHEN last_day OR t.day > dim THEN dim ELSE t.day END)
                           + time_of_day);
END $f$;
CREATE OR REPLACE FUNCTION kdb_add_months(x numeric, months numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_add_months_to(x::float8, months) $f$;
CREATE OR REPLACE FUNCTION kdb_add_months(x text, months numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_add_months_to(kdb_as_date(x), months) $f$;

-- MONTHS_BETWEEN: whole months when the days match or both are last days, otherwise
-- the difference of days and times over 31.
CREATE OR REPLACE FUNCTION kdb_months_between_of(x double precision, y double precision) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    p record := kdb_civil(x);
    q record := kdb_civil(y);
    months double precision := (p.year - q.year)::float8 * 12::float8 + (p.month - q.month);
BEGIN
    IF p.day = q.day OR (p.day = kdb_days_in_month(p.year, p.month) AND q.day = kdb_days_in_month(q.year, q.month)) THEN
        RETURN kdb_from_double(months);
    END IF;
    RETURN kdb_from_double(months + ((p.day + (x - floor(x))) - (q.day + (y - floor(y)))) / 31::float8);
END $f$;
CREATE OR REPLACE FUNCTION kdb_months_between(x numeric, y numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_months_between_of(x::float8, y::float8) $f$;
CREATE OR REPLACE FUNCTION kdb_months_between(x text, y numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_months_between_of(kdb_as_date(x), y::float8) $f$;
CREATE OR REPLACE FUNCTION kdb_months_between(x numeric, y text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_months_between_of(x::float8, kdb_as_date(y)) $f$;
CREATE OR REPLACE FUNCTION kdb_months_between(x text, y text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_months_between_of(kdb_as_date(x), kdb_as_date(y)) $f$;

CREATE OR REPLACE FUNCTION kdb_next_day_of(s double precision, target integer) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$
SELECT kdb_date_number(s + CASE WHEN (target - kdb_weekday(s) + 7) % 7 = 0 THEN 7
                                ELSE (target - kdb_weekday(s) + 7) % 7 END)
$f$;
CREATE OR REPLACE FUNCTION kdb_next_day(x numeric, day text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_next_day_of(x::float8, kdb_weekday_named(day)) $f$;
CREATE OR REPLACE FUNCTION kdb_next_day(x numeric, day numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_next_day_of(x::float8, kdb_weekday_named(day)) $f$;
CREATE OR REPLACE FUNCTION kdb_next_day(x text, day text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_next_day_of(kdb_as_date(x), kdb_weekday_named(day)) $f$;
CREATE OR REPLACE FUNCTION kdb_next_day(x text, day numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_next_day_of(kdb_as_date(x), kdb_weekday_named(day)) $f$;

-- The unit a ROUND / TRUNC format names; ORA-01899 for a time element, ORA-01821 for
-- anything else.
CREATE OR REPLACE FUNCTION kdb_date_unit(format text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    f text := upper(coalesce(format, ''));
BEGIN
    IF f IN ('CC', 'SCC') THEN RETURN 'century'; END IF;
    IF f IN ('SYYYY', 'YYYY', 'YEAR', 'SYEAR', 'YYY', 'YY', 'Y', 'RRRR', 'RR') THEN RETURN 'year'; END IF;
    IF f IN ('IYYY', 'IYY', 'IY', 'I') THEN RETURN 'isoyear'; END IF;
    IF f = 'Q' THEN RETURN 'quarter'; END IF;
    IF f IN ('MONTH', 'MON', 'MM', 'RM') THEN RETURN 'month'; END IF;
    IF f = 'WW' THEN RETURN 'week'; END IF;
    IF f = 'IW' THEN RETURN 'isoweek'; END IF;
    IF f = 'W' THEN RETURN 'monthweek'; END IF;
    IF f IN ('', 'DDD', 'DD', 'J') THEN RETURN 'day'; END IF;
    IF f IN ('DAY', 'DY', 'D') THEN RETURN 'weekstart'; END IF;
    IF f IN ('HH', 'HH12', 'HH24') THEN RETURN 'hour'; END IF;
    IF f = 'MI' THEN RETURN 'minute'; END IF;
    IF f IN ('SS', 'SSSSS', 'AM', 'PM', 'DL', 'DS', 'TS', 'FM', 'FX') THEN
        PERFORM kdb_raise(1899, 'bad precision specifier');
    END IF;
    RETURN kdb_raise(1821, 'date format not recognized')::text;
END $f$;

-- The start of the period holding `serial` and of the next one.
CREATE OR REPLACE FUNCTION kdb_date_period(serial double precision, unit text, OUT first double precision,
                                           OUT next double precision)
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    day double precision := floor(serial);
    secs bigint := kdb_llround((serial - floor(serial)) * 86400::float8);
    t record;
    y integer;
    m integer;
BEGIN
    IF secs >= 86400 THEN
        day := day + 1;
        secs := secs - 86400;
    END IF;
    t := kdb_civil(day);
    CASE unit
        WHEN 'century' THEN
            y := (t.year - 1) / 100 * 100 + 1;
            first := kdb_serial_double(y, 1, 1);
            next := kdb_serial_double(y + 100, 1, 1);
        WHEN 'year' THEN
            first := kdb_serial_double(t.year, 1, 1);
            next := kdb_serial_double(t.year + 1, 1, 1);
        WHEN 'isoyear' THEN
            y := kdb_iso_year(day);
            first := kdb_iso_year_start(y);
            next := kdb_iso_year_start(y + 1);
        WHEN 'quarter' THEN
            m := (t.month - 1) / 3 * 3 + 1;
            first := kdb_serial_double(t.year, m, 1);
            next := CASE WHEN m = 10 THEN kdb_serial_double(t.year + 1, 1, 1) ELSE kdb_serial_double(t.year, m + 3, 1) END;
        WHEN 'month' THEN
            first := kdb_serial_double(t.year, t.month, 1);
            next := CASE WHEN t.month = 12 THEN kdb_serial_double(t.year + 1, 1, 1)
                         ELSE kdb_serial_double(t.year, t.month + 1, 1) END;
        WHEN 'week' THEN
            first := kdb_serial_double(t.year, 1, 1);
            first := first + floor((day - first) / 7) * 7;
            next := first + 7;
        WHEN 'isoweek' THEN
            first := day - (kdb_weekday(day) + 6) % 7;
            next := first + 7;
        WHEN 'monthweek' THEN
            first := kdb_serial_double(t.year, t.month, 1);
            first := first + floor((day - first) / 7) * 7;
            next := first + 7;
        WHEN 'weekstart' THEN
            first := day - kdb_weekday(day);
            next := first + 7;
        WHEN 'hour' THEN
            first := day + (secs / 3600 * 3600)::float8 / 86400::float8;
            next := first + 1::float8 / 24::float8;
        WHEN 'minute' THEN
            first := day + (secs / 60 * 60)::float8 / 86400::float8;
            next := first + 1::float8 / 1440::float8;
        ELSE
            first := day;
            next := day + 1;
    END CASE;
END $f$;

-- Days, months and years of the years 1 to 9999 are cut by the server's own calendar.
CREATE OR REPLACE FUNCTION kdb_trunc_date_of(serial double precision, format text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    f text := upper(format);
    day double precision := floor(serial);
    x double precision := (serial - floor(serial)) * 86400::float8;
    secs bigint := floor(x)::bigint + CASE WHEN x - floor(x) >= 0.5 THEN 1 ELSE 0 END;
BEGIN
    IF serial >= -693593 AND serial < 2958465 THEN
        IF secs >= 86400 THEN
            day := day + 1;
        END IF;
        IF f IN ('', 'DD', 'DDD', 'J') THEN
            RETURN day::numeric;
        END IF;
        IF f IN ('MM', 'MON', 'MONTH', 'RM') THEN
            RETURN (date_trunc('month', date '1899-12-30' + day::integer)::date - date '1899-12-30')::numeric;
        END IF;
        IF f IN ('SYYYY', 'YYYY', 'YEAR', 'SYEAR', 'YYY', 'YY', 'Y', 'RRRR', 'RR') THEN
            RETURN (date_trunc('year', date '1899-12-30' + day::integer)::date - date '1899-12-30')::numeric;
        END IF;
    END IF;
    RETURN kdb_date_number((kdb_date_period(serial, kdb_date_unit(format))).first);
END $f$;

-- A date rounds up from the middle of its period: July 1st for years, the 16th day of
-- the (middle) month for months and quarters, half-way for the rest.
CREATE OR REPLACE FUNCTION kdb_round_date_of(serial double precision, format text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    unit text := kdb_date_unit(format);
    period record := kdb_date_period(serial, unit);
    t record := kdb_civil(floor(serial));
    up boolean;
    in_quarter integer;
BEGIN
    CASE unit
        WHEN 'century' THEN up := t.year - (kdb_civil(period.first)).year >= 50;
        WHEN 'year' THEN up := t.month >= 7;
        WHEN 'isoyear' THEN up := floor(serial) >= kdb_serial_double(kdb_iso_year(serial), 7, 1);
        WHEN 'quarter' THEN
            in_quarter := (t.month - 1) % 3;
            up := in_quarter = 2 OR (in_quarter = 1 AND t.day >= 16);
        WHEN 'month' THEN up := t.day >= 16;
        ELSE
            up := kdb_llround((serial - period.first) * 86400::float8) * 2
                  >= kdb_llround((period.next - period.first) * 86400::float8);
    END CASE;
    RETURN kdb_date_number(CASE WHEN up THEN period.next ELSE period.first END);
END $f$;

-- TRUNC to the day, the hour and the minute stays inline: the day, or the next one when
-- the time rounds to midnight; the hour (minute) the time rounded to the second falls
-- in, worked out as kdb_date_period does.
CREATE OR REPLACE FUNCTION kdb_trunc_date(x numeric, format text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN upper(format) IN ('', 'DD', 'DDD', 'J') AND x >= -693593 AND x < 2958465 THEN
                floor(x) + CASE WHEN (x::float8 - floor(x::float8)) * 86400::float8 >= 86399.5::float8 THEN 1 ELSE 0 END
            WHEN upper(format) IN ('HH', 'HH12', 'HH24', 'MI') AND x >= -693593 AND x < 2958465 THEN
                (floor(x::float8) + (kdb_llround((x::float8 - floor(x::float8)) * 86400::float8)
                                     / CASE WHEN upper(format) = 'MI' THEN 60 ELSE 3600 END
                                     * CASE WHEN upper(format) = 'MI' THEN 60 ELSE 3600 END)::float8 / 86400::float8
                )::text::numeric
            ELSE kdb_trunc_date_of(x::float8, format) END
$f$;
CREATE OR REPLACE FUNCTION kdb_trunc_date(x text, format text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_trunc_date_of(kdb_as_date(x), format) $f$;
CREATE OR REPLACE FUNCTION kdb_trunc_date(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_trunc_date(x, '') $f$;
CREATE OR REPLACE FUNCTION kdb_trunc_date(x text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_trunc_date_of(kdb_as_date(x), '') $f$;
CREATE OR REPLACE FUNCTION kdb_round_date(x numeric, format text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_round_date_of(x::float8, format) $f$;
CREATE OR REPLACE FUNCTION kdb_round_date(x text, format text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_round_date_of(kdb_as_date(x), format) $f$;
CREATE OR REPLACE FUNCTION kdb_round_date(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_round_date_of(x::float8, '') $f$;
CREATE OR REPLACE FUNCTION kdb_round_date(x text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_round_date_of(kdb_as_date(x), '') $f$;

-- TRUNC of a text: a date when a format follows, else the number it reads as.
CREATE OR REPLACE FUNCTION kdb_trunc(a numeric, format text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_trunc_date(a, format) $f$;
CREATE OR REPLACE FUNCTION kdb_trunc(a text, format text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_trunc_date_of(kdb_as_date(a), format) $f$;
CREATE OR REPLACE FUNCTION kdb_trunc(a text, p numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_trunc(kdb_parse_number(a), p) $f$;
CREATE OR REPLACE FUNCTION kdb_trunc(a text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT trunc(kdb_parse_number(a)) $f$;

-- ---------------------------------------------------------------- the session

-- SYSDATE: the statement's start in the session's time zone, to the second.
CREATE OR REPLACE FUNCTION kdb_sysdate() RETURNS numeric
LANGUAGE sql STABLE AS $f$
SELECT kdb_date_number((date_trunc('second', statement_timestamp()::timestamp)::date - date '1899-12-30')::float8
                       + extract(epoch FROM date_trunc('second', statement_timestamp()::timestamp)::time)::float8
                         / 86400::float8)
$f$;

CREATE OR REPLACE FUNCTION kdb_user() RETURNS text
LANGUAGE sql STABLE AS $f$
SELECT CASE WHEN left(current_user::text, length(current_database()) + 1) = current_database() || '$'
            THEN substr(current_user::text, length(current_database()) + 2) END
$f$;

CREATE OR REPLACE FUNCTION kdb_date_language() RETURNS text
LANGUAGE sql STABLE AS $f$
SELECT coalesce(nullif(current_setting('kdb.date_language', true), ''), 'NLS_DATE_LANGUAGE = AMERICAN')
$f$;

-- 'SCHEMA.NAME' as the server sequence "SCHEMA"."NAME"; ORA-02289 when there is none.
CREATE OR REPLACE FUNCTION kdb_sequence(sequence_name text) RETURNS regclass
LANGUAGE plpgsql STABLE AS $f$
DECLARE
    dot integer := position('.' IN sequence_name);
    seq regclass := to_regclass(quote_ident(left(sequence_name, dot - 1)) || '.'
                                  || quote_ident(substr(sequence_name, dot + 1)));
BEGIN
    IF dot = 0 OR seq IS NULL THEN
        PERFORM kdb_raise(2289, 'sequence does not exist');
    END IF;
    RETURN seq;
END $f$;

CREATE OR REPLACE FUNCTION kdb_nextval(sequence_name text) RETURNS numeric
LANGUAGE sql VOLATILE AS $f$ SELECT nextval(kdb_sequence(sequence_name))::numeric $f$;

CREATE OR REPLACE FUNCTION kdb_currval(sequence_name text) RETURNS numeric
LANGUAGE plpgsql VOLATILE AS $f$
DECLARE
    s regclass := kdb_sequence(sequence_name);
BEGIN
    RETURN currval(s)::numeric;
EXCEPTION WHEN object_not_in_prerequisite_state THEN
    RETURN kdb_raise(8002, 'sequence ' || sequence_name || '.CURRVAL is not yet defined in this session');
END $f$;

-- ROWNUM counted as rows pass a condition: one counter per token in the session's
-- settings, started by kdb_rownum_reset once per execution.
CREATE OR REPLACE FUNCTION kdb_rownum_count(token text) RETURNS bigint
LANGUAGE sql VOLATILE AS $f$
SELECT coalesce(nullif(current_setting('kdb_rownum.' || token, true), ''), '0')::bigint
$f$;

CREATE OR REPLACE FUNCTION kdb_rownum_reset(token text) RETURNS numeric
LANGUAGE sql VOLATILE AS $f$ SELECT 1::numeric FROM (SELECT set_config('kdb_rownum.' || token, '0', false)) s $f$;
CREATE OR REPLACE FUNCTION kdb_rownum_reset(token text, outer_row numeric) RETURNS numeric
LANGUAGE sql VOLATILE AS $f$ SELECT kdb_rownum_reset(token) $f$;
CREATE OR REPLACE FUNCTION kdb_rownum_reset(token text, outer_row text) RETURNS numeric
LANGUAGE sql VOLATILE AS $f$ SELECT kdb_rownum_reset(token) $f$;

CREATE OR REPLACE FUNCTION kdb_rownum_next(token text) RETURNS numeric
LANGUAGE sql VOLATILE AS $f$ SELECT (kdb_rownum_count(token) + 1)::numeric $f$;

CREATE OR REPLACE FUNCTION kdb_rownum_current(token text) RETURNS numeric
LANGUAGE sql VOLATILE AS $f$ SELECT kdb_rownum_count(token)::numeric $f$;

CREATE OR REPLACE FUNCTION kdb_rownum_accept(token text, passed numeric) RETURNS numeric
LANGUAGE plpgsql VOLATILE AS $f$
BEGIN
    IF passed IS NULL OR passed = 0 THEN
        RETURN 0;
    END IF;
    PERFORM set_config('kdb_rownum.' || token, (kdb_rownum_count(token) + 1)::text, false);
    RETURN 1;
END $f$;

-- How many rows plain ROWNUM bounds let through: pairs of an operator and a value
-- joined by AND; -1 when they stop none.
CREATE OR REPLACE FUNCTION kdb_rownum_limit(VARIADIC bounds text[]) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    result bigint := -1;
    k integer := 1;
    op text;
    v double precision;
    m bigint;
BEGIN
    WHILE k + 1 <= coalesce(array_length(bounds, 1), 0) LOOP
        op := bounds[k];
        m := -1;
        IF bounds[k + 1] IS NULL THEN
            m := 0;
        ELSE
            v := kdb_parse_number(bounds[k + 1])::float8;
            IF op = '<=' THEN m := CASE WHEN v < 1 THEN 0 ELSE floor(v)::bigint END;
            ELSIF op = '<' THEN m := CASE WHEN v <= 1 THEN 0 ELSE ceil(v)::bigint - 1 END;
            ELSIF op = '=' THEN m := CASE WHEN v = 1 THEN 1 ELSE 0 END;
            ELSIF op = '>=' THEN m := CASE WHEN v <= 1 THEN -1 ELSE 0 END;
            ELSIF op = '>' THEN m := CASE WHEN v < 1 THEN -1 ELSE 0 END;
            ELSIF v = 1 THEN m := 0;
            ELSIF v > 1 AND v = floor(v) THEN m := v::bigint - 1;
            END IF;
        END IF;
        IF m >= 0 AND (result < 0 OR m < result) THEN
            result := m;
        END IF;
        k := k + 2;
    END LOOP;
    RETURN result;
END $f$;
)sql";
}

} // namespace kdb::backend
