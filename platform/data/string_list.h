// A list of text lines that tells its owner when it changes (a query's SQL, a
// database's parameter list). Lines are kept exactly as given, blanks included.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace data {

class StringList {
public:
    StringList() = default;
    StringList(std::initializer_list<std::string> lines) : lines_(lines) {}
    // Copies the lines, never the owner's change handler.
    StringList(const StringList& other) : lines_(other.lines_) {}
    StringList& operator=(const StringList& other);

    int Count() const { return static_cast<int>(lines_.size()); }
    bool Empty() const { return lines_.empty(); }
    const std::string& operator[](int index) const;
    const std::vector<std::string>& Lines() const { return lines_; }

    void Add(const std::string& line);
    void Insert(int index, const std::string& line);
    void Set(int index, const std::string& line);
    void Delete(int index);
    void Clear();
    void Assign(const std::vector<std::string>& lines);

    // The lines, each ended by a line break.
    std::string Text() const;
    // Splits at line breaks (CR LF, LF or CR); a final line break adds no empty line.
    void SetText(const std::string& text);

    // NAME=VALUE lines: the value of the first line whose name matches, case ignored;
    // "" when there is none.
    std::string Values(const std::string& name) const;
    void SetValues(const std::string& name, const std::string& value);
    int IndexOfName(const std::string& name) const;

    // Several changes announced as one.
    void BeginUpdate() { ++updating_; }
    void EndUpdate();

    std::function<void()> OnChange;

private:
    void changed();

    std::vector<std::string> lines_;
    int updating_ = 0;
    bool pending_ = false;
};

// Case-insensitive (ASCII) equality, for names of parameters, fields and databases.
bool sameName(const std::string& a, const std::string& b);
std::string upper(std::string s);

} // namespace data
