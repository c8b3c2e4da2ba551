// A grid's own row filter, as the user sets it from a column title: per field, the texts
// a row must show to stay visible. Rows that fail are hidden in the grid, never removed
// from the query, and the filter follows the grid as it reads more rows or a new result.
#pragma once

#include "platform/ui/grid.h"

#include <QObject>
#include <QString>

#include <map>
#include <set>
#include <string>

namespace logviewer {

// Owned by its grid (a child object): it goes with the grid, and its connections with it.
class FiltroGrade : public QObject {
public:
    explicit FiltroGrade(ui::DBGrid& grade);

    // Keeps the rows whose field shows one of `textos` (replaces that field's condition).
    void Define(const std::string& campo, const std::set<QString>& textos);
    void Remove(const std::string& campo);
    void Limpa();
    bool Ativo() const { return !condicoes_.empty(); }

    // Whether a row of the query passes every condition.
    bool Aceita(const data::Query& q, int linhaConsulta) const;
    // Hides the grid's rows that fail, shows the others.
    void Aplica();

private:
    ui::DBGrid& grade_;
    std::map<std::string, std::set<QString>> condicoes_;
};

// The value of a query cell as the grid shows it.
QString TextoDaCelula(const data::Query& q, int linha, int coluna);

} // namespace logviewer
