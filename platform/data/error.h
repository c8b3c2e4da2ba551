// The data layer's exception types. Database errors keep coming as kdb::Error (with
// their ORA code); data::Error is for what the data layer itself refuses.
#pragma once

#include <stdexcept>
#include <string>

namespace data {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A silent abort: an event handler raises it to stop the operation it runs in (a post,
// a delete) without an error message. Exception handlers show nothing for it.
class Abort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] inline void abort() {
    throw Abort();
}

} // namespace data
