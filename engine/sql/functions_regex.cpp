// REGEXP_LIKE, REGEXP_SUBSTR, REGEXP_INSTR, REGEXP_REPLACE and REGEXP_COUNT on PCRE2.
// Oracle's patterns are POSIX extended expressions with Perl's shorthands (\d, \w,
// non-greedy quantifiers); the few POSIX forms PCRE2 reads differently are rewritten
// before compiling. Positions and lengths count characters, not bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "engine/sql/function_table.h"

#include <pcre2.h>

#include <cmath>
#include <map>
#include <memory>

namespace kdb::sql {
namespace {

// Values that are not text go through toString, so a number given as a subject or pattern is
// matched as its text form.
std::string textOf(const Value& v) {
    return v.kind() == Value::Kind::Text ? v.text() : v.toString();
}

// Truncates toward zero: a position of 2.9 counts as 2, and -0.5 counts as 0.
long long whole(const Value& v) {
    return static_cast<long long>(std::trunc(v.number()));
}

// Positions, occurrences, return options and group numbers outside their ranges all raise this
// error, which quotes the truncated value.
Error outOfRange(long long value) {
    return oraError(ora::ArgumentOutOfRange, "argument '" + std::to_string(value) + "' is out of range");
}

// The match parameter: 'i' and 'c' turn case-insensitivity on and off (the last one
// wins), 'n' lets '.' match a newline, 'm' makes '^' and '$' match at line ends,
// 'x' ignores blanks in the pattern.
struct MatchOptions {
    bool caseless = false, dotAll = false, multiline = false, extended = false;
};

// Letters are applied left to right, so "ic" ends up case-sensitive and "ci" ends up caseless.
// Repeating a letter is harmless. A NULL parameter gives all four options off.
MatchOptions matchOptions(const Value& parameter) {
    MatchOptions o;
    if (parameter.isNull())
        return o;
    for (char c : textOf(parameter)) {
        switch (c) {
        case 'i':
            o.caseless = true;
            break;
        case 'c':
            o.caseless = false;
            break;
        case 'n':
            o.dotAll = true;
            break;
        case 'm':
            o.multiline = true;
            break;
        case 'x':
            o.extended = true;
            break;
        default:
            // This is reached for blanks, upper-case letters and any other character outside i, c,
            // n, m and x.
            throw oraError(ora::IllegalArgument, "illegal argument for function");
        }
    }
    return o;
}

// Rewrites the POSIX forms PCRE2 does not read as POSIX does: inside a bracket
// expression a backslash is an ordinary character, and the equivalence class [=e=]
// and collating element [.e.] stand for their character. With 'x', '#' stays an
// ordinary character (PCRE2 would start a comment).
std::string pcrePattern(std::string_view p, bool extended) {
    std::string out;
    out.reserve(p.size() + 8);
    std::size_t i = 0;
    while (i < p.size()) {
        char c = p[i];
        // An escape outside a bracket is copied together with the byte after it. That way \d keeps
        // its PCRE2 meaning, and an escaped '[' or '#' neither opens a bracket nor gets escaped
        // again. A lone trailing backslash falls through and is copied as it is.
        if (c == '\\' && i + 1 < p.size()) {
            out += p.substr(i, 2);
            i += 2;
            continue;
        }
        if (c == '#' && extended) {
            out += "\\#";
            ++i;
            continue;
        }
        if (c != '[') {
            out += c;
            ++i;
            continue;
        }
        // A leading '^' is kept as negation. A ']' right after the opener is a literal member and
        // is escaped so that PCRE2 reads it as one.
        out += '[';
        ++i;
        if (i < p.size() && p[i] == '^')
            out += p[i++];
        if (i < p.size() && p[i] == ']') {
            out += "\\]";
            ++i;
        }
        while (i < p.size() && p[i] != ']') {
            // For example, "[[=e=]x]" becomes "[ex]" and "[[.-.]a]" becomes "[\-a]". "[[:digit:]]"
            // is copied whole, because PCRE2 reads POSIX classes itself.
            if (p[i] == '[' && i + 1 < p.size() && (p[i + 1] == ':' || p[i + 1] == '=' || p[i + 1] == '.')) {
                char kind = p[i + 1];
                // The closer is the same kind character followed by ']', searched for after the
                // opener; for "[:" it is ":]".
                std::size_t close = p.find(std::string{kind, ']'}, i + 2);
                if (close == std::string_view::npos)
                    break; // left to PCRE2, which reports the bracket
                if (kind == ':') {
                    out += p.substr(i, close + 2 - i);
                } else {
                    // Characters that are special inside a PCRE2 class are escaped, so the
                    // element's text stands only for literal members.
                    for (char e : p.substr(i + 2, close - i - 2)) {
                        if (e == '\\' || e == ']' || e == '[' || e == '^' || e == '-')
                            out += '\\';
                        out += e;
                    }
                }
                i = close + 2;
                continue;
            }
            // A backslash is literal inside a POSIX bracket, so it is doubled: "[\d]" becomes
            // "[\\d]" and matches either '\' or 'd'.
            if (p[i] == '\\')
                out += '\\';
            out += p[i++];
        }
        // This copies the closing ']'. After the break above, it copies the '[' of the unclosed
        // form instead, and the outer loop goes on from there.
        if (i < p.size())
            out += p[i++];
    }
    return out;
}

// PCRE2 compile codes without an error of their own map to the internal error.
Error compileError(int code) {
    switch (code) {
    case PCRE2_ERROR_MISSING_CLOSING_PARENTHESIS:
    case PCRE2_ERROR_UNMATCHED_CLOSING_PARENTHESIS:
        return oraError(ora::RegexpUnmatchedParenthesis, "unmatched parentheses in regular expression");
    case PCRE2_ERROR_MISSING_SQUARE_BRACKET:
        return oraError(ora::RegexpUnmatchedBracket, "unmatched bracket in regular expression");
    case PCRE2_ERROR_BAD_SUBPATTERN_REFERENCE:
        return oraError(ora::RegexpInvalidBackReference, "invalid back reference in regular expression");
    case PCRE2_ERROR_CLASS_RANGE_ORDER:
        return oraError(ora::RegexpInvalidRange, "invalid range in regular expression");
    case PCRE2_ERROR_UNKNOWN_POSIX_CLASS:
        return oraError(ora::RegexpInvalidClass, "invalid character class in regular expression");
    default:
        return oraError(ora::RegexpInternal, "regular expression internal error");
    }
}

class Regex {
public:
    Regex(const std::string& pattern, const MatchOptions& o) {
        // With PCRE2_MATCH_INVALID_UTF, malformed UTF-8 in the subject does not make matching
        // fail. PCRE2_DOLLAR_ENDONLY, used when 'm' is absent, makes '$' match only at the very
        // end and not before a final newline.
        uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
        if (o.caseless)
            options |= PCRE2_CASELESS;
        if (o.dotAll)
            options |= PCRE2_DOTALL;
        if (o.multiline)
            options |= PCRE2_MULTILINE;
        else
            options |= PCRE2_DOLLAR_ENDONLY;
        if (o.extended)
            options |= PCRE2_EXTENDED;
        std::string translated = pcrePattern(pattern, o.extended);
        int error = 0;
        PCRE2_SIZE offset = 0;
        // The explicit length lets a pattern hold NUL bytes. The error offset is not used.
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(), options,
                              &error, &offset, nullptr);
        if (!code_)
            throw compileError(error);
        // Match data created from the pattern has room for the offsets of every capture group,
        // which span reads after each find.
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
        uint32_t groups = 0;
        pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &groups);
        groups_ = static_cast<int>(groups);
    }
    ~Regex() {
        pcre2_match_data_free(data_);
        pcre2_code_free(code_);
    }
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // The match at or after byte `from`; false when there is none.
    bool find(const std::string& subject, std::size_t from) {
        // Each call overwrites the single match data, so spans from an earlier find are lost.
        // Callers read span right after each find.
        int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from, 0,
                             data_, nullptr);
        if (rc == PCRE2_ERROR_NOMATCH)
            return false;
        // Negative codes other than no-match, such as reaching a match limit, are reported as the
        // internal error.
        if (rc < 0)
            throw oraError(ora::RegexpInternal, "regular expression internal error");
        return true;
    }
    // Byte span of group `g` (0 = the whole match) of the last match; npos when unset.
    std::pair<std::size_t, std::size_t> span(int g) const {
        const PCRE2_SIZE* v = pcre2_get_ovector_pointer(data_);
        // A group number above the pattern's capture count is treated as unset, so \3 in a pattern
        // with one group yields nothing.
        if (g > groups_ || v[2 * g] == PCRE2_UNSET)
            return {std::string::npos, std::string::npos};
        return {v[2 * g], v[2 * g + 1]};
    }
    int groups() const { return groups_; }

