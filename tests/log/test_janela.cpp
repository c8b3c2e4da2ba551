// The log viewer offscreen over a copy of the console's test database, with the local
// clock set to 10:20: the period choices and their bounds, the date checks, marking
// under the grid's own filter, the colours, sub-item mode, and the re-execution through
// the resolve procedures and the cloud API stand-in on loopback.
#include "log_support.h"

#include "console/U_ConsoleIntegracao.h"
#include "engine/scope_exit.h"
#include "log/EditorDataHora.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/testing.h"
#include "session/U_Datamodule_Library.h"
#include "tools/keran-cloud-stub/cloud_stub.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBarSet>
#include <QChartView>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <utility>

// gtest calls these overloads to print QString values in failure messages. They sit at global
// scope, where QString lives, so gtest's lookup finds them.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace {

using logtest::Banco;
using logtest::Entrada;
using logtest::Janela;
using logtest::RelogioLocal;
using Ids = std::vector<int>;

// Turns UTF-8 literals into QString, so accented expectations compare correctly.
QString q(const char* s) {
    return QString::fromUtf8(s);
}

// kConcluida is the summary box after a run; kNenhum is the warning shown when nothing is marked.
const char* const kConcluida = "Execução das integrações concluida.";
const char* const kNenhum = "É necessário selecionar ao menos um registro para execução.";

// Whole minutes of a day serial, to compare editor values with the server's.
long long minutos(double serial) {
    // Rounds to the nearest minute, so editor and server values that differ by fractions of a
    // second still compare equal; half a day gives 720.
    return std::llround(serial * 1440);
}

TEST(LogPeriodo, OpensOnTodayAroundTheServersTime) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    // With the clock at 10:20, the window covers 09:20 to 11:20. So -50 (09:30), 0 and +50 (11:10)
    // are in, while -70 (09:10), +70 (11:30), yesterday's entry and resource 5's entry are out.
    for (const Entrada& e :
         {Entrada{101, 20, -70}, Entrada{102, 20, -50}, Entrada{103, 20, 0}, Entrada{104, 20, 50},
          Entrada{105, 20, 70}, Entrada{106, 20, -1440}, Entrada{107, 5, 0}})
        banco.entrada(e);
    // Records every message box raised while the window opens, so the last check can prove none
    // appeared.
    ui::DialogScript caixas;
    Janela j(banco, 20);

    EXPECT_EQ(j.ids(j->Q_Log), (Ids{104, 103, 102}));
    EXPECT_EQ(j->edtHorarioInicial->time().toString(q("HH:mm")), q("09:20"));
    EXPECT_EQ(j->edtHorarioFinal->time().toString(q("HH:mm")), q("11:20"));
    EXPECT_EQ(j->combo_periodos->currentIndex(), 0);
    EXPECT_TRUE(j->PNLHorario->isVisible());
    EXPECT_FALSE(j->PNLData->isVisible());
    EXPECT_EQ(j->windowTitle(), q("Console de Integração - LOG"));
    EXPECT_FALSE(j->ModoSubItem());
    EXPECT_FALSE(j->view_log_item->isVisible());
    EXPECT_FALSE(j->view_log->isColumnHidden(j->view_log->ColumnIndex("view_logSELECIONADO")));
    EXPECT_TRUE(j->b_SelecionarTodos->isVisible());
    EXPECT_TRUE(caixas.Texts().isEmpty()) << caixas.Texts().join('|').toStdString();

    // The toolbar in its order, the close button last.
    auto* linha = j->Panel_ToolBar->ToolBar1->layout();
    // Only layout items that are widgets are collected, so spacers do not shift the expected
    // order.
    QStringList ordem;
    for (int i = 0; i < linha->count(); ++i)
        if (QWidget* w = linha->itemAt(i)->widget())
            ordem << w->objectName();
    EXPECT_EQ(ordem, QStringList({"Panel_Separator_1", "b_Executar", "ToolButton1", "B_Localiza",
                                  "ToolButton2", "B_Sair"}));

    // Column captions and widths as designed.
    struct Coluna {
        const char* nome;
        const char* titulo;
        int largura;
    };
    for (const Coluna& c :
         {Coluna{"view_logID_INTEGRACAO_LOG", "Id", 67}, Coluna{"view_logSITUACAO", "Situação", 188},
          Coluna{"view_logTIMESTAMP_LOG", "Data/Hora do envio", 151},
          Coluna{"view_logJSON_ENVIO", "Arquivo (Enviado)", 163},
          Coluna{"view_logMENSAGEM_RETORNO", "Mensagem Retorno", 330},
          Coluna{"view_logINFORMACOES", "Informações Adicionais", 330}}) {
        const int i = j->view_log->ColumnIndex(c.nome);
        ASSERT_GE(i, 0) << c.nome;
        EXPECT_EQ(j->view_log->model()->headerData(i, Qt::Horizontal).toString(), q(c.titulo));
        EXPECT_EQ(j->view_log->columnWidth(i), c.largura) << c.nome;
    }
    // The marking column has no caption at all, not even its field's name.
    EXPECT_EQ(j->view_log->model()
                  ->headerData(j->view_log->ColumnIndex("view_logSELECIONADO"), Qt::Horizontal)
                  .toString(),
              "");
}

TEST(LogPeriodo, LongTextsOpenInAReadOnlyMemo) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    banco.entrada({151, 20, -5});
    Janela j(banco, 20);
    ui::DBGrid& g = *j->view_log;
    const QModelIndex celula = g.model()->index(j.linha(151), g.ColumnIndex("view_logJSON_ENVIO"));
    // The cell is scrolled into view first, so its visual rectangle is a real target for the
    // double-click.
    g.scrollTo(celula);
    QString texto;
    bool somenteLeitura = false;
    ui::ModalScript modal;
    // The callback runs on the modal form, reads the editor's text and read-only flag, and closes
    // the form with mrOk so the double-click returns.
    modal.Then([&](ui::Form& memo) {
        auto* editor = memo.findChild<QPlainTextEdit*>(QStringLiteral("memoTexto"));
        ASSERT_NE(editor, nullptr);
        texto = editor->toPlainText();
        somenteLeitura = editor->isReadOnly();
        memo.SetModalResult(ui::mrOk);
    });
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(celula).center());
    EXPECT_EQ(modal.Shown(), 1);
    EXPECT_EQ(texto, q("{\n  \"envio\": 151\n}")) << "a JSON document shows indented";
    EXPECT_TRUE(somenteLeitura);
}

