// The report engine over real rows of the engine: page breaks, bands on every page,
// growing memo bands, the printed flag, PDF output and the preview window.
#include "platform/report/preview.h"
#include "platform/report/report.h"
#include "platform/ui/testing.h"
#include "tests/platform/report/pdf_pages.h"
#include "tests/platform/ui/engine_fixture.h"

#include <QBuffer>
#include <QPrintPreviewWidget>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

using report::BandAlign;
using report::BandKind;
using report::ElementKind;

// Gives each test an item table through EngineFixture's exec, plus a query_ over it. The tests
// also use the fixture's dir_ for files.
class ReportTest : public uitest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // obs holds up to 400 characters, enough for the 300-character memo row.
        exec("CREATE TABLE item (id NUMBER, nome VARCHAR2(40), obs VARCHAR2(400))");
    }

    // Ids run 1..count with names "item N" and obs NULL, so a test can match each printed detail
    // to its row number.
    void rows(int count) {
        for (int i = 1; i <= count; ++i)
            exec("INSERT INTO item VALUES (" + std::to_string(i) + ", 'item " + std::to_string(i) +
                 "', NULL)");
    }

    // Ordering by id makes the detail order on the pages follow insertion order.
    void open() {
        query_.SQL().SetText("SELECT id, nome, obs FROM item ORDER BY id");
        query_.Open();
    }

    // Header 50, column header 20, detail 17, footer 33, in pixels.
    void bands(report::Report& r) {
        report::Band& header = r.addBand("Cabecalho", BandKind::PageHeader, 50);
        header.add(r.element("Titulo", ElementKind::Label, 0, 10, 200, 20)).caption = "Itens";
        r.addBand("Colunas", BandKind::ColumnHeader, 20)
            .add(r.element("Rotulo", ElementKind::Label, 1, 2, 80, 17));
        report::Band& detail = r.addBand("Detalhe", BandKind::Detail, 17);
        detail.add(r.element("Nome", ElementKind::DataField, 1, 0, 80, 17)).dataField = "NOME";
        report::Band& footer = r.addBand("Rodape", BandKind::PageFooter, 33);
        // Right alignment places the page number against the band's right edge: 718 - 46 = 672 in
        // the first test.
        report::Element& pagina = footer.add(r.element("Pagina", ElementKind::SysPageNumber, 0, 8, 46, 17));
        pagina.alignToBand = BandAlign::Right;
        // Points the report at the fixture's query. layout() walks it row by row and must leave it
        // where it was.
        r.dataSet = &query_;
    }

    data::Query query_{"Data_Base"};
};

TEST_F(ReportTest, RowsBreakIntoPagesWithHeaderColumnsAndFooterOnEach) {
    rows(120);
    open();
    // The query is moved off the first row, to row 4, so the last check can prove the layout walk
    // restores the position.
    query_.MoveBy(3);
    report::Report r;
    bands(r);
    const report::Layout layout = r.layout();

    // 277 mm of printable height at 96 dpi is 1046 pixels; the details run from 70
    // to the footer at 1013: 55 rows a page.
    EXPECT_EQ(r.pageHeight(), 1046);
    // The width 718 is what the right-aligned page number is measured against below.
    EXPECT_EQ(r.bandWidth(), 718);
    // There are 1013 - 70 = 943 pixels between the column header and the footer; 943 / 17 = 55.47,
    // so 55 whole rows fit. 120 rows then split into 55 + 55 + 10.
    const int perPage[] = {55, 55, 10};
    ASSERT_EQ(layout.pages.size(), 3u);
    int expectedRow = 1;
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        ASSERT_NE(layout.find(page, "Titulo"), nullptr);
        EXPECT_EQ(layout.find(page, "Titulo")->rect, QRectF(0, 10, 200, 20));
        // Element rectangles are in page coordinates: the column band starts at 50, plus the
        // element's own top of 2.
        EXPECT_EQ(layout.find(page, "Rotulo")->rect.top(), 52);
        const report::Placed* pagina = layout.find(page, "Pagina");
        ASSERT_NE(pagina, nullptr);
        // The footer band starts at 1046 - 33 = 1013, and the element sits 8 below that. Its left
        // is 718 - 46.
        EXPECT_EQ(pagina->rect, QRectF(718 - 46, 1013 + 8, 46, 17));
        EXPECT_EQ(pagina->text, QString::number(page));
        const auto nomes = layout.findAll(page, "Nome");
        ASSERT_EQ(static_cast<int>(nomes.size()), perPage[page - 1]);
        EXPECT_EQ(nomes.front()->rect.top(), 70);
        // Consecutive detail rows are one detail height apart: 70 + 17 = 87.
        EXPECT_EQ(nomes[1]->rect.top(), 87);
        EXPECT_LE(nomes.back()->rect.bottom(), 1013);
        for (const report::Placed* nome : nomes)
            EXPECT_EQ(nome->text, QStringLiteral("item %1").arg(expectedRow++));
    }
    // The walk leaves the data set on the row it was on.
    EXPECT_EQ(query_.RecNo(), 4);
}

