// The error dialog against the real engine and the host's packages: the message road,
// the accounting road, their failures, copying, the keyboard, and an error raised in
// a window's event handler.
#include "errors/U_Erro.h"
#include "errors/U_ProcessarContabilizacaoInconsistencia.h"
#include "forms/C_Form5.h"
#include "platform/data/error.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/testing.h"
#include "tests/errors/support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <stdexcept>

using errors_test::HostDbFixture;

namespace {

// Adds to the shared fixture several helpers: one swaps the accounting package for a recording
// stub, one queues inconsistencies, one raises errors the way an event handler does, and one step
// reads the error dialog.
class ErroTest : public HostDbFixture {
protected:
    // The real package is reinstalled before the base TearDown, because the base resets db_ and
    // runScript needs its session.
    void TearDown() override {
        if (espiao_) {
            // The suite shares one database: the real package comes back.
            hostdb_test::runScript(db_->Session(), hostdb_test::sourceDir() / "hostdb/30_fiscal.sql",
                                   hostdb_test::testPasswords());
        }
        HostDbFixture::TearDown();
    }

    // Replaces the accounting package by one that only records which procedures run;
    // `gravaFalha` makes grava_inconsistencia fail.
    void instalaEspiao(bool gravaFalha) {
        // The flag is set first so that TearDown restores the package even if the replacement
        // below fails.
        espiao_ = true;
        // The call log is emptied so that each test sees only the procedures it caused.
        exec("DELETE keran_fis.teste_chamada");
        // In the stub registra_inconsistencia does nothing, so the inconsistency table stays
        // empty. Only grava (unless told to fail) and zera leave rows in teste_chamada.
        exec(std::string("CREATE OR REPLACE PACKAGE BODY keran_fis.pkg_inconsistencia_contabil IS\n") +
             "    PROCEDURE registra_inconsistencia(p_codigo_empresa IN NUMBER, p_data IN DATE,\n"
             "        p_chave IN NUMBER, p_especie IN VARCHAR2, p_documento IN VARCHAR2,\n"
             "        p_descricao_erro IN VARCHAR2) IS\n"
             "    BEGIN\n"
             "        NULL;\n"
             "    END registra_inconsistencia;\n"
             "    PROCEDURE grava_inconsistencia IS\n"
             "    BEGIN\n" +
             (gravaFalha ? "        RAISE_APPLICATION_ERROR(-20077, 'grava falhou');\n"
                         : "        INSERT INTO keran_fis.teste_chamada (nome) VALUES ('grava');\n") +
             "    END grava_inconsistencia;\n"
             "    PROCEDURE zera_inconsistencia IS\n"
             "    BEGIN\n"
             "        INSERT INTO keran_fis.teste_chamada (nome) VALUES ('zera');\n"
             "    END zera_inconsistencia;\n"
             "END pkg_inconsistencia_contabil;");
    }

    // Tells TearDown that the package must be reinstalled from its script.
    bool espiao_ = false;

    // Records one inconsistency in the session's pending list.
    void registra(int chave, const std::string& descricao) {
        // The key also becomes the document number, so 10 gives 'DOC10'. The company is 1 and the
        // date is fixed.
        exec("BEGIN\n"
             "  KERAN_FIS.PKG_INCONSISTENCIA_CONTABIL.registra_inconsistencia(1, TO_DATE('05/03/2024', "
             "'DD/MM/YYYY'), " +
             std::to_string(chave) + ", 'NF', 'DOC" + std::to_string(chave) + "', '" + descricao +
             "');\n"
             "END;");
    }

    std::string linhasInconsistencia() {
        // count(*) always yields exactly one row, so at(0) is the count as text, for example "0".
        return column("select count(*) from keran_fis.inconsistencia_contabilizacao").at(0);
    }

    // Raises `message` inside an event handler, as a failing window action would.
    static void falhaNoEvento(const std::string& message) {
        // ui::guarded catches the throw and passes it to the handler the fixture installed, so
        // this exercises the same path as a failing button.
        ui::guarded([&] { throw std::runtime_error(message); });
    }