TEST(LogPeriodo, MemoCopiesWhatItShowsAndShowsOtherTextAsItIs) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    Entrada e{152, 20, -5};
    e.envio = "{\"cliente\":{\"nome\":\"Açougue\",\"itens\":[1,2]}}";
    e.retorno = "Serviço indisponível {não é JSON";
    banco.entrada(e);
    Janela j(banco, 20);
    ui::DBGrid& g = *j->view_log;
    struct Caso {
        const char* coluna;
        const char* mostrado;
    };
    // The three columns cover the three outcomes: a JSON send shows indented, a reply that only
    // starts like JSON shows as stored, and the message column shows its plain text.
    const Caso casos[] = {
        {"view_logJSON_ENVIO", "{\n  \"cliente\": {\n    \"nome\": \"Açougue\",\n    \"itens\": [\n      "
                               "1,\n      2\n    ]\n  }\n}"},
        {"view_logJSON_RETORNO", "Serviço indisponível {não é JSON"},
        {"view_logMENSAGEM_RETORNO", "Mensagem 152"},
    };
    for (const Caso& c : casos) {
        const QModelIndex celula = g.model()->index(j.linha(152), g.ColumnIndex(c.coluna));
        g.scrollTo(celula);
        QString texto;
        ui::ModalScript modal;
        modal.Then([&](ui::Form& memo) {
            auto* editor = memo.findChild<QPlainTextEdit*>(QStringLiteral("memoTexto"));
            auto* copiar = memo.findChild<QPushButton*>(QStringLiteral("B_Copiar"));
            ASSERT_NE(editor, nullptr);
            ASSERT_NE(copiar, nullptr);
            texto = editor->toPlainText();
            // The clipboard is cleared before the copy button is clicked, so the check after the
            // loop proves the copy put the shown text there.
            QApplication::clipboard()->clear();
            copiar->click();
            memo.SetModalResult(ui::mrOk);
        });
        QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(celula).center());
        EXPECT_EQ(modal.Shown(), 1) << c.coluna;
        EXPECT_EQ(texto, q(c.mostrado)) << c.coluna;
        EXPECT_EQ(QApplication::clipboard()->text(), q(c.mostrado)) << c.coluna;
    }
}

TEST(LogSubItens, SubItemFilesOpenInAReadOnlyMemoToo) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    banco.entrada({611, 21, -5});
    banco.item(6111, 611, "P1");
    Janela j(banco, 21);
    ui::DBGrid& g = *j->view_log_item;
    ASSERT_EQ(g.model()->rowCount(), 1);
    // Both file columns of the sub-item grid open the same read-only memo. The cell is made
    // current as well as visible before the double-click.
    for (const char* coluna : {"view_log_itemARQUIVO_ENVIO", "view_log_itemARQUIVO_RETORNO"}) {
        const QModelIndex celula = g.model()->index(0, g.ColumnIndex(coluna));
        g.scrollTo(celula);
        g.setCurrentIndex(celula);
        QString texto;
        bool somenteLeitura = false;
        ui::ModalScript modal;
        modal.Then([&](ui::Form& memo) {
            auto* editor = memo.findChild<QPlainTextEdit*>(QStringLiteral("memoTexto"));
            ASSERT_NE(editor, nullptr);
            texto = editor->toPlainText();
            somenteLeitura = editor->isReadOnly();
            memo.SetModalResult(ui::mrOk);
        });
        QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, g.visualRect(celula).center());
        EXPECT_EQ(modal.Shown(), 1) << coluna;
        EXPECT_EQ(texto, QStringLiteral("{}")) << coluna;
        EXPECT_TRUE(somenteLeitura) << coluna;
    }
}

TEST(LogCliente, WithoutTheSessionDataModuleTheWindowSaysSoInPortuguese) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    consoletest::Biblioteca lib(banco);
    // std::exchange empties the global and keeps its old value. ScopeExit puts that value back
    // when the test leaves, so later tests find the session module again.
    TDataModule_Library* modulo = std::exchange(DataModule_Library, nullptr);
    auto devolve = kdb::ScopeExit([&] { DataModule_Library = modulo; });
    // The window gets a callable that yields resource 20 and is handed to the application to own
    // before Created runs.
    auto* janela = new TF_ConsoleIntegracaoDetalheLog([] { return data::Variant(20); });
    ui::Application::Instance().Own(janela);
    janela->Created();
    // With no session module, Created leaves rudeveviZAV null and records exactly one error, the
    // Portuguese message below.
    EXPECT_EQ(janela->rudeveviZAV, nullptr);
    EXPECT_EQ(lib.erros(), QStringList{q("O módulo de dados da sessão não existe.")});
    janela->Release();
}

TEST(LogPeriodo, ChoicesSetTheirPanelsAndBounds) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    const double hoje = std::floor(data::now());
    // Yesterday around the same hours, and outside them.
    banco.entrada({201, 20, -1440});
    banco.entrada({202, 20, -1440 - 120});
    banco.entrada({203, 20, 0});
    ui::DialogScript caixas;
    Janela j(banco, 20);
    const logviewer::Datas& d = j->Datas();

    // Ontem: the time panel; yesterday between the two times shown.
    j.escolhePeriodo(logviewer::pOntem);
    EXPECT_TRUE(j->PNLHorario->isVisible());
    EXPECT_FALSE(j->PNLData->isVisible());
    EXPECT_EQ(j->edtDataInicial->Data(), hoje - 1);
    EXPECT_EQ(j->edtDataFinal->Data(), hoje - 1);
    j->B_Localiza->click();
    EXPECT_EQ(j.ids(j->Q_Log), (Ids{201}));

    // Esta Semana: no panel; from the week's Sunday through today, today's entries
    // included.
    j.escolhePeriodo(logviewer::pEstaSemana);
    EXPECT_FALSE(j->PNLHorario->isVisible());
    EXPECT_FALSE(j->PNLData->isVisible());
    // The week's start must be a Sunday (Qt's day 7) within the last seven days, and it must equal
    // the server's ESTA_SEMANA_INICIAL.
    const double domingo = j->edtDataInicial->Data();
    EXPECT_EQ(domingo, d.ESTA_SEMANA_INICIAL);
    EXPECT_EQ(logviewer::ParaQDateTime(domingo).date().dayOfWeek(), 7);
    EXPECT_LE(domingo, hoje);
    EXPECT_GT(domingo, hoje - 7);
    EXPECT_EQ(j->edtDataFinal->Data(), hoje);
    // (domingo - hoje) * 1440 goes back to Sunday at 10:20, and subtracting 620 minutes reaches
    // that Sunday's midnight. So +1 places 204 at 00:01, and -1 places 205 at 23:59 the Saturday
    // before.
    banco.entrada({204, 20, (domingo - hoje) * 1440 - 10.0 * 60 - 20 + 1}); // Sunday 00:01
    banco.entrada({205, 20, (domingo - hoje) * 1440 - 10.0 * 60 - 20 - 1}); // Saturday 23:59
    j->B_Localiza->click();
    // Yesterday's entries belong to this week unless today is Sunday.
    const Ids semana = domingo <= hoje - 1 ? Ids{204, 203, 202, 201} : Ids{204, 203};
    EXPECT_EQ(j.ids(j->Q_Log), semana);

    // Personalizado: the date panel with the server's time minus and plus one hour.
    j.escolhePeriodo(logviewer::pPersonalizado);
    EXPECT_TRUE(j->PNLData->isVisible());
    EXPECT_FALSE(j->PNLHorario->isVisible());
    // The editors and the server's values are compared at minute precision through `minutos`.
    // Their difference must be two hours, within 1e-6 of a day.
    EXPECT_EQ(minutos(j->edtDataInicial->Data()), minutos(d.HOJE_DATETIME_INICIAL));
    EXPECT_EQ(minutos(j->edtDataFinal->Data()), minutos(d.HOJE_DATETIME_FINAL));
    EXPECT_NEAR(d.HOJE_DATETIME_FINAL - d.HOJE_DATETIME_INICIAL, 2.0 / 24, 1e-6);
    j->B_Localiza->click();
    EXPECT_EQ(j.ids(j->Q_Log), (Ids{203}));
    EXPECT_TRUE(caixas.Texts().isEmpty());
}