// With an open but empty data set, or with none at all, the report still yields one page carrying
// the page bands and no detail element.
TEST_F(ReportTest, NoRowsStillPrintsOnePageWithHeaderAndFooter) {
    open();
    report::Report r;
    bands(r);
    const report::Layout layout = r.layout();
    ASSERT_EQ(layout.pages.size(), 1u);
    EXPECT_NE(layout.find(1, "Titulo"), nullptr);
    EXPECT_NE(layout.find(1, "Pagina"), nullptr);
    EXPECT_EQ(layout.find(1, "Nome"), nullptr);

    r.dataSet = nullptr; // no data set at all: the same single page
    EXPECT_EQ(r.layout().pages.size(), 1u);
}

TEST_F(ReportTest, MemoGrowsItsBandAndDisabledOrOverlongElementsAreHandled) {
    exec("INSERT INTO item VALUES (1, 'curto', 'x')");
    exec("INSERT INTO item VALUES (2, 'nome comprido para a coluna', '" + std::string(300, 'w') + "')");
    exec("INSERT INTO item VALUES (3, 'fim', NULL)");
    open();
    // The report is in millimetres, so every rectangle below is compared in millimetres.
    report::Report r(report::Unit::Millimetres);
    report::Band& detail = r.addBand("Detalhe", BandKind::Detail, 3.704);
    detail.add(r.element("Nome", ElementKind::DataField, 0, 0, 20, 3.704)).dataField = "NOME";
    report::Element& memo = detail.add(r.element("Obs", ElementKind::DataField, 30, 0, 40, 3.704));
    memo.dataField = "OBS";
    // A word-wrapped field grows to fit its text. 300 characters in a 40-wide field need more than
    // three line heights, and the whole band grows with it.
    memo.wordWrap = true;
    // A disabled element is never placed at all (checked at the end).
    detail.add(r.element("Oculto", ElementKind::Label, 80, 0, 10, 3.704)).enabled = false;
    r.dataSet = &query_;
    const report::Layout layout = r.layout();

    ASSERT_EQ(layout.pages.size(), 1u);
    const auto obs = layout.findAll(1, "Obs");
    ASSERT_EQ(obs.size(), 3u);
    EXPECT_EQ(obs[1]->text.size(), 300); // printed whole
    EXPECT_GT(obs[1]->rect.height(), 3 * 3.704);
    const auto nomes = layout.findAll(1, "Nome");
    // Each row starts at the previous band's bottom. That bottom is the memo's, because the memo
    // grew the band.
    EXPECT_DOUBLE_EQ(nomes[1]->rect.top(), obs[0]->rect.bottom());
    EXPECT_DOUBLE_EQ(nomes[2]->rect.top(), obs[1]->rect.bottom()); // the next row starts below the memo
    // The name field does not wrap, so only the long name is clipped to its rectangle.
    EXPECT_FALSE(nomes[0]->clip);
    EXPECT_TRUE(nomes[1]->clip);
    EXPECT_EQ(layout.find(1, "Oculto"), nullptr);
}

TEST_F(ReportTest, OverlongCaptionPrintsWholeAndStaysInsideTheBand) {
    open();
    const QString caption = QStringLiteral("ID_INTEGRACAO_RECURSO");
    struct Case {
        const char* name;
        double left;
        Qt::Alignment alignment;
    } cases[] = {
        {"right-aligned at the left edge", 1, Qt::AlignRight},
        {"left-aligned at the right edge", 700, Qt::AlignLeft},
        {"right-aligned with room to its left", 300, Qt::AlignRight},
    };
    // Each case builds a fresh report with no data set, so only the column header band is laid
    // out.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        report::Report r;
        report::Element& label = r.addBand("Colunas", BandKind::ColumnHeader, 20)
                                     .add(r.element("Rotulo", ElementKind::Label, c.left, 2, 20, 17));
        label.caption = caption;
        label.alignment = c.alignment;
        const report::Layout layout = r.layout();
        const auto* placed = layout.find(1, "Rotulo");
        ASSERT_NE(placed, nullptr);
        // The 20-wide label is widened to show the whole caption, but it is kept within
        // 0..bandWidth even at the page edges.
        EXPECT_GT(placed->rect.width(), 20);
        EXPECT_GE(placed->rect.left(), 0);
        EXPECT_LE(placed->rect.right(), r.bandWidth() + 1e-9);
        // With room to spare, the right edge stays at 300 + 20 = 320 and the label grows
        // leftwards.
        if (c.left == 300) { // widened towards the side its alignment keeps
            EXPECT_DOUBLE_EQ(placed->rect.right(), 320);
        }
    }
}