private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* data_ = nullptr;
    int groups_ = 0;
};

// Compiled patterns of this thread, so a function called for every row compiles once.
Regex& compiled(const std::string& pattern, const MatchOptions& o) {
    // Each thread has its own cache, so no locking is needed.
    thread_local std::map<std::string, std::unique_ptr<Regex>> cache;
    // The key puts four '0'/'1' option digits before the pattern. A caseless, extended "a+" is
    // keyed as "1001a+", so the same pattern under other options compiles separately.
    std::string key = std::string{static_cast<char>('0' + o.caseless), static_cast<char>('0' + o.dotAll),
                                  static_cast<char>('0' + o.multiline), static_cast<char>('0' + o.extended)} +
                      pattern;
    auto it = cache.find(key);
    if (it != cache.end())
        return *it->second;
    // Once 64 entries are held, the whole cache is dropped, so a returned reference is only good
    // until the next compiled call on this thread.
    if (cache.size() >= 64)
        cache.clear();
    // The pattern is compiled before being stored, so a pattern that fails to compile throws
    // without leaving an entry behind.
    auto regex = std::make_unique<Regex>(pattern, o);
    return *cache.emplace(key, std::move(regex)).first->second;
}

bool isLeadByte(char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx; every other byte starts a character.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// Turns a byte offset into a 0-based character index. For "héllo", byte 3 gives 2.
long long charIndex(const std::string& s, std::size_t bytes) {
    long long n = 0;
    for (std::size_t i = 0; i < bytes && i < s.size(); ++i)
        if (isLeadByte(s[i]))
            ++n;
    return n;
}

// The byte after the character at `at`, to step past an empty match.
std::size_t nextChar(const std::string& s, std::size_t at) {
    // Steps at least one byte, so the result can reach s.size() + 1 when it starts at the end.
    ++at;
    while (at < s.size() && !isLeadByte(s[at]))
        ++at;
    return at;
}

// Byte offset of character `chars` (0-based); the text's size when past its end.
std::size_t byteOffset(const std::string& s, long long chars) {
    std::size_t at = 0;
    // Stops at the end of the text, so a position past it lands on s.size(), where an empty match
    // can still be found.
    for (; chars > 0 && at < s.size(); --chars)
        at = nextChar(s, at);
    return at;
}

Value arg(const FunctionArgs& a, std::size_t i) {
    // A missing trailing argument counts as NULL, which matchOptions reads as the defaults.
    return i < a.size() ? a[i] : Value();
}

// The byte where a search starts: `position` counts characters from 1.
std::size_t startByte(const std::string& source, const FunctionArgs& a, std::size_t index) {
    if (index >= a.size())
        return 0;
    long long position = whole(a[index]);
    // Positions count characters from 1, so position 3 maps to the byte where the third character
    // starts.
    if (position < 1)
        throw outOfRange(position);
    return byteOffset(source, position - 1);
}

// `lowest` is 1 for substring and instr, and 0 for replace, where 0 means every match.
long long occurrenceOf(const FunctionArgs& a, std::size_t index, long long lowest) {
    if (index >= a.size())
        return 1;
    long long occurrence = whole(a[index]);
    if (occurrence < lowest)
        throw outOfRange(occurrence);
    return occurrence;
}

// Finds the n-th match from `from`; false when there are fewer.
bool nthMatch(Regex& re, const std::string& s, std::size_t from, long long n) {
    std::size_t at = from;
    for (long long k = 1;; ++k) {
        // `at` passes s.size() only after stepping past an empty match at the end, which ends the
        // search.
        if (at > s.size() || !re.find(s, at))
            return false;
        if (k == n)
            return true;
        auto [b, e] = re.span(0);
        // An empty match would be found again at the same place, so the search moves on one
        // character. For example, "a*" on "bb" finds empty matches at bytes 0, 1 and 2.
        at = e > b ? e : nextChar(s, b);
    }
}

bool anyNull(const FunctionArgs& a, std::size_t count) {
    for (std::size_t i = 0; i < count && i < a.size(); ++i)
        if (a[i].isNull())
            return true;
    return false;
}

Value regexpLike(const FunctionArgs& a) {
    // A NULL subject or pattern gives NULL; a NULL match parameter only means the defaults.
    if (anyNull(a, 2))
        return {};
    std::string s = textOf(a[0]);
    Regex& re = compiled(textOf(a[1]), matchOptions(arg(a, 2)));
    return Value(re.find(s, 0) ? 1 : 0);
}

Value regexpSubstr(const FunctionArgs& a) {
    // NULL in the subject, pattern, position, occurrence or group gives NULL. A NULL match
    // parameter (index 4) is not checked and means the defaults.
    if (anyNull(a, 2) || anyNull(a, 4) || (a.size() > 5 && a[5].isNull()))
        return {};
    std::string s = textOf(a[0]);
    Regex& re = compiled(textOf(a[1]), matchOptions(arg(a, 4)));
    std::size_t from = startByte(s, a, 2);
    long long occurrence = occurrenceOf(a, 3, 1);
    long long group = a.size() > 5 ? whole(a[5]) : 0;
    // A group from 0 to 9 that the pattern lacks is unset in span, so the result is NULL.
    if (group < 0 || group > 9)
        throw outOfRange(group);
    if (!nthMatch(re, s, from, occurrence))
        return {};
    auto [b, e] = re.span(static_cast<int>(group));
    // An unset group or an empty match is returned as NULL, which stands for empty text here.
    if (b == std::string::npos || e == b)
        return {};
    return Value(s.substr(b, e - b));
}

Value regexpInstr(const FunctionArgs& a) {
    // NULL in the subject, pattern, position, occurrence, return option or group gives NULL. A
    // NULL match parameter (index 5) means the defaults.
    if (anyNull(a, 2) || anyNull(a, 5) || (a.size() > 6 && a[6].isNull()))
        return {};
    std::string s = textOf(a[0]);
    Regex& re = compiled(textOf(a[1]), matchOptions(arg(a, 5)));
    std::size_t from = startByte(s, a, 2);
    long long occurrence = occurrenceOf(a, 3, 1);
    // Any nonzero return option asks for the position just after the match; 0 asks for its start.
    long long after = a.size() > 4 ? whole(a[4]) : 0;
    if (after < 0)
        throw outOfRange(after);
    long long group = a.size() > 6 ? whole(a[6]) : 0;
    if (group < 0 || group > 9)
        throw outOfRange(group);
    if (!nthMatch(re, s, from, occurrence))
        return Value(0);
    auto [b, e] = re.span(static_cast<int>(group));
    if (b == std::string::npos)
        return Value(0);
    // Converts the byte offset to a 1-based character position. For "héllo" and pattern "l", the
    // match covers bytes 3 to 4, giving 3, or 4 with a nonzero return option.
    return Value(charIndex(s, after ? e : b) + 1);
}

// The replacement text with \1 ... \9 replaced by the groups of the last match.
std::string expanded(const std::string& replacement, const Regex& re, const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        char c = replacement[i];
        if (c == '\\' && i + 1 < replacement.size()) {
            char d = replacement[i + 1];
            if (d >= '1' && d <= '9') {
                auto [b, e] = re.span(d - '0');
                if (b != std::string::npos)
                    out += s.substr(b, e - b);
                ++i;
                continue;
            }
            if (d == '\\') {
                out += '\\';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

Value regexpReplace(const FunctionArgs& a) {
    // A NULL subject gives NULL, and a NULL pattern returns the subject unchanged.
    if (a[0].isNull())
        return {};
    std::string s = textOf(a[0]);
    if (a[1].isNull())
        return Value(s);
    // A NULL position or occurrence gives NULL. A NULL or missing replacement deletes the matches,
    // and a NULL match parameter means the defaults.
    if ((a.size() > 3 && a[3].isNull()) || (a.size() > 4 && a[4].isNull()))
        return {};
    std::string replacement = a.size() > 2 && !a[2].isNull() ? textOf(a[2]) : "";
    Regex& re = compiled(textOf(a[1]), matchOptions(arg(a, 5)));
    std::size_t from = startByte(s, a, 3);
    long long occurrence = a.size() > 4 ? occurrenceOf(a, 4, 0) : 0;
    std::string out = s.substr(0, from);
    // `copied` marks how much of the subject has been written to out; `at` is where the next
    // search starts.
    std::size_t copied = from, at = from;
    for (long long k = 1; at <= s.size() && re.find(s, at); ++k) {
        auto [b, e] = re.span(0);
        // Occurrence 0 replaces every match. Occurrence n replaces only the n-th match, counted
        // from the start position, and then stops.
        if (occurrence == 0 || k == occurrence) {
            out += s.substr(copied, b - copied);
            out += expanded(replacement, re, s);
            copied = e;
            if (occurrence != 0)
                break;
        }
        // With "x*" on "ab" and replacement "-", the empty matches at bytes 0, 1 and 2 are each
        // replaced, the characters between them are kept, and the result is "-a-b-".
        if (e > b) {
            at = e;
        } else {
            // An empty match: keep the character it stands before and move past it.
            if (b < s.size() && copied <= b) {
                std::size_t next = nextChar(s, b);
                out += s.substr(copied, next - copied);
                copied = next;
            }
            at = nextChar(s, b);
        }
    }
    if (copied < s.size())
        out += s.substr(copied);
    // An empty result, for example when every character is replaced by nothing, is returned as
    // NULL.
    if (out.empty())
        return {};
    return Value(out);
}

Value regexpCount(const FunctionArgs& a) {
    // NULL in the subject, pattern, position or match parameter (indexes 0 to 3) gives NULL.
    if (anyNull(a, 2) || anyNull(a, 4))
        return {};
    std::string s = textOf(a[0]);
    Regex& re = compiled(textOf(a[1]), matchOptions(arg(a, 3)));
    std::size_t at = startByte(s, a, 2);
    long long count = 0;
    // Matches are stepped over as in nthMatch, so overlapping matches are not counted: "aa" in
    // "aaaa" counts 2.
    while (at <= s.size() && re.find(s, at)) {
        ++count;
        auto [b, e] = re.span(0);
        at = e > b ? e : nextChar(s, b);
    }
    return Value(count);
}

} // namespace

void addRegexFunctions(std::vector<TableFunction>& table) {
    // Each function is listed under its SQL name and a name of its own, with bounds that fit the
    // arguments its code reads. For example, REGEXP_INSTR's seventh argument is the group at index
    // 6.
    table.push_back({"REGEXP_LIKE", "kdb_regexp_like", 2, 3, ColumnType::Number, regexpLike});
    table.push_back({"REGEXP_SUBSTR", "kdb_regexp_substr", 2, 6, ColumnType::Varchar2, regexpSubstr});
    table.push_back({"REGEXP_INSTR", "kdb_regexp_instr", 2, 7, ColumnType::Number, regexpInstr});
    table.push_back({"REGEXP_REPLACE", "kdb_regexp_replace", 2, 6, ColumnType::Varchar2, regexpReplace});
    table.push_back({"REGEXP_COUNT", "kdb_regexp_count", 2, 4, ColumnType::Number, regexpCount});
}

} // namespace kdb::sql
