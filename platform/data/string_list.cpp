/*
 * Provides case-insensitive name helpers and a list of lines whose mutators each end in changed().
 * That call fires OnChange at once, or, while updating_ is above zero, records that a change is
 * pending. The final EndUpdate then fires one OnChange for the whole batch. Lines of the form
 * name=value are read and written through IndexOfName, Values and SetValues.
 */
#include "platform/data/string_list.h"

#include "platform/data/error.h"

#include <cctype>

namespace data {

// Compares byte by byte with std::toupper, casting to unsigned char because a negative char is
// undefined for it. Multi-byte characters therefore match only when their bytes are equal.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Only the lines are copied; this list keeps its own OnChange and update state. Self-assignment
// skips the notification.
StringList& StringList::operator=(const StringList& other) {
    if (this != &other) {
        lines_ = other.lines_;
        changed();
    }
    return *this;
}

const std::string& StringList::operator[](int index) const {
    if (index < 0 || index >= Count())
        throw Error("List index out of bounds (" + std::to_string(index) + ")");
    return lines_[static_cast<std::size_t>(index)];
}

void StringList::Add(const std::string& line) {
    lines_.push_back(line);
    changed();
}

void StringList::Insert(int index, const std::string& line) {
    if (index < 0 || index > Count())
        throw Error("List index out of bounds (" + std::to_string(index) + ")");
    lines_.insert(lines_.begin() + index, line);
    changed();
}

void StringList::Set(int index, const std::string& line) {
    if (index < 0 || index >= Count())
        throw Error("List index out of bounds (" + std::to_string(index) + ")");
    lines_[static_cast<std::size_t>(index)] = line;
    changed();
}

void StringList::Delete(int index) {
    if (index < 0 || index >= Count())
        throw Error("List index out of bounds (" + std::to_string(index) + ")");
    lines_.erase(lines_.begin() + index);
    changed();
}

void StringList::Clear() {
    lines_.clear();
    changed();
}

void StringList::Assign(const std::vector<std::string>& lines) {
    lines_ = lines;
    changed();
}

// Every line, the last included, ends in '\n': {"a","b"} gives "a\nb\n", and an empty list gives
// "".
std::string StringList::Text() const {
    std::string text;
    for (const std::string& line : lines_) {
        text += line;
        text += '\n';
    }
    return text;
}

// CR, LF and CRLF each end a line. A final unterminated line is kept, but nothing is added after a
// final terminator. "a\r\nb" gives {"a","b"}, and "a\n\n" gives {"a",""}, which Text turns back
// into the same string.
void StringList::SetText(const std::string& text) {
    lines_.clear();
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines_.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines_.push_back(line);
    changed();
}

// A line splits at its first '='; lines without one are skipped, and the first matching name wins.
int StringList::IndexOfName(const std::string& name) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const std::size_t eq = lines_[i].find('=');
        if (eq != std::string::npos && sameName(lines_[i].substr(0, eq), name))
            return static_cast<int>(i);
    }
    return -1;
}

// Returns an empty string both for a missing name and for an empty value.
std::string StringList::Values(const std::string& name) const {
    const int i = IndexOfName(name);
    if (i < 0)
        return "";
    const std::string& line = lines_[static_cast<std::size_t>(i)];
    return line.substr(line.find('=') + 1);
}

// The rewritten line takes the caller's spelling of the name, and OnChange fires even when the
// value is unchanged.
void StringList::SetValues(const std::string& name, const std::string& value) {
    const int i = IndexOfName(name);
    if (i >= 0)
        lines_[static_cast<std::size_t>(i)] = name + "=" + value;
    else
        lines_.push_back(name + "=" + value);
    changed();
}

// An EndUpdate without a matching begin is ignored. OnChange fires only when a change was recorded
// during the batch.
void StringList::EndUpdate() {
    if (updating_ > 0 && --updating_ == 0 && pending_) {
        pending_ = false;
        if (OnChange)
            OnChange();
    }
}

void StringList::changed() {
    if (updating_ > 0) {
        pending_ = true;
        return;
    }
    if (OnChange)
        OnChange();
}

} // namespace data
