// The queries of the cloud API client: the documents' sources, the production-line
// gates, the log write, the contingency and the log entry read back for resolution.
// Every query names the database "data_base".
#pragma once

#include "platform/data/query.h"

class TDMRudeveviZAV {
public:
    TDMRudeveviZAV();
    TDMRudeveviZAV(const TDMRudeveviZAV&) = delete;
    TDMRudeveviZAV& operator=(const TDMRudeveviZAV&) = delete;

    // Receipt of an order.
    data::Query q_recebimento_gado{"data_base"};
    data::Query q_recebimento_gado_item{"data_base"};
    data::Query q_recebimento_curral{"data_base"};
    data::Query q_recebimento_balancao{"data_base"};
    data::Query q_recebimento_nota_produtor{"data_base"};
    data::Query q_recebimento_nota_produtor_item{"data_base"};
    data::Query Q_recebimento_cnpj{"data_base"};
    data::Query Q_OrdemCompraGado{"data_base"};
    // Slaughter schedule of a day.
    data::Query q_lote_abate{"data_base"};
    data::Query q_lote_abate_curral{"data_base"};
    // Carcass weighings of a lot.
    data::Query q_carcaca_pesagem{"data_base"};
    data::Query q_carcaca_pesagem_lote{"data_base"};
    data::Query q_lote_abate_cnpj{"data_base"};
    // Production-line settings.
    data::Query Q_LinhaProducao{"data_base"};
    data::Query Q_LinhaProducaoOrdemCompra{"data_base"};
    // Log and contingency.
    data::Query Q_InsereLog{"data_base"};
    data::Query Q_RudeveviZav_Contingencia{"data_base"};
    data::Query q_log_integracao{"data_base"};
};

// The data module of the client that exists now (null when there is none).
extern TDMRudeveviZAV* DMRudeveviZAV;
