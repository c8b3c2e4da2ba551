/*
 * Builds JSON documents from database queries (an order's receipt, a day's lots, a lot's
 * weighings), sends them to a cloud API and logs every exchange. Each public operation first reads
 * its production line's settings and returns an empty result when the integration switch is off.
 * Otherwise it fixes the online or offline mode and the open contingency. executarOperacao then
 * finds the API resource and has a lambda open the source queries and turn them, through
 * converterDataSet, into one document. It sends that document unless offline, reads the reply with
 * interpretarResposta, writes the log, and throws when the reply failed with a message.
 * resolverIntegracao replays a logged exchange from its identifier and key.
 */
#include "api/U_RudeveviZAV.h"

#include "api/TextosRudeveviZAV.h"
#include "platform/data/error.h"
#include "platform/data/field.h"
#include "platform/data/string_list.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Replies larger than this are refused: they would only fill memory and the log.
constexpr std::size_t maiorResposta = 16u << 20;

// Member names are the column names in lower case, so a column aliased cnpj gives "cnpj".
std::string minusculas(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string dataHoraJson(data::DateTime valor) {
    const data::DateTimeParts p = data::decodeDateTime(valor);
    char buf[32];
    // The document form of a date and time: year first, then a space before the time.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return buf;
}

std::string dataChave(data::DateTime valor) {
    const data::DateTimeParts p = data::decodeDateTime(valor);
    char buf[16];
    // The log key of a date, day first; chaveData parses exactly this form back.
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", p.day, p.month, p.year);
    return buf;
}

// A log key read back as the id it was written from.
double chaveNumero(const std::string& chave) {
    double v = 0;
    const char* fim = chave.data() + chave.size();
    // The whole key must parse: "123" gives 123, while "" or "12a" throw. Keys come from
    // textoNumero, which writes whole ids as plain digits.
    const auto [p, ec] = std::from_chars(chave.data(), fim, v);
    if (chave.empty() || ec != std::errc() || p != fim)
        throw ERudeveviZav("'" + chave + "' não é um valor numérico válido");
    return v;
}

// A log key read back as the dd/mm/yyyy date it was written from.
data::DateTime chaveData(const std::string& chave) {
    int d = 0, m = 0, a = 0;
    char resto = 0;
    // Exactly ten characters with slashes at positions 2 and 5, and sscanf must fill exactly three
    // fields.
    const bool forma = chave.size() == 10 && chave[2] == '/' && chave[5] == '/' &&
                       std::sscanf(chave.c_str(), "%2d/%2d/%4d%c", &d, &m, &a, &resto) == 3;
    if (forma && m >= 1 && m <= 12 && d >= 1 && a >= 1) {
        static const int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // Day 29 of month 2 passes only in a leap year, one divisible by 4 and not by 100, or
        // divisible by 400.
        const bool bissexto = (a % 4 == 0 && a % 100 != 0) || a % 400 == 0;
        if (d <= dias[m - 1] + (m == 2 && bissexto ? 1 : 0))
            return data::encodeDate(a, m, d);
    }
    throw ERudeveviZav("'" + chave + "' não é uma data válida");
}

// The integration switch of a production line: its column read as an integer is 1.
bool utilizaIntegracaoApi(data::Query& q) {
    // Any other value, 0 or 2 alike, turns the integration off for the operation.
    return q.FieldByName("utiliza_integ_api_quorvale").AsInteger() == 1;
}

long long modoOperacaoIntegracao(data::Query& q) {
    return q.FieldByName("modo_operacao_integracao").AsInteger();
}

// The query is closed first so that the next Open uses the new parameter value.
void reabrir(data::Query& q, const char* parametro, double valor) {
    q.Close();
    q.ParamByName(parametro).SetAsFloat(valor);
    q.Open();
}

// Date parameters carry the day alone: a time of day in the caller's value is dropped,
// so the day's rows match whatever the clock said when the caller asked.
void reabrirData(data::Query& q, const char* parametro, data::DateTime valor) {
    q.Close();
    q.ParamByName(parametro).SetAsDateTime(std::trunc(valor));
    q.Open();
}

} // namespace

