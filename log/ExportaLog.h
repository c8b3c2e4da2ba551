// The log viewer's rows as the grid shows them, written to a CSV file a spreadsheet
// opens as it is, or to the PDF listing.
#pragma once

#include "platform/ui/grid.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace logviewer {

// Captions and texts of the rows to export, as shown.
struct Tabela {
    QStringList cabecalho;
    std::vector<QStringList> linhas;
};

// The visible columns of `grade` (marks left out) over the query rows that `mostra`
// lets through, in the query's order; every row is read first.
Tabela TabelaDaGrade(ui::DBGrid& grade, const std::function<bool(int linhaConsulta)>& mostra);

// CSV text: UTF-8 with a byte order mark (so a spreadsheet reads the accents), a header
// row, lines ended by CR LF, and a field quoted, with its quotes doubled, when it holds
// the separator, a quote or a line break.
std::string Csv(const Tabela& tabela, char separador);

// Writes the CSV file whole or not at all; throws std::runtime_error when it cannot.
void GravaCsv(const Tabela& tabela, char separador, const QString& caminho);

// Writes the table as the PDF listing (the browse forms' print), with `titulo` as its
// title; throws std::runtime_error when it cannot. Needs the "Data_Base" connection.
void GravaPdf(const Tabela& tabela, const QString& titulo, const std::string& caminho);

} // namespace logviewer
