// What the log viewer's tests stand on: a copy of the console's test database with the
// viewer's own resources (fixture.sql), log entries placed relative to the server's
// clock, a local clock set to a chosen time of day, and the viewer shown offscreen over
// the library's session.
#pragma once

#include "biblioteca_teste.h"
#include "console_support.h"
#include "log/U_ConsoleIntegracaoDetalheLog.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace logtest {

// Sets the process's local time zone so that the local clock, which both the engine's
// SYSDATE and the workstation's date follow, reads `hora:minuto` now; puts TZ back on
// destruction. The date may move by a day.
class RelogioLocal {
public:
    RelogioLocal(int hora, int minuto);
    ~RelogioLocal();
    RelogioLocal(const RelogioLocal&) = delete;
    RelogioLocal& operator=(const RelogioLocal&) = delete;

private:
    std::optional<std::string> anterior_;
};

struct Entrada {
    Entrada(int id_, int recurso_, double minutos_ = 0, std::string chave_ = "1",
            std::string situacao_ = "Executada", int resolve_ = 0)
        : id(id_), recurso(recurso_), minutos(minutos_), chave(std::move(chave_)),
          situacao(std::move(situacao_)), resolve(resolve_) {}
    int id;
    int recurso;
    double minutos; // data_criacao_log: SYSDATE plus these minutes
    std::string chave;
    std::string situacao;
    int resolve;
    std::optional<int> idResolve;
    std::string identificador = "Teste";
    // The sent document and the reply; unset: {"envio":id} and {"result":1}.
    std::optional<std::string> envio;
    std::optional<std::string> retorno;
};

class Banco : public consoletest::BancoTeste {
public:
    Banco();
    void entrada(const Entrada& e);
    // A sub-item of entry `log`.
    void item(int id, int log, const std::string& chave, int resolve = 0);
    // Calls of the resolve procedures: "PROCEDURE:id", oldest first.
    std::vector<std::string> chamadas();
};

// The viewer of one resource, created as the console creates it and shown modeless.
class Janela {
public:
    Janela(Banco& banco, int recurso);
    ~Janela();
    Janela(const Janela&) = delete;
    Janela& operator=(const Janela&) = delete;

    TF_ConsoleIntegracaoDetalheLog& operator*() { return *janela; }
    TF_ConsoleIntegracaoDetalheLog* operator->() { return janela; }

    // Ids of the entries (or of the sub-items) in the query, in its order.
    std::vector<int> ids(data::Query& q, const char* campo = "ID_INTEGRACAO_LOG");
    // Ids of the rows whose SELECIONADO is 1.
    std::vector<int> marcados(data::Query& q, const char* campo = "ID_INTEGRACAO_LOG");
    // The view row of an entry, -1 when the view does not hold it.
    int linha(int id);
    void escolhePeriodo(int indice);
    // The text of an entry's cell in a column of the view ("" when the view lacks it).
    QString celula(int id, const char* coluna);
    // Ids of the entries the view shows (rows the grid's filter hides left out).
    std::vector<int> mostrados();

    consoletest::Biblioteca lib;
    int recurso;
    TF_ConsoleIntegracaoDetalheLog* janela = nullptr;
};

} // namespace logtest