TEST(LogPeriodo, DateChecksStopTheSearchAndKeepTheList) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    banco.entrada({301, 20, 0});
    ui::DialogScript caixas;
    Janela j(banco, 20);
    j.escolhePeriodo(logviewer::pPersonalizado);
    const double inicio = j->edtDataInicial->Data();

    struct Caso {
        double inicio, fim;
        const char* mensagem;
        QWidget* foco;
    };
    const Caso casos[] = {
        {0, inicio, "É necessário informar a Data Inicial.", j->edtDataInicial},
        {inicio, 0, "É necessário informar a Data Final.", j->edtDataFinal},
        {inicio + 1, inicio, "A Data Final deve ser maior ou igual a Data Inicial.", j->edtDataFinal},
    };
    // Zero stands for an empty date. Each bad pair must raise exactly one information box, move
    // focus to the editor named in the case, and leave the earlier result in Q_Log.
    for (const Caso& c : casos) {
        caixas.Clear();
        j->edtDataInicial->DefineData(c.inicio);
        j->edtDataFinal->DefineData(c.fim);
        // Focus is put on the search button first, so the check afterwards proves the window
        // itself moved focus to the editor.
        j->B_Localiza->setFocus();
        j->B_Localiza->click();
        ASSERT_EQ(caixas.Boxes().size(), 1u) << c.mensagem;
        EXPECT_EQ(caixas.Boxes()[0].kind, ui::BoxKind::Information);
        EXPECT_EQ(caixas.Boxes()[0].text, q(c.mensagem));
        EXPECT_TRUE(c.foco->hasFocus()) << c.mensagem;
        EXPECT_EQ(j.ids(j->Q_Log), (Ids{301})) << "the previous result stays";
    }
}

TEST(LogMarcas, SelectAllMarksExactlyTheRowsTheFilterShows) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    // i % 3 == 0 with i > 0 makes 403, 406 and 409 the failed entries; the other seven are
    // executed.
    for (int i = 0; i < 10; ++i)
        banco.entrada({400 + i, 20, -i * 1.0, "K" + std::to_string(i),
                       i % 3 == 0 && i > 0 ? "Falha na Execução" : "Executada"});
    ui::DialogScript caixas;
    Janela j(banco, 20);
    ASSERT_EQ(j.ids(j->Q_Log).size(), 10u);

    j->view_logFiltro->Define("SITUACAO", {q("Falha na Execução")});
    int mostradas = 0;
    for (int r = 0; r < j->view_log->model()->rowCount(); ++r)
        mostradas += j->view_log->isRowHidden(r) ? 0 : 1;
    EXPECT_EQ(mostradas, 3);

    j->b_SelecionarTodos->click();
    // Only the three rows visible under the situation filter are marked, listed highest id first.
    EXPECT_EQ(j.marcados(j->Q_Log), (Ids{409, 406, 403}));
    // The filter still holds after the search that marking runs first.
    EXPECT_TRUE(j->view_log->isRowHidden(j.linha(400)));

    j->b_DesmarcarTodos->click();
    EXPECT_TRUE(j.marcados(j->Q_Log).empty());

    // With the filter cleared, select-all marks all ten.
    j->view_logFiltro->Limpa();
    j->b_SelecionarTodos->click();
    EXPECT_EQ(j.marcados(j->Q_Log).size(), 10u);

    // A click in the marking column posts at once to the local copy only.
    j->b_DesmarcarTodos->click();
    const int coluna = j->view_log->ColumnIndex("view_logSELECIONADO");
    const QModelIndex celula = j->view_log->model()->index(j.linha(405), coluna);
    // The checkbox goes through the model's check-state role, as a mouse click would. The dataset
    // is already back in Browse afterwards, so the mark was posted at once.
    ASSERT_TRUE(j->view_log->model()->setData(celula, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(j->Q_Log.State(), data::DataSetState::Browse);
    EXPECT_EQ(j.marcados(j->Q_Log), (Ids{405}));

    // Edits and marks never reach the database.
    j->Q_Log.Locate("ID_INTEGRACAO_LOG", data::Variant(407));
    j->Q_Log.Edit();
    j->Q_Log.FieldByName("INFORMACOES").SetAsString("alterado na grade");
    j->Q_Log.Post();
    j->B_Sair->click();
    // After the window closes, row 407 still holds the text the fixture wrote, not the edit posted
    // in the grid.
    EXPECT_EQ(banco.valor("SELECT informacoes FROM keran_mat.integracao_log WHERE id_integracao_log = 407"),
              "Informado");
    EXPECT_TRUE(caixas.Texts().isEmpty());
}

TEST(LogCores, PaintsFailedAndAdjustedEntries) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    // resolve = 1 marks a failed entry, and idResolve marks one adjusted by the resolve. The entry
    // with both flags must get neither of the two colours.
    Entrada erro{501, 20, -3};
    erro.resolve = 1;
    Entrada ajustada{502, 20, -2};
    ajustada.idResolve = 77;
    Entrada ambos{503, 20, -1};
    ambos.resolve = 1;
    ambos.idResolve = 78;
    for (const Entrada& e : {erro, ajustada, ambos})
        banco.entrada(e);
    Janela j(banco, 20);

    struct Caso {
        int id;
        QColor fundo;
    };
    const QColor erroCor = QColor::fromRgb(0xFFAEAE), ajustadaCor = QColor::fromRgb(0xFFFF93);
    for (const Caso& c : {Caso{501, erroCor}, Caso{502, ajustadaCor}, Caso{503, QColor()}}) {
        const int row = j.linha(c.id);
        ASSERT_GE(row, 0);
        ui::CellStyle estilo;
        // Column 3 is drawn with a fresh CellStyle, so any background in it comes from
        // OnCustomDrawCell alone.
        j->view_log->OnCustomDrawCell(*j->view_log, row, 3, false, estilo);
        if (c.fundo.isValid()) {
            EXPECT_EQ(estilo.background, c.fundo) << c.id;
            EXPECT_EQ(estilo.text, QColor(Qt::black)) << c.id;
        } else {
            EXPECT_NE(estilo.background, erroCor);
            EXPECT_NE(estilo.background, ajustadaCor);
        }
    }
    // The legend shows the colours the grid paints with.
    EXPECT_EQ(j->pnIntegracaoErro->palette().color(QPalette::Window), erroCor);
    EXPECT_EQ(j->pnIntegracaoAjustada->palette().color(QPalette::Window), ajustadaCor);
    EXPECT_EQ(j->lbIntegracaoErro->text(), q("Integração com erro"));
    EXPECT_EQ(j->lbIntegracaoAjustada->text(), q("Integração ajustada pelo Resolve"));
}

