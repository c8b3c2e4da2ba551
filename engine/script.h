// Splitting a SQL script into statements the way the shell reads it: a statement
// ends with ';' at the end of a line; a PL/SQL block or a CREATE PROCEDURE /
// FUNCTION / PACKAGE / TRIGGER / TYPE ends with a line holding only '/'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kdb {

struct ScriptStatement {
    std::string text;
    int line = 1;           // where it starts
    bool terminated = true; // false for text the script ends in, without its terminator
};

class ScriptSplitter {
public:
    // Feeds one line (without its line break); returns the statements it completes.
    std::vector<ScriptStatement> addLine(std::string_view line);
    // What is left at the end of the input (a statement without its terminator).
    std::vector<ScriptStatement> finish();

private:
    bool bufferIsEmpty() const;
    bool startsProcedural() const;

    std::string buffer_;
    int startLine_ = 0;
    int lineNumber_ = 0;
    bool inString_ = false;
    bool inComment_ = false;
};

std::vector<ScriptStatement> splitScript(std::string_view text);

} // namespace kdb
