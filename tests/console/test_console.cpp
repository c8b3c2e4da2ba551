// The console and its editor offscreen, on a copy of the demo database: the list and
// its filter, the permission model for the three demo users, the buttons, the job kept
// in step with the catalogue (with the real job runner), the manual runs and the clock
// check of the host's call.
#include "biblioteca_teste.h"
#include "console/AbreConsole.h"
#include "console/ControlesConsole.h"
#include "console/U_ConsoleIntegracao.h"
#include "console/U_ConsoleIntegracaoAuditoria.h"
#include "console/U_ConsoleIntegracaoDetalhe.h"
#if __has_include("forms/C_PesquisaGlobal2.h")
#include "forms/C_PesquisaGlobal2.h"
// Defined only when the global search form's header exists, so the block of editor tests further
// down, which relies on that form for the F3 lookup, is compiled only in builds that have it.
#define KERAN_TEM_PESQUISA 1
#endif
#include "platform/ui/dialogs.h"
#include "platform/ui/testing.h"
#include "session/Auditoria.h"
#include "session/U_KERAN.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// Declared here so that posix_spawn in FilaDeJobs can pass the test process's own environment on
// to the job runner.
extern char** environ;

// Readable texts in failure messages.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// googletest prints a failed expectation's values through a PrintTo overload it finds for their
// type. Joining with " | " keeps the items of a list apart in the message.
void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace {

using consoletest::BancoTeste;
using consoletest::Biblioteca;

// Warning shown when the user administers no API at all: in the permission cases both OPERADOR and
// AUDITOR get it for "Novo" and "Exclui".
const char* const kSomenteAdmin = "Operação permitida somente a usuários administradores de API.";
// Warning shown when the user administers some APIs but not the one the resource belongs to, as
// for GESTOR on row 9 or when moving a resource into API 3 or 4.
const char* const kSomenteAdminDaApi = "Operação permitida somente a usuários administradores dessa API.";
// Shown instead of the delete question when the resource already has log rows, as row 1 does for
// GESTOR. These three texts are compared verbatim with the dialog texts, so they must match the
// console's wording exactly.
const char* const kTemLog = "Exclusão não permitida! Existem registros de log dessa integração.";

// The expected messages contain accented characters, so the literals are decoded as UTF-8 before
// being compared with dialog texts.
QString q(const char* s) {
    return QString::fromUtf8(s);
}

// The console of one user, shown modeless as the host's modeless call shows it.
class Console {
public:
    // The member lib is declared before janela, so the library session for this user exists before
    // the window is built and reads its data. The window is handed to the application to own, and
    // is published in the F_ConsoleIntegracao global as the host's call does; the modal test
    // checks that global too. waitActive makes sure the window is shown and active before any test
    // clicks on it.
    explicit Console(BancoTeste& banco, const std::string& user = "GESTOR") : lib(banco, user) {
        janela = new TF_ConsoleIntegracao();
        ui::Application::Instance().Own(janela);
        F_ConsoleIntegracao = janela;
        janela->Show();
        ui::waitActive(*janela);
    }
    // The window is given back through Release rather than deleted here, because the application
    // owns it.
    ~Console() { janela->Release(); }

    // MainTable is the dataset behind the grid. Every row move, field read and state check in
    // these tests goes through it.
    data::Query& t() { return janela->MainTable; }
    // Moves the current row by primary key. The id is added to the failure message, so a missing
    // row shows which one was sought.
    void vaiPara(int id) { ASSERT_TRUE(t().Locate("ID_INTEGRACAO_RECURSO", data::Variant(id))) << id; }
    std::string campo(const char* nome) { return t().FieldByName(nome).AsString(); }
    // Collects the keys in the dataset's current order, which is why the sorting checks can look
    // at front() and back().
    std::vector<int> ids() {
        std::vector<int> out;
        // The bookmark is taken before the walk and restored after it. Without that, every call
        // would leave the last row current, and the checks that the current row survives a refresh
        // or a sort would fail.
        auto marca = t().GetBookmark();
        for (t().First(); !t().Eof(); t().Next())
            out.push_back(static_cast<int>(t().FieldByName("ID_INTEGRACAO_RECURSO").AsInteger()));
        t().GotoBookmark(marca);
        return out;
    }

    Biblioteca lib;
    TF_ConsoleIntegracao* janela;
};

// A reference dynamic_cast throws std::bad_cast when the modal form is of another type, so a wrong
// form fails the test instead of being used.
TF_ConsoleIntegracaoDetalhe& editor(ui::Form& f) {
    return dynamic_cast<TF_ConsoleIntegracaoDetalhe&>(f);
}

// Types into a data-aware edit box and leaves it, as a user does.
void digita(QWidget* controle, const QString& texto) {
    controle->setFocus();
    if (auto* e = qobject_cast<QLineEdit*>(controle))
        e->selectAll();
    QTest::keyClicks(controle, texto);
}

// Fills the required catalogue fields of a new resource in the editor's tab order. API 2 is the
// one the editor labels KERAN_ERP. Consumption form and method are left at their defaults, stored
// procedure and time interval.
void preencheNovo(TF_ConsoleIntegracaoDetalhe& e, const QString& nome, const QString& frequencia,
                  const QString& alvo = QStringLiteral("KERAN_MAT.PRC_INTEG_PRECOS")) {
    digita(e.DBE_API, QStringLiteral("2"));
    digita(e.DBE_Recurso, nome);
    digita(e.DBE_StoredProcedure, alvo);
    digita(e.DBE_Frequencia, frequencia);
    // Moving the focus off the frequency box commits the last typed value. Without this step the
    // frequency would still be only in the control when Grava is clicked.
    e.DBE_Ponteiro->setFocus();
}

TEST(ConsoleLista, ListsTheResourcesOfTheUsersApisWithTheirJobs) {
    struct Caso {
        const char* user;
        std::vector<int> ids;
    };
    // The expected keys for each demo user. GESTOR sees 1 to 10, OPERADOR only 4 to 8, and AUDITOR
    // 1 to 3 plus 11 and 12, so the lists overlap but differ.
    const Caso casos[] = {
        {"GESTOR", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"OPERADOR", {4, 5, 6, 7, 8}},
        {"AUDITOR", {1, 2, 3, 11, 12}},
    };
    // Each user gets a new copy of the database and a new console, so one case cannot see rows or
    // state left by another.
    for (const Caso& c : casos) {
        BancoTeste banco;
        Console console(banco, c.user);
        EXPECT_EQ(console.ids(), c.ids) << c.user;
    }

    BancoTeste banco;
    Console console(banco);
    // Row 6 shows what the list joins onto each resource: the API name, the descriptions of method
    // and consumption form, and its job's number, next date and broken flag.
    console.vaiPara(6);
    EXPECT_EQ(console.campo("NOME_API"), "KERAN_ERP");
    EXPECT_EQ(console.campo("METODO_DESCRICAO"), "Intervalo de Tempo");
    EXPECT_EQ(console.campo("FORMA_CONSUMO_DESCRICAO"), "Stored Procedure");
    EXPECT_EQ(console.campo("ID_JOB"), "2");
    EXPECT_FALSE(console.t().FieldByName("NEXT_DATE").IsNull());
    EXPECT_EQ(console.campo("BROKEN"), "N");
    // Row 1 is the REST, on-demand counterpart: it has a URL, and its method is described as on
    // demand.
    console.vaiPara(1);
    EXPECT_EQ(console.campo("URL"), "http://127.0.0.1:18080/Recebimento");
    EXPECT_EQ(console.campo("FORMA_CONSUMO_DESCRICAO"), "API REST");
    EXPECT_EQ(console.campo("METODO_DESCRICAO"), "Sob Demanda");

    // The grid as designed: captions, widths, hidden columns, centred blue headers.
    ui::DBGrid& v = *console.janela->view_Recurso;
    // Columns are found by the names of their column objects, not by position, so the checks hold
    // even if columns are reordered.
    const int job = v.ColumnIndex("view_RecursoID_JOB");
    EXPECT_EQ(v.Column(job).title, QStringLiteral("JOB"));
    EXPECT_EQ(v.columnWidth(job), 69);
    EXPECT_EQ(v.Column(v.ColumnIndex("view_RecursoSTORED_PROCEDURE")).title,
              q("Stored Procedure / Sufixo da API"));
    EXPECT_TRUE(v.isColumnHidden(v.ColumnIndex("view_RecursoBROKEN")));
    EXPECT_TRUE(v.isColumnHidden(v.ColumnIndex("view_RecursoID_INTEGRACAO_RECURSO")));
    // Estilo returns a header style only for the columns that have one. The job column has the
    // coloured, centred header, while the resource name column gets null.
    ASSERT_NE(console.janela->view_RecursoHeader->Estilo(job), nullptr);
    EXPECT_EQ(console.janela->view_RecursoHeader->Estilo(job)->background, QColor(0x3A, 0x6E, 0xA5));
    EXPECT_EQ(console.janela->view_RecursoHeader->Estilo(v.ColumnIndex("view_RecursoNOME_RECURSO")), nullptr);
}

TEST(ConsoleLista, TheApiFilterLimitsTheListAndTodasShowsEverything) {
    BancoTeste banco;
    Console console(banco);
    TF_ConsoleIntegracao& c = *console.janela;
    // The filter holds "Todas" followed by three APIs, four items in all, and starts on "Todas".
    ASSERT_EQ(c.cxApi->count(), 4);
    EXPECT_EQ(c.cxApi->itemText(0), QStringLiteral("Todas"));
    EXPECT_EQ(c.cxApi->itemText(1), QStringLiteral("RUDEVEVIZAV"));
    EXPECT_EQ(c.cxApi->currentText(), QStringLiteral("Todas"));

    // In Qt, setCurrentIndex does not emit activated, which only fires on user interaction, so the
    // test emits it itself to run the console's filter handler.
    c.cxApi->setCurrentIndex(2); // KERAN_ERP
    emit c.cxApi->activated(2);
    EXPECT_EQ(console.ids(), (std::vector<int>{4, 5, 6, 7, 8}));
    // Choosing an API binds exactly one query parameter. Choosing "Todas" removes it again (zero
    // parameters) instead of binding some catch-all value.
    EXPECT_EQ(c.MainTable.Params().Count(), 1);

    console.vaiPara(6);
    // Localiza refreshes the list. The filter must stay on KERAN_ERP and the current row on 6.
    c.B_Localiza->click(); // the choice survives a refresh, and so does the row
    EXPECT_EQ(console.ids(), (std::vector<int>{4, 5, 6, 7, 8}));
    EXPECT_EQ(console.campo("ID_INTEGRACAO_RECURSO"), "6");

    c.cxApi->setCurrentIndex(0);
    emit c.cxApi->activated(0);
    EXPECT_EQ(console.ids().size(), 10u);
    EXPECT_EQ(c.MainTable.Params().Count(), 0);
}

TEST(ConsoleLista, RowButtonsFollowTheCurrentResource) {
    struct Caso {
        int id;
        bool executar, restaurar, carga;
    };
    // Enable rules per row: Executar only for an on-demand stored procedure. Restaurar
    // (B_IniciarJob) only for a scheduled row that already has a job. Carga inicial only where the
    // row offers an initial load. Detalhe is always enabled.
    const Caso casos[] = {
        {5, true, false, false},   // on demand, stored procedure
        {1, false, false, false},  // on demand, REST
        {4, false, true, false},   // scheduled
        {6, false, true, true},    // scheduled, offers an initial load
        {10, false, false, false}, // scheduled, no job yet
    };
    BancoTeste banco;
    Console console(banco);
    for (const Caso& c : casos) {
        console.vaiPara(c.id);
        EXPECT_EQ(console.janela->B_Executar->isEnabled(), c.executar) << c.id;
        EXPECT_EQ(console.janela->B_IniciarJob->isEnabled(), c.restaurar) << c.id;
        // isVisibleTo the window checks the button's own visibility relative to the console,
        // whatever the window's state.
        EXPECT_EQ(console.janela->B_CargaInicial->isVisibleTo(console.janela), c.carga) << c.id;
        EXPECT_TRUE(console.janela->B_Detalhe->isEnabled());
    }
}

TEST(ConsoleLista, ABrokenJobPaintsEveryCellOfItsRow) {
    BancoTeste banco;
    Console console(banco);
    ui::DBGrid& v = *console.janela->view_Recurso;
    const auto ids = console.ids();
    for (int linha = 0; linha < static_cast<int>(ids.size()); ++linha) {
        // Three sample columns, first, middle and last, show that the colour applies to the whole
        // row and not to one cell.
        for (int coluna : {0, 4, 10}) {
            ui::CellStyle estilo;
            console.janela->view_RecursoCustomDrawCell(v, linha, coluna, false, estilo);
            // Row 7's job is broken, so all its cells get the broken-row colour. The other rows
            // alternate by grid row index: even rows get the first colour, odd rows white. Text
            // stays black either way.
            const QColor esperado = ids[static_cast<std::size_t>(linha)] == 7 ? QColor(0xFF, 0xAE, 0xAE)
                                    : linha % 2 == 0                          ? QColor(0xD4, 0xD0, 0xC8)
                                                                              : QColor(Qt::white);
            EXPECT_EQ(estilo.background, esperado) << "row " << linha;
            EXPECT_EQ(estilo.text, QColor(Qt::black));
        }
    }
}

// What each demo user may do from the console.
TEST(ConsolePermissoes, TheThreeDemoUsers) {
    struct Caso {
        const char* user;
        int linha;             // the current row when deleting and changing
        const char* novo;      // warning of "Novo", or null when the editor opens
        const char* exclui;    // warning of "Exclui", or null when the question comes
        bool catalogoEditavel; // catalogue fields of the editor on that row
        bool grava;            // "Grava" enabled in the editor
    };
    // Each case fixes the row used for Exclui and Altera, the expected warnings (null meaning the
    // normal path), whether the catalogue fields of the editor are enabled on that row, and
    // whether Grava is enabled.
    const Caso casos[] = {
        {"GESTOR", 9, nullptr, kSomenteAdminDaApi, false, true}, // sees API 3 only
        {"GESTOR", 1, nullptr, kTemLog, true, true},
        {"GESTOR", 8, nullptr, nullptr, true, true},
        {"OPERADOR", 5, kSomenteAdmin, kSomenteAdmin, false, true},
        {"AUDITOR", 11, kSomenteAdmin, kSomenteAdmin, false, false}, // may not change rows
    };
    // A new database and console per case, so a deletion or edit in one case cannot affect the
    // next.
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.user) + " row " + std::to_string(c.linha));
        BancoTeste banco;
        Console console(banco, c.user);
        TF_ConsoleIntegracao& j = *console.janela;

        {
            // boxes collects the texts of the message boxes shown while it lives and answers them
            // from its list. telas runs its handlers on the modal forms as they open and counts
            // them.
            ui::DialogScript boxes;
            ui::ModalScript telas;
            telas.Then([](ui::Form& f) { editor(f).B_Sair->click(); });
            j.B_Novo->click();
            // When "Novo" is refused, the warning is the only box and no editor opens. Otherwise
            // the editor opens in "incluir" mode and is closed at once through Sair.
            if (c.novo) {
                EXPECT_EQ(boxes.Texts(), QStringList{q(c.novo)});
                EXPECT_EQ(telas.Shown(), 0);
            } else {
                EXPECT_EQ(telas.Shown(), 1);
                EXPECT_EQ(j.acao, "incluir");
            }
        }
        {
            console.vaiPara(c.linha);
            // Answering No keeps the row. A refused delete shows its warning in place of the
            // question, so in every case exactly one text is expected.
            ui::DialogScript boxes({ui::mrNo});
            j.B_Exclui->click();
            const QString esperado = c.exclui ? q(c.exclui) : q("Deseja excluir registro?");
            EXPECT_EQ(boxes.Texts(), QStringList{esperado});
        }
        {
            console.vaiPara(c.linha);
            ui::DialogScript boxes;
            ui::ModalScript telas;
            telas.Then([&](ui::Form& f) {
                TF_ConsoleIntegracaoDetalhe& e = editor(f);
                // The catalogue fields (API, name, consumption form, method, target, pointer and
                // the two lookups) are enabled only where the user may change the catalogue of
                // that row.
                for (QWidget* w : std::initializer_list<QWidget*>{e.DBE_API, e.DBE_Recurso, e.DBC_Consumo,
                                                                  e.DBC_Metodo, e.DBE_StoredProcedure,
                                                                  e.DBE_Ponteiro, e.cb_resolve, e.b_api})
                    EXPECT_EQ(w->isEnabled(), c.catalogoEditavel) << w->objectName().toStdString();
                // The schedule fields, frequency and the two flags, stay enabled for every user,
                // and the editor's own Novo is always disabled while a row is being changed.
                for (QWidget* w : std::initializer_list<QWidget*>{e.DBE_Frequencia, e.cbCargaInicial,
                                                                  e.cxGravarLogSubItem})
                    EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
                EXPECT_FALSE(e.B_Novo->isEnabled());
                EXPECT_EQ(e.B_Grava->isEnabled(), c.grava);
                // Without any administrator row the API lookup does not open.
                EXPECT_EQ(e.UsuarioAdm, c.novo == nullptr);
                // For a user without any administrator row, the lookup handler is called directly.
                // If it opened a form, telas would count a second one and the Shown() == 1 check
                // after Altera would fail.
                if (!e.UsuarioAdm)
                    e.b_apiClick(e.b_api);
                e.B_Sair->click();
            });
            j.B_Altera->click();
            EXPECT_EQ(telas.Shown(), 1);
            EXPECT_EQ(j.acao, "alterar");
            // Closing the editor must leave the dataset on the row that was being changed.
            EXPECT_EQ(console.campo("ID_INTEGRACAO_RECURSO"), std::to_string(c.linha));
        }
        // lib records the errors raised during the case, and any of them fails it with its text.
        EXPECT_TRUE(console.lib.erros().isEmpty()) << console.lib.erros().join('\n').toStdString();
    }
}