    // A step for the error dialog: keeps what it shows, then closes it with Enter.
    ui::ModalScript::Step leDialogo(QStringList& linhas) {
        // The list is captured by reference and must outlive the script. The step checks that the
        // dialog shown is F_Erro itself, copies its lines, then presses Return in the memo to end
        // the modal run.
        return [&linhas](ui::Form& form) {
            EXPECT_EQ(&form, F_Erro);
            linhas = F_Erro->MemoLines();
            QTest::keyClick(F_Erro->Memo1, Qt::Key_Return);
        };
    }
};

// The cases cover five kinds of input. A known database error is replaced by its translated text.
// A user error loses its code prefix and its ORA-06512 trace lines. A message with no code stays
// as it is. The marker in lower case, or in mixed case, still takes the message road.
TEST_F(ErroTest, MessageRoadShowsWhatTheDatabaseMakesOfTheMessage) {
    struct Case {
        const char* raw;
        QStringList shown;
    } cases[] = {
        {"ORA-00942: table or view does not exist", {"Tabela ou visão inexistente no banco de dados."}},
        {"ORA-20001: Lote já fechado\nno dia 05/03\nORA-06512: at line 3",
         {"Lote já fechado", "no dia 05/03"}},
        {"Falha sem código", {"Falha sem código"}},
        // Only the upper-case marker means the accounting failed.
        {"ORA-20500: ctb_online: lançamento recusado\nORA-06512: at line 1",
         {"ctb_online: lançamento recusado"}},
        {"Ctb_Online", {"Ctb_Online"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        QStringList linhas;
        ui::ModalScript script;
        script.Then(leDialogo(linhas));
        falhaNoEvento(c.raw);
        // Exactly one dialog titled "Mensagem" appears, and none is left open once Return has been
        // pressed.
        EXPECT_EQ(script.Shown(), 1);
        EXPECT_EQ(script.Titles().value(0), "Mensagem");
        EXPECT_EQ(script.LeftOpen(), 0);
        EXPECT_EQ(linhas, c.shown);
        // The technical text keeps the raw message whole, trace lines included.
        EXPECT_EQ(F_Erro->sMensagemTecnica, QString::fromUtf8(c.raw));
        EXPECT_FALSE(F_Erro->isVisible());
    }
}

TEST_F(ErroTest, MarkerAnywhereTakesTheAccountingRoad) {
    // The marker is found at the start, in the middle, and glued to the end of other text.
    const char* messages[] = {
        "CTB_ONLINE",
        "ORA-20500: Erro CTB_ONLINE: lançamento recusado\nORA-06512: at line 12",
        "falha no lançamento automáticoCTB_ONLINE",
    };
    for (const char* message : messages) {
        SCOPED_TRACE(message);
        registra(10, "Conta contábil inexistente");
        // Two inconsistencies are queued on every pass; the second carries a 300-character
        // description.
        registra(11, std::string(300, 'x'));
        int linhasNaJanela = -1;
        QString rodape;
        ui::ModalScript script;
        script.Then([&](ui::Form& form) {
            auto* janela = dynamic_cast<TF_ProcessarContabilizacaoInconsistencia*>(&form);
            ASSERT_NE(janela, nullptr);
            EXPECT_EQ(janela, F_ProcessarContabilizacaoInconsistencia.data());
            // The window already sees both pending rows in the table when it opens, so they were
            // written before it was shown.
            linhasNaJanela = janela->Q_Inconsistencia->RecordCount();
            rodape = janela->TextoRodape();
            // Closing through the exit button ends the modal run, so falhaNoEvento returns.
            janela->B_Sair->Click();
        });
        falhaNoEvento(message);
        EXPECT_EQ(script.Shown(), 1);
        EXPECT_EQ(script.Titles().value(0), "Inconsistências Contábeis");
        EXPECT_EQ(linhasNaJanela, 2);
        EXPECT_EQ(rodape, "Total:2");
        // The table is emptied and the pending list forgotten.
        EXPECT_EQ(linhasInconsistencia(), "0");
        // Running grava again writes nothing, which shows the pending list was cleared and not
        // merely the table.
        exec("BEGIN KERAN_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia; END;");
        EXPECT_EQ(linhasInconsistencia(), "0");
        // The accounting road leaves no technical message behind.
        EXPECT_TRUE(F_Erro->sMensagemTecnica.isEmpty());
        // The window goes once control is back in the message loop.
        QCoreApplication::sendPostedEvents();
        EXPECT_TRUE(F_ProcessarContabilizacaoInconsistencia.isNull());
    }
}

TEST_F(ErroTest, EmptyInconsistencyTableShowsNoWindowYetRunsBothStatements) {
    // The stub records nothing, so the table is empty. No window opens, yet grava and zera must
    // both have run; the names are sorted by the query, not by call order.
    instalaEspiao(false);
    ui::ModalScript script;
    falhaNoEvento("ORA-20500: CTB_ONLINE");
    EXPECT_EQ(script.Shown(), 0);
    EXPECT_EQ(column("select nome from keran_fis.teste_chamada order by nome"),
              (std::vector<std::string>{"grava", "zera"}));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(F_ProcessarContabilizacaoInconsistencia.isNull());
}

TEST_F(ErroTest, FailuresPropagateAfterTheirCleanUp) {
    // Recording the inconsistencies fails: no window, no clean-up.
    instalaEspiao(true);
    {
        ui::ModalScript script;
        // Translate is called directly with no sender. grava fails, its kdb::Error propagates, and
        // zera never runs, so the call log stays empty.
        EXPECT_THROW(F_Erro->Translate(nullptr, std::runtime_error("CTB_ONLINE")), kdb::Error);
        EXPECT_EQ(script.Shown(), 0);
        EXPECT_TRUE(F_ProcessarContabilizacaoInconsistencia.isNull());
        EXPECT_TRUE(column("select nome from keran_fis.teste_chamada").empty());
    }

    // Showing the window fails (nobody can answer it): the clean-up still runs.
    hostdb_test::runScript(db_->Session(), hostdb_test::sourceDir() / "hostdb/30_fiscal.sql",
                           hostdb_test::testPasswords());
    espiao_ = false;
    registra(20, "Histórico inválido");
    // No ModalScript is active, so nobody answers the window and showing it throws
    // std::logic_error. The table is emptied all the same.
    EXPECT_THROW(F_Erro->Translate(nullptr, std::runtime_error("CTB_ONLINE")), std::logic_error);
    EXPECT_EQ(linhasInconsistencia(), "0");
    exec("BEGIN KERAN_FIS.PKG_INCONSISTENCIA_CONTABIL.grava_inconsistencia; END;");
    EXPECT_EQ(linhasInconsistencia(), "0");

    // The translation cannot be read: the raw message is kept, nothing is shown.
    db_->Close();
    // Reconnecting with the wrong password makes the translation lookup fail.
    db_->SetConnectionSettings({dir_->path(), "SYSTEM", "senha errada", {}});
    ui::ModalScript script;
    EXPECT_THROW(F_Erro->Translate(nullptr, std::runtime_error("ORA-01403: no data found")), kdb::Error);
    EXPECT_EQ(script.Shown(), 0);
    // The raw text is stored before the lookup fails, so it survives the thrown error.
    EXPECT_EQ(F_Erro->sMensagemTecnica, "ORA-01403: no data found");
}

TEST_F(ErroTest, SilentAbortShowsNothing) {
    ui::ModalScript script;
    ui::DialogScript boxes;
    // data::abort raises the silent exception: no dialog, no message box, and no technical text.
    ui::guarded([] { data::abort(); });
    EXPECT_EQ(script.Shown(), 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(F_Erro->sMensagemTecnica.isEmpty());
}

TEST_F(ErroTest, SecondExceptionReplacesTheFirst) {
    QStringList primeira, segunda;
    ui::ModalScript script;
    script.Then(leDialogo(primeira)).Then(leDialogo(segunda));
    // The same F_Erro object serves both errors, and each script step reads it in turn.
    falhaNoEvento("ORA-20001: Primeira linha\nSegunda linha\nORA-06512: at line 1");
    falhaNoEvento("Outra falha");
    EXPECT_EQ(primeira, (QStringList{"Primeira linha", "Segunda linha"}));
    EXPECT_EQ(segunda, QStringList{"Outra falha"});
    // The second error replaces both the memo lines and the technical text; nothing accumulates.
    EXPECT_EQ(F_Erro->MemoLines(), QStringList{"Outra falha"});
    EXPECT_EQ(F_Erro->sMensagemTecnica, "Outra falha");
}

TEST_F(ErroTest, CopyPutsTheLastMessageRoadTextsOnTheClipboard) {
    // With the stub installed, the accounting failure below finds an empty table and shows no
    // window.
    instalaEspiao(false);
    QStringList linhas;
    ui::ModalScript script;
    script.Then(leDialogo(linhas));
    const char* raw = "ORA-20001: Saldo insuficiente\nna conta 1.1.01\nORA-06512: at line 7";
    falhaNoEvento(raw);
    // An accounting failure in between shows and changes nothing of the dialog.
    falhaNoEvento("CTB_ONLINE");
    QGuiApplication::clipboard()->setText("conteúdo anterior");
    F_Erro->Copiarinformaestcnicas1->trigger();
    // The layout is: the header, each shown line ended by CRLF, two empty lines, the technical
    // header, then the raw message with its own bare \n kept and a final CRLF. The earlier
    // clipboard content is replaced.
    const QByteArray expected = "****** Mensagem Exibida ******\r\n"
                                "Saldo insuficiente\r\n"
                                "na conta 1.1.01\r\n"
                                "\r\n"
                                "\r\n"
                                "****** Mensagem T\xC3\xA9"
                                "cnica ******\r\n"
                                "ORA-20001: Saldo insuficiente\nna conta 1.1.01\nORA-06512: at line 7\r\n";
    EXPECT_EQ(QGuiApplication::clipboard()->text().toUtf8(), expected);
}

TEST_F(ErroTest, EnterAndOkCloseTheDialog) {
    struct Case {
        const char* how;
        std::function<void()> close;
    } cases[] = {
        {"Enter", [] { QTest::keyClick(F_Erro->Memo1, Qt::Key_Return); }},
        {"keypad Enter", [] { QTest::keyClick(F_Erro->Memo1, Qt::Key_Enter, Qt::KeypadModifier); }},
        {"OK", [] { QTest::mouseClick(F_Erro->SpeedButton1, Qt::LeftButton); }},
        {"Fechar", [] { F_Erro->Fechar1->trigger(); }},
    };
    // Each of the four ways of closing must leave focus on the memo when the dialog opens and must
    // end with mrOk.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        int result = -1;
        bool focoNaMensagem = false;
        ui::ModalScript script;
        script.Then([&](ui::Form& form) {
            // Focus is read before closing, while the dialog is still up.
            focoNaMensagem = QApplication::focusWidget() == F_Erro->Memo1;
            c.close();
            result = form.ModalResult();
        });
        falhaNoEvento("Falha qualquer");
        EXPECT_TRUE(focoNaMensagem);
        EXPECT_EQ(script.LeftOpen(), 0);
        EXPECT_EQ(result, ui::mrOk);
    }
}

// A library window whose action fails keeps working once the error has been shown.
TEST_F(ErroTest, ErrorInAWindowHandlerIsTranslatedAndTheWindowGoesOn) {
    // Inside the modal window, the click on consulta fails and the error dialog opens nested
    // within that click. The second script step answers it, after which the first step carries on.
    TF_Single_Form5 janela;
    janela.setWindowTitle("Janela de teste");
    ui::SpeedButton* consulta = janela.Panel_ToolBar->AddButton("B_Consulta", "&Consulta");
    std::vector<std::string> lidos;
    consulta->OnClick = [&](QObject*) {
        data::Query q("Data_Base");
        q.SQL().Add("select nome from keran_fis.tabela_que_nao_existe");
        q.Open();
    };
    ui::SpeedButton* empresas = janela.Panel_ToolBar->AddButton("B_Empresas", "&Empresas");
    empresas->OnClick = [&](QObject*) { lidos = column("select razao_social from keran_fis.empresa"); };

    QStringList mostrado;
    bool abertaDepois = false;
    ui::ModalScript script;
    script
        .Then([&](ui::Form& form) {
            QTest::mouseClick(consulta, Qt::LeftButton);
            // The window is still visible after the error, and the next button still reads the
            // database.
            abertaDepois = form.isVisible();
            QTest::mouseClick(empresas, Qt::LeftButton);
            janela.B_Sair->Click();
        })
        .Then(leDialogo(mostrado));
    janela.ShowModal();
    // Titles are listed in the order the windows were shown: the window first, then the dialog
    // nested within it.
    EXPECT_EQ(script.Titles(), (QStringList{"Janela de teste", "Mensagem"}));
    EXPECT_EQ(mostrado, QStringList{"Tabela ou visão inexistente no banco de dados."});
    EXPECT_TRUE(F_Erro->sMensagemTecnica.startsWith("ORA-00942"));
    EXPECT_TRUE(abertaDepois);
    EXPECT_EQ(lidos, std::vector<std::string>{"Keran Alimentos Ltda"});
    EXPECT_EQ(script.LeftOpen(), 0);
}

// For a person to look at: the dialog as the user sees it, in the build folder.
TEST_F(ErroTest, RendersTheDialogToPng) {
    F_Erro->SetMemoText(QString::fromUtf8("Tabela ou visão inexistente no banco de dados."));
    F_Erro->show();
    QCoreApplication::processEvents();
    const QImage image = F_Erro->grab().toImage();
    F_Erro->hide();
    // The pixel checks below use fixed coordinates, so they hold only at this exact size.
    EXPECT_EQ(image.size(), QSize(479, 208));
    // The bevel, the band and the white ground where the description puts them.
    EXPECT_EQ(image.pixelColor(0, 100), QColor(0x93, 0xC9, 0xFF));
    EXPECT_EQ(image.pixelColor(478, 100), QColor(0x00, 0x31, 0x62));
    EXPECT_EQ(image.pixelColor(80, 150), QColor(0x00, 0x80, 0xFF));
    EXPECT_EQ(image.pixelColor(470, 20), QColor(Qt::white));
    EXPECT_TRUE(image.save(QStringLiteral(KERAN_ERRORS_PNG_DIR "/F_Erro.png")));

    EXPECT_EQ(F_Erro->windowTitle(), "Mensagem");
    EXPECT_TRUE(F_Erro->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(F_Erro->Image2->geometry(), QRect(164, 14, 53, 57));
    EXPECT_EQ(F_Erro->Memo1->geometry(), QRect(159, 71, 305, 90));
    EXPECT_EQ(F_Erro->SpeedButton1->geometry(), QRect(270, 169, 100, 25));
    EXPECT_EQ(F_Erro->SpeedButton1->text(), "&OK");
    QStringList menu;
    for (QAction* item : F_Erro->PopupMenu1->actions())
        menu << item->text() + "|" + item->shortcut().toString();
    // Each entry is text and shortcut joined by "|"; the copy entry has no shortcut, while Fechar
    // is bound to Return.
    EXPECT_EQ(menu, (QStringList{"Copiar informações técnicas|", "Fechar|Return"}));
}

} // namespace
