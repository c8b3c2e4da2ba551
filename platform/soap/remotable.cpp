/*
 * Implements an instance of a registered class: one field per registered member, in the order of
 * the class's properties, with a Specified flag beside each. Members are found by name through a
 * linear search of the registration. A process-wide count follows construction and destruction, so
 * tests can see that owned objects are freed.
 */
#include "platform/soap/remotable.h"

namespace soap {

// Atomic, so instances made and freed on different threads keep the count exact.
std::atomic<long> Remotable::live_{0};

// Defined here, where Remotable is a complete type, so the delete runs its destructor.
void RemotableDeleter::operator()(Remotable* object) const noexcept {
    delete object;
}

Remotable::Remotable(const TypeInfo& type)
    : type_(&type), fields_(type.properties.size()), specified_(type.properties.size(), false) {
    if (type.category != TypeInfo::Category::Class)
        throw Error(type.name + " is not a class");
    // Plain members start as zero, false or empty text; objects and arrays as no reference.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        switch (type.properties[i].type.kind) {
        case Kind::String:
            fields_[i] = Value(std::string());
            break;
        case Kind::Enum: {
            // An enumeration starts at its first value.
            const TypeInfo* e = RemClassRegistry().find(type.unit, type.properties[i].type.name);
            // The enumeration is looked up in the class's own unit; if it is not registered or has
            // no values, the member starts as empty text.
            fields_[i] = Value(e && !e->values.empty() ? e->values.front() : std::string());
            break;
        }
        case Kind::Integer:
        case Kind::Int64:
        case Kind::Int16:
        case Kind::Byte:
            fields_[i] = Value(0);
            break;
        case Kind::Double:
            fields_[i] = Value(0.0);
            break;
        case Kind::Boolean:
            fields_[i] = Value(false);
            break;
        // Every other kind keeps a default-constructed Value.
        default:
            break;
        }
    }
    // Counted only after the category check, so a constructor that throws leaves the count
    // unchanged.
    ++live_;
}

// Arrays of objects go first, each element freed with its slot emptied before, then the
// array itself; then every object member in declaration order; the rest with the base.
Remotable::~Remotable() {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        auto* array = fields_[i].as<Value::Array>();
        if (array == nullptr)
            continue;
        for (Value& element : *array) {
            if (auto* object = element.as<RemotablePtr>()) {
                // The slot is emptied before the object is reset, so it no longer refers to that
                // object while the object's destructor runs.
                RemotablePtr owned = std::move(*object);
                element = Value();
                owned.reset();
            }
        }
        array->clear();
    }
    for (Value& field : fields_) {
        if (field.as<RemotablePtr>() || field.as<TXSDateTime>() || field.as<TXSDecimal>())
            field = Value();
    }
    --live_;
}

RemotablePtr Remotable::create(std::string_view unit, std::string_view className) {
    const TypeInfo& type = RemClassRegistry().require(unit, className);
    return RemotablePtr(new Remotable(type));
}

std::size_t Remotable::indexOf(std::string_view member) const {
    for (std::size_t i = 0; i < type_->properties.size(); ++i)
        if (type_->properties[i].name == member)
            return i;
    throw Error(type_->name + " has no member " + std::string(member));
}

void Remotable::set(std::string_view member, Value value) {
    const std::size_t i = indexOf(member);
    fields_[i] = std::move(value);
    // The flag is set even for a required member, and nothing resets it, so a later set of an
    // empty value is still written.
    specified_[i] = true;
}

const Value& Remotable::get(std::string_view member) const {
    return fields_[indexOf(member)];
}

Value& Remotable::get(std::string_view member) {
    return fields_[indexOf(member)];
}

bool Remotable::isStored(std::string_view member) const {
    return isStoredAt(indexOf(member));
}

bool Remotable::isStoredAt(std::size_t index) const {
    // A required member reports true whatever its flag.
    return !type_->properties[index].optional || specified_[index];
}

} // namespace soap
