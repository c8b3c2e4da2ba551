// The accounting inconsistency window over the real inconsistency table.
#include "errors/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/data/variant.h"
#include "session/U_KERAN.h"
#include "tests/errors/support.h"

#include <QHeaderView>

using errors_test::HostDbFixture;

namespace {

// Inserts straight into the table, bypassing the package's pending list. The key also names the
// document, so 3 gives 'DOC3'.
class InconsistenciaTest : public HostDbFixture {
protected:
    void insere(const std::string& data, int chave, const std::string& especie,
                const std::string& descricao) {
        exec("INSERT INTO keran_fis.inconsistencia_contabilizacao\n"
             "  (codigo_empresa, data, chave, especie, documento, descricao_erro)\n"
             "VALUES (1, TO_DATE('" +
             data + "', 'DD/MM/YYYY'), " + std::to_string(chave) + ", '" + especie + "', 'DOC" +
             std::to_string(chave) + "', '" + descricao + "')");
    }
};

// The session company is changed before each window is created. Company 1 gives its name in upper
// case, while 0 and a negative number both give "<Todas>".
TEST_F(InconsistenciaTest, CompanyAndPeriodLinesAreSetAtCreation) {
    struct Case {
        int empresa;
        const char* linha;
    } cases[] = {{1, "KERAN ALIMENTOS LTDA"}, {0, "<Todas>"}, {-2, "<Todas>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.empresa);
        exec("BEGIN KERAN.PKG_KERAN.set_empresa(" + std::to_string(c.empresa) + "); END;");
        TF_ProcessarContabilizacaoInconsistencia janela;
        // The lines are filled by Created rather than by the constructor, so it must run before
        // they are read.
        janela.Created();
        EXPECT_EQ(janela.sEmpresaContabil, c.linha);
        // Both ends of the period are today's date on the server, written dd/mm/yyyy.
        const std::string hoje = data::formatDateTime("dd/mm/yyyy", DataHoraServidor());
        EXPECT_EQ(janela.sPeriodoContabil, hoje + " a " + hoje);
    }
}

TEST_F(InconsistenciaTest, GridListsTheRowsInDateAndKindOrderWithCutDescriptions) {
    // The rows are inserted out of order. Sorted by date and then kind, they become CTE key 1 and
    // RPA key 2 on 05/03, then NF key 3 on 06/03.
    insere("06/03/2024", 3, "NF", "Terceira");
    insere("05/03/2024", 2, "RPA", std::string(250, 'b') + "resto que o grid nao mostra");
    insere("05/03/2024", 1, "CTE", "Primeira");
    TF_ProcessarContabilizacaoInconsistencia janela;
    janela.Created();
    ui::DBGrid& grid = *janela.cxGrid1DBTableView1;

    EXPECT_EQ(janela.windowTitle(), "Inconsistências Contábeis");
    EXPECT_EQ(janela.size(), QSize(885, 560));
    EXPECT_TRUE(janela.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(janela.B_Imprime->text(), "&Imprime");
    EXPECT_EQ(janela.B_Imprime->Hint(), "Imprimir o relatório");
    EXPECT_TRUE(janela.B_Imprime->isEnabled());
    // The click only has to return here without throwing.
    janela.B_Imprime->Click();

    const struct {
        const char* titulo;
        const char* campo;
        int largura;
    } colunas[] = {{"Empresa", "CODIGO_EMPRESA", 76},
                   {"Data", "DATA", 74},
                   {"Chave", "CHAVE", 69},
                   {"Espécie", "ESPECIE", 126},
                   {"Documento", "DOCUMENTO", 146},
                   {"Descrição", "DESCRICAO", 0}};
    ASSERT_EQ(grid.ColumnCount(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(colunas[i].titulo);
        EXPECT_EQ(grid.Column(i).title, QString::fromUtf8(colunas[i].titulo));
        EXPECT_EQ(grid.Column(i).fieldName, colunas[i].campo);
        EXPECT_EQ(grid.Column(i).titleAlignment, Qt::AlignCenter);
        if (colunas[i].largura > 0) {
            EXPECT_EQ(grid.columnWidth(i), colunas[i].largura);
        }
    }
    EXPECT_TRUE(grid.horizontalHeader()->stretchLastSection());

    ASSERT_EQ(grid.FetchedRows(), 3);
    EXPECT_EQ(grid.CellValue(0, "CHAVE").toInteger(), 1);
    EXPECT_EQ(grid.CellValue(1, "CHAVE").toInteger(), 2);
    EXPECT_EQ(grid.CellValue(2, "CHAVE").toInteger(), 3);
    // The grid's DESCRICAO column holds only the first 250 characters of the description.
    EXPECT_EQ(grid.CellText(1, 5), QString(250, 'b'));
    // Record numbers are 1-based: record 2 is the RPA row, which is grid row 1, and its
    // DESCRICAO_ERRO keeps the full text.
    janela.Q_Inconsistencia->SetRecNo(2);
    EXPECT_EQ(janela.Q_Inconsistencia->FieldByName("DESCRICAO_ERRO").AsString(),
              std::string(250, 'b') + "resto que o grid nao mostra");
    EXPECT_EQ(janela.TextoRodape(), "Total:3");
    // For a person to look at, in the build folder.
    janela.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(janela.grab().save(
        QStringLiteral(KERAN_ERRORS_PNG_DIR "/F_ProcessarContabilizacaoInconsistencia.png")));
    janela.hide();

    // Reopened on an emptied table, the footer follows.
    exec("DELETE KERAN_FIS.INCONSISTENCIA_CONTABILIZACAO");
    // Closing and reopening the query makes it read the table again; the footer then follows its
    // new count.
    janela.Q_Inconsistencia->Close();
    janela.Q_Inconsistencia->Open();
    EXPECT_TRUE(janela.Q_Inconsistencia->IsEmpty());
    EXPECT_EQ(janela.TextoRodape(), "Total:0");
}

// Thousands are grouped with whichever character is not the decimal separator. With ',' as
// decimal, 1234567 gives "1.234.567"; with '.', it gives "1,234,567".
TEST(InconsistenciaRodape, CountHasThousandsSeparators) {
    struct Case {
        long long count;
        char decimal;
        const char* text;
    } cases[] = {
        {0, ',', "Total:0"},
        {999, ',', "Total:999"},
        {1000, ',', "Total:1.000"},
        {1234567, ',', "Total:1.234.567"},
        {1234567, '.', "Total:1,234,567"},
        {100000, ',', "Total:100.000"},
    };
    // The format settings are shared, so the original separator is saved here and put back after
    // the loop.
    const char saved = data::formatSettings().decimalSeparator;
    for (const auto& c : cases) {
        data::formatSettings().decimalSeparator = c.decimal;
        EXPECT_EQ(TF_ProcessarContabilizacaoInconsistencia::FormataTotal(c.count), c.text) << c.count;
    }
    data::formatSettings().decimalSeparator = saved;
}

} // namespace