TEST(LogSubItens, SubItemModeMarksSubItemsOfThePeriodOnly) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    // Entry 603, 3000 minutes back, lies outside today's hours, so its sub-item 6031 must never be
    // marked or run. The fourth argument of item gives 6011 the failed colour checked below.
    banco.entrada({601, 21, -10});
    banco.entrada({602, 21, -5});
    banco.entrada({603, 21, -3000}); // outside the period
    banco.item(6011, 601, "P1", 1);
    banco.item(6012, 601, "P2");
    banco.item(6021, 602, "P3");
    banco.item(6031, 603, "P4");
    ui::DialogScript caixas;
    Janela j(banco, 21);

    EXPECT_TRUE(j->ModoSubItem());
    EXPECT_TRUE(j->view_log_item->isVisible());
    EXPECT_TRUE(j->view_log->isColumnHidden(j->view_log->ColumnIndex("view_logSELECIONADO")));
    EXPECT_FALSE(j->b_SelecionarTodos->isVisible());
    EXPECT_FALSE(j->b_DesmarcarTodos->isVisible());
    // The grid reads the sub-items of the current entry (the newest first).
    EXPECT_EQ(j.ids(j->Q_Log_Item, "ID_INTEGRACAO_LOG_ITEM"), (Ids{6021}));
    ui::DBGrid& grade = *j->view_log_item;
    const int coluna = grade.ColumnIndex("view_log_itemSELECIONADO");
    // Finds the sub-item's row by id and ticks its checkbox through the model; it returns false
    // when that id is not among the rows shown.
    auto marca = [&](int id) {
        for (int r = 0; r < grade.model()->rowCount(); ++r)
            if (grade.CellValue(r, "ID_INTEGRACAO_LOG_ITEM").AsFloat() == id)
                return grade.model()->setData(grade.model()->index(r, coluna), Qt::Checked,
                                              Qt::CheckStateRole);
        return false;
    };
    ASSERT_TRUE(marca(6021));

    // Moving to the other entry in the grid shows its sub-items, the failed one coloured.
    j->view_log->setCurrentIndex(j->view_log->model()->index(j.linha(601), 1));
    EXPECT_EQ(j->Q_Log.FieldByName("ID_INTEGRACAO_LOG").AsInteger(), 601);
    ASSERT_EQ(grade.model()->rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        ui::CellStyle estilo;
        grade.OnCustomDrawCell(grade, r, 1, false, estilo);
        const bool falhou = grade.CellValue(r, "ID_INTEGRACAO_LOG_ITEM").AsFloat() == 6011;
        EXPECT_EQ(estilo.background, falhou ? QColor::fromRgb(0xFFAEAE) : QColor()) << r;
    }
    ASSERT_TRUE(marca(6012));

    // Marks survive moving between entries.
    j->view_log->setCurrentIndex(j->view_log->model()->index(j.linha(602), 1));
    EXPECT_EQ(j.marcados(j->Q_Log_Item, "ID_INTEGRACAO_LOG_ITEM"), (Ids{6021}));
    j->view_log->setCurrentIndex(j->view_log->model()->index(j.linha(601), 1));
    EXPECT_EQ(j.marcados(j->Q_Log_Item, "ID_INTEGRACAO_LOG_ITEM"), (Ids{6012}));

    // The resolve procedure gets each sub-item's own id, entries newest first.
    j->b_Executar->click();
    EXPECT_EQ(banco.chamadas(),
              (std::vector<std::string>{"PRC_LOG_Y_RESOLVE:6021", "PRC_LOG_Y_RESOLVE:6012"}));
    EXPECT_EQ(caixas.Texts(), QStringList({q(kConcluida)}));
    EXPECT_TRUE(j.marcados(j->Q_Log_Item, "ID_INTEGRACAO_LOG_ITEM").empty());
    j->b_Executar->click();
    EXPECT_EQ(caixas.Texts().last(), q(kNenhum)) << "the closing search cleared every mark";

    // Marking all at the sub-item level (its buttons are hidden; the action stays) marks
    // every sub-item of the period's entries.
    j->b_SelecionarTodos->Click();
    // Through the action, every sub-item of the period's entries is marked: 6021, 6011 and 6012,
    // but not 6031. The run below appends those three calls.
    EXPECT_EQ(j.marcados(j->Q_Log_Item, "ID_INTEGRACAO_LOG_ITEM").size(), j->Q_Log_Item.RecordCount());
    j->b_Executar->click();
    EXPECT_EQ(banco.chamadas(), (std::vector<std::string>{"PRC_LOG_Y_RESOLVE:6021", "PRC_LOG_Y_RESOLVE:6012",
                                                          "PRC_LOG_Y_RESOLVE:6021", "PRC_LOG_Y_RESOLVE:6011",
                                                          "PRC_LOG_Y_RESOLVE:6012"}));

    // Sub-item mode stays on for the window, also over a period without entries.
    j.escolhePeriodo(logviewer::pMesAnterior);
    j->B_Localiza->click();
    EXPECT_TRUE(j->ModoSubItem());
    EXPECT_FALSE(j->b_SelecionarTodos->isVisible());
}

