// The console's statements: the resource list with the state of each job, the update
// statements its cached updates run, the list of APIs of the filter, and the checks of
// the permission model.
#pragma once

#include "platform/data/query.h"
#include "platform/data/update_sql.h"

namespace console {

// The resource list; the line of the block API limits it to one API.
void TextoMainTable(data::Query& mainTable);
void TextoUpdMainTable(data::UpdateSQL& upd);
// The APIs with resources the user may see, preceded by 0 "Todas".
void TextoFiltro(data::Query& filtro);

// Whether the session's user administers at least one API.
bool UsuarioAdministraApi();
// Whether the session's user administers the API numbered `idIntegracaoApi`.
bool UsuarioAdministraApi(const data::Variant& idIntegracaoApi);
// The resource's pointer and last message as the database holds them now.
struct EstadoRecurso {
    bool existe = false;
    data::Variant ponteiro;
    data::Variant ultimaMensagem;
};
EstadoRecurso LeEstadoRecurso(const data::Variant& idIntegracaoRecurso);
// Whether the resource has entries in the integration log.
bool RecursoTemLog(const data::Field& idIntegracaoRecurso);

} // namespace console
