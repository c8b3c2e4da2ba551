// The listing built from a grid: column placement, the one switch to landscape, dropped
// columns, the three grid kinds, the company logo, page breaks, and the browse form's
// print button showing it in the preview.
#include "forms/C_EntryGrid5.h"
#include "forms/U_Listagem5.h"
#include "platform/report/preview.h"
#include "platform/ui/language.h"
#include "platform/ui/testing.h"
#include "tests/platform/report/pdf_pages.h"
#include "tests/platform/ui/engine_fixture.h"

#include <QBuffer>
#include <QPushButton>

#include <memory>
#include <vector>

namespace {

using report::Orientation;

class ListagemTest : public uitest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        exec("CREATE USER keran IDENTIFIED BY Keran1");
        exec("CREATE USER keran_fis IDENTIFIED BY Keran1");
        exec("CREATE TABLE keran.sessao (empresa NUMBER)");
        // get_empresa selects INTO a variable, so the session table must hold exactly one row; its
        // value 1 matches the company row inserted with code 1 below.
        exec("INSERT INTO keran.sessao VALUES (1)");
        exec("CREATE OR REPLACE PACKAGE keran.pkg_keran IS\n"
             "  FUNCTION get_empresa RETURN NUMBER;\n"
             "END pkg_keran;");
        exec("CREATE OR REPLACE PACKAGE BODY keran.pkg_keran IS\n"
             "  FUNCTION get_empresa RETURN NUMBER IS v NUMBER; BEGIN SELECT empresa INTO v FROM "
             "keran.sessao; "
             "RETURN v; END get_empresa;\n"
             "END pkg_keran;");
        exec("CREATE TABLE keran_fis.empresa (codigo_empresa NUMBER, logotipo BLOB)");
        // The logo starts NULL; logo() replaces it, and the logo test later sets it back to NULL
        // directly.
        exec("INSERT INTO keran_fis.empresa VALUES (1, NULL)");
        exec("CREATE TABLE item (id NUMBER, nome VARCHAR2(40), data DATE, obs CLOB)");
        // Grids built by grid() take ds_ as their data source, so a report sees query_'s fields
        // only after open() has run; a grid with no data set yields no columns, as a later test
        // shows.
        ds_.SetDataSet(&query_);
    }

    // Inserts ids 1 to count with names "item 1", "item 2" and so on; a count of 0 inserts
    // nothing. Call it before open(), which reads the table when it opens.
    void rows(int count) {
        for (int i = 1; i <= count; ++i)
            exec("INSERT INTO item VALUES (" + std::to_string(i) + ", 'item " + std::to_string(i) +
                 "', SYSDATE, 'obs')");
    }

    void open() {
        // The four selected fields are the ones grid columns may name, and ORDER BY id keeps rows
        // in insertion order.
        query_.SQL().SetText("SELECT id, nome, data, obs FROM item ORDER BY id");
        query_.Open();
    }

    // A logo of the given size, stored as the bitmap the database keeps.
    void logo(const QSize& size) {
        // Encodes a red image of the given size as BMP bytes and binds them as a blob; the UPDATE
        // has no WHERE, so every company row, here only code 1, gets the new logo.
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        const QByteArray bytes = buffer.data();
        admin_->execute("UPDATE keran_fis.empresa SET logotipo = :logo",
                        {{"logo", kdb::Value(kdb::Blob(bytes.begin(), bytes.end()))}});
    }

    // A grid with one designed column per (field, width, visible).
    struct Coluna {
        const char* field;
        int width;
        bool visible = true;
    };
    // Column names are "col" plus field plus width, so {"ID", 60} becomes "colID60", the name the
    // page-break test looks up in the layout; titles are the field in lower case, e.g. "id". Two
    // entries with the same field and width would share a name.
    std::unique_ptr<ui::DBGrid> grid(const std::vector<Coluna>& colunas) {
        auto g = std::make_unique<ui::DBGrid>();
        for (const Coluna& c : colunas) {
            ui::GridColumn coluna;
            coluna.name = std::string("col") + c.field + std::to_string(c.width);
            coluna.fieldName = c.field;
            coluna.title = QString::fromUtf8(c.field).toLower();
            coluna.width = c.width;
            coluna.visible = c.visible;
            g->AddColumn(coluna);
        }
        g->SetDataSource(&ds_);
        return g;
    }

    // Left edges in the order the band holds its elements, which is the order the columns were
    // placed.
    static std::vector<double> lefts(const report::Band& band) {
        std::vector<double> out;
        for (const auto& e : band.elements())
            out.push_back(e->left);
        return out;
    }

    // Left edges of the four footer elements, compared with their designed places and with their
    // places after the switch to landscape.
    static std::vector<double> footer(TF_Listagem5& l) {
        return {l.QRLabel5->left, l.QRSysData1->left, l.QRLabel6->left, l.QRSysData2->left};
    }

    data::Query query_{"Data_Base"};
    data::DataSource ds_;
};