// Turns every row of an open query into a JSON object in an array, rewinding first. Column kinds
// are read once, before the rows: text as text, numbers as numbers, dates as formatted text,
// untyped columns by each value's own kind, and other types not at all. A null field gives no
// member, so rows of one query may carry different members. An empty query gives [].
TJsonDocumento converterDataSet(data::Query& dataSet) {
    enum class Forma { Nenhuma, Texto, Numero, Data, PeloValor };
    const int n = dataSet.FieldCount();
    std::vector<std::string> nomes(n);
    std::vector<Forma> formas(n);
    std::vector<data::Field*> campos(n);
    for (int i = 0; i < n; ++i) {
        data::Field& f = dataSet.Fields(i);
        campos[i] = &f;
        nomes[i] = minusculas(f.FieldName());
        switch (f.DataType()) {
        case data::FieldType::String:
            formas[i] = Forma::Texto;
            break;
        case data::FieldType::Float:
        case data::FieldType::Integer:
            formas[i] = Forma::Numero;
            break;
        case data::FieldType::DateTime:
            formas[i] = Forma::Data;
            break;
        case data::FieldType::Unknown:
            formas[i] = Forma::PeloValor; // an expression whose first rows were null
            break;
        default:
            formas[i] = Forma::Nenhuma; // long text, binary, boolean: no member
            break;
        }
    }

    TJsonDocumento linhas = TJsonDocumento::array();
    dataSet.First();
    while (!dataSet.Eof()) {
        TJsonDocumento linha = TJsonDocumento::object();
        for (int i = 0; i < n; ++i) {
            if (formas[i] == Forma::Nenhuma || campos[i]->IsNull())
                continue;
            switch (formas[i]) {
            case Forma::Texto:
                linha.emplace(nomes[i], campos[i]->AsString());
                break;
            case Forma::Numero:
                // Numbers wider than a double keep their exact decimal digits through numeroExato.
                if (campos[i]->IsWideNumber()) {
                    linha.emplace(nomes[i], numeroExato(campos[i]->AsDecimalText()));
                } else {
                    // Whole numbers keep all their digits (a double writes 15).
                    const double v = campos[i]->AsFloat();
                    // The double form would write whole values from 1e15 up as "1e+15", so they
                    // are stored as 64-bit integers instead; the 9e18 limit keeps the cast inside
                    // the 64-bit range. Smaller whole values already print as plain digits.
                    if (v == std::trunc(v) && std::fabs(v) >= 1e15 && std::fabs(v) < 9e18)
                        linha.emplace(nomes[i], static_cast<std::int64_t>(v));
                    else
                        linha.emplace(nomes[i], v);
                }
                break;
            case Forma::Data:
                linha.emplace(nomes[i], dataHoraJson(campos[i]->AsDateTime()));
                break;
            case Forma::PeloValor: {
                const kdb::Value& v = campos[i]->Raw();
                // Each value decides its own form. Text stays text, a number a double holds
                // exactly stays that double, a wider number becomes its digits, and a date is
                // formatted. Any other kind gives no member.
                if (v.kind() == kdb::Value::Kind::Text)
                    linha.emplace(nomes[i], v.text());
                else if (v.kind() == kdb::Value::Kind::Number && data::doubleHoldsExactly(v.decimal()))
                    linha.emplace(nomes[i], v.number());
                else if (v.kind() == kdb::Value::Kind::Number)
                    linha.emplace(nomes[i], numeroExato(data::decimalText(v.decimal())));
                else if (v.kind() == kdb::Value::Kind::Date)
                    linha.emplace(nomes[i], dataHoraJson(v.dateSerial()));
                break;
            }
            case Forma::Nenhuma:
                break;
            }
        }
        // Every row adds an object, even an empty one when all its fields are null.
        linhas.push_back(std::move(linha));
        dataSet.Next();
    }
    return linhas;
}

