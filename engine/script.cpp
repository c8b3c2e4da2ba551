/*
 * Cuts script text into statements one line at a time, remembering across lines whether a quoted
 * string or block comment is still open. ScriptSplitter gathers lines in buffer_. addLine hands
 * out a statement when a line ends in ';' outside strings and comments, unless the buffer's first
 * words open a PL/SQL block or stored program; those wait for a line holding only '/'. finish
 * hands out whatever text is left, marked unterminated. splitScript feeds each '\n'-separated line
 * in order, then calls finish.
 */
#include "engine/script.h"

namespace kdb {

namespace {

// Strips spaces, tabs, CR and LF from both ends; all-blank input gives an empty string.
std::string trim(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos)
        return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The first words of a text, comments skipped, in upper case.
std::vector<std::string> leadingWords(const std::string& text, std::size_t count) {
    std::vector<std::string> words;
    std::size_t i = 0;
    // Stops after count words or at the first character that is not a letter, '_', blank or
    // comment start, such as a quote, digit or '('; "-- x\ncreate or replace procedure p" gives
    // CREATE, OR, REPLACE, PROCEDURE.
    while (i < text.size() && words.size() < count) {
        char c = text[i];
        if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            std::size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
            std::size_t b = i;
            while (i < text.size() &&
                   ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z') ||
                    text[i] == '_' || (text[i] >= '0' && text[i] <= '9')))
                ++i;
            words.push_back(upper(text.substr(b, i - b)));
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else {
            break;
        }
    }
    return words;
}

} // namespace

bool ScriptSplitter::bufferIsEmpty() const {
    // True only when the buffer is blank; a buffer holding just a comment counts as not empty.
    return leadingWords(buffer_, 1).empty() && trim(buffer_).empty();
}

bool ScriptSplitter::startsProcedural() const {
    // Five words cover the longest prefix checked, CREATE OR REPLACE EDITIONABLE PROCEDURE.
    auto w = leadingWords(buffer_, 5);
    if (w.empty())
        return false;
    if (w[0] == "BEGIN" || w[0] == "DECLARE")
        return true;
    if (w[0] != "CREATE")
        return false;
    std::size_t k = 1;
    if (k + 1 < w.size() && w[k] == "OR" && w[k + 1] == "REPLACE")
        k += 2;
    if (k < w.size() && (w[k] == "EDITIONABLE" || w[k] == "NONEDITIONABLE"))
        ++k;
    return k < w.size() && (w[k] == "PROCEDURE" || w[k] == "FUNCTION" || w[k] == "PACKAGE" ||
                            w[k] == "TRIGGER" || w[k] == "TYPE");
}

std::vector<ScriptStatement> ScriptSplitter::addLine(std::string_view line) {
    ++lineNumber_;
    std::vector<ScriptStatement> out;
    std::string t = trim(line);
    // Inside an open string or comment a '/' line is ordinary text and goes into the buffer.
    if (t == "/" && !inString_ && !inComment_) {
        // A lone slash runs what has been typed: the PL/SQL block, or a SQL statement.
        if (!bufferIsEmpty())
            out.push_back({trim(buffer_), startLine_});
        buffer_.clear();
        return out;
    }
    // While nothing is buffered, blank lines are dropped, and the first line with text fixes
    // startLine_.
    if (bufferIsEmpty()) {
        buffer_.clear();
        if (t.empty())
            return out;
        startLine_ = lineNumber_;
    }
    buffer_ += line;
    buffer_ += '\n';
    // Track strings and comments so a ';' inside them ends nothing.
    bool endsWithSemicolon = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (inComment_) {
            if (c == '*' && i + 1 < line.size() && line[i + 1] == '/') {
                inComment_ = false;
                ++i;
            }
            continue;
        }
        if (inString_) {
            if (c == '\'')
                inString_ = false;
            continue;
        }
        // endsWithSemicolon stays true only when ';' is the last thing outside strings and
        // comments: "SELECT 1; -- note" ends a statement, "SELECT 1; X" does not.
        if (c == '\'') {
            inString_ = true;
            endsWithSemicolon = false;
        } else if (c == '-' && i + 1 < line.size() && line[i + 1] == '-') {
            // The rest of the line is a comment, so a ';' seen before it still counts.
            break;
        } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
            inComment_ = true;
            ++i;
        } else if (c == ';') {
            endsWithSemicolon = true;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            endsWithSemicolon = false;
        }
    }
    // Inside a procedural block ';' ends nothing; only the '/' line does.
    if (endsWithSemicolon && !inString_ && !inComment_ && !startsProcedural()) {
        std::string text = trim(buffer_);
        // Drops trailing ';' and blanks, so "SELECT 1 ;;" becomes "SELECT 1"; a buffer of only ';'
        // yields no statement but is still cleared.
        while (!text.empty() && (text.back() == ';' || text.back() == ' ' || text.back() == '\n'))
            text.pop_back();
        if (!text.empty())
            out.push_back({text, startLine_});
        buffer_.clear();
    }
    return out;
}

std::vector<ScriptStatement> ScriptSplitter::finish() {
    std::vector<ScriptStatement> out;
    if (!bufferIsEmpty())
        out.push_back({trim(buffer_), startLine_, false});
    buffer_.clear();
    return out;
}

std::vector<ScriptStatement> splitScript(std::string_view text) {
    ScriptSplitter splitter;
    std::vector<ScriptStatement> all;
    std::size_t start = 0;
    // Using <= feeds the text after the last line break as a line too, even when it is empty;
    // addLine drops that empty line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        for (auto& s : splitter.addLine(line))
            all.push_back(std::move(s));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    for (auto& s : splitter.finish())
        all.push_back(std::move(s));
    return all;
}

} // namespace kdb
