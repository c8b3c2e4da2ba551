// keran-sql: the engine's SQL shell. Runs the given scripts (or standard input)
// statement by statement, prints result sets, prints errors as their ORA text on
// standard error and exits with 1 when any statement failed; a lost server connection
// (ORA-03113) ends the run at once. Passwords come only from the configuration file.
//
// --create makes the configured database: a directory, or a database on a server,
// whose administrator's URL (its login may create databases and roles) is read from the
// first line of standard input so it never shows on a command line.
#include "engine/kdb.h"
#include "platform/config/config.h"
#include "tools/common/configured_database.h"
#include "tools/keran-sql/script.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

namespace {

// The session is gone (ORA-03113): nothing more can run, and the server has rolled back
// whatever was not committed.
struct ConnectionLost {
    // The lost connection's message, which main prints before exiting with 1.
    std::string text;
};

struct Options {
    std::optional<std::string> config;
    std::string user;
    bool csv = false;
    bool create = false;
    std::vector<std::string> scripts;
};

void usage(std::ostream& out) {
    out << "usage: keran-sql --config FILE --user NAME [--csv] [SCRIPT...]\n"
           "       keran-sql --create --config FILE\n";
}

// Accepts "--config FILE" or "--config=FILE" (substr(9) skips "--config="), and the same two forms
// for --user. A repeated option keeps its last value. "-" and any argument not starting with '-'
// are scripts, kept in order.
Options parseArguments(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the following argument and advances i so the loop skips it; throws if the option
        // is the last argument.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error("option " + a + " needs a value");
            return argv[++i];
        };
        if (a == "--config")
            o.config = next();
        else if (a.rfind("--config=", 0) == 0)
            o.config = a.substr(9);
        else if (a == "--user")
            o.user = next();
        else if (a.rfind("--user=", 0) == 0)
            o.user = a.substr(7);
        else if (a == "--csv")
            o.csv = true;
        else if (a == "--create")
            o.create = true;
        else if (a == "--help" || a == "-h") {
            usage(std::cout);
            // Exits at once with status 0, even if later arguments are invalid.
            std::exit(0);
        } else if (!a.empty() && a[0] == '-' && a != "-")
            throw std::runtime_error("unknown option " + a);
        else
            o.scripts.push_back(a);
    }
    return o;
}

// Runs statements on one session. headerDone_ records whether the current CSV result set has
// printed its header.
class Shell {
public:
    Shell(kdb::Session& session, bool csv) : session_(session), csv_(csv) {}

    // Runs every statement of the text; returns false when any failed.
    bool run(std::istream& in) {
        // addLine returns statements as soon as they are complete; finish() returns whatever text
        // is left when the input ends.
        kdb::ScriptSplitter splitter;
        std::string line;
        bool ok = true;
        while (std::getline(in, line)) {
            // Lines ending in CRLF lose their CR before splitting.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            for (const auto& st : splitter.addLine(line))
                ok = runOne(st.text) && ok;
        }
        for (const auto& st : splitter.finish())
            ok = runOne(st.text) && ok;
        return ok;
    }

private:
    // A kdb::Error is printed as its own text, and any other exception is wrapped as an ORA
    // internal error with its message in brackets. A lost connection is rethrown as ConnectionLost
    // to end the whole run.
    bool runOne(const std::string& text) {
        try {
            auto st = session_.prepare(text);
            st->execute();
            if (st->isQuery())
                printRows(*st);
            else if (!csv_)
                std::cout << st->rowsAffected() << (st->rowsAffected() == 1 ? " row" : " rows")
                          << " affected\n";
            return true;
        } catch (const kdb::Error& e) {
            if (tools::connectionLost(e))
                throw ConnectionLost{e.what()};
            std::cerr << e.what() << "\n";
        } catch (const std::exception& e) {
            std::cerr << kdb::oraError(kdb::ora::Internal,
                                       std::string("internal error code, arguments: [") + e.what() + "]")
                             .what()
                      << "\n";
        }
        return false;
    }