TEST(LogExecucao, RunsTheResolveProcedureOfEachMarkedEntryNewestFirst) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    banco.entrada({701, 20, -30});
    banco.entrada({702, 20, -20});
    // A blank key makes the run pass over 703 even when it is marked.
    banco.entrada({703, 20, -10, ""}); // no key: passed over
    banco.entrada({704, 20, -5});      // not marked
    ui::DialogScript caixas;
    Janela j(banco, 20);

    // Nothing marked: only the warning.
    j->b_Executar->click();
    ASSERT_EQ(caixas.Boxes().size(), 1u);
    EXPECT_EQ(caixas.Boxes()[0].kind, ui::BoxKind::Warning);
    EXPECT_EQ(caixas.Boxes()[0].text, q(kNenhum));
    EXPECT_TRUE(banco.chamadas().empty());
    caixas.Clear();

    const int coluna = j->view_log->ColumnIndex("view_logSELECIONADO");
    for (int id : {701, 702, 703})
        ASSERT_TRUE(j->view_log->model()->setData(j->view_log->model()->index(j.linha(id), coluna),
                                                  Qt::Checked, Qt::CheckStateRole));
    j->b_Executar->click();
    // Only 702 and 701 are called, newest first. The progress bar's maximum of 2 shows that the
    // keyless entry was left out of the count as well.
    EXPECT_EQ(banco.chamadas(), (std::vector<std::string>{"PRC_LOG_X_RESOLVE:702", "PRC_LOG_X_RESOLVE:701"}));
    EXPECT_EQ(caixas.Texts(), QStringList({q(kConcluida)}));
    EXPECT_EQ(j->pbExecucao->maximum(), 2);
    EXPECT_EQ(j->pbExecucao->value(), 2);
    EXPECT_FALSE(j->pbExecucao->isVisible());
    EXPECT_TRUE(j->b_Executar->isEnabled());
    EXPECT_TRUE(j.marcados(j->Q_Log).empty()) << "the closing search clears the marks";
}

TEST(LogExecucao, ResolveStepRunsOnlyPlainProcedureNames) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    // A catalogue value that would change the block it is pasted into.
    banco.executa("UPDATE keran_mat.integracao_recurso SET stored_procedure = "
                  "'KERAN_MAT.PRC_LOG_X_RESOLVE(1); KERAN_MAT.PRC_LOG_Y' WHERE id_integracao_recurso = 20");
    banco.entrada({751, 20, -5});
    ui::DialogScript caixas;
    Janela j(banco, 20);
    j->view_log->model()->setData(
        j->view_log->model()->index(j.linha(751), j->view_log->ColumnIndex("view_logSELECIONADO")),
        Qt::Checked, Qt::CheckStateRole);
    j->b_Executar->click();
    EXPECT_TRUE(banco.chamadas().empty());
    EXPECT_EQ(caixas.Texts(), QStringList({q(kConcluida)}));
}

// A cloud entry whose resend fails again, by an error status, a reply cut short or no
// server at all: the click returns promptly with the summary, and the new failure row
// shows in the list.
TEST(LogExecucao, CloudEntryThatFailsAgainIsLoggedAsFailed) {
    using Fault = cloudstub::FaultServer::Fault;
    struct Case {
        const char* nome;
        std::optional<Fault> falha; // else the stand-in, or nothing listening
        bool servidor;
    };
    // In the first case the stub answers with an error status. In the second the fault server
    // answers on its own port and cuts the reply short. In the third the stub is stopped, so
    // nothing answers.
    const Case cases[] = {
        {"error status", std::nullopt, true},
        {"cut short", Fault::Truncated, false},
        {"refused", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nome);
        RelogioLocal relogio(10, 20);
        Banco banco;
        cloudstub::Server stub({"keran", "senha-api-teste", 0, "127.0.0.1"});
        stub.start();
        stub.setBehaviour("/EscalaAbate", cloudstub::Behaviour::parse("status:500:indisponivel"));
        std::optional<cloudstub::FaultServer> falha;
        int porta = stub.port();
        if (c.falha) {
            falha.emplace(*c.falha);
            falha->start();
            porta = falha->port();
        } else if (!c.servidor) {
            stub.stop(); // its port is left with nothing listening
        }
        // The API settings are pointed at whichever port the case chose before the window opens,
        // so the window's client reads that address.
        banco.executa("UPDATE keran_mat.integracao_api SET url = 'http://127.0.0.1:" + std::to_string(porta) +
                      "' WHERE id_integracao_api = 1");
        // This is a failed entry of resource 2 with a date as its key. Its resend goes to the
        // /EscalaAbate path that the stub answers with status 500.
        Entrada e{801, 2, -15, "05/03/2024", "Falha na Execução", 1};
        e.identificador = "enviarEscalaAbate (Data Abate)";
        banco.entrada(e);
        ui::DialogScript caixas;
        Janela j(banco, 2);
        ASSERT_NE(j->rudeveviZAV, nullptr);
        j->view_log->model()->setData(
            j->view_log->model()->index(j.linha(801), j->view_log->ColumnIndex("view_logSELECIONADO")),
            Qt::Checked, Qt::CheckStateRole);
        // The whole click, network wait included, must return within ten seconds for each kind of
        // failure.
        const auto inicio = std::chrono::steady_clock::now();
        j->b_Executar->click();
        EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(10));

        EXPECT_EQ(caixas.Texts(), QStringList({q(kConcluida)}));
        // The resend writes one new row with the same identifier and key, marked as failed.
        EXPECT_EQ(banco.linhas("SELECT identificador || '|' || chave_caracter || '|' || situacao"
                               "  FROM keran_mat.integracao_log"
                               " WHERE identificador LIKE 'enviarEscala%' AND id_integracao_log <> 801"),
                  (std::vector<std::string>{"enviarEscalaAbate (Data Abate)|05/03/2024|Falha na Execução"}));
        if (c.servidor) {
            EXPECT_EQ(stub.requests().size(), 1u);
        }
        if (falha) {
            EXPECT_EQ(falha->requests(), 1);
        }
        // The new row is in the period: the closing search shows it too.
        const Ids ids = j.ids(j->Q_Log);
        // The closing search finds both the original entry and the new failure row, and 801 leads
        // the list.
        ASSERT_EQ(ids.size(), 2u);
        EXPECT_EQ(ids[0], 801);
        // The grid says the entry still fails, and why.
        EXPECT_TRUE(j.celula(801, "view_logRESULTADO_EXECUCAO").startsWith(q("Ainda com falha: ")))
            << j.celula(801, "view_logRESULTADO_EXECUCAO").toStdString();
        EXPECT_GT(j.celula(801, "view_logRESULTADO_EXECUCAO").size(), 20);
    }
}

