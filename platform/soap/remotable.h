// The remotable base: an instance of a registered class. Members are reached by name
// through the class's registration, so the many data contracts are tables, not C++
// classes. An optional member is written only after its setter ran (its Specified flag,
// which nothing clears again); a required member is always written. An instance owns the
// objects and arrays it holds.
#pragma once

#include "platform/soap/registry.h"
#include "platform/soap/value.h"

#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

namespace soap {

class Remotable {
public:
    explicit Remotable(const TypeInfo& type);
    ~Remotable();
    Remotable(const Remotable&) = delete;
    Remotable& operator=(const Remotable&) = delete;

    // A new instance of the unit's registered class; raises Error when there is none.
    static RemotablePtr create(std::string_view unit, std::string_view className);

    const TypeInfo& type() const { return *type_; }

    // The setter: stores the value (taking ownership of objects) and, for an optional
    // member, sets its Specified flag for good. Raises Error for an unknown member.
    void set(std::string_view member, Value value);
    const Value& get(std::string_view member) const;
    Value& get(std::string_view member);
    // Whether the member is written: its Specified flag, or always for a required member.
    bool isStored(std::string_view member) const;

    const Value& at(std::size_t index) const { return fields_[index]; }
    bool isStoredAt(std::size_t index) const;

    // Instances alive in the process, to show that freeing one frees what it owns.
    static long liveInstances() { return live_.load(); }

private:
    std::size_t indexOf(std::string_view member) const;

    const TypeInfo* type_;
    std::vector<Value> fields_;
    std::vector<bool> specified_;
    static std::atomic<long> live_;
};

// The name the data contracts derive from.
using TRemotable = Remotable;

} // namespace soap
