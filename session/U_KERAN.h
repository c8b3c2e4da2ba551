// Small database routines shared by the windows. Those that read the database open a
// temporary query on "Data_Base" and release it before returning.
#pragma once

#include "platform/data/query.h"
#include "platform/data/variant.h"

#include <memory>
#include <string>
#include <vector>

// A picture read from the database, kept in its Windows bitmap (BMP) form.
struct TBitmap {
    int Width = 0;
    int Height = 0;
    kdb::Blob Data;
};

// The server's current date-time.
data::DateTime DataHoraServidor();
// The company's name in upper case; "<Todas>" for a code of 0 or less; "" when unknown.
std::string NomeEmpresa(double empresa);
// The current company's logo, or nothing (no row, no picture, not a bitmap, any error).
std::unique_ptr<TBitmap> LogotipoEmpresa();
// The current company code, as an integer.
data::Variant EmpresaAtual();
// The column's value in the first row where key column = key value (and the extra
// condition holds), or null. Table, column and condition are fixed names of the caller,
// never user input.
data::Variant BuscaValorCampo(const std::string& tabela, const std::string& campo, const std::string& chave,
                              const std::string& condicao, const data::Variant& valor);
// True when the query's current row has unsaved changes.
bool RegistroAlterado(data::Query* query);
// Every occurrence of `procura` replaced, left to right, without overlaps.
std::string SubstituiTexto(const std::string& texto, const std::string& procura, const std::string& troca);
// Switches the named optional blocks of the query's SQL on or off.
void AlternaBlocosSQL(data::Query& query, const std::vector<std::string>& blocos, bool ativar);
bool UtilizaIntegracaoApi(data::Query& query);
long long ModoOperacaoIntegracao(data::Query& query);
// The host's hand-over rows as NAME=VALUE lines; the rows are deleted.
std::string LeParametrosSessao();
data::Variant SeVariant(const data::Variant& condicao, const data::Variant& verdadeiro,
                        const data::Variant& falso);
