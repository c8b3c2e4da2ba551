/*
 * Implements the unbound lookup combo and the styled grid header. The combo rebuilds its entries
 * from its data source whenever the source's state changes and keeps the chosen key in value_. It
 * maps that key back to an entry index by comparing keys as text. The loading_ flag keeps the
 * index changes it makes itself from counting as a user's pick. The header paints the sections it
 * has a style for and hands every other section to the base class.
 */
#include "console/ControlesConsole.h"

#include "platform/ui/dbcontrols.h"

#include <QPainter>

namespace console {

TcxLookupComboBox::TcxLookupComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::activated, this, [this](int index) {
        // Ignored while the combo is filling or re-selecting itself, or when the index has no key,
        // for example -1 for no entry.
        if (loading_ || index < 0 || index >= static_cast<int>(keys_.size()))
            return;
        value_ = keys_[static_cast<std::size_t>(index)];
        if (OnClick)
            ui::guarded([&] { OnClick(this); });
    });
}

TcxLookupComboBox::~TcxLookupComboBox() {
    // Leaves the source's observers so the source never calls back into a destroyed combo.
    if (list_ != nullptr)
        list_->Unsubscribe(token_);
}

void TcxLookupComboBox::SetListSource(data::DataSource* list, const std::string& keyField,
                                      const std::string& listField) {
    // Only one source notifies this combo at a time: the previous subscription is dropped before a
    // new one is taken.
    if (list_ != nullptr)
        list_->Unsubscribe(token_);
    list_ = list;
    keyField_ = keyField;
    listField_ = listField;
    if (list_ != nullptr) {
        data::DataSource::Observer o;
        o.stateChanged = [this] { RefreshList(); };
        o.destroyed = [this] {
            // The pointer is cleared before the refresh, so neither RefreshList nor the destructor
            // touches a destroyed source.
            list_ = nullptr;
            RefreshList();
        };
        token_ = list_->Subscribe(std::move(o));
    }
    RefreshList();
}

void TcxLookupComboBox::RefreshList() {
    loading_ = true;
    keys_ = ui::FillLookupList(*this, list_, keyField_, listField_);
    loading_ = false;
    // Re-selects the kept key among the new entries, or no entry when the key is no longer listed.
    showValue();
}

void TcxLookupComboBox::SetEditValue(const data::Variant& value) {
    value_ = value;
    showValue();
}

void TcxLookupComboBox::showValue() {
    loading_ = true;
    int index = -1;
    // A null key selects no entry. The loop does not stop at a match, so with duplicate keys the
    // last matching entry is selected.
    if (!value_.IsNull())
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (!keys_[i].IsNull() && keys_[i].AsString() == value_.AsString())
                index = static_cast<int>(i);
    setCurrentIndex(index);
    loading_ = false;
}

CabecalhoGrade::CabecalhoGrade(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
}

void CabecalhoGrade::SetEstilo(int section, const EstiloCabecalho& estilo) {
    estilos_[section] = estilo;
    viewport()->update();
}

const EstiloCabecalho* CabecalhoGrade::Estilo(int section) const {
    auto it = estilos_.find(section);
    return it == estilos_.end() ? nullptr : &it->second;
}

void CabecalhoGrade::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const EstiloCabecalho* estilo = Estilo(logicalIndex);
    // Sections without a style keep the platform's own look.
    if (estilo == nullptr) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    painter->save();
    painter->fillRect(rect, estilo->background);
    // A grey line on the right and bottom edges separates a styled section from its neighbours.
    painter->setPen(QColor(0x80, 0x80, 0x80));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setPen(estilo->text);
    painter->setFont(estilo->font);
    const QString text =
        model() != nullptr ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    // The title is centred with two pixels of padding on each side.
    painter->drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignCenter, text);
    painter->restore();
}

} // namespace console
