/*
 * Builds the log viewer's statements by assigning the line lists of textos and declaring their
 * parameter types, and turns the server's and the editors' values into period bounds. The search
 * variants insert CondicaoBusca inside the where clause: before QLog's closing order by, or
 * between the chart's head and its grouping. LeDatas reads the dates row, DatasDoPeriodo gives the
 * editors' values for a period index, and LimitesDaBusca turns those values back into the bounds
 * bound as data_ini and data_fim. NomeDeProcedimento checks a procedure name before BlocoResolve
 * pastes it into the resolve block.
 */
#include "log/ConsultasLog.h"

#include "log/TextosLog.h"

#include <cmath>
#include <cstdio>
#include <regex>

namespace logviewer {

namespace {

// Declares the types of the three parameters that every period statement binds: the resource id as
// Float, the two bounds as DateTime.
void ParametrosDoPeriodo(data::Query& q) {
    q.ParamByName("id_integracao_recurso").SetDataType(data::FieldType::Float);
    q.ParamByName("data_ini").SetDataType(data::FieldType::DateTime);
    q.ParamByName("data_fim").SetDataType(data::FieldType::DateTime);
}

} // namespace

void TextoQLog(data::Query& q) {
    q.SQL().Assign(textos::QLog);
    ParametrosDoPeriodo(q);
}

void TextoQLog(data::Query& q, const std::string& busca) {
    if (busca.empty()) {
        TextoQLog(q);
        return;
    }
    // QLog minus its last line (the order by), then the four condition lines, then the order by
    // again, so the condition joins the where's chain of ands: 25 + 4 + 1 = 30 lines.
    std::vector<std::string> linhas(textos::QLog.begin(), textos::QLog.end() - 1);
    linhas.insert(linhas.end(), textos::CondicaoBusca.begin(), textos::CondicaoBusca.end());
    linhas.push_back(textos::QLog.back());
    q.SQL().Assign(linhas);
    ParametrosDoPeriodo(q);
    // The busca parameter exists only in the statement with the condition, so it is bound only on
    // this path.
    q.ParamByName("busca").SetAsString(busca);
}

void TextoQGrafico(data::Query& q, bool porHora, const std::string& busca) {
    std::vector<std::string> linhas = textos::QGraficoInicio(porHora);
    if (!busca.empty())
        linhas.insert(linhas.end(), textos::CondicaoBusca.begin(), textos::CondicaoBusca.end());
    for (const std::string& l : textos::QGraficoFim(porHora))
        linhas.push_back(l);
    q.SQL().Assign(linhas);
    ParametrosDoPeriodo(q);
    if (!busca.empty())
        q.ParamByName("busca").SetAsString(busca);
}

// Only these four exact texts map to a chart outcome; any other spelling or case gives dOutro.
Desfecho DesfechoDaSituacao(const std::string& situacao) {
    if (situacao == "Executada")
        return dExecutada;
    if (situacao == "Resolvido")
        return dResolvido;
    if (situacao == "Falha na Execução")
        return dFalha;
    if (situacao == "Offline")
        return dOffline;
    return dOutro;
}

void TextoQLogItem(data::Query& q) {
    q.SQL().Assign(textos::QLogItem);
    q.ParamByName("id_integracao_log").SetDataType(data::FieldType::Float);
}

void TextoQLogItemPeriodo(data::Query& q) {
    q.SQL().Assign(textos::QLogItemPeriodo);
    ParametrosDoPeriodo(q);
}

void TextoQDatas(data::Query& q) {
    q.SQL().Assign(textos::QDatas);
}

Datas LeDatas(const data::Query& q) {
    auto data = [&](const char* campo) { return q.FieldByName(campo).AsDateTime(); };
    Datas d;
    d.HOJE = data("HOJE");
    d.HOJE_DATETIME_INICIAL = data("HOJE_DATETIME_INICIAL");
    d.HOJE_DATETIME_FINAL = data("HOJE_DATETIME_FINAL");
    d.ONTEM = data("ONTEM");
    d.ESTA_SEMANA_INICIAL = data("ESTA_SEMANA_INICIAL");
    d.ESTA_SEMANA_FINAL = data("ESTA_SEMANA_FINAL");
    d.SEMANA_PASSADA_INICIAL = data("SEMANA_PASSADA_INICIAL");
    d.SEMANA_PASSADA_FINAL = data("SEMANA_PASSADA_FINAL");
    d.ESTE_MES_INICIAL = data("ESTE_MES_INICIAL");
    d.ESTE_MES_FINAL = data("ESTE_MES_FINAL");
    d.MES_PASSADO_INICIAL = data("MES_PASSADO_INICIAL");
    d.MES_PASSADO_FINAL = data("MES_PASSADO_FINAL");
    d.HORARIO_INICIAL = q.FieldByName("HORARIO_INICIAL").AsString();
    d.HORARIO_FINAL = q.FieldByName("HORARIO_FINAL").AsString();
    // With today Saturday the 20th, the row reads this week as 21 to 27 and last week as 14 to 20;
    // after the shift they are 14 to 20 and 7 to 13.
    if (d.ESTA_SEMANA_INICIAL > d.HOJE) {
        d.ESTA_SEMANA_INICIAL -= 7;
        d.ESTA_SEMANA_FINAL -= 7;
        d.SEMANA_PASSADA_INICIAL -= 7;
        d.SEMANA_PASSADA_FINAL -= 7;
    }
    return d;
}

Intervalo DatasDoPeriodo(const Datas& d, int indice) {
    switch (indice) {
    case pHoje:
        return {d.HOJE, d.HOJE};
    case pOntem:
        return {d.ONTEM, d.ONTEM};
    case pEstaSemana:
        // The week ends at today unless today is already at or past its last day: Wednesday 17 in
        // the week 14 to 20 gives 14 to 17.
        return {d.ESTA_SEMANA_INICIAL, d.HOJE >= d.ESTA_SEMANA_FINAL ? d.ESTA_SEMANA_FINAL : d.HOJE};
    case pSemanaAnterior:
        return {d.SEMANA_PASSADA_INICIAL, d.SEMANA_PASSADA_FINAL};
    case pMesAtual:
        return {d.ESTE_MES_INICIAL, d.HOJE >= d.ESTE_MES_FINAL ? d.ESTE_MES_FINAL : d.HOJE};
    case pMesAnterior:
        return {d.MES_PASSADO_INICIAL, d.MES_PASSADO_FINAL};
    case pPersonalizado:
        return {d.HOJE_DATETIME_INICIAL, d.HOJE_DATETIME_FINAL};
    // Index -1 (typed text) and unknown indexes give two zeros, which the date editors show blank.
    default:
        return {};
    }
}

Intervalo LimitesDaBusca(int indice, data::DateTime inicio, data::DateTime fim, data::DateTime horaInicial,
                         data::DateTime horaFinal, data::DateTime hojeEstacao) {
    if (indice == pPersonalizado)
        return {inicio, fim};
    if (indice > pOntem) {
        // The last day counts whole: its start alone would leave its entries out.
        constexpr data::DateTime kUltimoSegundo = 86399.0 / 86400.0;
        // Any time on the last day becomes its 23:59:59, so a last day of 31 at 08:00 searches up
        // to 31 at 23:59:59.
        return {inicio, std::floor(fim) + kUltimoSegundo};
    }
    // Index 0 takes the workstation's date; any other index reaching here (yesterday or -1) takes
    // the day before.
    const data::DateTime dia = indice == pHoje ? std::floor(hojeEstacao) : std::floor(hojeEstacao) - 1;
    auto hora = [](data::DateTime t) { return t - std::floor(t); };
    Intervalo b{dia + hora(horaInicial), dia + hora(horaFinal)};
    // Times that cross midnight (22:30 to 00:30 at 23:30, 23:20 to 01:20 at 00:20): the
    // window takes the side of midnight the workstation's clock is on, instead of an
    // end before its start.
    if (hora(horaFinal) < hora(horaInicial)) {
        // At 23:30 with 22:30 to 00:30, 23:30 is past 00:30, so the end moves to the next day; at
        // 00:20 with 23:20 to 01:20, 00:20 is not past 01:20, so the start moves to the day
        // before.
        if (hora(hojeEstacao) <= hora(horaFinal))
            b.inicio -= 1;
        else
            b.fim += 1;
    }
    return b;
}

bool NomeDeProcedimento(const std::string& nome) {
    // A name of one to three dotted parts; regex_match must cover the whole text, so trailing text
    // fails.
    static const std::regex identificador(R"([A-Za-z][A-Za-z0-9_$#]*(\.[A-Za-z][A-Za-z0-9_$#]*){0,2})");
    // The length is tested first, so the regular expression never runs on text longer than 400
    // characters.
    return nome.size() <= 400 && std::regex_match(nome, identificador);
}

std::vector<std::string> BlocoResolve(const std::string& procedimento, double id) {
    char digitos[32];
    // "%.0f" writes the id as plain digits with no decimals or exponent: 123456789.0 gives
    // "123456789", not "1.23457e+08".
    std::snprintf(digitos, sizeof digitos, "%.0f", id);
    return textos::BlocoResolve(procedimento, digitos);
}

} // namespace logviewer
