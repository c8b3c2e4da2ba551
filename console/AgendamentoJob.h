// The job step that keeps a resource's database job in step with its catalogue row.
// The console's before-post, "Restaurar Job" and before-delete handlers share it; each
// works on the current row of the console's main query.
#pragma once

#include "platform/data/query.h"

#include <string>

namespace console {

// The interval expression handed to the job package: "(sysdate + (1/24/60) *" and the
// frequency as the field writes it, then ")", with every "," turned into ".".
std::string IntervaloJob(const data::Field& frequencia);

// The PL/SQL block the job runs.
std::string RotinaJob(const std::string& storedProcedure);

// Drops the row's job when its number names a job that exists; a number that no
// longer exists is left alone.
void RemoveJobRecurso(data::Query& recurso);

// Drop, then re-create the job when METODO is "T" (reusing ID_JOB, or the largest job
// number plus one), setting ID_JOB; with another method ID_JOB becomes null.
void PassoJob(data::Query& recurso);

// Whether the field's value differs from its value when the edit began; a null and a
// value differ, two nulls are equal.
bool CampoAlterado(const data::Field& campo);

// Jobs advance PONTEIRO_INTEGRACAO and ULTIMA_MENSAGEM while an edit is open. For an
// edited row, each of the two the user left unchanged takes the value the database
// holds now, so the save writes back only what the user changed. Runs inside the
// save's transaction, which holds the database's write lock.
void MantemEstadoDosJobs(data::Query& recurso);

// Whether an edit changed what the job depends on: always for a new row; for an
// edited row, the API, frequency, method, form of consumption or target.
bool AgendamentoAlterado(const data::Query& recurso);

} // namespace console