// ------------------------------------------------------------ life cycle and settings

tRudeveviZav::tRudeveviZav(data::Database& dataBase, std::chrono::milliseconds tempoLeitura)
    : FDataBase(dataBase), FTempoLeitura(tempoLeitura) {
    // Each client works with its own data module; the process-wide reference names the
    // newest one, so a second client never frees the queries of the first.
    FDataModule = std::make_unique<TDMRudeveviZAV>();
    DMRudeveviZAV = FDataModule.get();
    // If loading the settings throws, the shared reference goes back to null only while it still
    // names this module, and the exception continues.
    try {
        carregarConfiguracao();
    } catch (...) {
        if (DMRudeveviZAV == FDataModule.get())
            DMRudeveviZAV = nullptr;
        throw;
    }
    SQLBuscaRecurso = rudevevizav::textos::BuscaRecurso;
    // A separate query for resource lookups on the same database; localizarRecurso rewrites its
    // text on every call.
    QBuscaRecurso = std::make_unique<data::Query>(FDataBase.DatabaseName());
    QBuscaRecurso->SQL().Add(SQLBuscaRecurso);
    FResolve = false;
}

// Release order: HTTP client, lookup query, the shared reference (only if it still names this
// module), then the module. The password is wiped last.
tRudeveviZav::~tRudeveviZav() {
    FHttpClient.reset();
    QBuscaRecurso.reset();
    if (DMRudeveviZAV == FDataModule.get())
        DMRudeveviZAV = nullptr;
    FDataModule.reset();
    http::wipe(FSenha);
}

void tRudeveviZav::carregarConfiguracao() {
    data::Query q(FDataBase.DatabaseName());
    q.SQL().Assign(rudevevizav::textos::Configuracao);
    q.Open();
    if (q.IsEmpty())
        return; // no cloud API configured: every operation will do nothing

    FHost = q.FieldByName("host").AsString();
    const std::string porta = q.FieldByName("porta").AsString();
    long long valor = 0;
    const char* fim = porta.data() + porta.size();
    // The port is the text after the URL's second colon and must be a whole number from 1 to
    // 65535: "8080" passes, while "", "0", "80x" or "70000" throw.
    const auto [p, ec] = std::from_chars(porta.data(), fim, valor);
    if (porta.empty() || ec != std::errc() || p != fim || valor < 1 || valor > 65535)
        throw ERudeveviZav("Porta de comunicação não detectada na url RudeveviZAV\" Por favor verifique");
    FPorta = static_cast<std::int32_t>(valor);
    FUsuario = q.FieldByName("usuario").AsString();
    FSenha = q.FieldByName("senha").AsString();
}

// Returns true when the resource exists, setting its id, procedure text, target address and a
// fresh HTTP client. Otherwise the same query is reused to look for the API itself. If the API is
// there, the resource is missing and this throws. If the API is absent, nothing is set up and the
// operation is skipped.
bool tRudeveviZav::localizarRecurso(const std::string& nome) {
    data::Query& q = *QBuscaRecurso;
    q.Close();
    // The text is cleared and rebuilt on each call because an earlier miss may have left the API
    // lookup in it.
    q.SQL().Clear();
    q.SQL().Add(SQLBuscaRecurso);
    q.ParamByName("NOME_RECURSO").SetAsString(nome);
    q.Open();
    if (!q.IsEmpty()) {
        FServicoIdRecurso = static_cast<std::int32_t>(q.FieldByName("ID_INTEGRACAO_RECURSO").AsInteger());
        FServico = q.FieldByName("STORED_PROCEDURE").AsString();
        // The target is the host and the procedure text joined with nothing between them.
        FServicoHost = FHost + FServico;
        criarClienteHttp();
        return true;
    }

    FServico.clear();
    q.Close();
    q.SQL().Assign(rudevevizav::textos::BuscaApi);
    q.Open();
    if (!q.IsEmpty())
        throw ERudeveviZav("Recurso " + nome + " não parametrizado na RudeveviZAV! Por forvor verifique");
    return false;
}

