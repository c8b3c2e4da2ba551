/*
 * Support code for the log viewer's tests. RelogioLocal rewrites TZ so the local clock reads a
 * chosen time of day, and restores it when destroyed. Banco loads fixture.sql, inserts log entries
 * and sub-items, and reads back the resolve procedure calls. Janela builds the viewer for one
 * resource, waits until it is active, and reads entry ids back from queries and from the grid.
 */
#include "log_support.h"

#include "hostdb_support.h"
#include "platform/ui/testing.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace logtest {

RelogioLocal::RelogioLocal(int hora, int minuto) {
    // The previous TZ is kept so the destructor can restore it, or unset it when there was none.
    if (const char* tz = std::getenv("TZ"))
        anterior_ = tz;
    const long long agora = static_cast<long long>(std::time(nullptr));
    // Target seconds of day minus the current UTC seconds of day, folded into (-43200, 43200]. For
    // example, a 10:00 target at 22:00 UTC gives 36000 - 79200 = -43200, which becomes 43200.
    long long delta = (hora * 3600LL + minuto * 60LL) - agora % 86400;
    if (delta > 43200)
        delta -= 86400;
    if (delta <= -43200)
        delta += 86400;
    // POSIX offsets count west of Greenwich: local = UTC - offset.
    const long long offset = -delta;
    const long long a = offset < 0 ? -offset : offset;
    char tz[64];
    // Writes the name, sign and h:mm:ss of the offset. For example, an offset of 12600 gives
    // "LOG+3:30:00", and an offset of -43200 gives "LOG-12:00:00", which is 10:00 in the example
    // above.
    std::snprintf(tz, sizeof tz, "LOG%c%lld:%02lld:%02lld", offset < 0 ? '-' : '+', a / 3600, a / 60 % 60,
                  a % 60);
    ::setenv("TZ", tz, 1);
    ::tzset();
}