TEST_F(ListagemTest, ColumnsStartAtOneThenTenPixelsAfterTheRightmostEdge) {
    open();
    // Each left is the previous left plus its width plus 10: first 1, then 1 + 100 + 10 = 111,
    // then 111 + 50 + 10 = 171.
    const auto g = grid({{"ID", 100}, {"NOME", 50}, {"DATA", 200}});
    TF_Listagem5 l;
    l.CriaRelatorio(*g);

    EXPECT_EQ(lefts(*l.ColumnHeaderBand1), (std::vector<double>{1, 111, 171}));
    EXPECT_EQ(lefts(*l.DetailBand1), (std::vector<double>{1, 111, 171}));
    const auto& rotulos = l.ColumnHeaderBand1->elements();
    const auto& dados = l.DetailBand1->elements();
    const char* titulos[] = {"id", "nome", "data"};
    const char* campos[] = {"ID", "NOME", "DATA"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rotulos[i]->caption, titulos[i]);
        EXPECT_TRUE(rotulos[i]->font.bold());
        EXPECT_FALSE(rotulos[i]->background.isValid()); // transparent
        EXPECT_EQ(dados[i]->dataField, campos[i]);
        EXPECT_EQ(dados[i]->width, rotulos[i]->width);
    }
    EXPECT_EQ(rotulos[2]->width, 200);
    // The report reads its rows from the grid's own data set.
    EXPECT_EQ(l.QuickRep.dataSet, &query_);

    // A second call adds the columns again to the right of those there.
    l.CriaRelatorio(*g);
    // The earlier rightmost edge is 171 + 200 = 371, so the first repeated column starts at 381,
    // then 381 + 100 + 10 = 491 and 491 + 50 + 10 = 551.
    EXPECT_EQ(lefts(*l.ColumnHeaderBand1), (std::vector<double>{1, 111, 171, 381, 491, 551}));
}

