/*
 * Builds the data module. Each query of TDMRudeveviZAV gets its name and its statement from
 * rudevevizav::textos, so the client can bind its parameters and open it.
 */
#include "api/U_DataModuleRudeveviZAV.h"

#include "api/TextosRudeveviZAV.h"

#include <string>
#include <vector>

// Set and cleared by tRudeveviZav, which points it at the data module of its newest client.
TDMRudeveviZAV* DMRudeveviZAV = nullptr;

namespace {

// Assign replaces the query's statement with the given lines, in order.
void definir(data::Query& q, const char* nome, const std::vector<std::string>& linhas) {
    q.Name = nome;
    q.SQL().Assign(linhas);
}

} // namespace

// Every query ends up named exactly like its member.
TDMRudeveviZAV::TDMRudeveviZAV() {
    namespace t = rudevevizav::textos;
    definir(q_recebimento_gado, "q_recebimento_gado", t::q_recebimento_gado);
    definir(q_recebimento_gado_item, "q_recebimento_gado_item", t::q_recebimento_gado_item);
    definir(q_recebimento_curral, "q_recebimento_curral", t::q_recebimento_curral);
    definir(q_recebimento_balancao, "q_recebimento_balancao", t::q_recebimento_balancao);
    definir(q_recebimento_nota_produtor, "q_recebimento_nota_produtor", t::q_recebimento_nota_produtor);
    definir(q_recebimento_nota_produtor_item, "q_recebimento_nota_produtor_item",
            t::q_recebimento_nota_produtor_item);
    definir(Q_recebimento_cnpj, "Q_recebimento_cnpj", t::Q_recebimento_cnpj);
    definir(Q_OrdemCompraGado, "Q_OrdemCompraGado", t::Q_OrdemCompraGado);
    definir(q_lote_abate, "q_lote_abate", t::q_lote_abate);
    definir(q_lote_abate_curral, "q_lote_abate_curral", t::q_lote_abate_curral);
    definir(q_carcaca_pesagem, "q_carcaca_pesagem", t::q_carcaca_pesagem);
    definir(q_carcaca_pesagem_lote, "q_carcaca_pesagem_lote", t::q_carcaca_pesagem_lote);
    definir(q_lote_abate_cnpj, "q_lote_abate_cnpj", t::q_lote_abate_cnpj);
    definir(Q_LinhaProducao, "Q_LinhaProducao", t::Q_LinhaProducao);
    definir(Q_LinhaProducaoOrdemCompra, "Q_LinhaProducaoOrdemCompra", t::Q_LinhaProducaoOrdemCompra);
    definir(Q_InsereLog, "Q_InsereLog", t::Q_InsereLog);
    definir(Q_RudeveviZav_Contingencia, "Q_RudeveviZav_Contingencia", t::Q_RudeveviZav_Contingencia);
    definir(q_log_integracao, "q_log_integracao", t::q_log_integracao);
}
