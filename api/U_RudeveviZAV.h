// The client of the company's cloud API: reads its address and credentials from the
// integration catalogue, builds JSON documents from the database (cattle receipts,
// slaughter schedules, carcass weighings), sends them with HTTP Basic authentication,
// reads the reply and logs every exchange through the integration log package.
#pragma once

#include "api/Resultado.h"
#include "api/TextoJson.h"
#include "api/U_DataModuleRudeveviZAV.h"
#include "platform/data/database.h"
#include "platform/data/query.h"
#include "platform/data/variant.h"
#include "platform/http/http.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

// Identifiers under which the six operations are logged, in the order resolution
// compares them.
inline constexpr const char* idEnviarRecebimento = "enviarRecebimento (Ordem Compra Gado)";
inline constexpr const char* idExcluirRecebimento = "excluirRecebimento (Ordem Compra Gado)";
inline constexpr const char* idEnviarEscalaAbate = "enviarEscalaAbate (Data Abate)";
inline constexpr const char* idExcluirEscalaAbate = "excluirEscalaAbate (Data Abate)";
inline constexpr const char* idEnviarPesagensAbate = "enviarPesagensAbate (id_lote_abate)";
inline constexpr const char* idExcluirPesagensAbate = "excluirPesagensAbate (id_lote_abate)";

// The rows of an open query as a JSON array: one object per row from the first, one
// member per non-null column named in lower case; texts as strings, numbers as numbers,
// dates as "yyyy-mm-dd hh:nn:ss"; other column types are left out.
TJsonDocumento converterDataSet(data::Query& dataSet);

class tRudeveviZav {
public:
    // Reads the settings of the 'RUDEVEVIZAV' catalogue row. `tempoLeitura` is the read
    // time-out of each exchange.
    explicit tRudeveviZav(data::Database& dataBase,
                          std::chrono::milliseconds tempoLeitura = std::chrono::milliseconds(120000));
    virtual ~tRudeveviZav();
    tRudeveviZav(const tRudeveviZav&) = delete;
    tRudeveviZav& operator=(const tRudeveviZav&) = delete;

    TResultado integrarRecebimentoGado(double id_ordem_compra_gado, tOperacao operacao);
    TResultado integrarEscalaAbate(data::DateTime data_abate, tOperacao operacao);
    TResultado integrarPesagensAbate(double id_lote_abate, data::DateTime data_abate, tOperacao operacao);
    TResultado resolverIntegracao(double id_log);

private:
    void carregarConfiguracao();
    bool localizarRecurso(const std::string& nome);
    void criarClienteHttp();
    std::string executarRequisicao(const TJsonDocumento& documento);
    std::string gerarTextoJson(const TJsonDocumento& documento) const;
    TResultado interpretarRetorno(const TResultado& entrada);
    void definirModoOperacao(long long modo);
    void gravarLog(const std::string& chave, const std::string& identificador, const TResultado& resultado,
                   double idRecurso);
    void carregarContingencia(data::Query& query);

    void enviarRecebimento(double id_ordem_compra_gado, TResultado& resultado);
    void excluirRecebimento(double id_ordem_compra_gado, TResultado& resultado);
    void enviarEscalaAbate(data::DateTime data_abate, TResultado& resultado);
    void excluirEscalaAbate(data::DateTime data_abate, TResultado& resultado);
    void enviarPesagensAbate(double id_lote_abate, TResultado& resultado);
    void excluirPesagensAbate(double id_lote_abate, TResultado& resultado);

    // Steps shared by the six operations once the document is built: send (online),
    // interpret, log, raise a failure that carries a message.
    template <class Montar>
    void executarOperacao(const char* recurso, http::Method metodo, const char* identificador,
                          const std::string& chave, Montar montar, TResultado& resultado);

    tModoOperacao FModoOperacao = tonline;
    std::unique_ptr<http::Client> FHttpClient;
    data::Database& FDataBase;
    std::string FHost;
    // The whole port range fits; the catalogue's URL is checked for 1 to 65535.
    std::int32_t FPorta = 0;
    std::string FUsuario;
    std::string FSenha;
    std::string FServico;
    std::string FServicoHost;
    std::int32_t FServicoIdRecurso = 0;
    std::string SQLBuscaRecurso;
    bool FResolve = false;
    std::unique_ptr<data::Query> QBuscaRecurso;
    data::Variant FidRudeveviZAVContingencia;

    std::chrono::milliseconds FTempoLeitura;
    std::unique_ptr<TDMRudeveviZAV> FDataModule;
};