// Each located resource gets a new client, using the settings' host and port as proxy, the read
// timeout given at construction and the reply size cap.
void tRudeveviZav::criarClienteHttp() {
    FHttpClient = std::make_unique<http::Client>();
    FHttpClient->setProxy(FHost, FPorta);
    FHttpClient->setReadTimeout(FTempoLeitura);
    FHttpClient->setMaxReplyBytes(maiorResposta);
}

std::string tRudeveviZav::gerarTextoJson(const TJsonDocumento& documento) const {
    // Qualified with :: because this member's own name hides the free function.
    return ::gerarTextoJson(documento);
}

std::string tRudeveviZav::executarRequisicao(const TJsonDocumento& documento) {
    const std::string texto = gerarTextoJson(documento);
    std::string retorno;
    try {
        // Headers are reset and set again for each request, and the body is sent with basic
        // authentication.
        FHttpClient->resetHeaders();
        FHttpClient->setContentType("application/json");
        FHttpClient->setBasicAuth(FUsuario, FSenha);
        const http::Response resposta = FHttpClient->send(FServicoHost, texto);
        // Bytes that are not UTF-8 become U+FFFD; the reply is then read as any other.
        retorno = http::decodeUtf8(resposta.body);
    } catch (const http::ProtocolError& e) {
        // Transport and protocol failures become plain text that starts with "Erro na requisição"
        // and the procedure text. That is not JSON, so interpretarResposta records a failure with
        // this text as its message, and executarOperacao throws it.
        retorno = "Erro na requisição" + FServico + http::decodeUtf8(e.body());
    } catch (const http::Error& e) {
        retorno = "Erro na requisição" + FServico + e.what();
    }
    // The client is dropped after each request; the next operation creates it again in
    // localizarRecurso.
    FHttpClient.reset();
    return retorno;
}

TResultado tRudeveviZav::interpretarRetorno(const TResultado& entrada) {
    // The mode and resolution flag of the current operation pick the situation word.
    TResultado saida = interpretarResposta(entrada, FModoOperacao, FResolve);
    FHttpClient.reset();
    return saida;
}

void tRudeveviZav::definirModoOperacao(long long modo) {
    // Any nonzero setting means offline, so 1 and 2 alike skip the request.
    FModoOperacao = modo != 0 ? toffline : tonline;
}

// ------------------------------------------------------------ log and contingency

void tRudeveviZav::gravarLog(const std::string& chave, const std::string& identificador,
                             const TResultado& resultado, double idRecurso) {
    // A missing contingency is logged as 0, not null.
    if (FidRudeveviZAVContingencia.IsNull())
        FidRudeveviZAVContingencia = data::Variant(0);
    data::Query& q = FDataModule->Q_InsereLog;
    q.ParamByName("p_id_integracao_recurso").SetAsFloat(idRecurso);
    q.ParamByName("p_identificador").SetAsString(identificador);
    q.ParamByName("p_chave").SetAsString(chave);
    q.ParamByName("p_situacao").SetAsString(resultado.situacaoIntegracao);
    q.ParamByName("p_jsonenvio").SetAsString(resultado.jsonEnvio);
    q.ParamByName("p_jsonretorno").SetAsString(resultado.jsonRetorno);
    q.ParamByName("p_mensagemretorno").SetAsString(resultado.mensagemRetorno);
    // Every entry written here is marked as not resolving a pending entry.
    q.ParamByName("p_resolve_pendencia").SetAsInteger(0);
    q.ParamByName("p_id_rudevevizav_contingencia").SetValue(FidRudeveviZAVContingencia);
    q.ExecSQL();
}

