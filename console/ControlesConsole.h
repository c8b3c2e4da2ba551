// Two controls of the console that the toolkit does not offer as such: a lookup combo
// box that is bound to no field (its key value is read and set by the window) and a
// grid header whose sections carry their own colours.
#pragma once

#include "platform/data/data_source.h"
#include "platform/ui/application.h"

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QHeaderView>

#include <map>
#include <string>
#include <vector>

namespace console {

// Lists the rows of a data set (ListField shown, KeyField kept). The key value is null
// until it is set or the user picks an entry; picking runs OnClick.
class TcxLookupComboBox : public QComboBox {
public:
    explicit TcxLookupComboBox(QWidget* parent = nullptr);
    ~TcxLookupComboBox() override;

    void SetListSource(data::DataSource* list, const std::string& keyField, const std::string& listField);
    // Reads the list's rows again; the key value stays.
    void RefreshList();

    const data::Variant& EditValue() const { return value_; }
    void SetEditValue(const data::Variant& value);

    ui::NotifyEvent OnClick;

private:
    void showValue();

    data::DataSource* list_ = nullptr;
    int token_ = 0;
    std::string keyField_, listField_;
    std::vector<data::Variant> keys_;
    data::Variant value_;
    bool loading_ = false;
};

// A header style: background, text colour and font of a column title.
struct EstiloCabecalho {
    QColor background;
    QColor text;
    QFont font;
};

// A horizontal header that paints the sections given a style in that style, centred,
// and leaves the others to the platform's look.
class CabecalhoGrade : public QHeaderView {
public:
    explicit CabecalhoGrade(QWidget* parent = nullptr);
    void SetEstilo(int section, const EstiloCabecalho& estilo);
    const EstiloCabecalho* Estilo(int section) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    std::map<int, EstiloCabecalho> estilos_;
};

} // namespace console
