// The statements of the session data module and the shared database routines, line by
// line as they are sent (blanks included).
#pragma once

#include <string>
#include <vector>

namespace session::textos {

// The connection's set-up: the role (its password follows), the session's language
// settings and the company.
inline const std::string SetRole = "SET ROLE KERAN_USER IDENTIFIED BY ";
inline const std::vector<std::string> SetNlsParameters = {"BEGIN KERAN.SET_NLS_PARAMETERS; END;"};
inline const std::vector<std::string> SetEmpresa = {"BEGIN KERAN.PKG_KERAN.SET_EMPRESA(:empresa); END;"};

inline const std::vector<std::string> DataHoraServidor = {"SELECT SYSDATE \"Data\" FROM DUAL"};
inline const std::vector<std::string> NomeEmpresa = {
    "select RAZAO_SOCIAL NOME from KERAN_FIS.EMPRESA WHERE Codigo_Empresa=:empresa"};
inline const std::vector<std::string> LogotipoEmpresa = {
    "SELECT LOGOTIPO FROM KERAN_FIS.EMPRESA", " WHERE CODIGO_EMPRESA = KERAN.PKG_KERAN.GET_EMPRESA"};
inline const std::vector<std::string> EmpresaAtual = {"select KERAN.PKG_KERAN.Get_Empresa EMPRESA from dual"};

// One field of the row whose key equals parameter 1, within an optional condition.
inline std::vector<std::string> BuscaValorCampo(const std::string& tabela, const std::string& campo,
                                                const std::string& chave, const std::string& condicao) {
    std::vector<std::string> linhas = {"SELECT " + campo + " FROM " + tabela + " WHERE " + chave + " = :1"};
    if (!condicao.empty())
        linhas.push_back("AND (" + condicao + ")");
    return linhas;
}

// The host's hand-over rows: read once, then deleted.
inline const std::vector<std::string> LeParametrosSessao = {
    "select * from keran.keran_session where name like '*BDE*%' order by n_value"};
inline const std::vector<std::string> ApagaParametrosSessao = {
    "delete keran.keran_session where name like '*BDE*%'"};

} // namespace session::textos