void tRudeveviZav::carregarContingencia(data::Query& query) {
    data::Query& q = FDataModule->Q_RudeveviZav_Contingencia;
    q.Close();
    // The line id comes from the settings row that the caller just opened.
    data::Field& linha = query.FieldByName("id_linha_producao");
    if (linha.IsNull())
        throw ERudeveviZav("id_linha_producao nulo não pode ser convertido em número inteiro");
    q.ParamByName("id_linha_producao").SetAsInteger(linha.AsInteger());
    q.Open();
    // This is null when the line has no open contingency, and gravarLog then writes 0.
    FidRudeveviZAVContingencia = q.FieldByName("id_rudevevizav_contingencia").AsVariant();
}

// ------------------------------------------------------------ public operations

TResultado tRudeveviZav::integrarRecebimentoGado(double id_ordem_compra_gado, tOperacao operacao) {
    TResultado resultado;
    data::Query& q = FDataModule->Q_LinhaProducaoOrdemCompra;
    reabrir(q, "id_ordem_compra_gado", id_ordem_compra_gado);
    // With the integration off, the result is an empty TResultado with result false, and nothing
    // is sent or logged.
    if (!utilizaIntegracaoApi(q))
        return resultado;
    // An order on an integrating line must carry its integration id before anything is sent.
    if (q.FieldByName("id_ordem_compra_integracao").IsNull())
        throw ERudeveviZav("Ordem de Compra Integração não Informada!");
    definirModoOperacao(modoOperacaoIntegracao(q));
    // Mode and contingency must be set before the send or delete, because executarOperacao and
    // gravarLog read them.
    carregarContingencia(q);
    if (operacao == tInsere)
        enviarRecebimento(id_ordem_compra_gado, resultado);
    else
        excluirRecebimento(id_ordem_compra_gado, resultado);
    return resultado;
}

TResultado tRudeveviZav::integrarEscalaAbate(data::DateTime data_abate, tOperacao operacao) {
    TResultado resultado;
    data::Query& q = FDataModule->Q_LinhaProducao;
    // The day's lines are read through Q_LinhaProducao, whose single aggregate row stands for all
    // of them.
    reabrirData(q, "data_abate", data_abate);
    if (!utilizaIntegracaoApi(q))
        return resultado;
    definirModoOperacao(modoOperacaoIntegracao(q));
    carregarContingencia(q);
    if (operacao == tInsere)
        enviarEscalaAbate(data_abate, resultado);
    else
        excluirEscalaAbate(data_abate, resultado);
    return resultado;
}

TResultado tRudeveviZav::integrarPesagensAbate(double id_lote_abate, data::DateTime data_abate,
                                               tOperacao operacao) {
    TResultado resultado;
    data::Query& q = FDataModule->Q_LinhaProducao;
    // The line is chosen by the day, not by the lot; the lot id only selects the documents.
    reabrirData(q, "data_abate", data_abate);
    if (!utilizaIntegracaoApi(q))
        return resultado;
    definirModoOperacao(modoOperacaoIntegracao(q));
    carregarContingencia(q);
    if (operacao == tInsere)
        enviarPesagensAbate(id_lote_abate, resultado);
    else
        excluirPesagensAbate(id_lote_abate, resultado);
    return resultado;
}

// ------------------------------------------------------------ send and delete