TEST_F(ListagemTest, PortraitUntilTheFirstOverflowThenLandscapeOnceAndLaterColumnsMayFit) {
    open();
    // Footer lefts in portrait; in landscape each moves right by 1046 − 718 = 328, e.g. 393 + 328
    // = 721 and 672 + 328 = 1000.
    const std::vector<double> desenho = {393, 451, 624, 672};
    const std::vector<double> deslocado = {721, 779, 952, 1000};

    TF_Listagem5 cabe;
    cabe.CriaRelatorio(
        *grid({{"ID", 300}, {"NOME", 300}, {"DATA", 97}})); // right edge 1 + 717 + 10 + ... = 718
    // Lefts are 1, 311 and 621, so the last column ends at 621 + 97 = 718, exactly the band width,
    // and still counts as fitting.
    EXPECT_EQ(cabe.QuickRep.orientation, Orientation::Portrait);
    EXPECT_EQ(footer(cabe), desenho);
    const report::Layout retrato = cabe.QuickRep.layout();
    EXPECT_EQ(retrato.find(1, "QRLabel5")->rect.left(), 393);
    EXPECT_EQ(retrato.find(1, "QRSysData2")->rect.left(), 672);
    // The title sits 157 from the right edge: 718 − 157 = 561 in portrait, 1046 − 157 = 889 in
    // landscape.
    EXPECT_EQ(retrato.find(1, "QRLabel1")->rect.left(), 561);

    // 400 + 400 overflows 718: landscape (1046 wide). 300 more overflows even that and
    // is dropped; the 100 after it starts where the dropped one would have.
    TF_Listagem5 l;
    l.CriaRelatorio(*grid({{"ID", 400}, {"NOME", 400}, {"DATA", 300}, {"OBS", 100}, {"ID", 500}}));
    EXPECT_EQ(l.QuickRep.orientation, Orientation::Landscape);
    EXPECT_EQ(l.QuickRep.bandWidth(), 1046);
    EXPECT_EQ(footer(l), deslocado); // moved once, though two more columns overflowed
    // 1 + 400 fits; 411 + 400 = 811 overflows 718, so the page turns and that column stays at 411;
    // 821 + 300 = 1121 overflows 1046 and is dropped; OBS then takes 821, ending at 921; the last
    // ID would span 931 to 1431, so it is dropped as well.
    EXPECT_EQ(lefts(*l.ColumnHeaderBand1), (std::vector<double>{1, 411, 821}));
    EXPECT_EQ(lefts(*l.DetailBand1), (std::vector<double>{1, 411, 821}));
    EXPECT_EQ(l.DetailBand1->elements()[2]->dataField, "OBS");

    const report::Layout paisagem = l.QuickRep.layout();
    EXPECT_EQ(paisagem.find(1, "QRLabel5")->rect.left(), 721);
    EXPECT_EQ(paisagem.find(1, "QRSysData2")->rect.left(), 1000);
    EXPECT_EQ(paisagem.find(1, "QRLabel1")->rect.left(), 1046 - 157); // the title keeps to the right edge
    // Writing the PDF checks the real sheet, not only the layout: one page whose width is about
    // the height of A4, a landscape sheet.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    l.QuickRep.writePdf(pdf);
    const auto paginas = reporttest::pdfPageSizes(pdf.data());
    ASSERT_EQ(paginas.size(), 1u);
    EXPECT_NEAR(paginas[0].width(), reporttest::kA4Height, 1);
}

TEST_F(ListagemTest, GridKindsDecideHiddenColumnsAndAlignment) {
    open();
    // NOME is designed hidden, so each grid kind shows whether it lists hidden columns.
    const auto g = grid({{"ID", 50}, {"NOME", 50, false}, {"DATA", 50}, {"OBS", 50}});
    const auto direita = Qt::Alignment(Qt::AlignRight);
    const auto esquerda = Qt::Alignment(Qt::AlignLeft);
    const struct {
        const char* kind;
        std::function<void(TF_Listagem5&)> cria;
        std::vector<std::string> campos;
        std::vector<Qt::Alignment> alinhamentos;
    } cases[] = {
        {"Grid",
         [&](TF_Listagem5& l) { l.CriaRelatorio(*g); },
         {"ID", "NOME", "DATA", "OBS"},
         {direita, esquerda, esquerda, esquerda}},
        {"cxGridTV",
         [&](TF_Listagem5& l) { l.CriaRelatorio(cxGridDBTableView{*g}); },
         {"ID", "NOME", "DATA", "OBS"},
         {direita, direita, direita, esquerda}},
        {"cxGridBDTV",
         [&](TF_Listagem5& l) { l.CriaRelatorio(cxGridDBBandedTableView{*g}); },
         {"ID", "DATA", "OBS"},
         {direita, direita, esquerda}},
    };
    // The plain grid lists the hidden column and right-aligns only ID; the table view lists it too
    // and right-aligns every column but OBS; the banded view drops it. Each header caption must
    // share its data field's alignment.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TF_Listagem5 l;
        c.cria(l);
        std::vector<std::string> campos;
        std::vector<Qt::Alignment> alinhamentos;
        for (std::size_t i = 0; i < l.DetailBand1->elements().size(); ++i) {
            campos.push_back(l.DetailBand1->elements()[i]->dataField);
            alinhamentos.push_back(l.DetailBand1->elements()[i]->alignment);
            EXPECT_EQ(l.ColumnHeaderBand1->elements()[i]->alignment, alinhamentos.back());
        }
        EXPECT_EQ(campos, c.campos);
        EXPECT_EQ(alinhamentos, c.alinhamentos);
    }
}

