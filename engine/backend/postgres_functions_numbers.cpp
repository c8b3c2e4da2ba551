// The server functions of numbers: Oracle's errors, the engine's text of a number,
// exact decimal arithmetic kept to 38 significant digits, the number functions, the
// floating-point ones kept to 15 digits, number conversions and format models, and the
// aggregates that add numbers up.
#include <string_view>

namespace kdb::backend {

// Returns one SQL script that creates or replaces the server's kdb_ functions and aggregates for
// numbers, as one literal that is built at compile time. Inside the script, kdb_raise turns an ORA
// code into SQLSTATE KD000. kdb_exponent and kdb_significant find and round to a leading digit,
// and most arithmetic, cast and aggregate results pass through kdb_norm to be held to 38
// significant digits. SQL-language bodies and the aggregates name only functions created above
// them, so the script must run whole, top to bottom, with its statements kept in this order.
std::string_view serverNumberFunctionsSql() {
    // The literal lasts for the whole program, so the returned view never dangles. The raw-string
    // delimiter ends the text only at the closing sql marker, so the backslashes in the regex and
    // in E' \t\n\r' reach the server as written. The $f$ quoting lets function bodies hold single
    // quotes. For example, kdb_exponent of 0.05 sees '05' after '0.', with one leading zero, and
    // returns -(1 + 1) = -2. For 123.4 the point is at position 4, which gives 4 - 1 - 1 = 2.
    return R"sql(
-- An Oracle error: the backend turns SQLSTATE KD000 into the error its text names.
-- Volatile, so that the planner never raises it early from a branch a CASE would not
-- take.
CREATE OR REPLACE FUNCTION kdb_raise(code integer, message text) RETURNS numeric
LANGUAGE plpgsql VOLATILE AS $f$
BEGIN
    RAISE EXCEPTION USING ERRCODE = 'KD000',
        MESSAGE = 'ORA-' || lpad(code::text, 5, '0') || ': ' || message;
END $f$;

-- 10 to an integer power, exactly.
CREATE OR REPLACE FUNCTION kdb_pow10(k integer) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT ('1E' || k)::numeric $f$;

-- The same error for a SQL function: immutable, so that the function stays inline,
-- and always given a message made from the failing value, so that the planner never
-- evaluates it ahead of the CASE branch it stands in.
CREATE OR REPLACE FUNCTION kdb_fail(code integer, message text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    RETURN kdb_raise(code, message);
END $f$;

-- Position of the leading digit of a number other than zero: 0 for 1..9, -1 for .1.
CREATE OR REPLACE FUNCTION kdb_exponent(x numeric) RETURNS integer
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    t text := trim_scale(abs(x))::text;
    p integer;
BEGIN
    IF t LIKE '0.%' THEN
        RETURN -(length(substr(t, 3)) - length(ltrim(substr(t, 3), '0')) + 1);
    END IF;
    p := position('.' IN t);
    RETURN (CASE WHEN p = 0 THEN length(t) ELSE p - 1 END) - 1;
END $f$;

-- x to `digits` significant digits, half away from zero.
CREATE OR REPLACE FUNCTION kdb_significant(x numeric, digits integer) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
BEGIN
    IF x = 0 THEN
        RETURN 0;
    END IF;
    RETURN trim_scale(round(x, digits - 1 - kdb_exponent(x)));
END $f$;

-- A number as the engine holds one: 38 significant digits, ORA-01426 from 1E+126 on,
-- zero below 1E-130.
CREATE OR REPLACE FUNCTION kdb_norm_slow(x numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    r numeric;
BEGIN
    IF x = 0 THEN
        RETURN 0;
    END IF;
    IF kdb_exponent(x) < -130 THEN
        RETURN 0;
    END IF;
    r := kdb_significant(x, 38);
    IF kdb_exponent(r) > 125 THEN
        PERFORM kdb_raise(1426, 'numeric overflow');
    END IF;
    IF kdb_exponent(r) < -130 THEN
        RETURN 0;
    END IF;
    RETURN r;
END $f$;

CREATE OR REPLACE FUNCTION kdb_norm(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN x IS NULL THEN NULL
            WHEN length(replace(trim_scale(abs(x))::text, '.', '')) <= 38 AND abs(x) >= 1e-100 THEN x
            ELSE kdb_norm_slow(x) END
$f$;

-- A double as the engine keeps one: the shortest decimal that reads back as it.
CREATE OR REPLACE FUNCTION kdb_from_double(x double precision) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    r numeric;
BEGIN
    IF x IN ('Infinity'::float8, '-Infinity'::float8, 'NaN'::float8) THEN
        PERFORM kdb_raise(1426, 'numeric overflow');
    END IF;
    r := x::text::numeric;
    IF r = 0 OR (length(replace(trim_scale(abs(r))::text, '.', '')) <= 38 AND abs(r) >= 1e-100) THEN
        RETURN r;
    END IF;
    RETURN kdb_norm_slow(r);
END $f$;

-- A double result of a function kept to 15 significant digits.
CREATE OR REPLACE FUNCTION kdb_double15(x double precision) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
BEGIN
    RETURN kdb_significant(kdb_from_double(x), 15);
END $f$;

-- The engine's text of a number: ".5", "-.5", no trailing zeros, an exponent only
-- past 40 characters ("1.5E+50").
CREATE OR REPLACE FUNCTION kdb_number_text_long(x numeric) RETURNS text
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    e integer := kdb_exponent(x);
    digits text := rtrim(replace(ltrim(trim_scale(abs(x))::text, '0.'), '.', ''), '0');
    t text;
BEGIN
    digits := ltrim(digits, '0');
    t := CASE WHEN x < 0 THEN '-' ELSE '' END || substr(digits, 1, 1);
    IF length(digits) > 1 THEN
        t := t || '.' || substr(digits, 2);
    END IF;
    RETURN t || CASE WHEN e < 0 THEN 'E-' ELSE 'E+' END || lpad(abs(e)::text, 2, '0');
END $f$;

-- The first two branches are the common numbers (whole ones, and those a table column
-- holds: under 1E+20 with at most 18 decimals), whose text cannot reach 40 characters:
-- they give what the general branches below give, with one conversion instead of three.
CREATE OR REPLACE FUNCTION kdb_text(x numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN scale(x) = 0 AND abs(x) < 1e20 THEN x::text
            WHEN abs(x) >= 1 AND abs(x) < 1e20 AND scale(x) <= 18 THEN trim_scale(x)::text
            WHEN x IS NULL THEN NULL
            WHEN x = 0 THEN '0'
            WHEN length(trim_scale(x)::text) - CASE WHEN abs(x) < 1 THEN 1 ELSE 0 END > 40
                THEN kdb_number_text_long(x)
            WHEN abs(x) >= 1 THEN trim_scale(x)::text
            WHEN x < 0 THEN '-' || substr(trim_scale(x)::text, 3)
            ELSE substr(trim_scale(x)::text, 2) END
$f$;

CREATE OR REPLACE FUNCTION kdb_text(x text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT x $f$;

CREATE OR REPLACE FUNCTION kdb_text(x bytea) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT upper(encode(x, 'hex')) $f$;

-- A text read as a number: blanks around, a sign, digits with one point, an
-- exponent; anything else is ORA-01722.
CREATE OR REPLACE FUNCTION kdb_parse_number(x text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    IF x IS NULL THEN
        RETURN NULL;
    END IF;
    IF x !~ '^[ \t\n\r]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?[ \t\n\r]*$' THEN
        PERFORM kdb_raise(1722, 'invalid number');
    END IF;
    RETURN kdb_norm(btrim(x, E' \t\n\r')::numeric);
EXCEPTION WHEN numeric_value_out_of_range THEN
    RETURN kdb_raise(1426, 'numeric overflow');
END $f$;

CREATE OR REPLACE FUNCTION kdb_number(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_norm(x) $f$;
CREATE OR REPLACE FUNCTION kdb_number(x text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_parse_number(x) $f$;
CREATE OR REPLACE FUNCTION kdb_number_in(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT x $f$;
CREATE OR REPLACE FUNCTION kdb_number_in(x text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_parse_number(x) $f$;

-- ---------------------------------------------------------------- arithmetic

-- A number as a whole coefficient without trailing zeros and its scale:
-- x = coefficient * 10^-scale.
CREATE OR REPLACE FUNCTION kdb_coefficient(x numeric, OUT coefficient numeric, OUT scale integer)
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
BEGIN
    scale := scale(trim_scale(x));
    coefficient := trunc(trim_scale(x) * kdb_pow10(scale));
    IF coefficient = 0 THEN
        scale := 0;
        RETURN;
    END IF;
    WHILE mod(coefficient, 10) = 0 LOOP
        coefficient := div(coefficient, 10);
        scale := scale - 1;
    END LOOP;
    coefficient := trunc(coefficient);
END $f$;

CREATE OR REPLACE FUNCTION kdb_digit_count(c numeric) RETURNS integer
LANGUAGE sql IMMUTABLE AS $f$ SELECT CASE WHEN c = 0 THEN 1 ELSE length(trunc(abs(c))::text) END $f$;

-- A coefficient with its last k digits dropped, rounding half away from zero.
CREATE OR REPLACE FUNCTION kdb_drop_digits(c numeric, k integer) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    p numeric;
    q numeric;
BEGIN
    IF k <= 0 THEN
        RETURN c;
    END IF;
    IF k > 38 THEN
        RETURN 0;
    END IF;
    p := kdb_pow10(k);
    q := div(c, p);
    IF 2 * abs(c - q * p) >= p THEN
        q := q + sign(c);
    END IF;
    RETURN q;
END $f$;

-- Sums and products past 38 digits, rounded the way the engine's decimals are: the
-- operands give up digits until the exact result fits 128 bits.
CREATE OR REPLACE FUNCTION kdb_add_slow(a numeric, b numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    p record := kdb_coefficient(a);
    q record := kdb_coefficient(b);
    x numeric := p.coefficient;
    y numeric := q.coefficient;
    sx integer := p.scale;
    sy integer := q.scale;
    t numeric;
    up integer;
BEGIN
    IF x = 0 THEN RETURN b; END IF;
    IF y = 0 THEN RETURN a; END IF;
    IF sx > sy THEN
        t := x; x := y; y := t;
        up := sx; sx := sy; sy := up;
    END IF;
    up := least(sy - sx, 38 - kdb_digit_count(x));
    x := x * kdb_pow10(up);
    sx := sx + up;
    y := kdb_drop_digits(y, sy - sx);
    WHILE abs(x + y) > 170141183460469231731687303715884105727 LOOP
        x := kdb_drop_digits(x, 1);
        y := kdb_drop_digits(y, 1);
        sx := sx - 1;
    END LOOP;
    RETURN kdb_norm((x + y) * kdb_pow10(-sx));
END $f$;

CREATE OR REPLACE FUNCTION kdb_mul_slow(a numeric, b numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    p record := kdb_coefficient(a);
    q record := kdb_coefficient(b);
    x numeric := p.coefficient;
    y numeric := q.coefficient;
    s integer := p.scale + q.scale;
BEGIN
    WHILE abs(x * y) > 170141183460469231731687303715884105727 LOOP
        IF kdb_digit_count(x) >= kdb_digit_count(y) THEN
            x := kdb_drop_digits(x, 1);
        ELSE
            y := kdb_drop_digits(y, 1);
        END IF;
        s := s - 1;
    END LOOP;
    RETURN kdb_norm((x * y) * kdb_pow10(-s));
END $f$;

-- Digits a number needs before and after its point, an upper bound of its coefficient.
CREATE OR REPLACE FUNCTION kdb_width(x numeric) RETURNS integer
LANGUAGE sql IMMUTABLE AS $f$ SELECT length(trunc(abs(x))::text) + scale(trim_scale(x)) $f$;

-- Operands of up to 37 aligned digits add exactly, and numbers below 1E+18 with at
-- most 18 decimals (what tables hold) need not even be measured; the rest add the
-- engine's way.
CREATE OR REPLACE FUNCTION kdb_add(a numeric, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN scale(a) <= 18 AND scale(b) <= 18 AND abs(a) < 1e18 AND abs(b) < 1e18 THEN a + b
            WHEN a IS NULL OR b IS NULL THEN NULL
            WHEN greatest(length(trunc(abs(a))::text), length(trunc(abs(b))::text))
                 + greatest(scale(trim_scale(a)), scale(trim_scale(b))) <= 37 THEN kdb_norm(a + b)
            ELSE kdb_add_slow(a, b) END
$f$;
CREATE OR REPLACE FUNCTION kdb_sub(a numeric, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_add(a, -b) $f$;
-- Operands whose digits add up to at most 38 multiply exactly.
CREATE OR REPLACE FUNCTION kdb_mul(a numeric, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN scale(a) <= 9 AND scale(b) <= 9 AND abs(a) < 1e9 AND abs(b) < 1e9 THEN a * b
            WHEN a IS NULL OR b IS NULL THEN NULL
            WHEN kdb_width(a) + kdb_width(b) <= 38 THEN kdb_norm(a * b)
            ELSE kdb_mul_slow(a, b) END
$f$;
CREATE OR REPLACE FUNCTION kdb_neg(a numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT -a $f$;
CREATE OR REPLACE FUNCTION kdb_abs(a numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT abs(a) $f$;
CREATE OR REPLACE FUNCTION kdb_sign(a numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT sign(a)::integer::numeric $f$;
CREATE OR REPLACE FUNCTION kdb_floor(a numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT floor(a) $f$;
CREATE OR REPLACE FUNCTION kdb_ceil(a numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT ceil(a) $f$;

-- a / b to 38 significant digits (a divisor of more than 37 digits first rounded to
-- 37, as the engine divides); ORA-01476 for a zero divisor.
CREATE OR REPLACE FUNCTION kdb_divide(a numeric, b numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
BEGIN
    IF b = 0 THEN
        PERFORM kdb_raise(1476, 'divisor is equal to zero');
    END IF;
    IF a = 0 THEN
        RETURN 0;
    END IF;
    IF length(replace(trim_scale(abs(b))::text, '.', '')) > 37
       AND kdb_digit_count((kdb_coefficient(b)).coefficient) > 37 THEN
        b := kdb_significant(b, 37);
    END IF;
    RETURN kdb_norm(kdb_significant(round(a, greatest(0, 45 - (kdb_exponent(a) - kdb_exponent(b)))) / b, 38));
END $f$;

-- a / b as SQL divides: an exact quotient in full, one that does not end kept to 15
-- significant digits. A quotient from .01 to 1E+30 is worked out to 46 decimals at
-- once; others digit by digit, as the engine does.
CREATE OR REPLACE FUNCTION kdb_quotient(a numeric, b numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    q numeric;
    e integer;
BEGIN
    IF b = 0 THEN
        PERFORM kdb_raise(1476, 'divisor is equal to zero');
    END IF;
    q := round(a, 46) / b;
    IF abs(q) >= 0.01 AND abs(q) < 1e30 AND scale(trim_scale(a)) <= 46
       AND length(replace(trim_scale(abs(b))::text, '.', '')) <= 37 THEN
        e := CASE WHEN abs(q) >= 1 THEN length(trunc(abs(q))::text) - 1 WHEN abs(q) >= 0.1 THEN -1 ELSE -2 END;
        q := round(q, 37 - e);
        IF q * b = a THEN
            RETURN trim_scale(q);
        END IF;
        e := CASE WHEN abs(q) >= 1 THEN length(trunc(abs(q))::text) - 1 WHEN abs(q) >= 0.1 THEN -1 ELSE -2 END;
        RETURN trim_scale(round(q, 14 - e));
    END IF;
    q := kdb_divide(a, b);
    IF q * b <> a THEN
        q := kdb_significant(q, 15);
    END IF;
    RETURN q;
END $f$;

CREATE OR REPLACE FUNCTION kdb_div(a numeric, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_quotient(a, b) $f$;

-- Whether both numbers fit 38 digits on the scale of the finer one.
CREATE OR REPLACE FUNCTION kdb_aligned(a numeric, b numeric) RETURNS boolean
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    p record := kdb_coefficient(a);
    q record := kdb_coefficient(b);
    s integer := greatest(p.scale, q.scale);
BEGIN
    RETURN kdb_digit_count(p.coefficient) + s - p.scale <= 38 AND kdb_digit_count(q.coefficient) + s - q.scale <= 38;
END $f$;

-- MOD: the sign of the dividend; a zero divisor gives the dividend. Exact while the
-- numbers fit 38 digits together (or the divisor's scale is the finer one), else
-- a - b * TRUNC(a / b) in 38-digit steps.
CREATE OR REPLACE FUNCTION kdb_mod(a numeric, b numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    IF a IS NULL OR b IS NULL THEN
        RETURN NULL;
    END IF;
    IF b = 0 THEN
        RETURN a;
    END IF;
    IF a = 0 THEN
        RETURN 0;
    END IF;
    IF kdb_aligned(a, b) OR ((kdb_coefficient(a)).scale < (kdb_coefficient(b)).scale
                             AND kdb_digit_count((kdb_coefficient(b)).coefficient) < 38) THEN
        RETURN kdb_norm(mod(a, b));
    END IF;
    RETURN kdb_sub(a, kdb_mul(b, trunc(kdb_divide(a, b))));
END $f$;

-- REMAINDER: a - b * n, n the integer nearest a / b, ties to the even one.
CREATE OR REPLACE FUNCTION kdb_remainder(a numeric, b numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    q numeric;
    n numeric;
    rest numeric;
BEGIN
    IF b = 0 THEN
        PERFORM kdb_raise(1476, 'divisor is equal to zero');
    END IF;
    IF a = 0 THEN
        RETURN 0;
    END IF;
    IF NOT kdb_aligned(a, b) THEN
        q := kdb_divide(a, b);
        n := round(q);
        IF abs(q - trunc(q)) = 0.5 AND mod(n, 2) <> 0 THEN
            n := trunc(q);
        END IF;
        RETURN kdb_sub(a, kdb_mul(b, n));
    END IF;
    n := div(a, b);
    rest := abs(a - b * n) * 2;
    IF rest > abs(b) OR (rest = abs(b) AND mod(n, 2) <> 0) THEN
        n := n + sign(a) * sign(b);
    END IF;
    RETURN kdb_norm(a - b * n);
END $f$;

-- ROUND and TRUNC of a number: places truncated to an integer within -1000..1000.
CREATE OR REPLACE FUNCTION kdb_places(p numeric) RETURNS integer
LANGUAGE sql IMMUTABLE AS $f$ SELECT greatest(-1000, least(1000, trunc(p)))::integer $f$;

CREATE OR REPLACE FUNCTION kdb_round(a numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT round(a) $f$;
CREATE OR REPLACE FUNCTION kdb_round(a numeric, p numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_norm(round(a, kdb_places(p))) $f$;
CREATE OR REPLACE FUNCTION kdb_trunc(a numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT trunc(a) $f$;
CREATE OR REPLACE FUNCTION kdb_trunc(a numeric, p numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_norm(trunc(a, kdb_places(p))) $f$;

CREATE OR REPLACE FUNCTION kdb_out_of_range(argument numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$
SELECT kdb_fail(1428, 'argument ''' || kdb_text(argument) || ''' is out of range')
$f$;

-- POWER: exact for an integer exponent up to 1000 (each product kept to 38 digits, as
-- the engine multiplies), in binary floating point otherwise.
CREATE OR REPLACE FUNCTION kdb_power(base numeric, exponent numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    n bigint;
    result numeric := 1;
    square numeric := base;
    r double precision;
BEGIN
    IF exponent = trunc(exponent) AND abs(exponent) <= 1000 THEN
        n := abs(exponent)::bigint;
        WHILE n > 0 LOOP
            IF n % 2 = 1 THEN
                result := kdb_mul(result, square);
            END IF;
            IF n > 1 THEN
                square := kdb_mul(square, square);
            END IF;
            n := n / 2;
        END LOOP;
        IF exponent < 0 THEN
            RETURN kdb_quotient(1, result);
        END IF;
        RETURN result;
    END IF;
    IF base < 0 AND exponent <> trunc(exponent) THEN
        RETURN kdb_out_of_range(base);
    END IF;
    BEGIN
        r := power(base::float8, exponent::float8);
    EXCEPTION WHEN numeric_value_out_of_range OR invalid_argument_for_power_function THEN
        IF base <> 0 AND exponent::float8 * ln(abs(base::float8)) < 0 THEN
            RETURN 0;
        END IF;
        RETURN kdb_raise(1426, 'numeric overflow');
    END;
    RETURN kdb_double15(r);
END $f$;

CREATE OR REPLACE FUNCTION kdb_sqrt(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN x < 0 THEN kdb_out_of_range(x) ELSE kdb_double15(sqrt(x::float8)) END
$f$;

-- The functions of one double: `f` names the server's function, `domain` where the
-- argument must lie ('positive', 'unit' or 'any').
CREATE OR REPLACE FUNCTION kdb_float_function(f text, x numeric, domain text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT AS $f$
DECLARE
    d double precision := x::float8;
    r double precision;
BEGIN
    IF (domain = 'positive' AND d <= 0) OR (domain = 'unit' AND (d < -1 OR d > 1)) THEN
        RETURN kdb_out_of_range(x);
    END IF;
    BEGIN
        r := CASE f WHEN 'ln' THEN ln(d) WHEN 'exp' THEN exp(d) WHEN 'sin' THEN sin(d)
                    WHEN 'cos' THEN cos(d) WHEN 'tan' THEN tan(d) WHEN 'asin' THEN asin(d)
                    WHEN 'acos' THEN acos(d) WHEN 'atan' THEN atan(d) WHEN 'sinh' THEN sinh(d)
                    WHEN 'cosh' THEN cosh(d) WHEN 'tanh' THEN tanh(d) END;
    EXCEPTION WHEN numeric_value_out_of_range THEN
        IF f = 'exp' AND d < 0 THEN
            RETURN 0;
        END IF;
        RETURN kdb_raise(1426, 'numeric overflow');
    END;
    RETURN kdb_double15(r);
END $f$;

CREATE OR REPLACE FUNCTION kdb_ln(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_float_function('ln', x, 'positive') $f$;
CREATE OR REPLACE FUNCTION kdb_exp(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_float_function('exp', x, 'any') $f$;
CREATE OR REPLACE FUNCTION kdb_sin(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_float_function('sin', x, 'any') $f$;
CREATE OR REPLACE FUNCTION kdb_cos(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_float_function('cos', x, 'any') $f$;
CREATE OR REPLACE FUNCTION kdb_tan(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_float_function('tan', x, 'any') $f$;
CREATE OR REPLACE FUNCTION kdb_asin(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_float_function('asin', x, 'unit') $f$;
CREATE OR REPLACE FUNCTION kdb_acos(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_float_function('acos', x, 'unit') $f$;
CREATE OR REPLACE FUNCTION kdb_atan(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_float_function('atan', x, 'any') $f$;
CREATE OR REPLACE FUNCTION kdb_sinh(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_float_function('sinh', x, 'any') $f$;
CREATE OR REPLACE FUNCTION kdb_cosh(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_float_function('cosh', x, 'any') $f$;
CREATE OR REPLACE FUNCTION kdb_tanh(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_float_function('tanh', x, 'any') $f$;

CREATE OR REPLACE FUNCTION kdb_log(base numeric, x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN base IS NULL OR x IS NULL THEN NULL
            WHEN base <= 0 OR base = 1 THEN kdb_out_of_range(base)
            WHEN x <= 0 THEN kdb_out_of_range(x)
            ELSE kdb_double15(ln(x::float8) / ln(base::float8)) END
$f$;

CREATE OR REPLACE FUNCTION kdb_atan2(y numeric, x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_double15(atan2(y::float8, x::float8)) $f$;

CREATE OR REPLACE FUNCTION kdb_bitand(a numeric, b numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT (trunc(a::float8)::bigint & trunc(b::float8)::bigint)::numeric $f$;

CREATE OR REPLACE FUNCTION kdb_lnnvl(a numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT CASE WHEN a IS NULL OR a = 0 THEN 1::numeric ELSE 0::numeric END $f$;

-- CAST(x AS NUMBER(p, s)): rounded to s places, ORA-01438 past p - s integer digits;
-- a precision of -1 means none was given.
CREATE OR REPLACE FUNCTION kdb_cast_number(x numeric, p numeric, s numeric) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    d numeric := x;
BEGIN
    IF x IS NULL THEN
        RETURN NULL;
    END IF;
    IF kdb_places(p) < 0 THEN
        RETURN CASE WHEN kdb_places(s) = 0 THEN round(d) ELSE d END;
    END IF;
    d := round(d, kdb_places(s));
    IF d <> 0 AND kdb_exponent(d) >= kdb_places(p) - kdb_places(s) THEN
        PERFORM kdb_raise(1438, 'value larger than specified precision allowed for this column');
    END IF;
    RETURN kdb_norm(d);
END $f$;

CREATE OR REPLACE FUNCTION kdb_cast_number(x text, p numeric, s numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_cast_number(kdb_parse_number(x), p, s) $f$;

-- CAST(x AS VARCHAR2(n) | CHAR(n)): ORA-25137 past n characters; CHAR pads.
CREATE OR REPLACE FUNCTION kdb_cast_text(x text, size numeric, padded numeric) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    IF x IS NULL THEN
        RETURN NULL;
    END IF;
    IF length(x) > kdb_places(size) THEN
        PERFORM kdb_raise(25137, 'Data value out of range');
    END IF;
    IF kdb_places(padded) <> 0 THEN
        RETURN x || repeat(' ', kdb_places(size) - length(x));
    END IF;
    RETURN x;
END $f$;

CREATE OR REPLACE FUNCTION kdb_cast_text(x numeric, size numeric, padded numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_cast_text(kdb_text(x), size, padded) $f$;

-- ---------------------------------------------------------------- number format models

-- The text between the first quote at or after `p` and the next one (or the end).
CREATE OR REPLACE FUNCTION kdb_quoted_after(t text, p integer) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    open_at integer;
    close_at integer;
BEGIN
    open_at := position('''' IN substr(t, p));
    IF open_at = 0 THEN
        RETURN '';
    END IF;
    open_at := open_at + p - 1;
    close_at := position('''' IN substr(t, open_at + 1));
    IF close_at = 0 THEN
        RETURN substr(t, open_at + 1);
    END IF;
    RETURN substr(t, open_at + 1, close_at - 1);
END $f$;

-- The third argument of TO_CHAR / TO_NUMBER: NLS_NUMERIC_CHARACTERS and NLS_CURRENCY.
CREATE OR REPLACE FUNCTION kdb_numeric_characters(nls text, OUT decimal_char text, OUT group_char text,
                                                  OUT currency text)
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    u text := upper(coalesce(nls, ''));
    p integer;
    chars text;
BEGIN
    decimal_char := '.';
    group_char := ',';
    currency := '$';
    p := position('NLS_NUMERIC_CHARACTERS' IN u);
    IF p > 0 THEN
        chars := kdb_quoted_after(nls, p);
        IF octet_length(chars) <> 2 OR substr(chars, 1, 1) = substr(chars, 2, 1) THEN
            PERFORM kdb_raise(12702, 'invalid NLS parameter string used in SQL function');
        END IF;
        decimal_char := substr(chars, 1, 1);
        group_char := substr(chars, 2, 1);
    END IF;
    p := position('NLS_CURRENCY' IN u);
    IF p > 0 THEN
        currency := kdb_quoted_after(nls, p);
    END IF;
END $f$;

-- The elements of a number model: 9 0 , . G D FM S MI PR $ L B EEEE; ORA-01481 for
-- anything else or an element out of place.
CREATE OR REPLACE FUNCTION kdb_number_model(format text, OUT fm boolean, OUT leading_sign boolean,
    OUT trailing_sign boolean, OUT minus boolean, OUT brackets boolean, OUT dollar boolean,
    OUT currency boolean, OUT blank_zero boolean, OUT scientific boolean, OUT integer_part text,
    OUT point boolean, OUT point_element text, OUT decimal_part text, OUT width integer)
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    f text := upper(format);
    n integer := length(f);
    i integer := 1;
    c text;
    digits_seen boolean := false;
    at_end boolean;
BEGIN
    fm := false; leading_sign := false; trailing_sign := false; minus := false; brackets := false;
    dollar := false; currency := false; blank_zero := false; scientific := false;
    integer_part := ''; point := false; point_element := '.'; decimal_part := ''; width := 0;
    WHILE i <= n LOOP
        at_end := false;
        IF substr(f, i, 2) = 'FM' THEN
            fm := true;
            i := i + 2;
            CONTINUE;
        END IF;
        IF substr(f, i, 4) = 'EEEE' THEN
            IF scientific OR NOT digits_seen THEN
                PERFORM kdb_raise(1481, 'invalid number format model');
            END IF;
            scientific := true;
            width := width + 4;
            i := i + 4;
            CONTINUE;
        END IF;
        IF substr(f, i, 2) IN ('MI', 'PR') THEN
            IF substr(f, i, 1) = 'M' THEN minus := true; ELSE brackets := true; END IF;
            i := i + 2;
            at_end := true;
        ELSE
            c := substr(f, i, 1);
            i := i + 1;
            IF c IN ('9', '0') THEN
                IF point THEN decimal_part := decimal_part || c; ELSE integer_part := integer_part || c; END IF;
                digits_seen := true;
            ELSIF c IN (',', 'G') THEN
                IF point OR NOT digits_seen THEN
                    PERFORM kdb_raise(1481, 'invalid number format model');
                END IF;
                integer_part := integer_part || c;
            ELSIF c IN ('.', 'D') THEN
                IF point THEN
                    PERFORM kdb_raise(1481, 'invalid number format model');
                END IF;
                point := true;
                point_element := c;
            ELSIF c = 'S' THEN
                IF leading_sign OR trailing_sign THEN
                    PERFORM kdb_raise(1481, 'invalid number format model');
                END IF;
                IF digits_seen OR point THEN
                    trailing_sign := true;
                    at_end := true;
                ELSE
                    leading_sign := true;
                END IF;
            ELSIF c = '$' THEN
                dollar := true;
            ELSIF c = 'L' THEN
                currency := true;
            ELSIF c = 'B' THEN
                blank_zero := true;
            ELSE
                PERFORM kdb_raise(1481, 'invalid number format model');
            END IF;
            width := width + 1;
            IF NOT at_end THEN
                CONTINUE;
            END IF;
        END IF;
        IF i <> n + 1 OR (minus::int + brackets::int + trailing_sign::int + leading_sign::int) > 1 THEN
            PERFORM kdb_raise(1481, 'invalid number format model');
        END IF;
    END LOOP;
    IF minus OR brackets THEN
        width := width + 2;
    END IF;
END $f$;

-- RN (Roman numerals of 1 to 3999) and XX... (hexadecimal), either after FM; NULL for
-- any other model.
CREATE OR REPLACE FUNCTION kdb_standalone_model(n numeric, format text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    fm boolean := length(format) > 2 AND upper(substr(format, 1, 2)) = 'FM';
    f text := CASE WHEN fm THEN substr(format, 3) ELSE format END;
    u text := upper(f);
    lower_case boolean := f ~ '[a-z]$';
    r numeric;
    v bigint;
    t text := '';
    first_x integer;
    amounts integer[] := ARRAY[1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1];
    numerals text[] := ARRAY['M', 'CM', 'D', 'CD', 'C', 'XC', 'L', 'XL', 'X', 'IX', 'V', 'IV', 'I'];
    k integer;
BEGIN
    IF u = 'RN' THEN
        r := round(n);
        IF r < 1 OR r > 3999 THEN
            RETURN repeat('#', 15);
        END IF;
        v := r::bigint;
        FOR k IN 1 .. 13 LOOP
            WHILE v >= amounts[k] LOOP
                t := t || numerals[k];
                v := v - amounts[k];
            END LOOP;
        END LOOP;
        IF lower_case THEN t := lower(t); END IF;
        RETURN CASE WHEN fm OR length(t) >= 15 THEN t ELSE lpad(t, 15) END;
    END IF;
    first_x := position('X' IN u);
    IF first_x = 0 OR u !~ '^0*X+$' THEN
        RETURN NULL;
    END IF;
    r := round(n);
    IF r < 0 OR r > 9223372036854775807 THEN
        RETURN repeat('#', length(u) + 1);
    END IF;
    t := upper(to_hex(r::bigint));
    IF length(t) > length(u) THEN
        RETURN repeat('#', length(u) + 1);
    END IF;
    IF first_x > 1 THEN
        t := lpad(t, length(u), '0');
    END IF;
    IF lower_case THEN t := lower(t); END IF;
    RETURN CASE WHEN fm THEN t ELSE ' ' || lpad(t, length(u)) END;
END $f$;

CREATE OR REPLACE FUNCTION kdb_is_standalone_model(format text) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_standalone_model(0, format) IS NOT NULL $f$;

-- The sign of a formatted number where the model puts it.
CREATE OR REPLACE FUNCTION kdb_model_signed(fm boolean, leading_sign boolean, trailing_sign boolean,
    minus boolean, brackets boolean, body text, negative boolean) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    first_at integer := length(body) - length(ltrim(body, ' '));
BEGIN
    IF leading_sign THEN
        RETURN substr(body, 1, first_at) || CASE WHEN negative THEN '-' ELSE '+' END || substr(body, first_at + 1);
    ELSIF trailing_sign THEN
        RETURN body || CASE WHEN negative THEN '-' ELSE '+' END;
    ELSIF minus THEN
        IF negative THEN RETURN body || '-'; END IF;
        IF NOT fm THEN RETURN body || ' '; END IF;
        RETURN body;
    ELSIF brackets THEN
        IF negative THEN RETURN substr(body, 1, first_at) || '<' || substr(body, first_at + 1) || '>'; END IF;
        IF NOT fm THEN RETURN ' ' || body || ' '; END IF;
        RETURN body;
    ELSIF negative THEN
        RETURN substr(body, 1, first_at) || '-' || substr(body, first_at + 1);
    ELSIF NOT fm THEN
        RETURN ' ' || body;
    END IF;
    RETURN body;
END $f$;

-- TO_CHAR(n, format [, nls]).
CREATE OR REPLACE FUNCTION kdb_format_number(n numeric, format text, nls text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    m record;
    ch record;
    standalone text := kdb_standalone_model(n, format);
    decimals integer;
    a numeric;
    whole numeric;
    negative boolean;
    int_digits text;
    frac_digits text := '';
    frac text;
    slots integer;
    first_zero integer;
    slot integer;
    digit integer;
    k integer;
    c text;
    body text := '';
    keep integer;
    sym text;
    e integer;
    mantissa numeric;
    first_at integer;
BEGIN
    IF standalone IS NOT NULL THEN
        RETURN standalone;
    END IF;
    m := kdb_number_model(format);
    ch := kdb_numeric_characters(nls);
    sym := CASE WHEN m.dollar THEN '$' ELSE '' END || CASE WHEN m.currency THEN ch.currency ELSE '' END;
    IF m.blank_zero AND n = 0 THEN
        RETURN CASE WHEN m.fm THEN '' ELSE repeat(' ', m.width + 1) END;
    END IF;
    decimals := length(m.decimal_part);
    IF m.scientific THEN
        a := abs(n);
        e := CASE WHEN a = 0 THEN 0 ELSE kdb_exponent(a) END;
        mantissa := round(a * kdb_pow10(-e), decimals);
        IF mantissa >= 10 THEN
            e := e + 1;
            mantissa := round(a * kdb_pow10(-e), decimals);
        END IF;
        body := kdb_text(trunc(mantissa));
        IF m.point THEN
            frac := kdb_text((mantissa - trunc(mantissa)) * kdb_pow10(decimals));
            IF frac = '0' THEN frac := ''; END IF;
            body := body || CASE WHEN m.point_element = 'D' THEN ch.decimal_char ELSE '.' END
                    || repeat('0', decimals - length(frac)) || frac;
        END IF;
        body := sym || body || CASE WHEN e < 0 THEN 'E-' ELSE 'E+' END || lpad(abs(e)::text, 2, '0');
        RETURN kdb_model_signed(m.fm, m.leading_sign, m.trailing_sign, m.minus, m.brackets, body, n < 0);
    END IF;
    a := round(abs(n), decimals);
    negative := n < 0 AND a <> 0;
    whole := trunc(a);
    int_digits := CASE WHEN whole = 0 THEN '' ELSE kdb_text(whole) END;
    IF decimals > 0 THEN
        frac := kdb_text((a - whole) * kdb_pow10(decimals));
        IF frac = '0' THEN frac := ''; END IF;
        frac_digits := repeat('0', decimals - length(frac)) || frac;
    END IF;
    slots := length(m.integer_part) - length(replace(replace(m.integer_part, '9', ''), '0', ''));
    first_zero := slots;
    slot := 0;
    FOR k IN 1 .. length(m.integer_part) LOOP
        c := substr(m.integer_part, k, 1);
        IF c = '0' AND first_zero = slots THEN
            first_zero := slot;
        END IF;
        IF c IN ('9', '0') THEN
            slot := slot + 1;
        END IF;
    END LOOP;
    IF int_digits = '' AND NOT m.point AND slots > 0 THEN
        int_digits := '0';
    END IF;
    IF length(int_digits) > slots THEN
        RETURN repeat('#', m.width + 1);
    END IF;
    digit := length(int_digits);
    slot := slots - 1;
    FOR k IN REVERSE length(m.integer_part) .. 1 LOOP
        c := substr(m.integer_part, k, 1);
        IF c IN ('9', '0') THEN
            IF digit >= 1 THEN
                body := substr(int_digits, digit, 1) || body;
                digit := digit - 1;
            ELSIF slot >= first_zero THEN
                body := '0' || body;
            ELSIF NOT m.fm THEN
                body := ' ' || body;
            END IF;
            slot := slot - 1;
        ELSE
            IF digit >= 1 OR slot >= first_zero THEN
                body := CASE WHEN c = 'G' THEN ch.group_char ELSE ',' END || body;
            ELSIF NOT m.fm THEN
                body := ' ' || body;
            END IF;
        END IF;
    END LOOP;
    IF m.point THEN
        IF m.fm THEN
            keep := CASE WHEN position('0' IN m.decimal_part) = 0 THEN 0
                         ELSE length(m.decimal_part) - position('0' IN reverse(m.decimal_part)) + 1 END;
            WHILE length(frac_digits) > keep AND right(frac_digits, 1) = '0' LOOP
                frac_digits := left(frac_digits, -1);
            END LOOP;
        END IF;
        body := body || CASE WHEN m.point_element = 'D' THEN ch.decimal_char ELSE '.' END || frac_digits;
    END IF;
    IF sym <> '' THEN
        first_at := length(body) - length(ltrim(body, ' '));
        body := substr(body, 1, first_at) || sym || substr(body, first_at + 1);
    END IF;
    RETURN kdb_model_signed(m.fm, m.leading_sign, m.trailing_sign, m.minus, m.brackets, body, negative);
END $f$;

-- TO_NUMBER(text, format [, nls]): the text must fit the model (ORA-01722).
CREATE OR REPLACE FUNCTION kdb_parse_number_model(t text, format text, nls text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    m record;
    ch record;
    s text := btrim(t, ' ');
    negative boolean := false;
    sym text;
    point_char text;
    group_char text;
    clean text := '';
    int_digits integer := 0;
    dec_digits integer := 0;
    seen_point boolean := false;
    c text;
    k integer;
    d numeric;
BEGIN
    m := kdb_number_model(format);
    ch := kdb_numeric_characters(nls);
    IF m.scientific THEN
        RETURN kdb_parse_number(s);
    END IF;
    IF m.brackets AND length(s) >= 2 AND left(s, 1) = '<' AND right(s, 1) = '>' THEN
        negative := true;
        s := substr(s, 2, length(s) - 2);
    ELSIF (m.minus OR m.trailing_sign) AND s <> '' AND right(s, 1) IN ('-', '+') THEN
        negative := right(s, 1) = '-';
        s := left(s, -1);
    ELSIF NOT m.minus AND NOT m.trailing_sign AND NOT m.brackets AND s <> '' AND left(s, 1) IN ('-', '+') THEN
        negative := left(s, 1) = '-';
        s := substr(s, 2);
    ELSIF m.leading_sign THEN
        PERFORM kdb_raise(1722, 'invalid number');
    END IF;
    sym := CASE WHEN m.dollar THEN '$' ELSE '' END || CASE WHEN m.currency THEN ch.currency ELSE '' END;
    IF sym <> '' THEN
        IF left(s, length(sym)) <> sym THEN
            PERFORM kdb_raise(1722, 'invalid number');
        END IF;
        s := substr(s, length(sym) + 1);
    END IF;
    point_char := CASE WHEN m.point_element = 'D' THEN ch.decimal_char ELSE '.' END;
    group_char := CASE WHEN position('G' IN m.integer_part) > 0 THEN ch.group_char ELSE ',' END;
    FOR k IN 1 .. coalesce(length(s), 0) LOOP
        c := substr(s, k, 1);
        IF c ~ '^[0-9]$' THEN
            IF seen_point THEN dec_digits := dec_digits + 1; ELSE int_digits := int_digits + 1; END IF;
            clean := clean || c;
        ELSIF m.point AND c = point_char AND NOT seen_point THEN
            seen_point := true;
            clean := clean || '.';
        ELSIF m.integer_part ~ '[,G]' AND c = group_char AND NOT seen_point AND int_digits > 0 THEN
            CONTINUE;
        ELSE
            PERFORM kdb_raise(1722, 'invalid number');
        END IF;
    END LOOP;
    IF int_digits > length(m.integer_part) - length(replace(replace(m.integer_part, '9', ''), '0', ''))
       OR dec_digits > length(m.decimal_part) OR int_digits + dec_digits = 0 THEN
        PERFORM kdb_raise(1722, 'invalid number');
    END IF;
    d := kdb_parse_number(clean);
    RETURN CASE WHEN negative THEN -d ELSE d END;
END $f$;

CREATE OR REPLACE FUNCTION kdb_to_number(x numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT x $f$;
CREATE OR REPLACE FUNCTION kdb_to_number(x text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT kdb_parse_number(x) $f$;
CREATE OR REPLACE FUNCTION kdb_to_number(x numeric, format text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT x $f$;
CREATE OR REPLACE FUNCTION kdb_to_number(x numeric, format text, nls text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$ SELECT x $f$;
CREATE OR REPLACE FUNCTION kdb_to_number(x text, format text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN x IS NULL OR format IS NULL THEN NULL ELSE kdb_parse_number_model(x, format, '') END
$f$;
CREATE OR REPLACE FUNCTION kdb_to_number(x text, format text, nls text) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN x IS NULL OR format IS NULL THEN NULL
            ELSE kdb_parse_number_model(x, format, coalesce(nls, '')) END
$f$;

-- ---------------------------------------------------------------- aggregates

-- SUM adds exactly and rounds the total to 38 digits; the engine rounds each partial
-- sum, which differs only for sums past 38 significant digits.
CREATE OR REPLACE AGGREGATE kdb_sum(numeric) (SFUNC = numeric_add, STYPE = numeric, FINALFUNC = kdb_norm);

CREATE OR REPLACE FUNCTION kdb_avg_final(state numeric[]) RETURNS numeric
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE WHEN state[2] = 0 THEN NULL ELSE kdb_quotient(kdb_norm(state[1]), state[2]) END
$f$;

CREATE OR REPLACE FUNCTION kdb_avg_step(state numeric[], x numeric) RETURNS numeric[]
LANGUAGE plpgsql IMMUTABLE AS $f$
BEGIN
    IF x IS NOT NULL THEN
        state[1] := state[1] + x;
        state[2] := state[2] + 1;
    END IF;
    RETURN state;
END $f$;

-- AVG: the sum over the count, a mean that does not end kept to 15 significant digits.
-- kdb_div(kdb_sum(x), count(x)) gives the same, faster.
CREATE OR REPLACE AGGREGATE kdb_avg(numeric) (SFUNC = kdb_avg_step, STYPE = numeric[],
    FINALFUNC = kdb_avg_final, INITCOND = '{0,0}');

-- The middle value, or the mean of the two middle ones (38 digits, as the engine).
CREATE OR REPLACE FUNCTION kdb_median_final(state numeric[]) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
    sorted numeric[];
    n integer;
    q numeric;
BEGIN
    SELECT array_agg(v ORDER BY v) INTO sorted FROM unnest(state) v WHERE v IS NOT NULL;
    n := coalesce(array_length(sorted, 1), 0);
    IF n = 0 THEN
        RETURN NULL;
    END IF;
    IF n % 2 = 1 THEN
        RETURN sorted[n / 2 + 1];
    END IF;
    q := kdb_add(sorted[n / 2], sorted[n / 2 + 1]);
    RETURN kdb_norm(kdb_significant(round(q, greatest(0, 45 - kdb_exponent(q))) / 2, 38));
END $f$;

CREATE OR REPLACE AGGREGATE kdb_median(numeric) (SFUNC = array_append, STYPE = numeric[],
    FINALFUNC = kdb_median_final, INITCOND = '{}');
)sql";
}

} // namespace kdb::backend