    // Table mode keeps every row to work out column widths. CSV mode prints each row at once and
    // pushes an empty placeholder only so that rows.empty() marks the first row.
    void printRows(kdb::Statement& st) {
        const auto& cols = st.columns();
        std::vector<std::vector<std::string>> rows;
        while (st.fetch()) {
            std::vector<std::string> row;
            for (std::size_t i = 0; i < cols.size(); ++i)
                row.push_back(kdb::shell::displayValue(st.value(i)));
            if (csv_) {
                // The header goes before the first row, or at the end when the query returned no
                // rows, so each CSV result set has exactly one header. Resetting headerDone_ lets
                // the next query print its own.
                if (rows.empty() && !headerDone_)
                    printCsvHeader(cols);
                printCsvRow(row);
                rows.emplace_back();
            } else {
                rows.push_back(std::move(row));
            }
        }
        if (csv_) {
            if (rows.empty() && !headerDone_)
                printCsvHeader(cols);
            headerDone_ = false;
            return;
        }
        // Widths start at each column name's display width and grow to the widest cell.
        std::vector<std::size_t> width(cols.size());
        for (std::size_t i = 0; i < cols.size(); ++i)
            width[i] = kdb::shell::displayWidth(cols[i].name);
        for (const auto& r : rows)
            for (std::size_t i = 0; i < r.size(); ++i)
                width[i] = std::max(width[i], kdb::shell::displayWidth(r[i]));
        // Each cell except the last is padded to its column width plus one space, and the last is
        // not padded at all. For example, with widths [4,2], "ab","x" prints "ab" followed by
        // three spaces and then "x".
        auto printLine = [&](const std::vector<std::string>& cells) {
            for (std::size_t i = 0; i < cells.size(); ++i) {
                std::cout << cells[i];
                if (i + 1 < cells.size())
                    std::cout << std::string(width[i] - kdb::shell::displayWidth(cells[i]) + 1, ' ');
            }
            std::cout << "\n";
        };
        std::vector<std::string> header, dashes;
        for (std::size_t i = 0; i < cols.size(); ++i) {
            header.push_back(cols[i].name);
            dashes.push_back(std::string(width[i], '-'));
        }
        printLine(header);
        printLine(dashes);
        for (const auto& r : rows)
            printLine(r);
        std::cout << "\n" << rows.size() << (rows.size() == 1 ? " row" : " rows") << " selected\n\n";
    }

    void printCsvHeader(const std::vector<kdb::ColumnInfo>& cols) {
        for (std::size_t i = 0; i < cols.size(); ++i)
            std::cout << (i ? "," : "") << kdb::shell::csvField(cols[i].name);
        // CSV lines end in CRLF, and each field is formatted by csvField.
        std::cout << "\r\n";
        headerDone_ = true;
    }

    void printCsvRow(const std::vector<std::string>& row) {
        for (std::size_t i = 0; i < row.size(); ++i)
            std::cout << (i ? "," : "") << kdb::shell::csvField(row[i]);
        std::cout << "\r\n";
    }

    kdb::Session& session_;
    bool csv_;
    bool headerDone_ = false;
};

} // namespace

// With --create, only the database is made, and no scripts run. Otherwise --user and that user's
// configured password are needed to connect, and the scripts run in order.
int main(int argc, char** argv) {
    try {
        Options o = parseArguments(argc, argv);
        config::Config cfg = config::Config::load(config::Config::locate(o.config));
        if (o.create) {
            auto password = cfg.userPassword("SYSTEM");
            // Creating needs a non-empty SYSTEM password, which becomes the new database's
            // password.
            if (!password || password->empty())
                throw std::runtime_error("no password for SYSTEM ([user:SYSTEM] password) in " +
                                         cfg.file().string());
            if (auto server = cfg.databaseServer()) {
                std::string adminUrl;
                // Only the first line of standard input is read, and it must not be empty.
                if (!std::getline(std::cin, adminUrl) || adminUrl.empty())
                    throw std::runtime_error("--create on a server reads the server administrator's URL from "
                                             "standard input");
                // The configuration checked the URL: its database is what follows the last '/'.
                const std::string name = server->substr(server->rfind('/') + 1);
                auto db = kdb::Database::createOnServer(adminUrl, name, *password);
                std::cout << "database created at " << db->url() << "\n";
                return 0;
            }
            kdb::Database::create(cfg.databasePath(), *password);
            std::cout << "database created at " << cfg.databasePath().string() << "\n";
            return 0;
        }
        // This check comes after --create, so creating needs no --user.
        if (o.user.empty()) {
            usage(std::cerr);
            return 1;
        }
        auto password = cfg.userPassword(o.user);
        // Only a missing password is refused here; unlike --create, an empty one is passed to
        // connect.
        if (!password)
            throw std::runtime_error("no password for user " + o.user + " in " + cfg.file().string());
        auto db = tools::openDatabase(cfg);
        auto session = db->connect(o.user, *password);
        Shell shell(*session, o.csv);
        bool ok = true;
        // With no scripts, standard input runs; a "-" in the list runs standard input at that
        // point.
        if (o.scripts.empty()) {
            ok = shell.run(std::cin);
        } else {
            for (const auto& path : o.scripts) {
                if (path == "-") {
                    ok = shell.run(std::cin) && ok;
                    continue;
                }
                std::ifstream in(path);
                // An unreadable script counts as a failure, and the remaining scripts still run.
                if (!in) {
                    std::cerr << "keran-sql: cannot read " << path << "\n";
                    ok = false;
                    continue;
                }
                ok = shell.run(in) && ok;
            }
        }
        // Work left uncommitted by the script is rolled back, as when a session ends.
        return ok ? 0 : 1;
    } catch (const ConnectionLost& e) {
        std::cerr << e.text << "\n";
    } catch (const kdb::Error& e) {
        std::cerr << e.what() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "keran-sql: " << e.what() << "\n";
    }
    // Reached only from the catch blocks: every error ends with status 1.
    return 1;
}