TEST_F(ListagemTest, GridWithoutDataSetListsNoColumnsButStillPrints) {
    // A grid never given a data source: no columns are added, yet the layout still has one page
    // holding the report's fixed labels.
    ui::DBGrid semDados;
    TF_Listagem5 l;
    l.CriaRelatorio(semDados);
    EXPECT_TRUE(l.ColumnHeaderBand1->elements().empty());
    const report::Layout layout = l.QuickRep.layout();
    ASSERT_EQ(layout.pages.size(), 1u);
    EXPECT_NE(layout.find(1, "QRLabel4"), nullptr);
    EXPECT_NE(layout.find(1, "QRLabel1"), nullptr);
}

TEST_F(ListagemTest, LogoIsLoadedOncePerReportAndAMissingOrBrokenOnePrintsNothing) {
    open();
    logo(QSize(10, 5));
    TF_Listagem5 l;
    l.CriaRelatorio(*grid({{"ID", 50}}));
    EXPECT_FALSE(l.QRImage1->picture.isNull()); // the design picture fills the slot
    // Laying out is what reads the database logo; CriaRelatorio alone left the designed picture in
    // place.
    l.QuickRep.layout();
    // Tag 1 marks this form's logo as loaded, so it is not read again; a new form starts without
    // it and reads whatever the table holds then.
    EXPECT_EQ(l.QRImage1->Tag, 1);
    EXPECT_EQ(l.QRImage1->picture.size(), QSize(10, 5));

    logo(QSize(20, 8));
    l.QuickRep.layout(); // a second print keeps the logo it has
    EXPECT_EQ(l.QRImage1->picture.size(), QSize(10, 5));
    TF_Listagem5 outra;
    outra.QuickRep.layout();
    EXPECT_EQ(outra.QRImage1->picture.size(), QSize(20, 8));

    exec("UPDATE keran_fis.empresa SET logotipo = NULL");
    {
        TF_Listagem5 vazia;
        const report::Layout layout = vazia.QuickRep.layout();
        EXPECT_TRUE(vazia.QRImage1->picture.isNull());
        ASSERT_NE(layout.find(1, "QRImage1"), nullptr);
        // With no logo the image element is still placed at its designed rectangle, only empty.
        EXPECT_EQ(layout.find(1, "QRImage1")->rect, QRectF(4, 2, 145, 61));
    }
    // Bytes that claim to be a bitmap but are not one.
    const QByteArray quebrado = QByteArray("BM") + QByteArray(60, '\x01');
    admin_->execute("UPDATE keran_fis.empresa SET logotipo = :logo",
                    {{"logo", kdb::Value(kdb::Blob(quebrado.begin(), quebrado.end()))}});
    TF_Listagem5 quebrada;
    quebrada.QuickRep.layout();
    // Bytes that fail to decode leave the picture empty and the report still lays out.
    EXPECT_TRUE(quebrada.QRImage1->picture.isNull());
}