TEST(ConsoleLista, TheApiComboForgetsAListThatIsDestroyed) {
    BancoTeste banco;
    Biblioteca lib(banco);
    data::Query apis("Data_Base");
    // A one-row list is enough to see the combo fill from its source and empty again.
    apis.SQL().Add("select 1 id_integracao_api, 'Uma' nome from dual");
    auto fonte = std::make_unique<data::DataSource>(&apis);
    console::TcxLookupComboBox combo;
    combo.SetListSource(fonte.get(), "ID_INTEGRACAO_API", "NOME");
    apis.Open();
    ASSERT_EQ(combo.count(), 1);
    // Destroying the data source must detach the combo from it; the count dropping to 0 shows that
    // its items went with the source.
    fonte.reset();
    EXPECT_EQ(combo.count(), 0);
    // Closing the query after the source is gone must not reach the combo through the destroyed
    // source.
    apis.Close(); // nobody listens any more
}

TEST(ConsoleEditor, ANewResourceShowsTheDefaultsAndRefusesMissingFields) {
    BancoTeste banco;
    Console console(banco);
    struct Caso {
        const char* campo;
        const char* mensagem;
    };
    // One case per required field, in the order the editor checks them, each with the exact
    // message it shows.
    const Caso casos[] = {
        {"ID_INTEGRACAO_API", "A API de integração deve ser informada!"},
        {"NOME_RECURSO", "O nome do recurso deve ser informado!"},
        {"FORMA_CONSUMO", "A Forma de Consumo deve ser informada!"},
        {"METODO", "O Método deve ser informado!"},
        {"STORED_PROCEDURE", "O Alvo deve ser informado!"},
        {"FREQUENCIA", "A Frequência deve ser informada!"},
    };
    ui::DialogScript boxes({ui::mrNo});
    ui::ModalScript telas;
    telas.Then([&](ui::Form& f) {
        TF_ConsoleIntegracaoDetalhe& e = editor(f);
        // The defaults of a new row: stored procedure, time interval, frequency 0, resolve
        // checked, initial load unchecked, and the API field enabled.
        EXPECT_EQ(e.DBC_Consumo->currentText(), QStringLiteral("Stored Procedure"));
        EXPECT_EQ(e.DBC_Metodo->currentText(), QStringLiteral("Intervalo de Tempo"));
        EXPECT_EQ(e.DBE_Frequencia->text(), QStringLiteral("0"));
        EXPECT_TRUE(e.cb_resolve->isChecked());
        EXPECT_FALSE(e.cbCargaInicial->isChecked());
        EXPECT_TRUE(e.DBE_API->isEnabled());
        preencheNovo(e, QStringLiteral("Incompleto"), QStringLiteral("5"));
        EXPECT_EQ(e.DBT_API->text(), QStringLiteral("KERAN_ERP"));
        data::Query& t = console.janela->MainTable;
        // Each field is cleared alone while all the others stay filled, so its message is the only
        // one shown. The field is restored afterwards so the next case starts from a complete row.
        for (const Caso& c : casos) {
            const data::Variant antes = t.FieldByName(c.campo).AsVariant();
            t.FieldByName(c.campo).Clear();
            boxes.Clear();
            // A refused save must leave the editor open and the dataset in Insert, so the user can
            // fix the field and save again.
            e.B_Grava->click();
            EXPECT_EQ(boxes.Texts(), QStringList{q(c.mensagem)}) << c.campo;
            EXPECT_TRUE(e.isVisible()) << c.campo;
            EXPECT_EQ(t.State(), data::DataSetState::Insert);
            t.FieldByName(c.campo).SetValue(antes);
        }
        // A scheduled resource needs an interval that moves its next run forward.
        for (const char* frequencia : {"0", "-1"}) {
            digita(e.DBE_Frequencia, QString::fromUtf8(frequencia));
            e.DBE_Recurso->setFocus();
            boxes.Clear();
            e.B_Grava->click();
            EXPECT_EQ(boxes.Texts(), QStringList{q("A Frequência deve ser maior que zero!")}) << frequencia;
            EXPECT_EQ(t.State(), data::DataSetState::Insert);
        }
        // The name typed at the start is still in place after all the refused saves.
        EXPECT_EQ(t.FieldByName("NOME_RECURSO").AsString(), "Incompleto");
        boxes.Clear();
        e.B_Sair->click(); // "Dados alterados..." answered No
    });
    console.janela->B_Novo->click();
    // After Sair, nothing was inserted and no job was created: the three jobs of the demo are all
    // that exist.
    EXPECT_EQ(
        banco.valor("select count(*) from keran_mat.integracao_recurso where nome_recurso = 'Incompleto'"),
        "0");
    EXPECT_EQ(banco.valor("select count(*) from dba_jobs"), "3");
    EXPECT_TRUE(console.lib.erros().isEmpty()) << console.lib.erros().join('\n').toStdString();
}

