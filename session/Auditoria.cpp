#include "session/Auditoria.h"

#include "platform/data/query.h"

namespace auditoria {

void Registra(const Acao& acao, bool sucesso) {
    data::Query q("Data_Base");
    q.SQL().Add("BEGIN");
    q.SQL().Add("  KERAN_MAT.PKG_INTEGRACAO_AUDITORIA.REGISTRAR(:ACAO, :ID_RECURSO, :RECURSO, :DETALHE, "
                ":RESULTADO);");
    q.SQL().Add("END;");
    q.ParamByName("ACAO").SetAsString(acao.acao);
    data::Param& id = q.ParamByName("ID_RECURSO");
    id.SetDataType(data::FieldType::Float);
    if (acao.idRecurso.IsNull())
        id.Clear();
    else
        id.SetAsFloat(acao.idRecurso.AsFloat());
    q.ParamByName("RECURSO").SetAsString(acao.recurso);
    q.ParamByName("DETALHE").SetAsString(acao.detalhe);
    q.ParamByName("RESULTADO").SetAsString(sucesso ? "Sucesso" : "Falha");
    q.ExecSQL();
}

void RegistraFalha(const Acao& acao, const std::string& erro) noexcept {
    try {
        Acao falha = acao;
        falha.detalhe = acao.detalhe.empty() ? erro : acao.detalhe + " - " + erro;
        Registra(falha, false);
    } catch (...) {
        // The action's own failure is already on its way to the user; a second error
        // about the audit row would hide it.
    }
}

} // namespace auditoria