RelogioLocal::~RelogioLocal() {
    if (anterior_)
        ::setenv("TZ", anterior_->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

Banco::Banco() {
    auto s = system();
    hostdb_test::runScript(*s, hostdb_test::sourceDir() / "tests" / "log" / "fixture.sql",
                           hostdb_test::testPasswords());
}

void Banco::entrada(const Entrada& e) {
    auto s = system();
    // Dividing minutos by 1440 turns minutes into days for SYSDATE arithmetic. An empty chave, or
    // an unset envio, retorno or idResolve, is bound as null, and nvl then supplies the default
    // documents.
    s->execute(
        "INSERT INTO keran_mat.integracao_log"
        " (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador,"
        "  chave_caracter, situacao, json_envio, json_retorno, mensagem_retorno, resolve_integracao,"
        "  id_resolve_integracao, informacoes)"
        " VALUES (:id, :recurso, SYSDATE + :minutos / 1440, SYSDATE + :minutos / 1440, :identificador,"
        "  :chave, :situacao, nvl(:envio, '{\"envio\":' || :id || '}'), nvl(:retorno, '{\"result\":1}'),"
        "  'Mensagem ' || :id,"
        "  :resolve, :id_resolve, 'Informado')",
        {{"id", kdb::Value(static_cast<double>(e.id))},
         {"recurso", kdb::Value(static_cast<double>(e.recurso))},
         {"minutos", kdb::Value(e.minutos)},
         {"identificador", kdb::Value(e.identificador)},
         {"chave", e.chave.empty() ? kdb::Value() : kdb::Value(e.chave)},
         {"situacao", kdb::Value(e.situacao)},
         {"envio", e.envio ? kdb::Value(*e.envio) : kdb::Value()},
         {"retorno", e.retorno ? kdb::Value(*e.retorno) : kdb::Value()},
         {"resolve", kdb::Value(static_cast<double>(e.resolve))},
         {"id_resolve", e.idResolve ? kdb::Value(static_cast<double>(*e.idResolve)) : kdb::Value()}});
}

void Banco::item(int id, int log, const std::string& chave, int resolve) {
    auto s = system();
    s->execute("INSERT INTO keran_mat.integracao_log_item"
               " (id_integracao_log_item, id_integracao_log, chave, situacao, arquivo_envio, arquivo_retorno,"
               "  mensagem_retorno, resolve_integracao, data_criacao)"
               " VALUES (:id, :log, :chave, 'Executada', '{}', '{}', 'Success', :resolve, SYSDATE)",
               {{"id", kdb::Value(static_cast<double>(id))},
                {"log", kdb::Value(static_cast<double>(log))},
                {"chave", kdb::Value(chave)},
                {"resolve", kdb::Value(static_cast<double>(resolve))}});
}

std::vector<std::string> Banco::chamadas() {
    std::vector<std::string> out;
    // Rows come back in the table's ordem column order, which chamadas treats as the order of the
    // calls.
    for (const std::string& l :
         linhas("SELECT procedimento || ':' || id FROM keran_mat.chamada_resolve ORDER BY ordem"))
        out.push_back(l);
    return out;
}

Janela::Janela(Banco& banco, int recurso_) : lib(banco), recurso(recurso_) {
    // The lambda reads recurso each time it is called, so a later change to recurso reaches the
    // window.
    janela = new TF_ConsoleIntegracaoDetalheLog([this] { return data::Variant(recurso); });
    // The application takes ownership of the window, and the destructor releases it.
    ui::Application::Instance().Own(janela);
    janela->Created();
    janela->Show();
    // Blocks until the window is active, so tests do not act on it before it is ready.
    ui::waitActive(*janela);
}

Janela::~Janela() {
    janela->Release();
}

std::vector<int> Janela::ids(data::Query& q, const char* campo) {
    std::vector<int> out;
    // A query that is not open gives an empty list.
    if (!q.Active())
        return out;
    // Fetching every row first lets FetchedCount cover the whole result.
    q.FetchAll();
    const int c = q.FieldByName(campo).Index();
    for (int r = 0; r < q.FetchedCount(); ++r)
        out.push_back(static_cast<int>(data::Variant::FromValue(q.Cell(r, c)).AsFloat()));
    return out;
}

std::vector<int> Janela::marcados(data::Query& q, const char* campo) {
    std::vector<int> out;
    q.FetchAll();
    const int c = q.FieldByName(campo).Index();
    const int s = q.FieldByName("SELECIONADO").Index();
    for (int r = 0; r < q.FetchedCount(); ++r)
        if (data::Variant::FromValue(q.Cell(r, s)).AsFloat() == 1)
            out.push_back(static_cast<int>(data::Variant::FromValue(q.Cell(r, c)).AsFloat()));
    return out;
}

int Janela::linha(int id) {
    ui::DBGrid& g = *janela->view_log;
    // Only rows the model has already loaded are scanned here. Unlike mostrados, this does not
    // fetch further batches.
    for (int r = 0; r < g.model()->rowCount(); ++r)
        if (g.CellValue(r, "ID_INTEGRACAO_LOG").AsFloat() == id)
            return r;
    return -1;
}

QString Janela::celula(int id, const char* coluna) {
    const int r = linha(id);
    const int c = janela->view_log->ColumnIndex(coluna);
    return r < 0 || c < 0 ? QString() : janela->view_log->CellText(r, c);
}

std::vector<int> Janela::mostrados() {
    std::vector<int> out;
    ui::DBGrid& g = *janela->view_log;
    // Pulls every pending batch so that rows beyond the first fetch are counted too.
    while (g.model()->canFetchMore({}))
        g.model()->fetchMore({});
    for (int r = 0; r < g.model()->rowCount(); ++r)
        if (!g.isRowHidden(r))
            out.push_back(static_cast<int>(g.CellValue(r, "ID_INTEGRACAO_LOG").AsFloat()));
    return out;
}

void Janela::escolhePeriodo(int indice) {
    janela->combo_periodos->setCurrentIndex(indice);
    // setCurrentIndex does not emit activated, so it is emitted here to run the same handler a
    // user's choice would.
    emit janela->combo_periodos->activated(indice);
}

} // namespace logtest