TEST(ConsoleEditor, AnApiNumberThatNamesNoApiIsCleared) {
    BancoTeste banco;
    Console console(banco);
    ui::DialogScript boxes({ui::mrNo});
    ui::ModalScript telas;
    telas.Then([&](ui::Form& f) {
        TF_ConsoleIntegracaoDetalhe& e = editor(f);
        // API 3 is found and its name is shown next to the number.
        digita(e.DBE_API, QStringLiteral("3"));
        e.DBE_Recurso->setFocus();
        EXPECT_EQ(e.DBT_API->text(), QStringLiteral("SEFAZ_NFE"));
        // 999 names no API, so the label is emptied and the field itself is set to null, not kept
        // with a number that names nothing.
        digita(e.DBE_API, QStringLiteral("999"));
        e.DBE_Recurso->setFocus();
        EXPECT_EQ(e.DBT_API->text(), QString());
        EXPECT_TRUE(console.t().FieldByName("ID_INTEGRACAO_API").IsNull());
        e.B_Sair->click();
    });
    console.janela->B_Novo->click();
}

#ifdef KERAN_TEM_PESQUISA
TEST(ConsoleEditor, AResourceGoesOnlyIntoAnApiTheUserAdministers) {
    // GESTOR administers APIs 1 and 2; API 3 he only sees, API 4 not at all.
    struct Caso {
        int linha; // 0: a new resource
        const char* api;
        bool grava;
    };
    // A row of 0 means a new resource. Row 4 is moved between APIs. Only API 1, which GESTOR
    // administers, is accepted.
    const Caso casos[] = {{0, "3", false}, {0, "4", false}, {4, "3", false}, {4, "4", false}, {4, "1", true}};
    BancoTeste banco;
    Console console(banco);
    for (const Caso& c : casos) {
        SCOPED_TRACE("row " + std::to_string(c.linha) + " to API " + c.api);
        ui::DialogScript boxes({ui::mrNo});
        ui::ModalScript telas;
        telas.Then([&](ui::Form& f) {
            TF_ConsoleIntegracaoDetalhe& e = editor(f);
            if (c.linha == 0)
                preencheNovo(e, QStringLiteral("Outra API"), QStringLiteral("5"));
            digita(e.DBE_API, QString::fromUtf8(c.api));
            e.DBE_Recurso->setFocus();
            boxes.Clear();
            e.B_Grava->click();
            // An accepted save closes the editor by itself, so the handler has nothing left to
            // close.
            if (c.grava)
                return;
            EXPECT_EQ(boxes.Texts(), QStringList{q(kSomenteAdminDaApi)});
            EXPECT_TRUE(e.isVisible());
            e.B_Sair->click();
        });
        if (c.linha == 0) {
            console.janela->B_Novo->click();
        } else {
            console.vaiPara(c.linha);
            console.janela->B_Altera->click();
        }
        EXPECT_EQ(telas.Shown(), 1);
        EXPECT_TRUE(console.lib.erros().isEmpty()) << console.lib.erros().join('\n').toStdString();
    }
    // No case created the new resource, and of the changes to row 4 only the move to API 1 reached
    // the table.
    EXPECT_EQ(
        banco.valor("select count(*) from keran_mat.integracao_recurso where nome_recurso = 'Outra API'"),
        "0");
    EXPECT_EQ(banco.valor("select id_integracao_api from keran_mat.integracao_recurso "
                          "where id_integracao_recurso = 4"),
              "1");
}