TEST_F(ListagemTest, ManyRowsBreakPagesWithHeaderAndFooterOnEach) {
    rows(130);
    open();
    TF_Listagem5 l;
    l.CriaRelatorio(*grid({{"ID", 60}, {"NOME", 200}}));
    // The caption is set after CriaRelatorio and still shows on every page, since layout reads it
    // when it runs.
    l.QRLabel1->caption = QStringLiteral("Listagem Itens");
    const report::Layout layout = l.QuickRep.layout();
    // Header 66 and column header 20 above, footer 33 below 1046: 54 rows a page.
    ASSERT_EQ(layout.pages.size(), 3u);
    int linhas = 0;
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(layout.find(page, "QRLabel1")->text, "Listagem Itens");
        EXPECT_EQ(layout.find(page, "QRLabel1")->rect.top(), 40);
        EXPECT_EQ(layout.find(page, "QRSysData2")->text, QString::number(page));
        // 1046 − 33 + 4 = 1017: the footer label sits 4 below the top of the footer band.
        EXPECT_EQ(layout.find(page, "QRLabel4")->rect.top(), 1046 - 33 + 4);
        EXPECT_EQ(layout.find(page, "colID60")->rect.top(), 66 + 2); // the column caption
        std::vector<const report::Placed*> ids;
        for (const report::Placed* p : layout.findAll(page, "colID60"))
            if (p->band == l.DetailBand1)
                ids.push_back(p);
        // The column name matches both the caption in the column header and one element per row,
        // so only hits in the detail band count as rows.
        EXPECT_EQ(ids.size(), page < 3 ? 54u : 22u);
        EXPECT_EQ(ids.front()->rect.top(), 66 + 20);
        // Numbering carries across pages: page 2 starts at id 55 and page 3 at 109.
        EXPECT_EQ(ids.front()->text, QString::number(linhas + 1));
        linhas += static_cast<int>(ids.size());
    }
    EXPECT_EQ(linhas, 130);
}

// A browse form with one grid bound to its main data source; the constructor leaves the grid slots
// the print button reads unset, so each test decides whether printing has a grid.
class Lista : public TF_EntryGrid5 {
public:
    Lista() {
        setWindowTitle(QStringLiteral("Itens"));
        DBGrid1 = new ui::DBGrid(this);
        DBGrid1->SetDataSource(&DS_MainTable);
        ClientLayout->addWidget(DBGrid1);
        MainTable.SQL().SetText("SELECT id, nome FROM item ORDER BY id");
    }
    ui::DBGrid* DBGrid1;
};

TEST_F(ListagemTest, PrintButtonShowsTheListingTitledByLanguageInThePreview) {
    rows(3);
    const struct {
        int language;
        const char* title;
    } cases[] = {
        {ui::Portuguese, "Listagem Itens"}, {ui::Spanish, "Listado Itens"}, {ui::English, "Report Itens"}};
    ui::LanguageDispatcher idiomas;
    // The dispatcher is a local, so it is cleared as the main language source before it goes out
    // of scope.
    ui::setMainLanguageSource(&idiomas);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        idiomas.SetActiveLanguage(c.language);
        Lista lista;
        lista.MainTable.Open();
        // Assigning the grid to cxGridTV is what gives the print button a grid to list.
        lista.cxGridTV = lista.DBGrid1;
        QString titulo;
        int paginas = 0;
        ui::ModalScript script;
        // Runs when the preview opens modally; it reads the page count and title, then presses the
        // close button so Click can return.
        script.Then([&](ui::Form& form) {
            auto& previa = dynamic_cast<report::PreviewWindow&>(form);
            paginas = previa.PageCount();
            titulo = previa.report().layout().find(1, "QRLabel1")->text;
            previa.B_Fecha->click();
        });
        lista.B_Print->Click();
        EXPECT_EQ(script.Titles(), QStringList{QStringLiteral("Visualização")});
        // The title joins the active language's word for a listing with the form's caption
        // "Itens".
        EXPECT_EQ(titulo, c.title);
        EXPECT_EQ(paginas, 1);
    }
    ui::setMainLanguageSource(nullptr);

    Lista semGrade; // none of the three grids set: nothing is shown
    ui::ModalScript nada;
    semGrade.B_Print->Click();
    // With none of the three grid slots set, the print button opens no window at all.
    EXPECT_EQ(nada.Shown(), 0);
}

} // namespace
