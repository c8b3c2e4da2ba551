// keran-report --config FILE --user NAME --title TITLE --sql "SELECT ..." --out FILE.pdf
//
// Writes the listing of a query to a PDF file, through the same listing the browse
// form's print button uses: one column per field, as wide as the field's display width
// in a grid, titled TITLE. `--out -` writes the PDF to standard output. Needs no
// display: without one chosen it draws offscreen. Exit status: 0 when written, 1 with
// the message (the database's ORA text for a refused query) when it failed, and then
// no file is written; 2 for a usage error.
#include "forms/U_Listagem5.h"
#include "platform/config/config.h"
#include "platform/data/data_source.h"
#include "platform/data/database.h"
#include "platform/data/string_list.h"
#include "platform/ui/application.h"
#include "tools/common/signed_session.h"

#include <QApplication>
#include <QBuffer>
#include <QFontMetrics>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

int usage(const std::string& why = {}) {
    if (!why.empty())
        std::cerr << "keran-report: " << why << "\n";
    std::cerr << "usage: keran-report --config FILE --user NAME --title TITLE --sql \"SELECT ...\" --out "
                 "FILE.pdf|-\n";
    return 2;
}

// A listing reads; it never changes data. The statement must be a query.
bool isQuery(const std::string& sql) {
    std::size_t i = 0;
    while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '('))
        ++i;
    std::string word;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
    return word == "SELECT" || word == "WITH";
}

// Characters a grid gives a field when none were set: a text its size, a number, a
// date-time and the rest a fixed count.
int displayChars(const data::Field& field) {
    if (field.DisplayWidth > 0)
        return field.DisplayWidth;
    switch (field.DataType()) {
    case data::FieldType::String:
        return field.Size() > 0 ? field.Size() : 20;
    case data::FieldType::Integer:
        return 10;
    case data::FieldType::Float:
        return 15;
    case data::FieldType::DateTime:
        return 18;
    case data::FieldType::Boolean:
        return 5;
    default:
        return 10;
    }
}

// The width of each text field's longest value over the query's rows (0 for the other
// fields); the query is left on its first row.
std::vector<double> widestTexts(data::Query& query, const QFontMetricsF& metrics) {
    std::vector<double> widths(static_cast<std::size_t>(query.FieldCount()), 0);
    for (query.First(); !query.Eof(); query.Next())
        for (int i = 0; i < query.FieldCount(); ++i) {
            const data::Field& field = query.Fields(i);
            if (field.DataType() == data::FieldType::String)
                widths[i] =
                    std::max(widths[i], metrics.horizontalAdvance(QString::fromStdString(field.AsString())));
        }
    query.First();
    return widths;
}

} // namespace

int main(int argc, char** argv) {
    std::string configOption, user, title, sql, out;
    bool titled = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return usage(a + " needs a value");
        const std::string v = argv[++i];
        if (a == "--config")
            configOption = v;
        else if (a == "--user")
            user = v;
        else if (a == "--title")
            title = v, titled = true;
        else if (a == "--sql")
            sql = v;
        else if (a == "--out")
            out = v;
        else
            return usage("unknown option " + a);
    }
    if (user.empty() || sql.empty() || out.empty() || !titled)
        return usage();
    if (!isQuery(sql))
        return usage("--sql takes a query (SELECT ...)");

    // Operators run this from scheduled scripts: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ui::Application::Instance();

    try {
        const auto config = config::Config::load(config::Config::locate(
            configOption.empty() ? std::nullopt : std::optional<std::string>(configOption)));

        const tools::SignedSession s(config, user);

        data::Database database("Data_Base");
        database.SetHandle(s.session());
        QByteArray pdf;
        {
            data::Query query("Data_Base");
            query.SQL().SetText(sql);
            query.Open();
            data::DataSource source(&query);
            ui::DBGrid grid;
            TF_Listagem5 listagem;
            const int digit = grid.fontMetrics().horizontalAdvance(QLatin1Char('0'));
            // A column is as wide as its caption, which prints in bold, or its values: a
            // text column as its longest value, never wider than a grid would show it.
            QFont captionFont = listagem.QuickRep.font;
            captionFont.setBold(true);
            const QFontMetricsF captionMetrics(captionFont);
            const std::vector<double> textWidths = widestTexts(query, QFontMetricsF(listagem.QuickRep.font));
            for (int i = 0; i < query.FieldCount(); ++i) {
                const data::Field& field = query.Fields(i);
                ui::GridColumn column;
                column.name = field.FieldName();
                column.fieldName = field.FieldName();
                column.title = QString::fromStdString(field.FieldName());
                double values = displayChars(field) * digit;
                if (field.DataType() == data::FieldType::String)
                    values = std::min(values, textWidths[i]);
                column.width = static_cast<int>(std::ceil(
                                   std::max(values, captionMetrics.horizontalAdvance(column.title)))) +
                               4;
                grid.AddColumn(column);
            }
            grid.SetDataSource(&source);

            listagem.CriaRelatorio(grid);
            listagem.QRLabel1->caption = QString::fromStdString(title);
            listagem.QuickRep.title = listagem.QRLabel1->caption;
            if (out == "-") {
                // The whole document first, so a failure writes nothing.
                QBuffer buffer(&pdf);
                buffer.open(QIODevice::WriteOnly);
                listagem.QuickRep.writePdf(buffer);
            } else {
                listagem.QuickRep.printToPdf(out);
            }
            grid.SetDataSource(nullptr);
        }
        database.SetHandle(nullptr);
        if (out == "-") {
            std::fwrite(pdf.constData(), 1, static_cast<std::size_t>(pdf.size()), stdout);
            if (std::fflush(stdout) != 0)
                throw std::runtime_error("cannot write the PDF to standard output");
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "keran-report: " << e.what() << "\n";
        return 1;
    }
}
