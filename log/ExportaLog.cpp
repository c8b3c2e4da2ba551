/*
 * Builds an export table from a grid, with the visible columns other than the marks, the query
 * rows a predicate lets through, and each cell's text as the grid shows it, then writes that table
 * as CSV or prints it as the PDF listing. GravaCsv formats through Csv and writes with QSaveFile.
 * GravaPdf copies the texts into an empty local data set of wide text columns, builds a grid over
 * it with widths measured from the texts, and hands that grid to the listing form to print.
 */
#include "log/ExportaLog.h"

#include "forms/U_Listagem5.h"
#include "log/FiltroGrade.h"
#include "platform/data/data_source.h"

#include <QFontMetricsF>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace logviewer {

Tabela TabelaDaGrade(ui::DBGrid& grade, const std::function<bool(int)>& mostra) {
    Tabela t;
    data::Query* q = grade.DataSet();
    std::vector<int> colunas;
    for (int c = 0; c < grade.ColumnCount(); ++c) {
        const ui::GridColumn& coluna = grade.Column(c);
        // The captions are gathered before the query is checked, so an inactive query still
        // exports a header row.
        if (!coluna.visible || coluna.kind == ui::ColumnKind::CheckBox)
            continue;
        colunas.push_back(c);
        t.cabecalho << grade.model()->headerData(c, Qt::Horizontal).toString();
    }
    if (q == nullptr || !q->Active())
        return t;
    // Every row is fetched first, so FetchedCount covers the whole result, not only what the grid
    // has read; r is a query row, as `mostra` expects.
    q->FetchAll();
    for (int r = 0; r < q->FetchedCount(); ++r) {
        if (!mostra(r))
            continue;
        QStringList linha;
        for (int c : colunas) {
            const ui::GridColumn& coluna = grade.Column(c);
            // A column with no field takes its text from the grid's text handler; with no handler
            // it falls through and exports blank.
            if (coluna.fieldName.empty() && grade.OnGetText) {
                linha << grade.OnGetText(c, r);
                continue;
            }
            // A field name the query does not have also exports blank.
            const data::Field* f = coluna.fieldName.empty() ? nullptr : q->FindField(coluna.fieldName);
            linha << (f == nullptr ? QString() : TextoDaCelula(*q, r, f->Index()));
        }
        t.linhas.push_back(std::move(linha));
    }
    return t;
}

std::string Csv(const Tabela& tabela, char separador) {
    const QChar sep = QLatin1Char(separador);
    auto campo = [&](const QString& texto) {
        // Plain fields go bare; with separator ';', the text a;"b" becomes "a;""b""".
        if (!texto.contains(sep) && !texto.contains(QLatin1Char('"')) && !texto.contains(QLatin1Char('\n')) &&
            !texto.contains(QLatin1Char('\r')))
            return texto;
        QString aspas = texto;
        aspas.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + aspas + QLatin1Char('"');
    };
    auto linha = [&](const QStringList& campos) {
        QStringList saida;
        for (const QString& c : campos)
            saida << campo(c);
        return saida.join(sep) + QStringLiteral("\r\n");
    };
    QString texto = linha(tabela.cabecalho);
    for (const QStringList& l : tabela.linhas)
        texto += linha(l);
    // The three bytes are the UTF-8 byte order mark; toStdString gives the rest as UTF-8.
    return "\xEF\xBB\xBF" + texto.toStdString();
}

void GravaCsv(const Tabela& tabela, char separador, const QString& caminho) {
    const std::string bytes = Csv(tabela, separador);
    QSaveFile arquivo(caminho);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // open, a short write or a failed commit leaves any earlier file as it was.
    if (!arquivo.open(QIODevice::WriteOnly) ||
        arquivo.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !arquivo.commit())
        throw std::runtime_error("Não foi possível gravar o arquivo " + caminho.toStdString() + ": " +
                                 arquivo.errorString().toStdString());
}

void GravaPdf(const Tabela& tabela, const QString& titulo, const std::string& caminho) {
    // The rows go to a local data set of text columns (one per exported column, named by
    // position), so the listing prints exactly the exported texts.
    const int n = static_cast<int>(tabela.cabecalho.size());
    // With three columns the statement reads "select rpad(' ', 4000) c1, ... c3 from dual where 1
    // = 0": no rows, but three text columns 4000 characters wide to append to.
    data::Query linhas("Data_Base");
    linhas.SQL().Add("select");
    for (int c = 0; c < n; ++c)
        linhas.SQL().Add("  rpad(' ', 4000) c" + std::to_string(c + 1) + (c + 1 < n ? "," : ""));
    linhas.SQL().Add("  from dual where 1 = 0");
    linhas.CachedUpdates = true;
    linhas.Open();
    for (const QStringList& l : tabela.linhas) {
        linhas.Append();
        for (int c = 0; c < n; ++c)
            linhas.Fields(c).SetAsString(l.value(c).left(1000).toStdString()); // a column clips far sooner
        linhas.Post();
    }
    // Back to the first row, so the listing starts at the top.
    linhas.First();

    data::DataSource fonte(&linhas);
    ui::DBGrid grade;
    TF_Listagem5 listagem;
    // A column is as wide as its bold caption or its longest text, never wider than 200
    // pixels, so that documents clip and more columns fit on the landscape page.
    constexpr double kLarguraMaxima = 200;
    QFont negrito = listagem.QuickRep.font;
    negrito.setBold(true);
    const QFontMetricsF titulos(negrito), textos(listagem.QuickRep.font);
    for (int c = 0; c < n; ++c) {
        double largura = titulos.horizontalAdvance(tabela.cabecalho[c]);
        for (const QStringList& l : tabela.linhas)
            largura = std::max(largura, std::min(kLarguraMaxima, textos.horizontalAdvance(l.value(c))));
        ui::GridColumn coluna;
        coluna.name = "c" + std::to_string(c + 1);
        coluna.fieldName = coluna.name;
        coluna.title = tabela.cabecalho[c];
        coluna.width = static_cast<int>(std::ceil(std::min(largura, kLarguraMaxima))) + 4;
        grade.AddColumn(coluna);
    }
    grade.SetDataSource(&fonte);
    listagem.CriaRelatorio(grade);
    listagem.QRLabel1->caption = titulo;
    listagem.QuickRep.title = titulo;
    listagem.QuickRep.printToPdf(caminho);
    grade.SetDataSource(nullptr);
}

} // namespace logviewer