TEST(LogExecucao, MarkedSubItemsOfOneCloudEntrySendTheEntryOnce) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    cloudstub::Server stub({"keran", "senha-api-teste", 0, "127.0.0.1"});
    stub.start();
    stub.setBehaviour("/EscalaAbate", cloudstub::Behaviour::parse("status:500:indisponivel"));
    banco.executa("UPDATE keran_mat.integracao_api SET url = 'http://127.0.0.1:" +
                  std::to_string(stub.port()) + "' WHERE id_integracao_api = 1");
    // Turning on sub-item logging for resource 2 puts the window into sub-item mode, which the
    // ASSERT below confirms.
    banco.executa(
        "UPDATE keran_mat.integracao_recurso SET gravar_log_subitem = 1 WHERE id_integracao_recurso = 2");
    Entrada e{801, 2, -15, "05/03/2024", "Falha na Execução", 1};
    e.identificador = "enviarEscalaAbate (Data Abate)";
    banco.entrada(e);
    for (int item : {8011, 8012, 8013})
        banco.item(item, 801, "05/03/2024");
    ui::DialogScript caixas;
    Janela j(banco, 2);
    ASSERT_TRUE(j->ModoSubItem());
    j->b_SelecionarTodos->Click();
    ASSERT_EQ(j.marcados(j->Q_Log_Item, "ID_INTEGRACAO_LOG_ITEM").size(), 3u);
    j->b_Executar->click();
    EXPECT_EQ(caixas.Texts(), QStringList({q(kConcluida)}));
    // Three marked sub-items of entry 801 lead to one request to the stub, not three.
    EXPECT_EQ(stub.requests().size(), 1u);
    stub.stop();
}

TEST(LogCliente, WindowOpensWithoutClientWhenItsSettingsAreBad) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    // Port 99999 lies outside the 0 to 65535 range of TCP ports, so the client cannot be set up.
    // The window still opens, records one error and lists the entry.
    banco.executa(
        "UPDATE keran_mat.integracao_api SET url = 'http://127.0.0.1:99999' WHERE id_integracao_api = 1");
    banco.entrada({901, 20, -5});
    ui::DialogScript caixas;
    Janela j(banco, 20);
    EXPECT_EQ(j->rudeveviZAV, nullptr);
    ASSERT_EQ(j.lib.erros().size(), 1);
    EXPECT_EQ(j.ids(j->Q_Log), (Ids{901}));

    // Re-execution still runs the resolve procedure.
    j->view_log->model()->setData(
        j->view_log->model()->index(j.linha(901), j->view_log->ColumnIndex("view_logSELECIONADO")),
        Qt::Checked, Qt::CheckStateRole);
    j->b_Executar->click();
    EXPECT_EQ(banco.chamadas(), (std::vector<std::string>{"PRC_LOG_X_RESOLVE:901"}));
}

TEST(LogConsole, DetailsButtonShowsTheCurrentResourcesLogAndRefreshes) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    banco.entrada({951, 20, -5});
    consoletest::Biblioteca lib(banco);
    auto* console = new TF_ConsoleIntegracao();
    ui::Application::Instance().Own(console);
    F_ConsoleIntegracao = console;
    console->Show();
    ui::waitActive(*console);
    ASSERT_TRUE(console->MainTable.Locate("ID_INTEGRACAO_RECURSO", data::Variant(20)));

    ui::DialogScript caixas;
    ui::ModalScript modal;
    Ids vistos;
    bool seguia = true;
    // The callback runs while the log window is modal. It reads every fetched id and notes whether
    // the console's list was still live, then closes through B_Sair.
    modal.Then([&](ui::Form& f) {
        auto& log = dynamic_cast<TF_ConsoleIntegracaoDetalheLog&>(f);
        vistos = Ids{};
        log.Q_Log.FetchAll();
        for (int r = 0; r < log.Q_Log.FetchedCount(); ++r)
            vistos.push_back(static_cast<int>(data::Variant::FromValue(log.Q_Log.Cell(r, 0)).AsFloat()));
        seguia = !console->MainTable.ControlsDisabled();
        log.B_Sair->click();
    });
    console->B_Detalhe->click();

    EXPECT_EQ(modal.Shown(), 1);
    EXPECT_EQ(modal.LeftOpen(), 0);
    EXPECT_EQ(vistos, (Ids{951}));
    EXPECT_FALSE(seguia) << "the list stays put while the log is open";
    // After the log closes, the console's list is live again and still on resource 20, and the
    // viewer's global is back to null.
    EXPECT_FALSE(console->MainTable.ControlsDisabled());
    EXPECT_EQ(console->MainTable.FieldByName("ID_INTEGRACAO_RECURSO").AsInteger(), 20);
    EXPECT_EQ(F_ConsoleIntegracaoDetalheLog, nullptr) << "the viewer is released";
    EXPECT_TRUE(caixas.Texts().isEmpty());
    EXPECT_TRUE(lib.erros().isEmpty()) << lib.erros().join('|').toStdString();
    console->Release();
}

TEST(LogBuscaJanela, SearchNarrowsTheGridAndTheChartFollows) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    auto entrada = [&](int id, double minutos, const char* situacao, const char* envio, int resolve = 0) {
        Entrada e{id, 20, minutos, "K" + std::to_string(id), situacao, resolve};
        e.envio = envio;
        banco.entrada(e);
    };
    // 1001 is at 09:30, and 1002, 1003 and 1004 are at 10:10, 10:25 and 10:30. So the 09:00 bar
    // holds one done entry, the 10:00 bar one resolved, one failed and one offline, and the 11:00
    // bar nothing.
    entrada(1001, -50, "Executada", "{\"cliente\":\"João\"}");
    entrada(1002, -10, "Falha na Execução", "{\"cliente\":\"JOAO 100%\"}", 1);
    entrada(1003, 5, "Resolvido", "{\"cliente\":\"Maria\"}");
    entrada(1004, 10, "Offline", "{\"cliente\":\"joão_\"}");
    ui::DialogScript caixas;
    Janela j(banco, 20);
    using Barra = TF_ConsoleIntegracaoDetalheLog::Barra;
    auto barras = [&] {
        std::vector<std::vector<int>> out;
        // Each bar's four counts are copied in stack order: done, resolved, failed, offline.
        for (const Barra& b : j->Barras())
            out.push_back({b.quantidade[0], b.quantidade[1], b.quantidade[2], b.quantidade[3]});
        return out;
    };
    using Contagens = std::vector<std::vector<int>>;

    // Today from 09:20 to 11:20: per hour, stacked as done, resolved, failed, offline.
    EXPECT_EQ(j.ids(j->Q_Log), (Ids{1004, 1003, 1002, 1001}));
    EXPECT_TRUE(j->BarrasPorHora());
    EXPECT_EQ(barras(), (Contagens{{1, 0, 0, 0}, {0, 1, 1, 1}, {0, 0, 0, 0}}));
    auto* serie = qobject_cast<QStackedBarSeries*>(j->graficoLog->chart()->series().value(0));
    ASSERT_NE(serie, nullptr);
    ASSERT_EQ(serie->count(), 4);
    EXPECT_EQ(serie->barSets()[2]->label(), q("Falha"));

    struct Caso {
        const char* busca;
        Ids ids;
        Contagens barras;
    };
    // "joao" matches João, JOAO and joão_ once accents and case are folded. "%" matches only the
    // literal in 1002, "o_" only joão_, and the quoted "maria" the JSON text with its quotes. The
    // empty search keeps all three bars with zeros.
    const Caso casos[] = {
        {"joao", {1004, 1002, 1001}, {{1, 0, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 0}}},
        {"%", {1002}, {{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}},
        {"o_", {1004}, {{0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}}},
        {"\"maria\"", {1003}, {{0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}}},
        {"ninguém", {}, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.busca);
        j->edtBusca->setText(q(c.busca));
        j->B_Localiza->click();
        EXPECT_EQ(j.ids(j->Q_Log), c.ids);
        EXPECT_EQ(barras(), c.barras);
    }
    EXPECT_TRUE(caixas.Texts().isEmpty());

    // The search keeps the colours and the marking.
    j->edtBusca->setText(q("joão"));
    j->B_Localiza->click();
    ui::CellStyle estilo;
    // After a search, the failed entry 1002 still paints in the error colour, and select-all marks
    // just the three rows found.
    j->view_log->OnCustomDrawCell(*j->view_log, j.linha(1002), 3, false, estilo);
    EXPECT_EQ(estilo.background, QColor::fromRgb(0xFFAEAE));
    j->b_SelecionarTodos->click();
    EXPECT_EQ(j.marcados(j->Q_Log), (Ids{1004, 1002, 1001}));
}

