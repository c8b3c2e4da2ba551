// The statements of the log viewer and the rules it applies to their values: the period
// bounds of each choice of the period list, and the resolve block run for a marked row.
#pragma once

#include "platform/data/query.h"
#include "platform/data/variant.h"

#include <string>
#include <vector>

namespace logviewer {

// The log entries of one resource within a period, newest id first.
void TextoQLog(data::Query& q);
// The same entries holding the text of the parameter busca in their key, identifier,
// sent document or reply (case and accents aside); an empty text gives TextoQLog.
void TextoQLog(data::Query& q, const std::string& busca);
// The period's entries (with the search, when `busca` is not empty) counted per day, or
// per hour, and situation: fields PERIODO, SITUACAO, QUANTIDADE, oldest first.
void TextoQGrafico(data::Query& q, bool porHora, const std::string& busca);

// The four outcomes the chart stacks, from an entry's situation.
enum Desfecho { dExecutada = 0, dResolvido = 1, dFalha = 2, dOffline = 3, dOutro = 4 };
Desfecho DesfechoDaSituacao(const std::string& situacao);

// The sub-items of one log entry (parameter id_integracao_log), with the resolve
// procedure name of their entry's resource: what the grid shows under the current entry.
// The table holds millions of sub-items, so they are read entry by entry as the user
// moves, never all at once.
void TextoQLogItem(data::Query& q);
// The sub-items of every entry that the entry query selects (same parameters), for
// marking them all at once.
void TextoQLogItemPeriodo(data::Query& q);
// The server's dates for the period list.
void TextoQDatas(data::Query& q);

// The values of the dates query, with the week corrected so that every day of the week
// lies in its own week (see LeDatas).
struct Datas {
    data::DateTime HOJE = 0;
    data::DateTime HOJE_DATETIME_INICIAL = 0;
    data::DateTime HOJE_DATETIME_FINAL = 0;
    data::DateTime ONTEM = 0;
    data::DateTime ESTA_SEMANA_INICIAL = 0;
    data::DateTime ESTA_SEMANA_FINAL = 0;
    data::DateTime SEMANA_PASSADA_INICIAL = 0;
    data::DateTime SEMANA_PASSADA_FINAL = 0;
    data::DateTime ESTE_MES_INICIAL = 0;
    data::DateTime ESTE_MES_FINAL = 0;
    data::DateTime MES_PASSADO_INICIAL = 0;
    data::DateTime MES_PASSADO_FINAL = 0;
    std::string HORARIO_INICIAL;
    std::string HORARIO_FINAL;
};

// Reads the current row of an open dates query. The weeks run Sunday to Saturday and
// end on the day NEXT_DAY(..., 7) gives; on a Saturday that is the next Saturday, so
// "this week" would start tomorrow and "last week" would be the current one. On that
// day both weeks move back by seven days.
Datas LeDatas(const data::Query& qDatas);

// Indexes of the period list.
enum Periodo {
    pHoje = 0,
    pOntem = 1,
    pEstaSemana = 2,
    pSemanaAnterior = 3,
    pMesAtual = 4,
    pMesAnterior = 5,
    pPersonalizado = 6,
};

struct Intervalo {
    data::DateTime inicio = 0;
    data::DateTime fim = 0;
};

// What the two date editors show for a period choice (indexes 0 to 6).
Intervalo DatasDoPeriodo(const Datas& d, int indice);

// The searched bounds of a period choice from what the editors show:
// - today and yesterday (and typed text that is no item, index -1): that day of the
//   workstation's date at the two times; times that cross midnight span it on the side
//   the workstation's clock is on;
// - the week and month choices: from the first day 00:00 to the end of the last day,
//   so the last day's entries are found too;
// - the custom choice: the two date-times as typed.
Intervalo LimitesDaBusca(int indice, data::DateTime inicio, data::DateTime fim, data::DateTime horaInicial,
                         data::DateTime horaFinal, data::DateTime hojeEstacao);

// True for a name that can stand in a PL/SQL call as it is: an identifier, optionally
// qualified by a schema and a package (letters, digits, "_", "$", "#", starting with a
// letter). Anything else would change the block it is pasted into.
bool NomeDeProcedimento(const std::string& nome);

// The three lines of the resolve block of one row.
std::vector<std::string> BlocoResolve(const std::string& procedimento, double id);

} // namespace logviewer