template <class Montar>
void tRudeveviZav::executarOperacao(const char* recurso, http::Method metodo, const char* identificador,
                                    const std::string& chave, Montar montar, TResultado& resultado) {
    // With neither the resource nor the API configured, nothing is built, sent or logged, and
    // resultado stays as it was.
    if (!localizarRecurso(recurso))
        return;
    try {
        // Building the document opens the source queries. A failure there or in the request drops
        // the HTTP client and propagates without a log entry.
        const TJsonDocumento documento = montar();
        if (FModoOperacao == tonline) {
            FHttpClient->setMethod(metodo);
            // Offline, jsonRetorno stays empty, and interpretarResposta turns that into success
            // with the situation Offline.
            resultado.jsonRetorno = executarRequisicao(documento);
        }
        resultado.jsonEnvio = gerarTextoJson(documento);
        // The whole result is replaced, so success, message and situation all come from the reply.
        resultado = interpretarRetorno(resultado);
    } catch (...) {
        FHttpClient.reset();
        throw;
    }
    // The log is written before any throw, so a failed exchange is still recorded with its reply.
    gravarLog(chave, identificador, resultado, FServicoIdRecurso);
    // A failure with an empty message, such as a reply whose status is null, is logged but not
    // thrown.
    if (!resultado.result && !resultado.mensagemRetorno.empty())
        throw ERudeveviZav(resultado.mensagemRetorno);
}

void tRudeveviZav::enviarRecebimento(double id_ordem_compra_gado, TResultado& resultado) {
    // The key is the id in the documents' number form, so 123.0 gives "123", which chaveNumero
    // reads back.
    executarOperacao(
        "Recebimento", http::Method::Put, idEnviarRecebimento, textoNumero(id_ordem_compra_gado),
        [&] {
            TDMRudeveviZAV& dm = *FDataModule;
            struct Membro {
                const char* nome;
                data::Query& q;
            };
            const Membro membros[] = {
                {"cnpj", dm.Q_recebimento_cnpj},
                {"recebimento", dm.q_recebimento_gado},
                {"recebimento_item", dm.q_recebimento_gado_item},
                {"recebimento_curral", dm.q_recebimento_curral},
                {"recebimento_pesagens", dm.q_recebimento_balancao},
                {"recebimento_npr", dm.q_recebimento_nota_produtor},
                {"recebimento_npr_item", dm.q_recebimento_nota_produtor_item},
            };
            // All seven queries are opened before any is converted. The document keeps the members
            // in this order because the JSON type preserves insertion order.
            for (const Membro& m : membros)
                reabrir(m.q, "id_ordem_compra_gado", id_ordem_compra_gado);
            TJsonDocumento documento = TJsonDocumento::object();
            for (const Membro& m : membros)
                documento[m.nome] = converterDataSet(m.q);
            return documento;
        },
        resultado);
}

void tRudeveviZav::excluirRecebimento(double id_ordem_compra_gado, TResultado& resultado) {
    executarOperacao(
        "Recebimento", http::Method::Post, idExcluirRecebimento, textoNumero(id_ordem_compra_gado),
        [&] {
            data::Query& q = FDataModule->Q_OrdemCompraGado;
            reabrir(q, "id_ordem_compra_gado", id_ordem_compra_gado);
            TJsonDocumento documento = TJsonDocumento::object();
            // The member named after the local id carries the order's integration id, read as a
            // float.
            documento["id_ordem_compra_gado"] = q.FieldByName("id_ordem_compra_integracao").AsFloat();
            return documento;
        },
        resultado);
}

void tRudeveviZav::enviarEscalaAbate(data::DateTime data_abate, TResultado& resultado) {
    executarOperacao(
        "EscalaAbate", http::Method::Put, idEnviarEscalaAbate, dataChave(data_abate),
        [&] {
            TDMRudeveviZAV& dm = *FDataModule;
            // Both lists are opened on the same truncated day.
            reabrirData(dm.q_lote_abate, "data_abate", data_abate);
            reabrirData(dm.q_lote_abate_curral, "data_abate", data_abate);
            TJsonDocumento documento = TJsonDocumento::object();
            documento["lote_abate"] = converterDataSet(dm.q_lote_abate);
            documento["lote_abate_curral"] = converterDataSet(dm.q_lote_abate_curral);
            return documento;
        },
        resultado);
}