TEST(LogBuscaJanela, ClickingABarNarrowsTheGridToItsHourAndBack) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    // The entries fall at 09:30, 10:10 and 10:25, so there are three hourly bars: 09:00, 10:00 and
    // 11:00.
    for (const Entrada& e : {Entrada{1101, 20, -50}, Entrada{1102, 20, -10}, Entrada{1103, 20, 5}})
        banco.entrada(e);
    Janela j(banco, 20);
    ASSERT_EQ(j->Barras().size(), 3u);

    // A click on the 09:00 bar: the grid shows 09:20 to 09:59, the chart the whole period.
    auto* serie = qobject_cast<QStackedBarSeries*>(j->graficoLog->chart()->series().value(0));
    ASSERT_NE(serie, nullptr);
    // The click signal is emitted directly on the first bar set at index 0, the 09:00 bar, and
    // pending events are run so the window's slot takes effect.
    emit serie->barSets()[0]->clicked(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(j.ids(j->Q_Log), (Ids{1101}));
    EXPECT_EQ(j->Barras().size(), 3u);
    EXPECT_TRUE(j->lbRecorte->isVisible());

    // Bar 1 is the 10:00 hour, which holds 1102 and 1103; the chart still keeps all three bars.
    j->RecortaNaBarra(1);
    EXPECT_EQ(j.ids(j->Q_Log), (Ids{1103, 1102}));
    // The same bar again, or a search of the user's, shows the whole period.
    j->RecortaNaBarra(1);
    EXPECT_EQ(j.ids(j->Q_Log), (Ids{1103, 1102, 1101}));
    EXPECT_FALSE(j->lbRecorte->isVisible());
    // Narrowing to a bar and then searching shows the whole period again; index 7 has no bar and
    // changes nothing.
    j->RecortaNaBarra(0);
    j->B_Localiza->click();
    EXPECT_EQ(j.ids(j->Q_Log), (Ids{1103, 1102, 1101}));
    j->RecortaNaBarra(7); // no such bar
    EXPECT_EQ(j.ids(j->Q_Log), (Ids{1103, 1102, 1101}));

    // A week: one bar per day from Sunday through today.
    j.escolhePeriodo(logviewer::pEstaSemana);
    j->B_Localiza->click();
    EXPECT_FALSE(j->BarrasPorHora());
    // The week has one bar per day: a week that started four days ago has five bars, and all three
    // entries fall in today's last bar.
    const int dias = static_cast<int>(std::floor(data::now()) - j->Datas().ESTA_SEMANA_INICIAL) + 1;
    ASSERT_EQ(static_cast<int>(j->Barras().size()), dias);
    EXPECT_EQ(j->Barras().back().quantidade[0], 3);
}

TEST(LogExportaJanela, ExportsTheRowsShownToCsvAndPdf) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    Entrada texto{1201, 20, -5, "A;B", "Falha na Execução"};
    texto.identificador = "diz \"oi\", então\nsegunda linha";
    banco.entrada(texto);
    banco.entrada({1202, 20, -6, "C", "Executada"});
    banco.entrada({1203, 20, -7, "D", "Falha na Execução"});
    ui::DialogScript caixas;
    Janela j(banco, 20);
    QTemporaryDir pasta;
    QString escolha;
    j->EscolheArquivo = [&](const QStringList& filtros, QString& escolhido) {
        if (!escolha.isEmpty())
            escolhido = filtros.value(filtros.indexOf(escolha), escolhido);
        return pasta.filePath(QStringLiteral("log"));
    };
    auto le = [&](const char* nome) {
        QFile f(pasta.filePath(q(nome)));
        // A file that is missing or unreadable reads as empty, so a failed export fails the checks
        // below instead of throwing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    // The grid's filter and the search apply: only failed entries holding "a".
    j->view_logFiltro->Define("SITUACAO", {q("Falha na Execução")});
    j->edtBusca->setText(q("a"));
    j->B_Localiza->click();
    ASSERT_EQ(j.mostrados(), (Ids{1201}));
    j->b_ExportarCsv->click();
    const QByteArray csv = le("log.csv");
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBFId;Situação;Data/Hora do envio;Identificador;Chave;"));
    const QList<QByteArray> linhas = csv.split('\n');
    // Splitting on '\n' gives four pieces: the header, the row broken by its inner line break, and
    // the empty text after the last CRLF.
    ASSERT_EQ(linhas.size(), 4) << "header, one row over two lines, and the end";
    EXPECT_TRUE(linhas[1].startsWith("1201;Falha na Execução;")) << linhas[1].toStdString();
    EXPECT_TRUE(csv.contains(";\"diz \"\"oi\"\", então\nsegunda linha\";\"A;B\";")) << csv.toStdString();

    // A comma as the separator.
    escolha = TF_ConsoleIntegracaoDetalheLog::FiltrosCsv().back();
    j->b_ExportarCsv->click();
    EXPECT_TRUE(le("log.csv").contains(",\"diz \"\"oi\"\", então\nsegunda linha\",A;B,"));

    // No rows: the header alone, and a PDF listing with no rows.
    j->edtBusca->setText(q("nada disso"));
    j->B_Localiza->click();
    escolha.clear();
    j->b_ExportarCsv->click();
    // With no rows, the CSV holds only the header and its single CRLF.
    EXPECT_EQ(le("log.csv").count("\r\n"), 1);
    j->b_ExportarPdf->click();
    EXPECT_TRUE(le("log.pdf").startsWith("%PDF"));

    const logviewer::Tabela semLinhas = j->TabelaMostrada();
    EXPECT_TRUE(semLinhas.linhas.empty());
    EXPECT_FALSE(semLinhas.cabecalho.contains(q("Resultado da Execução"))) << "hidden columns stay out";
    j->edtBusca->clear();
    j->view_logFiltro->Limpa();
    j->B_Localiza->click();
    j->b_ExportarPdf->click();
    EXPECT_TRUE(le("log.pdf").startsWith("%PDF"));
    EXPECT_EQ(j->TabelaMostrada().linhas.size(), 3u);
    EXPECT_TRUE(caixas.Texts().isEmpty()) << caixas.Texts().join('|').toStdString();
}

