// Opens the host's browse window over one table and saves, for a person to look at,
// the window with its filter dialog open on a two-row criterion, and the window after
// that filter was applied (see tests/console/screenshot-console.sh).
//
//   browse_screenshot --config FILE --user NAME --table SCHEMA.TABLE --out FILE.png
//                     [--row CONECTOR,CAMPO,OPERADOR,VALOR1,VALOR2]...
//
// Without --row the two rows are "FORMA_CONSUMO = P" or "NOME_RECURSO contains Abate",
// which suit KERAN_MAT.INTEGRACAO_RECURSO. The filtered window goes to FILE-filtrado.png.
#include "forms/C_FiltroGlobal2.h"
#include "platform/config/config.h"
#include "platform/data/database.h"
#include "platform/ui/application.h"
#include "platform/ui/testing.h"
#include "tools/common/signed_session.h"
#include "tools/keran-host/browse_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPixmap>

#include <array>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {
// Pumps the event loop for a fixed 500 ms, in slices of at most 20 ms, so that layout, painting
// and queued slots have run before a grab. It waits out the time rather than for any condition.
void settle() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Reads exactly five comma-separated parts, one getline each, in the dialog's field order. Missing
// trailing parts stay empty: "E,NOME,IGUAL,X" leaves VALOR2 as "". Anything after a fifth comma is
// dropped, and a value cannot itself contain a comma.
std::array<std::string, 5> splitRow(const std::string& text) {
    std::array<std::string, 5> out;
    std::istringstream in(text);
    for (std::string& part : out)
        std::getline(in, part, ',');
    return out;
}

// A failed write throws, and main's handler turns that into exit status 1. On success the written
// path is echoed on stdout.
void save(const QPixmap& picture, const std::string& file) {
    if (!picture.save(QString::fromStdString(file), "PNG"))
        throw std::runtime_error("cannot write " + file);
    std::cout << "browse_screenshot: " << file << "\n";
}
} // namespace

int main(int argc, char** argv) {
    std::optional<std::string> configFile;
    std::string user, table, out;
    std::vector<std::array<std::string, 5>> rows;
    // Arguments are taken in flag/value pairs. An unknown flag skips its value, and a last flag
    // with no value is ignored. Each --row appends, so rows reach the dialog in command-line
    // order.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--config")
            configFile = v;
        else if (a == "--user")
            user = v;
        else if (a == "--table")
            table = v;
        else if (a == "--out")
            out = v;
        else if (a == "--row")
            rows.push_back(splitRow(v));
    }
    // --config may be left out; Config::locate then receives an empty optional.
    if (user.empty() || table.empty() || out.empty()) {
        std::cerr << "usage: browse_screenshot --config FILE --user NAME --table SCHEMA.TABLE --out FILE.png "
                     "[--row C,CAMPO,OPERADOR,V1,V2]...\n";
        return 2;
    }
    // The second default row has connector "OU", so the two defaults are OR-ed together.
    if (rows.empty())
        rows = {{"E", "FORMA_CONSUMO", "IGUAL", "P", ""}, {"OU", "NOME_RECURSO", "CONTENDO", "Abate", ""}};
    try {
        // The application instance is created before any widget. The database object is named
        // "Data_Base", as the forms' queries name it in the form tests, and it is given the signed
        // session's handle.
        const config::Config cfg = config::Config::load(config::Config::locate(configFile));
        ui::Application::Instance();
        const tools::SignedSession signedIn(cfg, user);
        auto database = std::make_unique<data::Database>("Data_Base");
        database->SetHandle(signedIn.session());

        // The window is shown, waited on until active, resized and settled before `behind` is
        // grabbed. That way the composite shows the unfiltered list behind the dialog.
        auto* window = ui::CreateForm<BrowseWindow>(table);
        window->Show();
        ui::waitActive(*window);
        window->resize(1000, 420);
        settle();
        const QPixmap behind = window->grab();

        ui::ModalScript modal;
        // Runs once the modal filter dialog is showing. Each row is posted before the next Append,
        // so every Append starts a new record.
        modal.Then([&](ui::Form& f) {
            auto& dialog = static_cast<TF_FiltroGlobal2&>(f);
            for (const auto& r : rows) {
                dialog.Q_Criterio.Append();
                const char* fields[] = {"CONECTOR", "CAMPO", "OPERADOR", "VALOR1", "VALOR2"};
                for (std::size_t i = 0; i < r.size(); ++i)
                    dialog.Q_Criterio.FieldByName(fields[i]).SetAsString(r[i]);
                dialog.Q_Criterio.Post();
            }
            dialog.DBEdit1->setFocus();
            settle();
            // The dialog centred over its window, as a person sees it.
            QPixmap both = behind;
            QPainter p(&both);
            const QPixmap front = dialog.grab();
            // Centres the dialog image on the window image. For example, a 1000x420 window and a
            // 400x300 dialog give (300, 60).
            const QPoint at((both.width() - front.width()) / 2, (both.height() - front.height()) / 2);
            p.drawPixmap(at, front);
            p.setPen(Qt::darkGray);
            // With a one-pixel pen, drawRect also covers the right and bottom edge pixels. Growing
            // the rectangle by one pixel up and left therefore puts the whole frame just outside
            // the pasted image.
            p.drawRect(QRect(at, front.size()).adjusted(-1, -1, 0, 0));
            // Painting on `both` is finished before it is written out.
            p.end();
            save(both, out);
            // OK applies the filter and ends the dialog, which lets the click on B_Filtro return.
            dialog.B_OK->click();
        });
        // Blocks while the modal dialog runs; the script above executes inside this call.
        window->B_Filtro->click();
        settle();
        // "shot.png" becomes "shot-filtrado.png". A name without ".png", such as "shot", also
        // becomes "shot-filtrado.png".
        const std::string filtered =
            out.substr(0, out.size() - (out.ends_with(".png") ? 4 : 0)) + "-filtrado.png";
        save(window->grab(), filtered);

        // The window is released and the handle detached before the database is destroyed.
        // signedIn is destroyed last, at the end of the block.
        window->Release();
        database->SetHandle(nullptr);
        database.reset();
        // Status 1 if the dialog did not come up exactly once.
        return modal.Shown() == 1 ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "browse_screenshot: " << e.what() << "\n";
        return 1;
    }
}
