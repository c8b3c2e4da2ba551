// The statements of the form framework, line by line as it sends them (blanks
// included): the session's permissions, the criteria grid of the filter and the
// wrapping of a lookup dialog's statement.
#pragma once

#include <string>
#include <vector>

namespace forms::textos {

// What the session may not do in list windows: 1 forbids inserting, changing or deleting.
inline const std::vector<std::string> Permissoes = {
    "SELECT NVL(keran.pkg_keran.get_NO_INSERT,0) NO_INSERT, NVL(keran.pkg_keran.get_NO_UPDATE,0) NO_UPDATE, "
    "NVL(keran.pkg_keran.get_NO_DELETE,0) NO_DELETE from DUAL"};

// An empty result with the columns of the filter's criteria grid.
inline const std::vector<std::string> CriterioFiltro = {"select  rpad(' ',2) conector, ",
                                                        "rpad(' ',30) campo,",
                                                        "rpad(' ',15) operador,",
                                                        "rpad(' ',40) valor1,",
                                                        "rpad(' ',40) valor2",
                                                        "from dual",
                                                        "where 1 = 0"};

// The section markers a framework statement may hold: the search or filter condition
// follows the first, the sort order the second.
inline constexpr const char* ClausulaWhere = "/* Clausula WHERE */";
inline constexpr const char* ClausulaOrderBy = "/* Clausula ORDER BY */";

// A lookup dialog's statement: the caller's statement as a sub-query, then the markers.
inline std::vector<std::string> PesquisaEnvolvida(const std::string& statement) {
    return {"SELECT * FROM (", statement, ")", ClausulaWhere, ClausulaOrderBy};
}
// The report lookup names the sub-query T.
inline std::vector<std::string> PesquisaRelatorioEnvolvida(const std::string& statement) {
    return {"SELECT T.*  FROM (", statement, ") T ", ClausulaWhere, ClausulaOrderBy};
}

} // namespace forms::textos
