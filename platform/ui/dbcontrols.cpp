/*
 * Connects edit controls, labels, check boxes and combo boxes to one field of a query reached
 * through a data source. Each control owns a FieldLink, which subscribes to the source and calls
 * the control's Refresh callback when the source reports a state change or a change of the linked
 * field, and its StoreRecord callback when the source asks for pending input to be written. Text
 * controls keep what the user typed in a modified_ flag until focus leaves or the source asks for
 * it; choice controls write at once. While a control loads a field value, loading_ makes its own
 * change signals do nothing. A failed edit is reported through guarded and the control shows the
 * field's stored value again. The lookup combo box also subscribes to a list source whose rows
 * give its items and the keys it writes.
 */
#include "platform/ui/dbcontrols.h"

#include "platform/data/error.h"

#include <QFocusEvent>
#include <QMouseEvent>

namespace ui {

namespace {
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

bool editing(const data::Query& q) {
    return q.State() == data::DataSetState::Edit || q.State() == data::DataSetState::Insert;
}

// Leaving the window (closing it, another window activated) is no exit.
bool leavesWindow(const QWidget& control, const QFocusEvent& event) {
    // A hidden window covers closing: the control loses focus as its window goes away.
    return event.reason() == Qt::ActiveWindowFocusReason || event.reason() == Qt::PopupFocusReason ||
           !control.window()->isVisible();
}
} // namespace

FieldLink::~FieldLink() {
    // Unsubscribing stops the source from calling callbacks that capture this link after it is
    // gone.
    if (source_ != nullptr)
        source_->Unsubscribe(token_);
}

void FieldLink::SetDataSource(data::DataSource* source) {
    if (source_ != nullptr)
        source_->Unsubscribe(token_);
    source_ = source;
    subscribe();
    // Refresh shows the new source's value, or clears the control when the source is null.
    if (Refresh)
        Refresh();
}

void FieldLink::SetDataField(const std::string& name) {
    fieldName_ = name;
    // No new subscription is needed: Field() looks the name up anew on each call.
    if (Refresh)
        Refresh();
}

void FieldLink::subscribe() {
    if (source_ == nullptr)
        return;
    data::DataSource::Observer o;
    o.stateChanged = [this] {
        if (Refresh)
            Refresh();
    };
    o.dataChanged = [this](data::Field* f) {
        // A null field stands for a change of the whole record; otherwise only a change of the
        // linked field refreshes.
        if ((f == nullptr || f == Field()) && Refresh)
            Refresh();
    };
    o.updateRecord = [this] {
        if (StoreRecord)
            StoreRecord();
    };
    o.destroyed = [this] {
        // The source is going away, so the pointer is dropped without unsubscribing; the
        // destructor and Field() then leave it alone.
        source_ = nullptr;
        if (Refresh)
            Refresh();
    };
    token_ = source_->Subscribe(std::move(o));
}

data::Field* FieldLink::Field() const {
    data::Query* q = source_ != nullptr ? source_->DataSet() : nullptr;
    // Null when there is no source, no query, a closed query or no field name, so every caller
    // treats an unlinked control as read-only.
    if (q == nullptr || !q->Active() || fieldName_.empty())
        return nullptr;
    return q->FindField(fieldName_);
}

bool FieldLink::Active() const {
    return Field() != nullptr;
}

bool FieldLink::CanModify() const {
    data::Field* f = Field();
    return f != nullptr && !f->ReadOnly;
}

bool FieldLink::Edit() {
    data::Field* f = Field();
    if (f == nullptr || f->ReadOnly)
        return false;
    data::Query& q = f->DataSet();
    if (editing(q))
        return true;
    // The query's state is checked again afterwards rather than assuming Edit() put it in Edit or
    // Insert.
    q.Edit();
    return editing(q);
}

// --- DBEdit ---

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent) {
    link_.Refresh = [this] { show(); };
    link_.StoreRecord = [this] { UpdateRecord(); };
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (loading_)
            return;
        modified_ = true; // before the state change, which would show the old value
        // A field that cannot be edited raises inside guarded so the user gets the message; the
        // typed text is then dropped and the stored value shown again.
        if (!guarded([&] {
                if (!link_.Edit())
                    throw data::Error("Field '" + link_.DataField() + "' cannot be modified");
            })) {
            modified_ = false;
            show();
        }
    });
}

void DBEdit::show() {
    if (modified_ && link_.Active() && editing(link_.Field()->DataSet()))
        return; // keep what the user is typing
    loading_ = true;
    data::Field* f = link_.Field();
    setText(f != nullptr ? qs(f->AsString()) : QString());
    // The box is read-only when code asked for it, when no field is linked, or when the field is
    // read-only.
    setReadOnly(readOnly_ || f == nullptr || f->ReadOnly);
    modified_ = false;
    loading_ = false;
}