void tRudeveviZav::excluirEscalaAbate(data::DateTime data_abate, TResultado& resultado) {
    executarOperacao(
        "EscalaAbate", http::Method::Post, idExcluirEscalaAbate, dataChave(data_abate),
        [&] {
            TJsonDocumento documento = TJsonDocumento::object();
            // Unlike the queries, the date sent here keeps any time of day the caller passed; a
            // key read back by chaveData has none.
            documento["data_abate"] = dataHoraJson(data_abate);
            return documento;
        },
        resultado);
}

void tRudeveviZav::enviarPesagensAbate(double id_lote_abate, TResultado& resultado) {
    executarOperacao(
        "PesagemAbate", http::Method::Put, idEnviarPesagensAbate, textoNumero(id_lote_abate),
        [&] {
            TDMRudeveviZAV& dm = *FDataModule;
            reabrir(dm.q_lote_abate_cnpj, "id_lote_abate", id_lote_abate);
            reabrir(dm.q_carcaca_pesagem_lote, "id_lote_abate", id_lote_abate);
            reabrir(dm.q_carcaca_pesagem, "id_lote_abate", id_lote_abate);
            // The lot's tax id, header and weighings become the three members, in that order.
            TJsonDocumento documento = TJsonDocumento::object();
            documento["cnpj"] = converterDataSet(dm.q_lote_abate_cnpj);
            documento["lote_abate"] = converterDataSet(dm.q_carcaca_pesagem_lote);
            documento["carcaca_pesagem"] = converterDataSet(dm.q_carcaca_pesagem);
            return documento;
        },
        resultado);
}

void tRudeveviZav::excluirPesagensAbate(double id_lote_abate, TResultado& resultado) {
    executarOperacao(
        "PesagemAbate", http::Method::Post, idExcluirPesagensAbate, textoNumero(id_lote_abate),
        [&] {
            TJsonDocumento documento = TJsonDocumento::object();
            // A whole id is written as plain digits by the number writer.
            documento["id_lote_abate"] = id_lote_abate;
            return documento;
        },
        resultado);
}

// ------------------------------------------------------------ resolution

TResultado tRudeveviZav::resolverIntegracao(double id_log) {
    TResultado resultado;
    data::Query& q = FDataModule->q_log_integracao;
    reabrir(q, "id_integracao_log", id_log);
    // The contingency comes from the log entry, not from the line, and the mode is forced online
    // so the stored exchange is sent again.
    FidRudeveviZAVContingencia = q.FieldByName("id_rudevevizav_contingencia").AsVariant();
    FModoOperacao = tonline;
    // FResolve makes a successful replay read "Resolvido". It is reset on every exit, whether
    // normal or by exception.
    FResolve = true;
    try {
        // Entries of other APIs, and unknown identifiers, leave resultado empty and send nothing.
        if (data::upper(q.FieldByName("nomeAPI").AsString()) == "RUDEVEVIZAV") {
            const std::string identificador = q.FieldByName("identificador").AsString();
            const std::string chave = q.FieldByName("chave").AsString();
            // The identifier picks the operation, and the key is parsed back into the id or day it
            // was written from. A bad key throws before anything is sent.
            if (identificador == idEnviarRecebimento)
                enviarRecebimento(chaveNumero(chave), resultado);
            else if (identificador == idExcluirRecebimento)
                excluirRecebimento(chaveNumero(chave), resultado);
            else if (identificador == idEnviarEscalaAbate)
                enviarEscalaAbate(chaveData(chave), resultado);
            else if (identificador == idExcluirEscalaAbate)
                excluirEscalaAbate(chaveData(chave), resultado);
            else if (identificador == idEnviarPesagensAbate)
                enviarPesagensAbate(chaveNumero(chave), resultado);
            else if (identificador == idExcluirPesagensAbate)
                excluirPesagensAbate(chaveNumero(chave), resultado);
        }
    } catch (...) {
        FResolve = false;
        throw;
    }
    FResolve = false;
    return resultado;
}