TEST(LogMarcas, SelectingAllOverFiveHundredAsksWithTheExactCount) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    // 501 entries of the last minutes: one, doubled nine times, cut back.
    banco.entrada({5001, 20, -1});
    // Starting from the single row 5001, each of the nine passes (n = 1, 2, … 256) copies every
    // row with its id raised by n, giving 512 rows, 5001 to 5512. The delete cuts back to 5001 to
    // 5501, that is 501.
    for (int n = 1; n <= 256; n *= 2)
        banco.executa(
            "INSERT INTO keran_mat.integracao_log (id_integracao_log, id_integracao_recurso,"
            " timestamp_log, data_criacao_log, identificador, chave_caracter, situacao,"
            " resolve_integracao) SELECT id_integracao_log + " +
            std::to_string(n) +
            ", id_integracao_recurso, timestamp_log, data_criacao_log, identificador, chave_caracter,"
            " situacao, resolve_integracao FROM keran_mat.integracao_log WHERE id_integracao_recurso = 20");
    banco.executa("DELETE FROM keran_mat.integracao_log WHERE id_integracao_log > 5501");
    // Each row's time is set (id - 5000)/86400 of a day, that many seconds, before now, so all 501
    // rows fall within the last minutes.
    banco.executa(
        "UPDATE keran_mat.integracao_log SET data_criacao_log = SYSDATE - (id_integracao_log - 5000) / 86400"
        " WHERE id_integracao_recurso = 20");
    // The first question is answered no and the second yes. The Unanswered check at the end proves
    // the second click asked again.
    ui::DialogScript caixas({ui::mrNo, ui::mrYes});
    Janela j(banco, 20);
    ASSERT_EQ(j.ids(j->Q_Log).size(), 501u);
    const QString pergunta = q("Serão marcados 501 registros para execução. Deseja continuar?");

    j->b_SelecionarTodos->click();
    EXPECT_EQ(caixas.Texts(), QStringList{pergunta});
    EXPECT_TRUE(j.marcados(j->Q_Log).empty()) << "answered no";

    j->b_SelecionarTodos->click();
    EXPECT_EQ(j.marcados(j->Q_Log).size(), 501u);

    // 500 shown under the grid's filter: no question.
    caixas.Clear();
    // The filter keeps 5002 to 5501, exactly 500 rows, the largest count that marks without
    // asking.
    j->view_logFiltro->Define("ID_INTEGRACAO_LOG", [] {
        std::set<QString> ids;
        for (int i = 2; i <= 501; ++i)
            ids.insert(QString::number(5000 + i));
        return ids;
    }());
    j->b_SelecionarTodos->click();
    EXPECT_EQ(j.marcados(j->Q_Log).size(), 500u);
    EXPECT_TRUE(caixas.Texts().isEmpty());
    // Unmarking never asks.
    j->view_logFiltro->Limpa();
    j->b_DesmarcarTodos->click();
    EXPECT_TRUE(caixas.Texts().isEmpty());
    EXPECT_EQ(caixas.Unanswered(), 0);
}

TEST(LogExecucao, GridShowsEachRowsOutcomeWhenTheRunEnds) {
    RelogioLocal relogio(10, 20);
    Banco banco;
    // With resource 22's procedure, 901 resolves and 902 fails with an ORA-20001 error. 903 is
    // left unmarked.
    for (const Entrada& e : {Entrada{901, 22, -30}, Entrada{902, 22, -20}, Entrada{903, 22, -10}})
        banco.entrada(e);
    ui::DialogScript caixas;
    Janela j(banco, 22);
    EXPECT_TRUE(j->view_log->isColumnHidden(j->view_log->ColumnIndex("view_logRESULTADO_EXECUCAO")));
    const int coluna = j->view_log->ColumnIndex("view_logSELECIONADO");
    for (int id : {901, 902})
        ASSERT_TRUE(j->view_log->model()->setData(j->view_log->model()->index(j.linha(id), coluna),
                                                  Qt::Checked, Qt::CheckStateRole));
    j->b_Executar->click();
    EXPECT_EQ(caixas.Texts(), QStringList({q(kConcluida)}));
    // Only 901's call is recorded. The result column then appears, saying "Resolvido" for 901,
    // giving the failure text for 902, and staying empty for 903.
    EXPECT_EQ(banco.chamadas(), (std::vector<std::string>{"PRC_LOG_Z_RESOLVE:901"}));

    EXPECT_FALSE(j->view_log->isColumnHidden(j->view_log->ColumnIndex("view_logRESULTADO_EXECUCAO")));
    EXPECT_EQ(j.celula(901, "view_logRESULTADO_EXECUCAO"), q("Resolvido"));
    EXPECT_TRUE(j.celula(902, "view_logRESULTADO_EXECUCAO")
                    .startsWith(q("Ainda com falha: ORA-20001: Cliente bloqueado")))
        << j.celula(902, "view_logRESULTADO_EXECUCAO").toStdString();
    EXPECT_EQ(j.celula(903, "view_logRESULTADO_EXECUCAO"), QString()) << "not marked";
    const logviewer::Tabela t = j->TabelaMostrada();
    // The visible result column goes into the shown table's header, as its third caption.
    EXPECT_EQ(t.cabecalho.value(2), q("Resultado da Execução"));

    // The user's next search shows the rows as they are now.
    j->B_Localiza->click();
    EXPECT_TRUE(j->view_log->isColumnHidden(j->view_log->ColumnIndex("view_logRESULTADO_EXECUCAO")));
    EXPECT_EQ(j.celula(901, "view_logRESULTADO_EXECUCAO"), QString());
}

} // namespace