TEST(ConsoleEditor, SavingKeepsWhatJobsWroteWhileTheEditorWasOpen) {
    struct Caso {
        const char* ponteiroDigitado; // null: the user leaves the pointer alone
        const char* gravado;          // pointer|message|name afterwards
    };
    // The first case leaves the pointer alone and expects the job's pointer and message to
    // survive. The second types a pointer and expects the typed value to win over the job's. In
    // both, the message written by the job and the new name are kept, so a save writes back the
    // fields the user changed and leaves the others as the database has them.
    const Caso casos[] = {
        {nullptr, "05/05/2024 10:00:00|enviada pelo job|Saldo renomeado"},
        {"02/02/2024 00:00:00", "02/02/2024 00:00:00|enviada pelo job|Saldo renomeado"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.ponteiroDigitado ? c.ponteiroDigitado : "pointer untouched");
        BancoTeste banco;
        // The values the editor reads when it opens, before the simulated job run changes them
        // underneath it.
        banco.executa("UPDATE keran_mat.integracao_recurso SET ponteiro_integracao = '01/01/2024 00:00:00', "
                      "ultima_mensagem = 'lida pelo editor' WHERE id_integracao_recurso = 4");
        Console console(banco);
        console.vaiPara(4);
        ui::ModalScript telas;
        telas.Then([&](ui::Form& f) {
            TF_ConsoleIntegracaoDetalhe& e = editor(f);
            // The resource's job runs while the editor is open.
            banco.executa(
                "UPDATE keran_mat.integracao_recurso SET ponteiro_integracao = '05/05/2024 10:00:00', "
                "ultima_mensagem = 'enviada pelo job' WHERE id_integracao_recurso = 4");
            // Only the name is changed by the user here, and the pointer only in the second case.
            digita(e.DBE_Recurso, QStringLiteral("Saldo renomeado"));
            if (c.ponteiroDigitado)
                digita(e.DBE_Ponteiro, QString::fromUtf8(c.ponteiroDigitado));
            e.DBE_Recurso->setFocus();
            e.B_Grava->click();
        });
        console.janela->B_Altera->click();
        EXPECT_TRUE(console.lib.erros().isEmpty()) << console.lib.erros().join('\n').toStdString();
        EXPECT_EQ(banco.valor("select ponteiro_integracao || '|' || ultima_mensagem || '|' || nome_recurso "
                              "from keran_mat.integracao_recurso where id_integracao_recurso = 4"),
                  c.gravado);
    }
}

TEST(ConsoleEditor, F3InTheApiFieldPicksOneOfTheApisTheUserAdministers) {
    BancoTeste banco;
    Console console(banco);
    ui::DialogScript boxes({ui::mrNo});
    ui::ModalScript telas;
    QStringList apis;
    // Two handlers in order: the first runs on the editor, and the second on the search form that
    // F3 opens from inside it. Returning from the second lets the first continue after keyClick.
    telas
        .Then([&](ui::Form& f) {
            TF_ConsoleIntegracaoDetalhe& e = editor(f);
            e.DBE_API->setFocus();
            QTest::keyClick(e.DBE_API, Qt::Key_F3);
            // The chosen API is written to the field and its name to the label as soon as the
            // search form closes with OK.
            EXPECT_EQ(console.t().FieldByName("ID_INTEGRACAO_API").AsString(), "2");
            EXPECT_EQ(e.DBT_API->text(), QStringLiteral("KERAN_ERP"));
            e.B_Sair->click();
        })
        .Then([&](ui::Form& f) {
            auto& pesquisa = dynamic_cast<TF_PesquisaGlobal2&>(f);
            data::Query& q = pesquisa.Query;
            // The second column of the search query holds the API names. Only the two APIs GESTOR
            // administers are listed, not API 3, which he only sees.
            for (q.First(); !q.Eof(); q.Next())
                apis << QString::fromStdString(q.Fields(1).AsString());
            // The first column's name is not hard-coded: the row is located by whatever the key
            // column is called.
            ASSERT_TRUE(q.Locate(q.Fields(0).FieldName(), data::Variant(2)));
            pesquisa.B_OK->click();
        });
    console.janela->B_Novo->click();
    EXPECT_EQ(telas.Shown(), 2);
    EXPECT_EQ(apis, (QStringList{QStringLiteral("RUDEVEVIZAV"), QStringLiteral("KERAN_ERP")}));
}
#endif

