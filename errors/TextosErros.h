// The statements of the error dialog and of the accounting inconsistency form, line by
// line as they are sent (blanks included).
#pragma once

#include <string>
#include <vector>

namespace errors::textos {

// The message the database makes of a raw error message (parameter 1).
inline const std::vector<std::string> MensagemErro = {
    "select keran.pkg_erro.mensagem_erro(:1) mensagem from dual"};

// The inconsistencies the automatic accounting recorded, oldest first.
inline const std::vector<std::string> Inconsistencias = {
    "select i.*,", "       substr(i.descricao_erro, 1, 250) descricao",
    "  from keran_fis.inconsistencia_contabilizacao i", "order by i.data,", "         i.especie"};

// The accounting package's blocks, in parts that run joined into one line.
inline const std::vector<std::string> GravaInconsistencia = {
    "BEGIN",
    "  KERAN_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia;",
    "END;",
};
inline const std::vector<std::string> ZeraInconsistencia = {
    "BEGIN",
    "  KERAN_FIS.PKG_INCONSISTENCIA_CONTABIL.zera_inconsistencia;",
    "  DELETE KERAN_FIS.INCONSISTENCIA_CONTABILIZACAO;",
    "END;",
};

// The one line a block's parts run as.
inline std::string Juntas(const std::vector<std::string>& partes) {
    std::string linha;
    for (const auto& parte : partes)
        linha += parte;
    return linha;
}

} // namespace errors::textos