TEST_F(ReportTest, PdfHasOnePageObjectPerLaidOutPageInTheReportsOrientation) {
    rows(120);
    open();
    const struct {
        report::Orientation orientation;
        double width, height;
    } cases[] = {{report::Orientation::Portrait, reporttest::kA4Width, reporttest::kA4Height},
                 {report::Orientation::Landscape, reporttest::kA4Height, reporttest::kA4Width}};
    for (const auto& c : cases) {
        report::Report r;
        bands(r);
        r.orientation = c.orientation;
        // The expected count comes from layout(), so the PDF must have exactly as many page
        // objects as the layout has pages.
        const std::size_t expected = r.layout().pages.size();
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        r.writePdf(buffer);
        const auto sizes = reporttest::pdfPageSizes(buffer.data());
        ASSERT_EQ(sizes.size(), expected);
        for (const QSizeF& s : sizes) {
            // Each page's media box must match A4 for the orientation to within one point.
            // Landscape swaps width and height.
            EXPECT_NEAR(s.width(), c.width, 1);
            EXPECT_NEAR(s.height(), c.height, 1);
        }
    }
}

TEST_F(ReportTest, PdfFileIsNeverLeftHalfWritten) {
    rows(3);
    open();
    const std::string path = (dir_ / "lista.pdf").string();
    {
        std::ofstream old(path);
        old << "anterior";
    }
    report::Report r;
    bands(r);
    // The hook throws during printing, so the existing file must keep its old contents. No file
    // whose name carries "lista.pdf." plus a suffix may be left in the directory.
    r.BeforePrint = [] { throw std::runtime_error("falhou"); };
    EXPECT_THROW(r.printToPdf(path), std::runtime_error);
    EXPECT_EQ(reporttest::readFile(path), QByteArray("anterior"));
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find("lista.pdf."), std::string::npos) << entry.path();

    // With the hook cleared, the print succeeds and replaces the file. Three rows fit on one page.
    r.BeforePrint = nullptr;
    r.printToPdf(path);
    EXPECT_EQ(reporttest::pdfPageSizes(reporttest::readFile(path)).size(), 1u);
    // A path in a directory that does not exist raises std::runtime_error.
    EXPECT_THROW(r.printToPdf((dir_ / "nao-existe" / "lista.pdf").string()), std::runtime_error);
}

TEST_F(ReportTest, PreviewIsShownThroughTheModalSeamAndSavesPdf) {
    rows(120);
    open();
    report::Report r;
    r.title = QStringLiteral("Visualização");
    bands(r);
    const std::string path = (dir_ / "previa.pdf").string();
    int pages = 0;
    bool maximised = false;
    ui::ModalScript script;
    // This callback receives the preview form while it is shown modally. It records state, answers
    // the file-name prompt with path, saves the PDF and closes the window.
    script.Then([&](ui::Form& form) {
        auto& preview = dynamic_cast<report::PreviewWindow&>(form);
        maximised = preview.windowState().testFlag(Qt::WindowMaximized);
        pages = preview.PageCount();
        EXPECT_EQ(preview.Preview->zoomMode(), QPrintPreviewWidget::FitInView);
        preview.AskFileName = [&] { return QString::fromStdString(path); };
        preview.B_SalvaPdf->click();
        preview.B_Fecha->click();
    });
    // Closing through the window's close button makes preview() return mrOk.
    EXPECT_EQ(r.preview(), ui::mrOk);
    // The script saw a single form, titled with r.title, and none were left open afterwards.
    EXPECT_EQ(script.Titles(), QStringList{QStringLiteral("Visualização")});
    EXPECT_EQ(script.LeftOpen(), 0);
    EXPECT_TRUE(maximised);
    // The window's page count and the saved PDF both agree with the 55 + 55 + 10 split of the 120
    // rows.
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(reporttest::pdfPageSizes(reporttest::readFile(path)).size(), 3u);
}

} // namespace
