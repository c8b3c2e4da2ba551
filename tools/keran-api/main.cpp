// keran-api --config FILE --user NAME OPERATION ...
//
//   recebimento --ordem ID [--excluir]
//   escala --data YYYY-MM-DD [--excluir]
//   pesagens --lote ID --data YYYY-MM-DD [--excluir]
//   resolver --log ID
//
// Runs one operation of the cloud API client as the given user (password from the
// configuration's [user:NAME] section, role password from [database]) and prints the
// result's fields, one per line, NAME=VALUE with line breaks written as \r and \n.
// The read time-out comes from [api] timeout_ms (default 120000). Exit status: 0 when
// the operation returned, 1 with its message when it raised, 2 for a usage error.
// Every run that reached the database leaves a row in the audit trail: the operation
// and its arguments, and whether it succeeded.
#include "api/U_RudeveviZAV.h"
#include "platform/config/config.h"
#include "session/Auditoria.h"
#include "tools/common/signed_session.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>

namespace {

int usage(const std::string& why = {}) {
    if (!why.empty())
        std::cerr << "keran-api: " << why << "\n";
    std::cerr << "usage: keran-api --config FILE --user NAME OPERATION\n"
                 "  recebimento --ordem ID [--excluir]\n"
                 "  escala --data YYYY-MM-DD [--excluir]\n"
                 "  pesagens --lote ID --data YYYY-MM-DD [--excluir]\n"
                 "  resolver --log ID\n";
    return 2;
}

struct UsageError {
    std::string why;
};

double id(const std::string& text, const char* option) {
    double v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size() || v < 0)
        throw UsageError{std::string(option) + " needs a number, not '" + text + "'"};
    return v;
}

data::DateTime date(const std::string& text) {
    int y = 0, m = 0, d = 0;
    char extra = 0;
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &extra) != 3 || m < 1 ||
        m > 12 || d < 1 || d > 31)
        throw UsageError{"--data needs a date YYYY-MM-DD, not '" + text + "'"};
    try {
        return data::encodeDate(y, m, d);
    } catch (const std::exception&) {
        throw UsageError{"--data needs a date YYYY-MM-DD, not '" + text + "'"};
    }
}

// One field per line: line breaks and backslashes escaped.
std::string oneLine(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    std::string configOption, user, operation;
    std::map<std::string, std::string> values;
    bool excluir = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--excluir") {
            excluir = true;
        } else if (a.rfind("--", 0) == 0) {
            if (i + 1 >= argc)
                return usage(a + " needs a value");
            const std::string v = argv[++i];
            if (a == "--config")
                configOption = v;
            else if (a == "--user")
                user = v;
            else if (a == "--ordem" || a == "--data" || a == "--lote" || a == "--log")
                values[a] = v;
            else
                return usage("unknown option " + a);
        } else if (operation.empty()) {
            operation = a;
        } else {
            return usage("unexpected argument " + a);
        }
    }
    if (user.empty() || operation.empty())
        return usage();
    auto need = [&](const char* option) -> const std::string& {
        auto it = values.find(option);
        if (it == values.end())
            throw UsageError{operation + " needs " + option};
        return it->second;
    };

    try {
        // Arguments are checked before anything is opened.
        std::function<TResultado(tRudeveviZav&)> run;
        const tOperacao op = excluir ? tDelete : tInsere;
        if (operation == "recebimento") {
            const double ordem = id(need("--ordem"), "--ordem");
            run = [=](tRudeveviZav& c) { return c.integrarRecebimentoGado(ordem, op); };
        } else if (operation == "escala") {
            const data::DateTime dia = date(need("--data"));
            run = [=](tRudeveviZav& c) { return c.integrarEscalaAbate(dia, op); };
        } else if (operation == "pesagens") {
            const double lote = id(need("--lote"), "--lote");
            const data::DateTime dia = date(need("--data"));
            run = [=](tRudeveviZav& c) { return c.integrarPesagensAbate(lote, dia, op); };
        } else if (operation == "resolver") {
            if (excluir)
                throw UsageError{"resolver takes no --excluir"};
            const double log = id(need("--log"), "--log");
            run = [=](tRudeveviZav& c) { return c.resolverIntegracao(log); };
        } else {
            throw UsageError{"unknown operation " + operation};
        }

        const auto config = config::Config::load(config::Config::locate(
            configOption.empty() ? std::nullopt : std::optional<std::string>(configOption)));
        const long long timeout = config.apiTimeoutMs();
        if (timeout < 1 || timeout > 24LL * 3600 * 1000)
            throw std::runtime_error("[api] timeout_ms must be from 1 to 86400000");

        const tools::SignedSession s(config, user);

        data::Database database("Data_Base");
        database.SetHandle(s.session());
        std::string detalhe = operation;
        for (const auto& [opcao, valor] : values)
            detalhe += " " + opcao + " " + valor;
        if (excluir)
            detalhe += " --excluir";
        const auditoria::Acao registro{auditoria::kKeranApi, {}, {}, detalhe};
        TResultado r;
        {
            tRudeveviZav cliente(database, std::chrono::milliseconds(timeout));
            auditoria::RegistraSeFalhar(registro, [&] { r = run(cliente); });
        }
        if (r.result)
            auditoria::Registra(registro, true);
        else
            auditoria::RegistraFalha(registro, r.mensagemRetorno);
        database.SetHandle(nullptr);

        std::cout << "result=" << (r.result ? "true" : "false") << "\n"
                  << "jsonEnvio=" << oneLine(r.jsonEnvio) << "\n"
                  << "jsonRetorno=" << oneLine(r.jsonRetorno) << "\n"
                  << "mensagemRetorno=" << oneLine(r.mensagemRetorno) << "\n"
                  << "situacaoIntegracao=" << oneLine(r.situacaoIntegracao) << "\n";
        return 0;
    } catch (const UsageError& e) {
        return usage(e.why);
    } catch (const std::exception& e) {
        std::cerr << "keran-api: " << e.what() << "\n";
        return 1;
    }
}
