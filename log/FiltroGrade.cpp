/*
 * Keeps, per field, the set of texts a row must show, and applies it by hiding and showing the
 * grid's rows. Each change and each model reset, row insertion or layout change calls Aplica,
 * which maps every grid row to its query row and tests it with Aceita, comparing against
 * TextoDaCelula.
 */
#include "log/FiltroGrade.h"

#include <QAbstractItemModel>

namespace logviewer {

QString TextoDaCelula(const data::Query& q, int linha, int coluna) {
    try {
        return QString::fromStdString(data::Variant::FromValue(q.Cell(linha, coluna)).AsString());
    } catch (...) {
        return {}; // a value with no text form shows blank, as in the grid
    }
}

FiltroGrade::FiltroGrade(ui::DBGrid& grade) : QObject(&grade), grade_(grade) {
    QAbstractItemModel* m = grade_.model();
    auto reaplica = [this] { Aplica(); };
    // New results, newly read rows and reordering all re-run the filter, so rows arriving later
    // are hidden too.
    connect(m, &QAbstractItemModel::modelReset, this, reaplica);
    connect(m, &QAbstractItemModel::rowsInserted, this, reaplica);
    connect(m, &QAbstractItemModel::layoutChanged, this, reaplica);
}

void FiltroGrade::Define(const std::string& campo, const std::set<QString>& textos) {
    condicoes_[campo] = textos;
    Aplica();
}

void FiltroGrade::Remove(const std::string& campo) {
    condicoes_.erase(campo);
    Aplica();
}

void FiltroGrade::Limpa() {
    condicoes_.clear();
    Aplica();
}

bool FiltroGrade::Aceita(const data::Query& q, int linha) const {
    for (const auto& [campo, textos] : condicoes_) {
        const data::Field* f = q.FindField(campo);
        // A field missing from the current query imposes nothing.
        if (f == nullptr)
            continue;
        // A condition with an empty set of texts hides every row.
        if (textos.count(TextoDaCelula(q, linha, f->Index())) == 0)
            return false;
    }
    return true;
}

void FiltroGrade::Aplica() {
    data::Query* q = grade_.DataSet();
    const int linhas = grade_.model()->rowCount();
    for (int r = 0; r < linhas; ++r) {
        const int fonte = grade_.SourceRow(r);
        // With no condition, no active query, or a grid row with no query row, the row shows.
        const bool mostra =
            condicoes_.empty() || q == nullptr || !q->Active() || fonte < 0 || Aceita(*q, fonte);
        // The row is touched only when its state changes.
        if (grade_.isRowHidden(r) == mostra)
            grade_.setRowHidden(r, !mostra);
    }
}

} // namespace logviewer