void DBEdit::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    data::Field* f = link_.Field();
    setReadOnly(readOnly_ || f == nullptr || f->ReadOnly);
}

void DBEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Focus coming back through window activation or a closed popup is not an entry into the
    // control.
    if (OnEnter && event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        guarded([&] { OnEnter(this); });
}

void DBEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    // A press dragged off the control and released outside is not a click.
    if (OnClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        guarded([&] { OnClick(this); });
}

void DBEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    QLineEdit::mouseDoubleClickEvent(event);
    if (OnDblClick && event->button() == Qt::LeftButton)
        guarded([&] { OnDblClick(this); });
}

void DBEdit::UpdateRecord() {
    if (!modified_)
        return;
    data::Field* f = link_.Field();
    if (f == nullptr)
        return;
    link_.Edit();
    f->SetAsString(text().toStdString());
    // Cleared only after the write, so a rejected value keeps its text for another try.
    modified_ = false;
}

void DBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (!guarded([&] { UpdateRecord(); })) {
        // The rejected text is selected so the user sees what failed; OnExit does not run.
        selectAll();
        return;
    }
    if (OnExit && !leavesWindow(*this, *event))
        guarded([&] { OnExit(this); });
}

// --- DBMemo ---

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent) {
    link_.Refresh = [this] { show(); };
    link_.StoreRecord = [this] { UpdateRecord(); };
    // textChanged fires for setPlainText as well as for typing, so the loading_ check keeps show()
    // from marking the memo modified.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (loading_)
            return;
        modified_ = true;
        // Only an exception resets the memo; a false result from Edit keeps the typed text marked
        // modified.
        if (!guarded([&] { link_.Edit(); })) {
            modified_ = false;
            show();
        }
    });
}

void DBMemo::show() {
    if (modified_ && link_.Active() && editing(link_.Field()->DataSet()))
        return;
    loading_ = true;
    data::Field* f = link_.Field();
    setPlainText(f != nullptr ? qs(f->AsString()) : QString());
    setReadOnly(f == nullptr || f->ReadOnly);
    modified_ = false;
    loading_ = false;
}

void DBMemo::UpdateRecord() {
    if (!modified_)
        return;
    data::Field* f = link_.Field();
    if (f == nullptr)
        return;
    link_.Edit();
    f->SetAsString(toPlainText().toStdString());
    modified_ = false;
}

void DBMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (!guarded([&] { UpdateRecord(); })) {
        selectAll();
        return;
    }
    if (OnExit && !leavesWindow(*this, *event))
        guarded([&] { OnExit(this); });
}

// --- DBText ---

DBText::DBText(QWidget* parent) : QLabel(parent) {
    link_.Refresh = [this] {
        data::Field* f = link_.Field();
        // Display only: the label has no StoreRecord, so it never writes to the field.
        setText(f != nullptr ? qs(f->AsString()) : QString());
    };
}

// --- DBCheckBox ---

DBCheckBox::DBCheckBox(QWidget* parent) : QCheckBox(parent) {
    link_.Refresh = [this] { show(); };
    connect(this, &QCheckBox::clicked, this, [this](bool checked) {
        // clicked comes only from the user; the value is written at once instead of on focus loss.
        if (loading_)
            return;
        bool ok = guarded([&] {
            data::Field* f = link_.Field();
            if (f == nullptr || !link_.Edit())
                throw data::Error("Field '" + link_.DataField() + "' cannot be modified");
            f->SetAsString(checked ? ValueChecked : ValueUnchecked);
        });
        // Puts the box back to what the field holds after a failed write.
        if (!ok)
            show();
    });
}

void DBCheckBox::show() {
    loading_ = true;
    data::Field* f = link_.Field();
    // A null field, no field, or any text other than ValueChecked shows the box unchecked.
    setChecked(f != nullptr && f->AsString() == ValueChecked);
    loading_ = false;
}

// --- DBComboBox ---

DBComboBox::DBComboBox(QWidget* parent) : QComboBox(parent) {
    link_.Refresh = [this] { show(); };
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (loading_ || index < 0)
            return;
        bool ok = guarded([&] {
            data::Field* f = link_.Field();
            if (f == nullptr || !link_.Edit())
                throw data::Error("Field '" + link_.DataField() + "' cannot be modified");
            // Without values the item text itself is written; otherwise the value at the same
            // index. With items {"Yes","No"} and values {"S","N"}, picking index 1 writes "N". If
            // there are more items than values, at() throws and guarded reports it.
            f->SetAsString(values_.empty() ? itemText(index).toStdString()
                                           : values_.at(static_cast<std::size_t>(index)));
        });
        if (!ok) {
            show();
            return;
        }
        // OnChange runs only after the field took the value.
        if (OnChange)
            guarded([&] { OnChange(this); });
    });
}

