// Data-aware controls: each shows one field of the current row of a DataSource, puts the
// data set into edit state when the user changes it, and stores its pending text in the
// field when it loses the focus or before the row is posted.
#pragma once

#include "platform/data/data_source.h"
#include "platform/data/query.h"
#include "platform/ui/application.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>
#include <string>
#include <vector>

namespace ui {

// The tie between a control and its field.
class FieldLink {
public:
    FieldLink() = default;
    ~FieldLink();
    FieldLink(const FieldLink&) = delete;
    FieldLink& operator=(const FieldLink&) = delete;

    void SetDataSource(data::DataSource* source);
    data::DataSource* DataSource() const { return source_; }
    void SetDataField(const std::string& name);
    const std::string& DataField() const { return fieldName_; }
    data::Field* Field() const;
    bool Active() const;
    bool CanModify() const;
    // Puts the data set into edit state when it browses; false when it cannot.
    bool Edit();

    std::function<void()> Refresh;     // show the field's value
    std::function<void()> StoreRecord; // store pending input in the field

private:
    void subscribe();
    data::DataSource* source_ = nullptr;
    int token_ = 0;
    std::string fieldName_;
};

class DBEdit : public QLineEdit {
public:
    explicit DBEdit(QWidget* parent = nullptr);
    void SetDataSource(data::DataSource* source) { link_.SetDataSource(source); }
    void SetDataField(const std::string& name) { link_.SetDataField(name); }
    data::DataSource* DataSource() const { return link_.DataSource(); }
    const std::string& DataField() const { return link_.DataField(); }
    data::Field* Field() const { return link_.Field(); }
    // Stores the typed text in the field (when the user changed it).
    void UpdateRecord();
    bool Modified() const { return modified_; }
    // Read-only by the window's choice; a read-only field makes it read-only as well.
    void SetReadOnly(bool readOnly);
    bool ReadOnly() const { return isReadOnly(); }
    NotifyEvent OnExit;
    NotifyEvent OnEnter;    // the focus came in
    NotifyEvent OnClick;    // a click of the left mouse button
    NotifyEvent OnDblClick; // a double click of the left mouse button

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void show();
    FieldLink link_;
    bool modified_ = false;
    bool loading_ = false;
    bool readOnly_ = false;
};

class DBMemo : public QPlainTextEdit {
public:
    explicit DBMemo(QWidget* parent = nullptr);
    void SetDataSource(data::DataSource* source) { link_.SetDataSource(source); }
    void SetDataField(const std::string& name) { link_.SetDataField(name); }
    data::Field* Field() const { return link_.Field(); }
    void UpdateRecord();
    NotifyEvent OnExit;

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void show();
    FieldLink link_;
    bool modified_ = false;
    bool loading_ = false;
};

// Read-only text of a field.
class DBText : public QLabel {
public:
    explicit DBText(QWidget* parent = nullptr);
    void SetDataSource(data::DataSource* source) { link_.SetDataSource(source); }
    void SetDataField(const std::string& name) { link_.SetDataField(name); }

private:
    FieldLink link_;
};

// Checked when the field holds ValueChecked; a click stores ValueChecked or
// ValueUnchecked at once.
class DBCheckBox : public QCheckBox {
public:
    explicit DBCheckBox(QWidget* parent = nullptr);
    void SetDataSource(data::DataSource* source) { link_.SetDataSource(source); }
    void SetDataField(const std::string& name) { link_.SetDataField(name); }
    data::Field* Field() const { return link_.Field(); }
    std::string ValueChecked = "1";
    std::string ValueUnchecked = "0";
    void Refresh() { show(); }

private:
    void show();
    FieldLink link_;
    bool loading_ = false;
};

// Item texts with separate stored values (an item's text is stored when Values is
// empty). A value the list does not hold shows no item.
class DBComboBox : public QComboBox {
public:
    explicit DBComboBox(QWidget* parent = nullptr);
    void SetDataSource(data::DataSource* source) { link_.SetDataSource(source); }
    void SetDataField(const std::string& name) { link_.SetDataField(name); }
    data::DataSource* DataSource() const { return link_.DataSource(); }
    const std::string& DataField() const { return link_.DataField(); }
    data::Field* Field() const { return link_.Field(); }
    void SetItems(const QStringList& items, const std::vector<std::string>& values = {});
    const std::vector<std::string>& Values() const { return values_; }
    // The item text that shows a stored value; empty when the list has none.
    QString TextFor(const std::string& value) const;
    // Runs after the user picked an item and it was stored in the field.
    NotifyEvent OnChange;

private:
    void show();
    FieldLink link_;
    std::vector<std::string> values_;
    bool loading_ = false;
};

// Fills a combo box with the ListField texts of the rows of a list data set and returns
// their KeyField values in the same order; an inactive list or unknown field gives none.
std::vector<data::Variant> FillLookupList(QComboBox& combo, data::DataSource* list,
                                          const std::string& keyField, const std::string& listField);

// A choice among the rows of a list data set: shows ListField, stores KeyField.
class DBLookupComboBox : public QComboBox {
public:
    explicit DBLookupComboBox(QWidget* parent = nullptr);
    ~DBLookupComboBox() override;
    void SetDataSource(data::DataSource* source) { link_.SetDataSource(source); }
    void SetDataField(const std::string& name) { link_.SetDataField(name); }
    data::Field* Field() const { return link_.Field(); }
    void SetListSource(data::DataSource* list, const std::string& keyField, const std::string& listField);
    // Reads the list data set's rows again.
    void RefreshList();

private:
    void show();
    FieldLink link_;
    data::DataSource* list_ = nullptr;
    int listToken_ = 0;
    std::string keyField_, listField_;
    std::vector<std::string> keys_;
    bool loading_ = false;
};

// Keeps the controls of a data set from following it while code walks or changes its
// rows, and lets them follow again however the scope ends.
class ControlsDisabled {
public:
    explicit ControlsDisabled(data::Query& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
    ~ControlsDisabled() { dataSet_.EnableControls(); }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    data::Query& dataSet_;
};

} // namespace ui
