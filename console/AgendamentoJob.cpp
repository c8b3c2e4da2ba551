/*
 * Keeps a resource row's scheduled database job in step with the row. PassoJob drops the job the
 * row's ID_JOB names, then either clears ID_JOB or creates the job again from FREQUENCIA and
 * STORED_PROCEDURE, writing the number back into the row. AgendamentoAlterado and CampoAlterado
 * compare old and current field values to decide whether the schedule changed. MantemEstadoDosJobs
 * reloads the integration pointer and last message from the stored row during an edit. All queries
 * run on "Data_Base", and the server's clock sets the first run.
 */
#include "console/AgendamentoJob.h"

#include "console/ConsultasConsole.h"
#include "console/TextosConsole.h"
#include "session/U_KERAN.h"

#include <string>

namespace console {

namespace {

// True when the query text followed by the job number returns a row.
bool JobExiste(const std::string& consulta, long long job) {
    data::Query q("Data_Base");
    q.SQL().Add(consulta + std::to_string(job));
    q.Open();
    return !q.IsEmpty();
}

void DropJob(long long job) {
    data::Query q("Data_Base");
    q.SQL().Assign(textos::DropJob(std::to_string(job)));
    q.ExecSQL();
}

// One above the highest job number the MaiorJob query returns.
double ProximoNumeroJob() {
    data::Query q("Data_Base");
    q.SQL().Assign(textos::MaiorJob);
    q.Open();
    return q.FieldByName("MAIOR_JOB").AsFloat() + 1; // no job at all reads as 0
}

void CriaJob(double job, data::DateTime proximaExecucao, const std::string& intervalo,
             const std::string& rotina) {
    data::Query q("Data_Base");
    q.SQL().Assign(textos::CriaJob);
    q.ParamByName("job").SetAsFloat(job);
    q.ParamByName("p_nextDate").SetAsDateTime(proximaExecucao);
    q.ParamByName("p_interval").SetAsString(intervalo);
    q.ParamByName("p_what").SetAsString(rotina);
    q.ExecSQL();
}

} // namespace

// The interval is re-evaluated by the database as sysdate plus frequency minutes; a frequency of
// "2,5" gives "(sysdate + (1/24/60) *2.5)".
std::string IntervaloJob(const data::Field& frequencia) {
    std::string texto = "(sysdate + (1/24/60) *" + frequencia.AsString() + ")";
    // The field writes the process's decimal separator; the database reads a point.
    for (char& c : texto)
        if (c == ',')
            c = '.';
    return texto;
}

// The COMMIT inside the block makes each run keep the procedure's work.
std::string RotinaJob(const std::string& storedProcedure) {
    return std::string(" begin     ") + storedProcedure + "; " + "    COMMIT;       " + " end;             ";
}

// Does nothing when ID_JOB is null, and checks for the job with the JobExisteAoExcluir text rather
// than JobExiste.
void RemoveJobRecurso(data::Query& recurso) {
    const data::Field& idJob = recurso.FieldByName("ID_JOB");
    if (idJob.IsNull())
        return;
    const long long job = idJob.AsInteger();
    if (JobExiste(textos::JobExisteAoExcluir, job))
        DropJob(job);
}

void PassoJob(data::Query& recurso) {
    data::Field& idJob = recurso.FieldByName("ID_JOB");

    // 1. Drop the job the row names, when it still exists.
    if (!idJob.IsNull()) {
        const long long job = idJob.AsInteger();
        if (JobExiste(textos::JobExiste, job))
            DropJob(job);
    }

    // 3. Another method: the resource has no job.
    if (recurso.FieldByName("METODO").AsString() != "T") {
        idJob.Clear();
        return;
    }

    // 2. Create it again, under the same number or the next free one.
    const double job = idJob.IsNull() ? ProximoNumeroJob() : idJob.AsFloat();
    const data::Field& frequencia = recurso.FieldByName("FREQUENCIA");
    const double minutos = frequencia.AsFloat();
    const data::DateTime agora = DataHoraServidor();
    // Minutes become days for the first run: a FREQUENCIA of 30 gives now + 30/1440 ≈ 0.0208 day.
    CriaJob(job, minutos * (1.0 / 1440) + agora, IntervaloJob(frequencia),
            RotinaJob(recurso.FieldByName("STORED_PROCEDURE").AsString()));
    // Stores the number back so the row names the job it now has, including a newly numbered one.
    idJob.SetAsFloat(job);
}

// A null on one side only counts as a change; if either side is a string, both are compared as
// text; otherwise they are compared as numbers.
bool CampoAlterado(const data::Field& campo) {
    const data::Variant antes = campo.OldValue();
    const data::Variant agora = campo.AsVariant();
    if (antes.IsNull() || agora.IsNull())
        return antes.IsNull() != agora.IsNull();
    if (antes.VarType() == data::Variant::Type::String || agora.VarType() == data::Variant::Type::String)
        return antes.AsString() != agora.AsString();
    return antes.AsFloat() != agora.AsFloat();
}

void MantemEstadoDosJobs(data::Query& recurso) {
    if (recurso.State() != data::DataSetState::Edit)
        return;
    data::Field& ponteiro = recurso.FieldByName("PONTEIRO_INTEGRACAO");
    data::Field& mensagem = recurso.FieldByName("ULTIMA_MENSAGEM");
    // A field the user left untouched is refreshed, so the update writes the stored value back
    // rather than the one read when the row was loaded.
    const bool mantemPonteiro = !CampoAlterado(ponteiro);
    const bool mantemMensagem = !CampoAlterado(mensagem);
    if (!mantemPonteiro && !mantemMensagem)
        return;
    // Looked up by the old key, which still identifies the stored row even if the key field is
    // being edited.
    const EstadoRecurso agora = LeEstadoRecurso(recurso.FieldByName("ID_INTEGRACAO_RECURSO").OldValue());
    if (!agora.existe)
        return; // the update itself reports a row that is gone
    if (mantemPonteiro)
        ponteiro.SetValue(agora.ponteiro);
    if (mantemMensagem)
        mensagem.SetValue(agora.ultimaMensagem);
}

// A new row always counts as changed; otherwise only these five fields matter.
bool AgendamentoAlterado(const data::Query& recurso) {
    if (recurso.State() == data::DataSetState::Insert)
        return true;
    for (const char* campo :
         {"ID_INTEGRACAO_API", "FREQUENCIA", "METODO", "FORMA_CONSUMO", "STORED_PROCEDURE"})
        if (CampoAlterado(recurso.FieldByName(campo)))
            return true;
    return false;
}

} // namespace console