QString DBComboBox::TextFor(const std::string& value) const {
    if (values_.empty())
        return findText(qs(value)) >= 0 ? qs(value) : QString();
    for (std::size_t i = 0; i < values_.size(); ++i)
        if (values_[i] == value)
            return itemText(static_cast<int>(i));
    return {};
}

void DBComboBox::SetItems(const QStringList& items, const std::vector<std::string>& values) {
    loading_ = true;
    clear();
    addItems(items);
    values_ = values;
    loading_ = false;
    // After the items change, the field's value is looked up again among the new ones.
    show();
}

void DBComboBox::show() {
    loading_ = true;
    data::Field* f = link_.Field();
    int index = -1;
    // A null field, or a value matching no item, selects index -1, which shows no item; if values
    // repeat, the last match wins.
    if (f != nullptr && !f->IsNull()) {
        const std::string v = f->AsString();
        if (values_.empty()) {
            index = findText(qs(v));
        } else {
            for (std::size_t i = 0; i < values_.size(); ++i)
                if (values_[i] == v)
                    index = static_cast<int>(i);
        }
    }
    setCurrentIndex(index);
    loading_ = false;
}

// --- DBLookupComboBox ---

DBLookupComboBox::DBLookupComboBox(QWidget* parent) : QComboBox(parent) {
    link_.Refresh = [this] { show(); };
    connect(this, &QComboBox::activated, this, [this](int index) {
        // Items with no key, such as ones added by hand after a refill, are ignored.
        if (loading_ || index < 0 || index >= static_cast<int>(keys_.size()))
            return;
        bool ok = guarded([&] {
            data::Field* f = link_.Field();
            if (f == nullptr || !link_.Edit())
                throw data::Error("Field '" + link_.DataField() + "' cannot be modified");
            f->SetAsString(keys_[static_cast<std::size_t>(index)]);
        });
        if (!ok)
            show();
    });
}

DBLookupComboBox::~DBLookupComboBox() {
    if (list_ != nullptr)
        list_->Unsubscribe(listToken_);
}

void DBLookupComboBox::SetListSource(data::DataSource* list, const std::string& keyField,
                                     const std::string& listField) {
    if (list_ != nullptr)
        list_->Unsubscribe(listToken_);
    list_ = list;
    keyField_ = keyField;
    listField_ = listField;
    if (list_ != nullptr) {
        data::DataSource::Observer o;
        // Only state changes of the list refill it; changes to its rows alone do not.
        o.stateChanged = [this] { RefreshList(); };
        o.destroyed = [this] {
            list_ = nullptr;
            RefreshList();
        };
        listToken_ = list_->Subscribe(std::move(o));
    }
    RefreshList();
}

std::vector<data::Variant> FillLookupList(QComboBox& combo, data::DataSource* list,
                                          const std::string& keyField, const std::string& listField) {
    // The combo is cleared first, so an unusable list leaves it empty with no keys.
    combo.clear();
    std::vector<data::Variant> keys;
    data::Query* q = list != nullptr ? list->DataSet() : nullptr;
    const data::Field* key = q != nullptr && q->Active() ? q->FindField(keyField) : nullptr;
    const data::Field* text = q != nullptr && q->Active() ? q->FindField(listField) : nullptr;
    if (key == nullptr || text == nullptr)
        return keys;
    // Fetching every row first makes FetchedCount the full row count, so item i and key i come
    // from the same row.
    q->FetchAll(); // a list for picking is short
    for (int r = 0; r < q->FetchedCount(); ++r) {
        keys.push_back(data::Variant::FromValue(q->Cell(r, key->Index())));
        combo.addItem(qs(data::Variant::FromValue(q->Cell(r, text->Index())).AsString()));
    }
    return keys;
}

void DBLookupComboBox::RefreshList() {
    loading_ = true;
    keys_.clear();
    // Keys are kept as strings so show() can compare them with the field's AsString.
    for (const data::Variant& key : FillLookupList(*this, list_, keyField_, listField_))
        keys_.push_back(key.AsString());
    loading_ = false;
    show();
}

void DBLookupComboBox::show() {
    loading_ = true;
    data::Field* f = link_.Field();
    int index = -1;
    if (f != nullptr && !f->IsNull()) {
        // Same matching as DBComboBox::show, but against the list's keys; a value with no key in
        // the list shows no item.
        const std::string v = f->AsString();
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] == v)
                index = static_cast<int>(i);
    }
    setCurrentIndex(index);
    loading_ = false;
}

} // namespace ui