// Starts keran-jobqueue on the test's database; stopped with the object.
class FilaDeJobs {
public:
    // The runner's stdout and stderr go to a log file next to the test's database copy, so a
    // failed test can print what the runner said.
    explicit FilaDeJobs(BancoTeste& banco) : saida_((banco.path().parent_path() / "jobqueue.log").string()) {
        const std::string config = banco.configuracao().string();
        // The runner reads the same configuration file as the test's database and polls every 0.2
        // seconds. KERAN_JOBQUEUE_PATH comes from the build.
        const char* argv[] = {KERAN_JOBQUEUE_PATH, "--config", config.c_str(),
                              "--poll-seconds",    "0.2",      nullptr};
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        // In the child, descriptor 1 is opened on the log file, truncated so each run starts
        // empty. dup2 then points descriptor 2 at the same file.
        posix_spawn_file_actions_addopen(&acoes, 1, saida_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&acoes, 1, 2);
        // posix_spawn returns an error number on failure. pid_ is reset to 0 so that rodando
        // reports false and the destructor does not signal a process that never started.
        if (posix_spawn(&pid_, KERAN_JOBQUEUE_PATH, &acoes, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&acoes);
    }
    // SIGTERM stops the runner, and waitpid reaps it. In the test, fila is declared after banco,
    // so it is destroyed first and the runner is gone before the database copy is.
    ~FilaDeJobs() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    bool rodando() const { return pid_ > 0; }
    // What the runner printed.
    std::string saida() const { return hostdb_test::readFile(saida_); }

private:
    std::string saida_;
    pid_t pid_ = 0;
};

TEST(ConsoleJobs, ANewScheduledResourceGetsAJobThatTheRunnerExecutes) {
    BancoTeste banco;
    Console console(banco);
    FilaDeJobs fila(banco);
    ASSERT_TRUE(fila.rodando());

    ui::DialogScript boxes;
    ui::ModalScript telas;
    telas.Then([&](ui::Form& f) {
        TF_ConsoleIntegracaoDetalhe& e = editor(f);
        // The frequency is in minutes: 0.02 minutes is 1.2 seconds, so the job falls due about a
        // second after it is created.
        preencheNovo(e, QStringLiteral("Agendado"), QStringLiteral("0.02"));
        e.B_Grava->click();
    });
    console.janela->B_Novo->click();
    ASSERT_TRUE(console.lib.erros().isEmpty()) << console.lib.erros().join('\n').toStdString();
    const std::string id = banco.valor("select id_integracao_recurso from keran_mat.integracao_recurso "
                                       "where nome_recurso = 'Agendado'");
    // The demo has jobs 1 to 3, so the first job created gets number 4, and the row stores that
    // number.
    EXPECT_EQ(
        banco.valor("select id_job from keran_mat.integracao_recurso where id_integracao_recurso = " + id),
        "4");
    console.vaiPara(std::stoi(id));
    EXPECT_EQ(console.campo("ID_JOB"), "4");

    // The runner starts it about a second later; a refresh shows when it ran.
    bool executou = false;
    // Up to 100 refreshes 100 ms apart, about ten seconds. A non-null LAST_DATE after a refresh
    // means the runner has executed the job.
    for (int i = 0; i < 100 && !executou; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        console.janela->B_Localiza->click();
        executou = !console.t().FieldByName("LAST_DATE").IsNull();
    }
    EXPECT_TRUE(executou) << fila.saida();
    EXPECT_EQ(console.campo("ID_INTEGRACAO_RECURSO"), id);
}

struct Job {
    // proxima is next_date read as a number, so it can be compared with DataHoraServidor in day
    // units.
    std::string linha; // interval|what|broken
    double proxima;
};

Job job(BancoTeste& banco, int numero) {
    const std::string n = std::to_string(numero);
    // bruto returns the raw value, so next_date is compared as a number and not as formatted text.
    return {banco.valor("select interval || '|' || what || '|' || broken from dba_jobs where job = " + n),
            banco.bruto("select next_date from dba_jobs where job = " + n).number()};
}

// A job package that creates the job, then fails with ORA-20099 when `condicao` holds.
void pacoteDeJobsQueFalha(BancoTeste& banco, const std::string& condicao) {
    // The replacement body submits the job first and only then raises ORA-20099 when the condition
    // holds. The job therefore exists when the error reaches the console, which must roll it back
    // along with the row.
    banco.executa(
        "CREATE OR REPLACE PACKAGE BODY keran_mat.pkg_integracao_recurso IS\n"
        "    PROCEDURE criar_job_integracao_recurso(job IN NUMBER, p_nextDate IN DATE,\n"
        "                                           p_interval IN VARCHAR2, p_what IN VARCHAR2) IS\n"
        "    BEGIN\n"
        "        DBMS_JOB.ISUBMIT(job, p_what, p_nextDate, p_interval);\n"
        "        IF " +
        condicao +
        " THEN\n"
        "            RAISE_APPLICATION_ERROR(-20099, 'Falha de teste no pacote de jobs.');\n"
        "        END IF;\n"
        "    END criar_job_integracao_recurso;\n"
        "    PROCEDURE drop_job_integracao_recurso(job IN NUMBER) IS\n"
        "    BEGIN\n"
        "        DBMS_JOB.REMOVE(job);\n"
        "    END drop_job_integracao_recurso;\n"
        "END pkg_integracao_recurso;");
}

TEST(ConsoleJobs, SavingKeepsTheJobInStepWithTheSchedule) {
    BancoTeste banco;
    Console console(banco);
    TF_ConsoleIntegracao& c = *console.janela;
    // Moves to the row, opens the editor, applies the change and saves. Afterwards there must be
    // no error and the same row must still be current.
    auto altera = [&](int id, std::function<void(TF_ConsoleIntegracaoDetalhe&)> muda) {
        console.vaiPara(id);
        ui::ModalScript telas;
        telas.Then([&](ui::Form& f) {
            muda(editor(f));
            editor(f).B_Grava->click();
        });
        c.B_Altera->click();
        EXPECT_TRUE(console.lib.erros().isEmpty()) << console.lib.erros().join('\n').toStdString();
        EXPECT_EQ(console.campo("ID_INTEGRACAO_RECURSO"), std::to_string(id));
    };

    // Only the name: the job is not touched.
    const Job antes = job(banco, 1);
    altera(4,
           [](TF_ConsoleIntegracaoDetalhe& e) { digita(e.DBE_Recurso, QStringLiteral("Saldo renomeado")); });
    EXPECT_EQ(console.campo("NOME_RECURSO"), "Saldo renomeado");
    const Job depois = job(banco, 1);
    EXPECT_EQ(depois.linha, antes.linha);
    EXPECT_EQ(depois.proxima, antes.proxima);

    // Frequency 15 to 10: the same number, the new interval, next run 10 minutes on.
    const double t0 = DataHoraServidor();
    altera(4, [](TF_ConsoleIntegracaoDetalhe& e) {
        digita(e.DBE_Frequencia, QStringLiteral("10"));
        e.DBE_Ponteiro->setFocus();
    });
    const double t1 = DataHoraServidor();
    EXPECT_EQ(console.campo("ID_JOB"), "1");
    const Job novo = job(banco, 1);
    // The interval is built from the frequency in minutes, and the action is a block that calls
    // the target and commits. The job keeps number 1 and is not broken.
    EXPECT_EQ(novo.linha,
              "(sysdate + (1/24/60) *10)| begin     KERAN_MAT.PRC_INTEG_ESTOQUE;     COMMIT;        end;  "
              "           |N");
    EXPECT_GE(novo.proxima + 1e-6, t0 + 10.0 / 1440);
    EXPECT_LE(novo.proxima - 1e-6, t1 + 10.0 / 1440);

    // 'T' to 'D': the job goes and so does the number.
    altera(6, [&](TF_ConsoleIntegracaoDetalhe&) { c.MainTable.FieldByName("METODO").SetAsString("D"); });
    EXPECT_EQ(banco.valor("select count(*) from dba_jobs where job = 2"), "0");
    EXPECT_EQ(banco.valor("select nvl(to_char(id_job), 'NULL') from keran_mat.integracao_recurso "
                          "where id_integracao_recurso = 6"),
              "NULL");
    EXPECT_TRUE(c.MainTable.FieldByName("ID_JOB").IsNull());
    EXPECT_FALSE(c.B_IniciarJob->isEnabled());

    // The editor's check boxes decide the two flags.
    altera(5, [](TF_ConsoleIntegracaoDetalhe& e) {
        e.cbCargaInicial->click();
        e.cxGravarLogSubItem->click();
    });
    EXPECT_EQ(banco.valor("select carga_inicial || gravar_log_subitem from keran_mat.integracao_recurso "
                          "where id_integracao_recurso = 5"),
              "11");
    EXPECT_TRUE(c.B_CargaInicial->isVisibleTo(&c));
}

TEST(ConsoleJobs, RestaurarJobRevivesABrokenJob) {
    BancoTeste banco;
    Console console(banco);
    console.vaiPara(7);
    EXPECT_EQ(console.campo("BROKEN"), "Y");
    ui::DialogScript boxes;
    // The restore button revives job 3. Its next date must be 30 minutes, 30/1440 of a day, after
    // the click, within the bracket t0 to t1.
    const double t0 = DataHoraServidor();
    console.janela->B_IniciarJob->click();
    const double t1 = DataHoraServidor();
    EXPECT_EQ(boxes.Texts(), QStringList{q("Job reiniciado.")});
    EXPECT_EQ(console.campo("ID_INTEGRACAO_RECURSO"), "7");
    EXPECT_EQ(console.campo("BROKEN"), "N");
    EXPECT_EQ(console.t().State(), data::DataSetState::Browse);
    const Job j = job(banco, 3);
    // The last two characters of the job line are the separator and the broken flag.
    EXPECT_EQ(j.linha.substr(j.linha.size() - 2), "|N");
    EXPECT_GE(j.proxima + 1e-6, t0 + 30.0 / 1440);
    EXPECT_LE(j.proxima - 1e-6, t1 + 30.0 / 1440);
}

TEST(ConsoleJobs, RestaurarJobThatFailsToCreateKeepsTheJobItDropped) {
    BancoTeste banco;
    // With the condition 1 = 1 every job creation fails.
    pacoteDeJobsQueFalha(banco, "1 = 1");
    Console console(banco);
    const Job antes = job(banco, 3);
    console.vaiPara(7);
    ui::DialogScript boxes;
    console.janela->B_IniciarJob->click();
    // A failed restore shows no success box, and its single error carries ORA-20099.
    EXPECT_TRUE(boxes.Texts().isEmpty()) << "no \"Job reiniciado.\" after a failure";
    ASSERT_EQ(console.lib.erros().size(), 1);
    EXPECT_TRUE(console.lib.erros().front().contains(QStringLiteral("ORA-20099")));
    const Job depois = job(banco, 3);
    // Job 3 is exactly as before, so the drop that comes before the failing creation was undone
    // along with it.
    EXPECT_EQ(depois.linha, antes.linha);
    EXPECT_EQ(depois.proxima, antes.proxima);
}

TEST(ConsoleJobs, DeletingAResourceDropsItsJob) {
    BancoTeste banco;
    Console console(banco);
    {
        ui::ModalScript telas;
        telas.Then([&](ui::Form& f) {
            // A frequency of 60 makes the new resource scheduled, so saving it creates job 4.
            preencheNovo(editor(f), QStringLiteral("Descartavel"), QStringLiteral("60"));
            editor(f).B_Grava->click();
        });
        console.janela->B_Novo->click();
    }
    const std::string id = banco.valor("select id_integracao_recurso from keran_mat.integracao_recurso "
                                       "where nome_recurso = 'Descartavel'");
    EXPECT_EQ(banco.valor("select count(*) from dba_jobs where job = 4"), "1");
    console.vaiPara(std::stoi(id));
    // Yes to the question, so the row is deleted and the job must go with it.
    ui::DialogScript boxes({ui::mrYes});
    console.janela->B_Exclui->click();
    EXPECT_EQ(boxes.Texts(), QStringList{q("Deseja excluir registro?")});
    EXPECT_TRUE(console.lib.erros().isEmpty()) << console.lib.erros().join('\n').toStdString();
    EXPECT_EQ(banco.valor("select count(*) from dba_jobs where job = 4"), "0");
    EXPECT_EQ(
        banco.valor("select count(*) from keran_mat.integracao_recurso where id_integracao_recurso = " + id),
        "0");
}

TEST(ConsoleJobs, AFailingJobPackageRollsBackRowAndJobAndKeepsTheEditorOpen) {
    BancoTeste banco;
    // Only a job whose action contains FALHA_TESTE fails, so only the target typed below triggers
    // the error.
    pacoteDeJobsQueFalha(banco, "INSTR(p_what, 'FALHA_TESTE') > 0");
    Console console(banco);
    const Job antes = job(banco, 1);
    // The whole row is kept as text to show afterwards that the failed save changed none of its
    // columns.
    const auto linhaAntes =
        banco.linhas("select * from keran_mat.integracao_recurso where id_integracao_recurso = 4");
    console.vaiPara(4);
    ui::DialogScript boxes({ui::mrNo});
    ui::ModalScript telas;
    telas.Then([&](ui::Form& f) {
        TF_ConsoleIntegracaoDetalhe& e = editor(f);
        digita(e.DBE_StoredProcedure, QStringLiteral("KERAN_MAT.FALHA_TESTE"));
        digita(e.DBE_Recurso, QStringLiteral("Nome digitado"));
        e.B_Grava->click();
        EXPECT_TRUE(e.isVisible());
        // After the failure the dataset stays in Edit with the typed values, so the user can
        // correct the target and save again, as the audit test does.
        EXPECT_EQ(console.t().State(), data::DataSetState::Edit);
        EXPECT_EQ(e.DBE_StoredProcedure->text(), QStringLiteral("KERAN_MAT.FALHA_TESTE"));
        EXPECT_EQ(e.DBE_Recurso->text(), QStringLiteral("Nome digitado"));
        ASSERT_EQ(console.lib.erros().size(), 1);
        EXPECT_TRUE(console.lib.erros().front().contains(QStringLiteral("ORA-20099")));
        e.B_Sair->click();
    });
    console.janela->B_Altera->click();
    EXPECT_EQ(telas.Shown(), 1);
    // Both the row and job 1 match their snapshots, so the failed save rolled back the update and
    // the job change together.
    EXPECT_EQ(banco.linhas("select * from keran_mat.integracao_recurso where id_integracao_recurso = 4"),
              linhaAntes);
    const Job depois = job(banco, 1);
    EXPECT_EQ(depois.linha, antes.linha);
    EXPECT_EQ(depois.proxima, antes.proxima);
}

TEST(ConsoleExecucao, ExecutarRunsTheTargetAndReportsTheOutcome) {
    BancoTeste banco;
    // Row 8's target is changed to a procedure that fails with ORA-20110 when run.
    banco.executa("UPDATE keran_mat.integracao_recurso SET stored_procedure = 'KERAN_MAT.PRC_INTEG_NFE' "
                  "WHERE id_integracao_recurso = 8");
    Console console(banco);
    const std::string logs = "select count(*) from keran_mat.integracao_log where id_integracao_recurso = 5";
    const std::string antes = banco.valor(logs);
    console.vaiPara(5);
    {
        ui::DialogScript boxes;
        console.janela->B_Executar->click();
        EXPECT_EQ(boxes.Texts(), QStringList{q("Execução das integrações concluida.")});
    }
    // A successful run writes exactly one log row for the resource.
    EXPECT_EQ(std::stoi(banco.valor(logs)), std::stoi(antes) + 1);
    console.vaiPara(8);
    {
        ui::DialogScript boxes;
        console.janela->B_Executar->click();
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        // A failed run is reported in a single information box. The text is compared by prefix
        // because more text follows the error.
        EXPECT_EQ(boxes.Boxes()[0].kind, ui::BoxKind::Information);
        EXPECT_TRUE(boxes.Texts()[0].startsWith(
            q("Integrações falharam. Erro: ORA-20110: Serviço de notas fiscais indisponível no momento.")))
            << boxes.Texts()[0].toStdString();
    }
    EXPECT_TRUE(console.lib.erros().isEmpty());
}

TEST(ConsoleExecucao, CargaInicialAsksWhenDataWasIntegratedAndRefreshesTheRow) {
    BancoTeste banco;
    Console console(banco);
    const std::string logs = "select count(*) from keran_mat.integracao_log where id_integracao_recurso = 6";
    const std::string antes = banco.valor(logs);
    console.vaiPara(6);
    const std::string ponteiro = console.campo("PONTEIRO_INTEGRACAO");
    // The pointer is a 19-character timestamp text, which the question repeats verbatim.
    ASSERT_EQ(ponteiro.size(), 19u);
    {
        // Answering No runs nothing, so the log count does not change.
        ui::DialogScript boxes({ui::mrNo});
        console.janela->B_CargaInicial->click();
        EXPECT_EQ(boxes.Texts(), QStringList{q("Os dados já foram integrados pela última vez em ") +
                                             QString::fromStdString(ponteiro) +
                                             q(". Deseja realmente enviar todos os dados novamente?")});
        EXPECT_EQ(banco.valor(logs), antes);
    }
    {
        ui::DialogScript boxes({ui::mrYes});
        console.janela->B_CargaInicial->click();
        // With Yes there are two boxes, the question and then the completion message.
        ASSERT_EQ(boxes.Texts().size(), 2);
        EXPECT_EQ(boxes.Texts()[1], q("Execução das integrações concluida."));
    }
    EXPECT_EQ(std::stoi(banco.valor(logs)), std::stoi(antes) + 1);
    EXPECT_EQ(console.campo("ID_INTEGRACAO_RECURSO"), "6");
    // The row is re-read after the run, so its last message already shows the initial load.
    EXPECT_EQ(console.campo("ULTIMA_MENSAGEM").rfind("Carga inicial de clientes", 0), 0u);

    // Never integrated: no question. A target without "(" names no procedure.
    banco.executa("UPDATE keran_mat.integracao_recurso SET ponteiro_integracao = NULL, "
                  "stored_procedure = 'KERAN_MAT.PRC_INTEG_PRECOS' WHERE id_integracao_recurso = 6");
    console.janela->B_Localiza->click();
    {
        ui::DialogScript boxes;
        console.janela->B_CargaInicial->click();
        // With the pointer null there is no question: the only box is the failure.
        ASSERT_EQ(boxes.Texts().size(), 1);
        EXPECT_TRUE(boxes.Texts()[0].startsWith(q("Integrações falharam. Erro: ORA-")))
            << boxes.Texts()[0].toStdString();
    }
}

TEST(AbreConsole, TheClockCheckAcceptsExactlyThreeHoursApart) {
    struct Caso {
        double diferenca;
        bool aceito;
    };
    // Times are day fractions, so one second is 1/86400 and 0.125 is three hours. The limit is
    // inclusive: plus or minus three hours passes, and one second more in either direction fails.
    const double segundo = 1.0 / 86400;
    const Caso casos[] = {
        {0, true}, {0.125, true}, {-0.125, true}, {0.125 + segundo, false}, {-0.125 - segundo, false}};
    // Any server value works, since only the difference between the two clocks is checked.
    const double servidor = 46000.5;
    for (const Caso& c : casos)
        EXPECT_EQ(console::RelogiosCompativeis(servidor, servidor + c.diferenca), c.aceito) << c.diferenca;
}

TEST(AbreConsole, AModalConsoleOpensOnlyWithinThreeHoursAndIsReleasedAfterwards) {
    BancoTeste banco;
    Biblioteca lib(banco);
    struct Caso {
        double diferenca;
        bool mostrada;
    };
    const Caso casos[] = {{0.125, true}, {-0.125, true}, {0.125 + 1.0 / 86400, false}};
    for (const Caso& c : casos) {
        // The server's clock reads whole seconds: repeat when it ticked during the call.
        for (int tentativa = 0; tentativa < 5; ++tentativa) {
            const double servidor = DataHoraServidor();
            // The console's local clock is replaced so it reads exactly the server time plus the
            // case's difference.
            console::RelogioLocal = [&] { return servidor + c.diferenca; };
            ui::DialogScript boxes;
            // The console's show step processes pending messages; the window is closed
            // once that step is over and the modal loop runs.
            int mostrada = 0;
            QPointer<TF_ConsoleIntegracao> aberta;
            // The driver stands in for the modal loop. It counts the shows, checks that the global
            // points at the window being shown, and closes the window from a 20 ms timer once the
            // API combo has a value, that is, once the show step has loaded it.
            ui::Application::Instance().SetModalDriver([&](ui::Form& f) {
                ++mostrada;
                aberta = dynamic_cast<TF_ConsoleIntegracao*>(&f);
                EXPECT_EQ(F_ConsoleIntegracao, aberta.data());
                auto* espera = new QTimer(&f);
                QObject::connect(espera, &QTimer::timeout, &f, [c = aberta.data(), espera] {
                    if (c->cxApi->EditValue().IsNull())
                        return;
                    espera->stop();
                    c->Close();
                });
                espera->start(20);
            });
            // The argument asks for the modal console, which the driver above receives in place of
            // the real loop.
            AbreConsoleIntegracao(true);
            // The driver is removed before anything else opens forms.
            ui::Application::Instance().SetModalDriver(nullptr);
            if (DataHoraServidor() != servidor)
                continue;
            EXPECT_EQ(mostrada == 1, c.mostrada) << c.diferenca;
            EXPECT_EQ(boxes.Texts().isEmpty(), c.mostrada) << c.diferenca;
            if (!c.mostrada) {
                EXPECT_EQ(boxes.Texts(),
                          QStringList{q("Data/hora do servidor é muito diferente do computador local.")});
            }
            // The QPointer is null only if the window was destroyed after closing, and the global
            // must be reset too.
            EXPECT_TRUE(aberta.isNull());
            EXPECT_EQ(F_ConsoleIntegracao, nullptr);
            break;
        }
    }
    // The real clock is put back for the tests that follow.
    console::RelogioLocal = [] { return data::now(); };
}

// Log entries of known outcomes: resource 4 fails now and failed two days ago, both
// unresolved; resource 5 failed three hours ago and was then resolved; resource 8 has
// no entries at all.
void logDeSaude(BancoTeste& banco) {
    struct Entrada {
        int id, recurso;
        const char* quando;
        const char* situacao;
        int pendente;
    };
    // Each entry is the log row id, the resource, an SQL time expression, the situation and the
    // unresolved flag. SYSDATE - 2 is two days ago, 1/24 one hour ago and 3/24 three hours ago.
    const Entrada entradas[] = {
        {910001, 4, "SYSDATE - 2", "Falha na Execução", 1},
        {910002, 4, "SYSDATE - 1/24", "Falha na Execução", 1},
        {910003, 5, "SYSDATE - 3/24", "Falha na Execução", 0},
        {910004, 5, "SYSDATE - 1/24", "Resolvido", 0},
    };
    // The time expression is spliced unquoted into the statement and evaluated by the database. It
    // is used for both the log time and the creation date.
    for (const Entrada& e : entradas)
        banco.executa("INSERT INTO keran_mat.integracao_log (id_integracao_log, id_integracao_recurso, "
                      "timestamp_log, data_criacao_log, identificador, chave, situacao, resolve_integracao) "
                      "VALUES (" +
                      std::to_string(e.id) + ", " + std::to_string(e.recurso) + ", " + e.quando + ", " +
                      e.quando + ", 'Teste', 1, '" + e.situacao + "', " + std::to_string(e.pendente) + ")");
}

TEST(ConsoleSaude, HealthColumnsShowEachResourcesLogAndSort) {
    BancoTeste banco;
    logDeSaude(banco);
    Console console(banco);
    struct Caso {
        int recurso;
        const char* ultima;
        const char* falhas24h;
        const char* pendentes;
    };
    // Resource 4: its last entry is the failure an hour ago. Only that failure is within 24 hours,
    // while both of its entries are unresolved. Resource 5: its last entry is the resolution, with
    // one failure three hours ago and none pending. Resource 6 shows the demo's own log. Resource
    // 8 has no entries, so it shows an empty situation and zeros.
    const Caso casos[] = {
        {4, "Falha na Execução", "1", "2"},
        {5, "Resolvido", "1", "0"},
        {6, "Executada", "0", "0"},
        {8, "", "0", "0"},
    };
    for (const Caso& c : casos) {
        console.vaiPara(c.recurso);
        EXPECT_EQ(console.campo("ULTIMA_SITUACAO"), c.ultima) << c.recurso;
        EXPECT_EQ(console.campo("FALHAS_24H"), c.falhas24h) << c.recurso;
        EXPECT_EQ(console.campo("FALHAS_PENDENTES"), c.pendentes) << c.recurso;
    }

    // Failures are painted in dark red; a clean row stays black.
    ui::DBGrid& v = *console.janela->view_Recurso;
    const int pendentes = v.ColumnIndex("view_RecursoFALHAS_PENDENTES");
    auto corDoTexto = [&](int recurso) {
        const auto ids = console.ids();
        // The draw handler takes a grid row, so the resource's position in the dataset order
        // stands in for it.
        const int linha = static_cast<int>(std::find(ids.begin(), ids.end(), recurso) - ids.begin());
        ui::CellStyle estilo;
        console.janela->view_RecursoCustomDrawCell(v, linha, pendentes, false, estilo);
        return estilo.text;
    };
    EXPECT_EQ(corDoTexto(4), QColor(0xB0, 0x00, 0x00));
    EXPECT_EQ(corDoTexto(6), QColor(Qt::black));

    // A click sorts ascending, a second click descending; the current row stays.
    console.vaiPara(6);
    // With ascending order on pending failures, resource 4, which has the most, ends last. The
    // current row stays on 6 across the sort.
    console.janela->view_RecursoTitleClick(v, pendentes);
    EXPECT_EQ(console.ids().back(), 4);
    EXPECT_EQ(v.SortOrder(), Qt::AscendingOrder);
    EXPECT_EQ(console.campo("ID_INTEGRACAO_RECURSO"), "6");
    console.janela->view_RecursoTitleClick(v, pendentes);
    EXPECT_EQ(console.ids().front(), 4);
    EXPECT_EQ(v.SortOrder(), Qt::DescendingOrder);

    // A refresh reads the log again, in the chosen order.
    banco.executa(
        "UPDATE keran_mat.integracao_log SET resolve_integracao = 1 WHERE id_integracao_log = 910003");
    console.janela->B_Localiza->click();
    console.vaiPara(5);
    EXPECT_EQ(console.campo("FALHAS_PENDENTES"), "1");
    EXPECT_EQ(console.ids().front(), 4);
    EXPECT_TRUE(console.lib.erros().isEmpty()) << console.lib.erros().join('\n').toStdString();
}

TEST(ConsoleSaude, TheBannerNamesBrokenAndOverdueJobsAndFollowsRefresh) {
    BancoTeste banco;
    Console console(banco);
    QLabel* aviso = console.janela->lbAvisoJobs;
    // The demo's invoice job is broken.
    EXPECT_TRUE(aviso->isVisible());
    // Job 3 is broken in the demo, so the banner names its resource as stopped.
    EXPECT_EQ(aviso->text(), q("1 job parado ou atrasado: Notas Fiscais de Saída (parado)."));

    // Thirty days late is far more than two 15-minute intervals: no runner is running.
    // Five minutes late on a 2.5-minute interval is exactly two intervals: not yet.
    banco.executa("BEGIN DBMS_JOB.NEXT_DATE(1, SYSDATE - 30); DBMS_JOB.NEXT_DATE(2, SYSDATE - 4/1440); END;");
    console.janela->B_Localiza->click();
    EXPECT_EQ(aviso->text(), q("2 jobs parados ou atrasados: Notas Fiscais de Saída (parado), Saldo "
                               "Almoxarifado (atrasado). Jobs atrasados indicam que a fila de jobs não está "
                               "em execução."));

    // With job 1 due a day from now and job 3 no longer broken, nothing is left to report and the
    // banner hides.
    banco.executa("BEGIN DBMS_JOB.NEXT_DATE(1, SYSDATE + 1); DBMS_JOB.BROKEN(3, FALSE); END;");
    console.janela->B_Localiza->click();
    EXPECT_FALSE(aviso->isVisible());
}

// The audit rows written since the fixture, oldest first: action|resource|outcome|user.
std::vector<std::string> auditoria(BancoTeste& banco) {
    // Ordering by the audit key gives the rows in the order they were written, each with its
    // columns joined as the expected strings show.
    return banco.linhas("select acao, recurso, resultado, usuario from keran_mat.integracao_auditoria "
                        "order by id_integracao_auditoria");
}

TEST(ConsoleAuditoria, ActionsLeaveARowWithTheirOutcome) {
    BancoTeste banco;
    banco.executa("UPDATE keran_mat.integracao_recurso SET stored_procedure = 'KERAN_MAT.PRC_INTEG_NFE' "
                  "WHERE id_integracao_recurso = 8");
    pacoteDeJobsQueFalha(banco, "INSTR(p_what, 'FALHA_TESTE') > 0");
    Console console(banco);
    {
        // The three actions show only informational boxes, so no answers are needed.
        ui::DialogScript boxes;
        console.vaiPara(5);
        console.janela->B_Executar->click();
        console.vaiPara(8);
        console.janela->B_Executar->click();
        console.vaiPara(7);
        console.janela->B_IniciarJob->click();
    }
    {
        // A save the job package refuses: rolled back, and recorded as a failure.
        ui::DialogScript boxes({ui::mrNo});
        ui::ModalScript telas;
        telas.Then([&](ui::Form& f) {
            TF_ConsoleIntegracaoDetalhe& e = editor(f);
            digita(e.DBE_StoredProcedure, QStringLiteral("KERAN_MAT.FALHA_TESTE"));
            // The first save is refused by the job package. The editor stays open and the second
            // save, with a valid target and frequency 20, succeeds and closes it.
            e.B_Grava->click();
            digita(e.DBE_StoredProcedure, QStringLiteral("KERAN_MAT.PRC_INTEG_ESTOQUE"));
            digita(e.DBE_Frequencia, QStringLiteral("20"));
            e.B_Grava->click();
            EXPECT_FALSE(e.isVisible());
        });
        console.vaiPara(4);
        console.janela->B_Altera->click();
    }
    // Five rows in the order of the actions. The refused save and the accepted one both appear,
    // with their outcomes.
    EXPECT_EQ(auditoria(banco), (std::vector<std::string>{
                                    "Executar agora|Tabela de Preços|Sucesso|GESTOR",
                                    "Executar agora|Reprocessar Almoxarifado|Falha|GESTOR",
                                    "Restaurar job|Notas Fiscais de Saída|Sucesso|GESTOR",
                                    "Gravar recurso|Saldo Almoxarifado|Falha|GESTOR",
                                    "Gravar recurso|Saldo Almoxarifado|Sucesso|GESTOR",
                                }));
    // A failure's detail says what was tried and the error the user saw.
    const auto falhas = banco.linhas("select detalhe from keran_mat.integracao_auditoria "
                                     "where resultado = 'Falha' order by id_integracao_auditoria");
    ASSERT_EQ(falhas.size(), 2u);
    EXPECT_EQ(
        falhas[0].rfind(
            "KERAN_MAT.PRC_INTEG_NFE - Erro: ORA-20110: Serviço de notas fiscais indisponível no momento.",
            0),
        0u)
        << falhas[0];
    // A refused save's detail starts with the kind of save and then the error text.
    EXPECT_EQ(falhas[1].rfind("Alteração - ORA-20099: Falha de teste no pacote de jobs.", 0), 0u)
        << falhas[1];
    // The target was typed back to the one row 4 already had, so the frequency is the only changed
    // field listed.
    EXPECT_EQ(banco.valor("select detalhe from keran_mat.integracao_auditoria where acao = 'Gravar recurso' "
                          "and resultado = 'Sucesso'"),
              "Alteração: FREQUENCIA");
}

TEST(ConsoleAuditoria, UsersCannotChangeOrDeleteAuditRows) {
    BancoTeste banco;
    Console console(banco);
    // One audit row is written directly, so there is something to try to change or delete.
    auditoria::Registra({"Teste", data::Variant(4), "Saldo Almoxarifado", "linha de teste"}, true);
    const auto antes = auditoria(banco);
    ASSERT_EQ(antes.size(), 1u);
    const char* const comandos[] = {
        "update keran_mat.integracao_auditoria set resultado = 'Falha'",
        "delete from keran_mat.integracao_auditoria",
        "insert into keran_mat.integracao_auditoria (data_hora, usuario, acao, resultado) "
        "values (sysdate, 'OUTRO', 'Forjada', 'Sucesso')",
    };
    // Each statement runs as an ordinary query in the test session and must be rejected with an
    // exception. The audit rows must then be unchanged.
    for (const char* comando : comandos) {
        data::Query q("Data_Base");
        q.SQL().Add(comando);
        EXPECT_ANY_THROW(q.ExecSQL()) << comando;
    }
    EXPECT_EQ(auditoria(banco), antes);
}

TEST(ConsoleAuditoria, TheAuditWindowListsAPeriodByUser) {
    BancoTeste banco;
    // Rows from 30 days ago, yesterday and today. By default the window shows only the last two,
    // newest first.
    banco.executa("INSERT INTO keran_mat.integracao_auditoria (data_hora, usuario, acao, recurso, resultado) "
                  "VALUES (SYSDATE - 30, 'GESTOR', 'Executar agora', 'Antiga', 'Sucesso')");
    banco.executa("INSERT INTO keran_mat.integracao_auditoria (data_hora, usuario, acao, recurso, resultado) "
                  "VALUES (SYSDATE - 1, 'OPERADOR', 'Carga inicial', 'Ontem', 'Falha')");
    banco.executa("INSERT INTO keran_mat.integracao_auditoria (data_hora, usuario, acao, recurso, resultado) "
                  "VALUES (SYSDATE, 'GESTOR', 'Restaurar job', 'Hoje', 'Sucesso')");
    Console console(banco);
    ui::ModalScript telas;
    telas.Then([&](ui::Form& f) {
        auto& janela = dynamic_cast<TF_ConsoleIntegracaoAuditoria&>(f);
        auto recursos = [&] {
            std::vector<std::string> out;
            for (janela.Q_Auditoria.First(); !janela.Q_Auditoria.Eof(); janela.Q_Auditoria.Next())
                out.push_back(janela.Q_Auditoria.FieldByName("RECURSO").AsString());
            return out;
        };
        EXPECT_EQ(recursos(), (std::vector<std::string>{"Hoje", "Ontem"}));
        // The filter is typed in lower case and still finds OPERADOR.
        janela.edtUsuario->setText(QStringLiteral("operador"));
        janela.B_Localiza->click();
        EXPECT_EQ(recursos(), (std::vector<std::string>{"Ontem"}));
        janela.edtUsuario->clear();
        // Moving the start date 40 days back brings the 30-day-old row into the period.
        janela.edtDataInicial->setDate(janela.edtDataInicial->date().addDays(-40));
        janela.B_Localiza->click();
        EXPECT_EQ(recursos(), (std::vector<std::string>{"Hoje", "Ontem", "Antiga"}));
        ui::CellStyle estilo;
        // Row 1 is now "Ontem", the failed action, so it is drawn with the failure background.
        janela.view_AuditoriaCustomDrawCell(*janela.view_Auditoria, 1, 0, false, estilo);
        EXPECT_EQ(estilo.background, QColor(0xFF, 0xD6, 0xD6));
        f.Close();
    });
    // The button opens the audit window modally, where the handler above checks it and closes it.
    console.janela->B_Auditoria->click();
    EXPECT_EQ(telas.Shown(), 1);
    EXPECT_TRUE(console.lib.erros().isEmpty()) << console.lib.erros().join('\n').toStdString();
}

} // namespace
