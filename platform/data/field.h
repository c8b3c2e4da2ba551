// One column of a query's current row, typed from the column's declared type: numbers
// are floating-point (their exact digits through AsDecimalText), texts are strings, DATE is a date-time, CLOB
// a memo, BLOB a blob.
#pragma once

#include "platform/data/params.h"
#include "platform/data/variant.h"

#include <functional>
#include <optional>
#include <string>

namespace data {

class Query;

class Field {
public:
    Field(Query& dataSet, std::string name, FieldType type, int size, int index)
        : dataSet_(&dataSet), name_(std::move(name)), type_(type), size_(size), index_(index) {}
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const std::string& FieldName() const { return name_; }
    FieldType DataType() const { return type_; }
    int Size() const { return size_; }
    int Index() const { return index_; }
    bool IsBlob() const { return type_ == FieldType::Memo || type_ == FieldType::Blob; }
    Query& DataSet() const { return *dataSet_; }

    // The value of the current row (the edit buffer while editing); null on an empty
    // data set.
    bool IsNull() const;
    std::string AsString() const;
    double AsFloat() const;
    long long AsInteger() const; // a number rounds to the nearest integer
    DateTime AsDateTime() const;
    bool AsBoolean() const;
    Variant AsVariant() const;
    Variant Value() const { return AsVariant(); }
    // The exact text of a number ("0.3", "12345678901234567890"; "" for null), where
    // AsFloat gives the nearest double.
    std::string AsDecimalText() const;
    // True when the value is a number no double holds exactly (more than 15
    // significant digits): AsDecimalText gives it, AsFloat only approaches it.
    bool IsWideNumber() const;
    kdb::Value Raw() const; // the engine value, for code that passes it on

    // The value the row had in the database before any cached change (null for a row
    // inserted in the cache), and the current one.
    Variant OldValue() const;
    Variant NewValue() const { return AsVariant(); }

    // Setting needs the data set in edit or insert state. The value is converted to the
    // field's type ("abc" into a number field throws).
    void SetAsString(const std::string& value);
    void SetAsFloat(double value);
    void SetAsInteger(long long value);
    void SetAsDateTime(DateTime value);
    void SetAsBoolean(bool value);
    void SetAsBlob(const kdb::Blob& value);
    void SetValue(const Variant& value);
    void Clear();

    // True when the field was set during the current edit.
    bool Modified() const;

    // Presentation hints for controls.
    std::string DisplayLabel;
    int DisplayWidth = 0;
    bool Visible = true;
    bool ReadOnly = false;

    // Runs after the field's value was set.
    std::function<void(Field&)> OnChange;

private:
    friend class Query;
    void set(kdb::Value value);
    kdb::Value convert(const Variant& value) const;
    // The current value read straight from the row store when it is a number, a date
    // or null (null reads as 0); nothing otherwise, and the caller converts.
    std::optional<double> storedNumber() const;

    Query* dataSet_;
    std::string name_;
    FieldType type_;
    int size_;
    int index_;
};

} // namespace data
