// The inconsistency printout: its millimetre layout, the company and period lines, the
// description printed whole, straight to the printer, and a clear message without one.
#include "errors/U_ProcessarContabilizacaoInconsistencia.h"
#include "platform/ui/dialogs.h"
#include "tests/errors/support.h"
#include "tests/platform/report/pdf_pages.h"

#include <QPrinter>

#include <filesystem>

using errors_test::HostDbFixture;

namespace {

class ImpressaoTest : public HostDbFixture {
protected:
    void insere(int chave, const std::string& descricao) {
        exec("INSERT INTO keran_fis.inconsistencia_contabilizacao\n"
             "  (codigo_empresa, data, chave, especie, documento, descricao_erro)\n"
             "VALUES (1, TO_DATE('05/03/2024', 'DD/MM/YYYY'), " +
             std::to_string(chave) + ", 'NF', 'DOC" + std::to_string(chave) + "', '" + descricao + "')");
    }
    void TearDown() override {
        exec("DELETE FROM keran_fis.inconsistencia_contabilizacao");
        report::setPrinterSource(nullptr);
        HostDbFixture::TearDown();
    }
};

// A description of 300 characters in words, so it wraps over several lines.
std::string descricaoLonga() {
    std::string texto;
    for (int i = 0; texto.size() < 300; ++i)
        texto += "conta" + std::to_string(i % 10) + " ";
    return texto.substr(0, 299) + "Z";
}

TEST_F(ImpressaoTest, LayoutInMillimetresWithCompanyPeriodAndTheWholeDescription) {
    exec("BEGIN KERAN.PKG_KERAN.set_empresa(1); END;");
    insere(1, "curta");
    insere(2, descricaoLonga());
    TF_ProcessarContabilizacaoInconsistencia janela;
    janela.Created();
    const report::Layout layout = janela.Relatorio->layout();
    ASSERT_EQ(layout.pages.size(), 1u);

    EXPECT_EQ(layout.find(1, "pplbEmpresa")->text, "KERAN ALIMENTOS LTDA");
    EXPECT_EQ(layout.find(1, "pplbPeriodo")->text, QString::fromStdString(janela.sPeriodoContabil));
    const report::Placed* titulo = layout.find(1, "ppLabel1");
    EXPECT_EQ(titulo->text, "Relação Inconsistências Contabilização");
    EXPECT_DOUBLE_EQ(titulo->rect.left(), 99.748);
    EXPECT_DOUBLE_EQ(titulo->rect.top(), 11.377);
    EXPECT_DOUBLE_EQ(janela.Relatorio->bandWidth(), 210.079 - 2 * 6.35);

    // The grid shows 250 characters; the printout the whole 300, in a detail band that
    // grew to hold it, and the rows follow each other below the 38.1 mm header.
    const auto memos = layout.findAll(1, "ppDBMemo1");
    ASSERT_EQ(memos.size(), 2u);
    EXPECT_EQ(memos[0]->text, "curta");
    EXPECT_EQ(memos[1]->text.toStdString(), descricaoLonga());
    janela.Q_Inconsistencia->Last();
    EXPECT_EQ(janela.Q_Inconsistencia->FieldByName("DESCRICAO").AsString().size(), 250u);
    EXPECT_DOUBLE_EQ(memos[0]->rect.top(), 38.1);
    EXPECT_GT(memos[1]->rect.height(), 4 * 3.704);
    const auto chaves = layout.findAll(1, "ppDBText3");
    EXPECT_EQ(chaves[1]->text, "2");
    EXPECT_DOUBLE_EQ(chaves[1]->rect.top(), memos[0]->rect.bottom());
    EXPECT_EQ(chaves[1]->element->alignment, Qt::AlignRight);
    EXPECT_EQ(layout.find(1, "ppSystemVariable2")->text, "1");
    EXPECT_DOUBLE_EQ(layout.find(1, "ppLabel10")->rect.top(), janela.Relatorio->pageHeight() - 5.027 + 0.529);
}

TEST_F(ImpressaoTest, PrintsStraightToThePrinterOrSaysThereIsNone) {
    insere(1, descricaoLonga());
    TF_ProcessarContabilizacaoInconsistencia janela;
    janela.Created();

    report::setPrinterSource([] { return nullptr; });
    {
        ui::DialogScript dialogos;
        janela.B_Imprime->Click();
        ASSERT_EQ(dialogos.Boxes().size(), 1u);
        EXPECT_EQ(dialogos.Boxes()[0].kind, ui::BoxKind::Warning);
        EXPECT_EQ(dialogos.Boxes()[0].text, QString::fromUtf8(report::kSemImpressora));
    }

    // A printer that writes what it is sent to a file: the page count and A4 portrait.
    const std::string arquivo =
        (std::filesystem::path(KERAN_ERRORS_PNG_DIR) / "inconsistencias.pdf").string();
    std::filesystem::remove(arquivo);
    report::setPrinterSource([&] {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(QString::fromStdString(arquivo));
        return p;
    });
    ui::DialogScript dialogos;
    janela.B_Imprime->Click();
    EXPECT_TRUE(dialogos.Boxes().empty());
    const auto paginas = reporttest::pdfPageSizes(reporttest::readFile(arquivo));
    ASSERT_EQ(paginas.size(), 1u);
    EXPECT_NEAR(paginas[0].width(), reporttest::kA4Width, 1);
    EXPECT_NEAR(paginas[0].height(), reporttest::kA4Height, 1);
}

} // namespace
