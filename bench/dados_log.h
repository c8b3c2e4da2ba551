// The log the log benchmarks read: 100 resources of the API KERAN_ERP, each logging one
// entry a minute from `inicio` on, 1,000,000 entries in all (entry i: resource
// i mod 100 + 1, one failure in ten). Made with one INSERT ... SELECT from a row
// generator, on any storage.
#pragma once

#include "engine/kdb.h"

#include <string>

namespace bench_support {

inline constexpr int kRecursoSubItens = 1; // the resource that also logs sub-items

inline void GeraLog(kdb::Session& system, double inicio) {
    system.execute("INSERT INTO keran_mat.integracao_api (id_integracao_api, nome, url, usuario, senha) "
                   "VALUES (1, 'RUDEVEVIZAV', 'http://127.0.0.1:9', 'keran', 'bench')");
    system.execute("INSERT INTO keran_mat.integracao_api (id_integracao_api, nome) VALUES (2, 'KERAN_ERP')");
    for (int r = 1; r <= 100; ++r)
        system.execute(
            "INSERT INTO keran_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, "
            "nome_recurso, stored_procedure, forma_consumo, metodo, resolve_automatico, carga_inicial, "
            "gravar_log_subitem) VALUES (:1, 2, :2, :3, 'P', 'D', 1, 0, :4)",
            {{"1", r},
             {"2", "Recurso " + std::to_string(r)},
             {"3", "KERAN_MAT.PRC_" + std::to_string(r)},
             {"4", r == kRecursoSubItens ? 1 : 0}});
    system.execute("CREATE TABLE keran_mat.bench_digito (n NUMBER)");
    for (int n = 0; n < 10; ++n)
        system.execute("INSERT INTO keran_mat.bench_digito (n) VALUES (:1)", {{"1", n}});
    // Entry i = a + 10b + ... + 100000f: resource a + 10b + 1, minute c + 10d + 100e + 1000f.
    system.execute(
        "INSERT INTO keran_mat.integracao_log"
        " (id_integracao_log, id_integracao_recurso, timestamp_log, data_criacao_log, identificador, chave,"
        "  situacao, json_envio, json_retorno, mensagem_retorno, resolve_integracao, id_resolve_integracao,"
        "  informacoes)"
        " SELECT x.i + 1, x.r + 1, :inicio + x.m / 1440, :inicio + x.m / 1440,"
        "        'enviarRecebimento (Ordem Compra Gado)', x.i,"
        "        DECODE(x.a, 0, 'Falha na Execução', 'Executada'),"
        "        '{\"id_ordem_compra_gado\":' || x.i || ',\"itens\":[1,2,3]}', "
        "'{\"result\":1,\"status\":\"OK\"}',"
        "        DECODE(x.a, 0, 'Falha de comunicação', 'OK'), DECODE(x.a, 0, 1, 0), NULL, NULL"
        "   FROM (SELECT a.n + 10 * b.n + 100 * c.n + 1000 * d.n + 10000 * e.n + 100000 * f.n i,"
        "                a.n + 10 * b.n r, c.n + 10 * d.n + 100 * e.n + 1000 * f.n m, a.n a"
        "           FROM keran_mat.bench_digito a, keran_mat.bench_digito b, keran_mat.bench_digito c,"
        "                keran_mat.bench_digito d, keran_mat.bench_digito e, keran_mat.bench_digito f) x",
        {{"inicio", kdb::Value::date(inicio)}});
}

} // namespace bench_support
