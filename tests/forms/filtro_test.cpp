// The criteria filter dialog run from the browse form's filter button against the real
// engine: the operator table, connectors, the ordering tail, replacing and removing a
// filter, cancelling, bound values, the date and statement checks, the main query's
// own parameters, and the rows editor driven by mouse and keyboard.
#include "forms_fixture.h"

#include "forms/C_EntryGrid5.h"
#include "forms/C_FiltroGlobal2.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/testing.h"

#include <QApplication>
#include <QTest>

#include <string>
#include <vector>

using namespace ui;

namespace {

// A browse form whose main query is given line by line. No grid is added, so the tests read
// MainTable directly.
class Lista : public TF_EntryGrid5 {
public:
    explicit Lista(const std::vector<std::string>& sql) {
        setWindowTitle("Lotes");
        MainTable.SQL().Assign(sql);
    }
};

// One criterion row, in the dialog's field order: connector, field, operator, first and second
// value.
struct Linha {
    const char *conector, *campo, *operador, *valor1, *valor2;
};

// Replaces the dialog's rows by `linhas`.
void preenche(TF_FiltroGlobal2& d, const std::vector<Linha>& linhas) {
    // The loop deletes from the first record until the set is empty, so every old row goes before
    // the new ones are appended and posted in order.
    d.Q_Criterio.First();
    while (!d.Q_Criterio.IsEmpty())
        d.Q_Criterio.Delete();
    for (const Linha& l : linhas) {
        d.Q_Criterio.Append();
        d.Q_Criterio.FieldByName("CONECTOR").SetAsString(l.conector);
        d.Q_Criterio.FieldByName("CAMPO").SetAsString(l.campo);
        d.Q_Criterio.FieldByName("OPERADOR").SetAsString(l.operador);
        d.Q_Criterio.FieldByName("VALOR1").SetAsString(l.valor1);
        d.Q_Criterio.FieldByName("VALOR2").SetAsString(l.valor2);
        d.Q_Criterio.Post();
    }
}

// Walks from First to Eof and leaves the cursor at Eof. Each id is followed by a space, so two
// rows give "2 4 " and no rows give "".
std::string ids(data::Query& q) {
    std::string out;
    for (q.First(); !q.Eof(); q.Next())
        out += std::to_string(q.FieldByName("ID").AsInteger()) + " ";
    return out;
}

// Returns -1 for a closed query, so that a closed set of remembered criteria can be told apart
// from an open, empty one (0).
int linhas(data::Query& q) {
    return q.Active() ? q.RecordCount() : -1;
}

class FiltroTest : public formstest::FormsFixture {
protected:
    void SetUp() override {
        FormsFixture::SetUp();
        // Four lots with dates on 01/03, 15/03, 31/03 and 01/04/2024. OBS is NULL for lots 2 and
        // 4, which is what NULO selects.
        exec("CREATE TABLE lote (id NUMBER, nome VARCHAR2(30), abate DATE, obs VARCHAR2(20))");
        exec("INSERT INTO lote VALUES (1, 'ABACAXI', TO_DATE('01/03/2024','DD/MM/YYYY'), 'x')");
        exec("INSERT INTO lote VALUES (2, 'CABANA', TO_DATE('15/03/2024','DD/MM/YYYY'), NULL)");
        exec("INSERT INTO lote VALUES (3, 'BOIAB', TO_DATE('31/03/2024','DD/MM/YYYY'), 'y')");
        exec("INSERT INTO lote VALUES (4, 'ZEBU', TO_DATE('01/04/2024','DD/MM/YYYY'), NULL)");
    }

    // Presses the filter button; `passo` fills the dialog and ends it.
    void filtra(TF_EntryGrid5& lista, std::function<void(TF_FiltroGlobal2&)> passo) {
        // After the click returns, the dialog must have shown exactly once, left nothing open, and
        // been released, which the list's null pointer to it shows.
        ModalScript modal;
        modal.Then([&](Form& f) { passo(static_cast<TF_FiltroGlobal2&>(f)); });
        lista.B_Filtro->Click();
        EXPECT_EQ(modal.Shown(), 1);
        EXPECT_EQ(modal.LeftOpen(), 0);
        EXPECT_EQ(lista.F_FiltroGlobal2, nullptr); // released
    }
    // Fills the given rows and confirms with OK.
    void filtra(TF_EntryGrid5& lista, const std::vector<Linha>& rows) {
        filtra(lista, [&](TF_FiltroGlobal2& d) {
            preenche(d, rows);
            d.B_OK->Click();
        });
    }

    // The two marker lines are where the filter puts its WHERE section and above which it keeps
    // the ordering tail.
    const std::vector<std::string> base = {"select id, nome, abate, obs from lote", kClausulaWhere,
                                           kClausulaOrderBy, "ORDER BY \"ID\""};
};

} // namespace

// Each case traces one operator through the statement, the bound values and the ids. CONTENDO
// trims " AB " and wraps it to "%AB%", matching ABACAXI, CABANA and BOIAB. DENTRO splits on commas
// and drops quotes and empty items, so two names bind. ENTRE is inclusive at both ends, giving 1
// and 2. NULO binds nothing.
TEST_F(FiltroTest, EachOperatorWritesItsLineAndKeepsItsRows) {
    struct Case {
        Linha linha;
        const char* condicao;
        const char* valores; // the bound values, "|" between them
        const char* ids;
    } cases[] = {
        {{"E", "NOME", "IGUAL", "CABANA", ""}, "  \"NOME\" = :FILTRO_1", "CABANA", "2 "},
        {{"E", "NOME", "DIFERENTE", "CABANA", ""}, "  \"NOME\" <> :FILTRO_1", "CABANA", "1 3 4 "},
        {{"E", "NOME", "CONTENDO", " AB ", ""}, "  \"NOME\" LIKE :FILTRO_1", "%AB%", "1 2 3 "},
        {{"E", "NOME", "INICIADO", "AB", ""}, "  \"NOME\" LIKE :FILTRO_1", "AB%", "1 "},
        {{"E", "NOME", "FINALIZADO", "AB", ""}, "  \"NOME\" LIKE :FILTRO_1", "%AB", "3 "},
        {{"E", "NOME", "DENTRO", "ZEBU, 'CABANA', ,", ""},
         "  \"NOME\" IN (:FILTRO_1, :FILTRO_2)",
         "ZEBU|CABANA",
         "2 4 "},
        {{"E", "ABATE", "ENTRE", "01/03/2024", "15/03/2024"},
         "  \"ABATE\" BETWEEN :FILTRO_1 AND :FILTRO_2",
         "01/03/2024|15/03/2024",
         "1 2 "},
        {{"E", "ABATE", "IGUAL", "31/03/2024", ""}, "  \"ABATE\" = :FILTRO_1", "31/03/2024", "3 "},
        {{"E", "ID", "MAIOR", "2", ""}, "  \"ID\" > :FILTRO_1", "2", "3 4 "},
        {{"E", "ID", "MAIOR IGUAL", "2", ""}, "  \"ID\" >= :FILTRO_1", "2", "2 3 4 "},
        {{"E", "ID", "MENOR", "2", ""}, "  \"ID\" < :FILTRO_1", "2", "1 "},
        {{"E", "ID", "MENOR IGUAL", "2", ""}, "  \"ID\" <= :FILTRO_1", "2", "1 2 "},
        {{"E", "OBS", "NULO", "", ""}, "  \"OBS\" IS NULL ", "", "2 4 "},
    };
    // One list serves every case, so each filter must replace the section the previous case wrote.
    Lista lista(base);
    lista.Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linha.operador);
        filtra(lista, {c.linha});
        // Filtering again replaces the previous section: one marker, one WHERE.
        const std::vector<std::string> esperado = {base[0],    kClausulaWhere,   "WHERE ",
                                                   c.condicao, kClausulaOrderBy, "ORDER BY \"ID\""};
        EXPECT_EQ(lista.MainTable.SQL().Lines(), esperado);
        std::string valores;
        for (int i = 0; i < lista.MainTable.Params().Count(); ++i) {
            const data::Param& p = lista.MainTable.Params()[i];
            // Joins the bound values with "|" to compare them with the case's valores.
            valores += (i ? "|" : "") + p.AsString();
            // Values for the date column must be bound as DateTime, not as text.
            if (std::string(c.linha.campo) == "ABATE") {
                EXPECT_EQ(p.DataType(), data::FieldType::DateTime);
            }
        }
        EXPECT_EQ(valores, c.valores);
        EXPECT_EQ(ids(lista.MainTable), c.ids);
        // After OK, the list remembers the one row that was applied.
        EXPECT_EQ(linhas(lista.Q_Criterio_Filtro2), 1);
    }
}

// Under a descending ordering, the second row's "OU" becomes an OR line and the ORDER BY tail is
// kept. ABACAXI (1) and ZEBU (4) therefore come back as "4 1 ".
TEST_F(FiltroTest, SecondRowOrKeepsTheOrderingAndTheRowsComeBack) {
    std::vector<std::string> ordenado = base;
    ordenado.back() = "ORDER BY \"ID\" DESC";
    Lista lista(ordenado);
    lista.Show();
    filtra(lista, {{"E", "NOME", "IGUAL", "ABACAXI", ""}, {"OU", "NOME", "IGUAL", "ZEBU", ""}});
    const std::vector<std::string> filtrado = {base[0],
                                               kClausulaWhere,
                                               "WHERE ",
                                               "  \"NOME\" = :FILTRO_1",
                                               "OR  \"NOME\" = :FILTRO_2",
                                               kClausulaOrderBy,
                                               "ORDER BY \"ID\" DESC"};
    EXPECT_EQ(lista.MainTable.SQL().Lines(), filtrado);
    EXPECT_EQ(ids(lista.MainTable), "4 1 ");

    // The dialog opens on the rows last applied; Cancel changes nothing.
    filtra(lista, [](TF_FiltroGlobal2& d) {
        EXPECT_EQ(d.Q_Criterio.RecordCount(), 2);
        EXPECT_EQ(d.Q_Criterio.FieldByName("VALOR1").AsString(), "ABACAXI");
        preenche(d, {{"E", "ID", "IGUAL", "3", ""}});
        d.B_Cancela->Click();
    });
    EXPECT_EQ(lista.MainTable.SQL().Lines(), filtrado);
    EXPECT_EQ(ids(lista.MainTable), "4 1 ");
    EXPECT_EQ(linhas(lista.Q_Criterio_Filtro2), 2);
    // Closing the window without OK is a cancel too.
    filtra(lista, [](TF_FiltroGlobal2& d) { d.Close(); });
    EXPECT_EQ(lista.MainTable.SQL().Lines(), filtrado);

    // Confirming with no rows removes the filter: the statement loses its section.
    filtra(lista, std::vector<Linha>{});
    const std::vector<std::string> semFiltro = {base[0], kClausulaOrderBy, "ORDER BY \"ID\" DESC"};
    EXPECT_EQ(lista.MainTable.SQL().Lines(), semFiltro);
    EXPECT_EQ(ids(lista.MainTable), "4 3 2 1 ");
    EXPECT_EQ(linhas(lista.Q_Criterio_Filtro2), 0);
}

// A value carrying a quote and SQL text is bound as a parameter for each operator. No box appears,
// no name equals it or contains it, and it never shows up in the statement text.
TEST_F(FiltroTest, ValuesAreBoundSoAnInjectionMatchesNothing) {
    Lista lista(base);
    lista.Show();
    for (const char* operador : {"IGUAL", "DENTRO", "CONTENDO"}) {
        DialogScript caixas;
        filtra(lista, {{"E", "NOME", operador, "' OR 1=1 --", ""}});
        EXPECT_TRUE(caixas.Boxes().empty()) << operador;
        EXPECT_EQ(ids(lista.MainTable), "") << operador;
        for (const std::string& l : lista.MainTable.SQL().Lines())
            EXPECT_EQ(l.find("1=1"), std::string::npos) << l;
    }
}

// Each rejection shows one error box with the given text. The statement is restored, the query
// stays open on the same rows, and the remembered criteria stay empty. The first three fail the
// date check before anything runs. The last three fail when the statement is run: an extra WHERE
// after the query's own one, an unknown column, and an empty operator.
TEST_F(FiltroTest, RejectedCriteriaLeaveTheStatementAndTheRememberedRows) {
    struct Case {
        std::vector<std::string> sql;
        Linha linha;
        const char* mensagem;
    } cases[] = {
        {base, {"E", "ABATE", "ENTRE", "01/03/2024", "31/02/2024"}, kDataInvalida},
        {base, {"E", "ABATE", "IGUAL", "", ""}, kDataInvalida},
        {base, {"E", "ABATE", "DENTRO", "01/03/2024, amanha", ""}, kDataInvalida},
        // Its own WHERE without markers: the new section lands after it.
        {{"select id, nome, abate, obs from lote where id > 1"},
         {"E", "NOME", "IGUAL", "ZEBU", ""},
         kErroCriterio},
        {base, {"E", "NAO_EXISTE", "IGUAL", "ZEBU", ""}, kErroCriterio},
        {base, {"E", "NOME", "", "ZEBU", ""}, kErroCriterio},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linha.campo);
        Lista lista(c.sql);
        lista.Show();
        const std::string antes = ids(lista.MainTable);
        DialogScript caixas;
        filtra(lista, {c.linha});
        ASSERT_EQ(caixas.Boxes().size(), 1u);
        EXPECT_EQ(caixas.Boxes()[0].kind, BoxKind::Error);
        EXPECT_EQ(caixas.Texts(), QStringList(QString::fromUtf8(c.mensagem)));
        EXPECT_EQ(lista.MainTable.SQL().Lines(), c.sql);
        EXPECT_TRUE(lista.MainTable.Active());
        EXPECT_EQ(ids(lista.MainTable), antes);
        EXPECT_EQ(linhas(lista.Q_Criterio_Filtro2), 0);
    }
}

// The main query already uses :FILTRO_1, so the filter's parameters take the prefix XFILTRO_, and
// the query's own value 2 survives. PrefixoParametros keeps adding X while any name starts with
// the prefix, ignoring case. FILTRO_ clashes with FILTRO_2, XFILTRO_ clashes with xfiltro_9, and
// XXFILTRO_ is free.
TEST_F(FiltroTest, TheMainQueryKeepsItsOwnParametersUnderOtherNames) {
    Lista lista(
        {"select id, nome, abate, obs from (select * from lote where id >= :FILTRO_1) t", kClausulaWhere});
    lista.MainTable.ParamByName("FILTRO_1").SetAsInteger(2);
    lista.Show();
    EXPECT_EQ(ids(lista.MainTable), "2 3 4 ");
    filtra(lista, {{"E", "NOME", "CONTENDO", "AB", ""}});
    EXPECT_EQ(lista.MainTable.SQL().Lines().back(), "  \"NOME\" LIKE :XFILTRO_1");
    EXPECT_EQ(lista.MainTable.ParamByName("FILTRO_1").AsInteger(), 2);
    EXPECT_EQ(ids(lista.MainTable), "2 3 ");
    EXPECT_EQ(PrefixoParametros({"xfiltro_9", "FILTRO_2"}), "XXFILTRO_");
}

// The field combo lists the main query's four columns. The operator combo holds the twelve
// operators used in the cases above. No combo is editable, and delete stays off while there are no
// rows.
TEST_F(FiltroTest, RowsAreEditedWithMouseAndKeyboard) {
    Lista lista(base);
    lista.Show();
    filtra(lista, [](TF_FiltroGlobal2& d) {
        // Only the insert and delete buttons; the field list is the main query's.
        EXPECT_EQ(d.DBComboBox1->count(), 4);
        EXPECT_EQ(d.DBComboBox1->itemText(0), "ID");
        EXPECT_EQ(d.DBComboBox2->count(), 12);
        EXPECT_FALSE(d.DBNavigator1->DeleteButton()->isEnabled());
        for (QComboBox* c : {d.DBComboBox1, d.DBComboBox2, d.DBComboBox3})
            EXPECT_FALSE(c->isEditable());

        // A new row from the navigator: "E", "IGUAL" and the first field.
        QTest::mouseClick(d.DBNavigator1->InsertButton(), Qt::LeftButton);
        EXPECT_EQ(d.Q_Criterio.FieldByName("CONECTOR").AsString(), "E");
        EXPECT_EQ(d.Q_Criterio.FieldByName("OPERADOR").AsString(), "IGUAL");
        EXPECT_EQ(d.Q_Criterio.FieldByName("CAMPO").AsString(), "ID");
        EXPECT_EQ(d.DBComboBox1->currentText(), "ID");

        // Tab goes across the row: connector, field, operator, first and second value.
        d.DBComboBox3->setFocus();
        // Expected focus order as Tab is pressed from the connector combo.
        QWidget* ordem[] = {d.DBComboBox3, d.DBComboBox1, d.DBComboBox2, d.DBEdit1, d.DBEdit2};
        for (QWidget* esperado : ordem) {
            EXPECT_EQ(QApplication::focusWidget(), esperado) << esperado->objectName().toStdString();
            if (esperado == d.DBComboBox1)
                QTest::keyClick(d.DBComboBox1, Qt::Key_Down); // ID to NOME
            if (esperado == d.DBEdit1)
                QTest::keyClicks(d.DBEdit1, "ZEBU");
            if (esperado == d.DBEdit2) {
                EXPECT_TRUE(d.DBEdit2->isReadOnly()); // only ENTRE takes a second value
                EXPECT_EQ(d.DBEdit2->cursor().shape(), Qt::ForbiddenCursor);
            }
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(d.Q_Criterio.FieldByName("CAMPO").AsString(), "NOME");
        EXPECT_EQ(d.Q_Criterio.FieldByName("VALOR1").AsString(), "ZEBU");

        // Ins adds a second row; choosing NULO empties its values.
        d.DBEdit1->setFocus();
        // Ins from a value box starts a new row in insert state, before the current one.
        QTest::keyClick(d.DBEdit1, Qt::Key_Insert);
        EXPECT_EQ(d.Q_Criterio.State(), data::DataSetState::Insert);
        QTest::keyClicks(d.DBEdit1, "lixo");
        d.DBComboBox2->setFocus();
        d.DBComboBox2->setCurrentIndex(d.DBComboBox2->findText("NULO"));
        // setCurrentIndex alone does not emit activated, so the signal is emitted by hand for the
        // form to react as it would to a user's choice.
        emit d.DBComboBox2->activated(d.DBComboBox2->currentIndex());
        EXPECT_EQ(d.Q_Criterio.FieldByName("VALOR1").AsString(), "");
        QTest::mouseClick(d.DBEdit1, Qt::LeftButton);
        // With NULO chosen, the first value box is read-only, so a click cannot put text back.
        EXPECT_TRUE(d.DBEdit1->isReadOnly());
        d.Q_Criterio.Post();
        EXPECT_EQ(d.Q_Criterio.RecordCount(), 2);
        EXPECT_EQ(d.DBCtrlGrid1->Panel()->y(), 0); // inserted before the current row

        // A click on the other row's panel moves there; Del on a combo deletes it.
        QTest::mouseClick(d.DBCtrlGrid1, Qt::LeftButton, {}, QPoint(60, d.DBCtrlGrid1->PanelHeight() + 10));
        EXPECT_EQ(d.Q_Criterio.RecNo(), 2);
        EXPECT_EQ(QApplication::focusWidget(), d.DBComboBox1);
        EXPECT_EQ(d.DBCtrlGrid1->Panel()->y(), d.DBCtrlGrid1->PanelHeight());
        d.Q_Criterio.First();
        // Deletes the current row, the NULO one, leaving the ZEBU row.
        QTest::keyClick(d.DBComboBox1, Qt::Key_Delete);
        EXPECT_EQ(d.Q_Criterio.RecordCount(), 1);
        EXPECT_EQ(d.Q_Criterio.FieldByName("VALOR1").AsString(), "ZEBU");
        EXPECT_TRUE(d.DBNavigator1->DeleteButton()->isEnabled());
        // If Alt+O did not already end the dialog, OK is clicked directly. Either way, the filter
        // that remains is NOME = ZEBU.
        QTest::keyClick(d.DBComboBox1, Qt::Key_O, Qt::AltModifier);
        if (d.isVisible())
            d.B_OK->click();
    });
    // Only ZEBU, id 4, matches.
    EXPECT_EQ(ids(lista.MainTable), "4 ");
    EXPECT_EQ(linhas(lista.Q_Criterio_Filtro2), 1);
}

// The section builder alone: lines and bound values as it prints them back, and what
// stops it before anything runs.
TEST(MontaClausula, PrintsItsLinesAndParameters) {
    // Treats ABATE as a date column and every other field as text.
    const auto tipo = [](const std::string& campo) {
        return campo == "ABATE" ? data::FieldType::DateTime : data::FieldType::String;
    };
    // The field " ABATE " is trimmed and "1/3/24" is written back as 01/03/2024. The first row's
    // connector adds no prefix, NULO ignores its values x and y, and an empty DENTRO list gives
    // "IN ()". Parameters take the P_ prefix and are listed after the lines.
    const ResultadoClausula r = MontaClausula({{"OU", " ABATE ", "ENTRE", "1/3/24", "15/03/2024"},
                                               {"OU", "OBS", "NULO", "x", "y"},
                                               {"E", "NOME", "DENTRO", "", ""}},
                                              tipo, "P_");
    ASSERT_TRUE(r.clausula);
    EXPECT_EQ(r.clausula->ToString(), std::string(kClausulaWhere) + "\nWHERE \n"
                                                                    "  \"ABATE\" BETWEEN :P_1 AND :P_2\n"
                                                                    "OR  \"OBS\" IS NULL \n"
                                                                    "AND  \"NOME\" IN ()\n"
                                                                    "P_1=01/03/2024\nP_2=15/03/2024\n");
    // No rows yields a section with no lines rather than a failure; this is how a filter is
    // removed.
    EXPECT_TRUE(MontaClausula({}, tipo, "P_").clausula->linhas.empty());
    EXPECT_EQ(MontaClausula({{"E", "NOME", "PARECIDO", "x", ""}}, tipo, "P_").falha,
              FalhaFiltro::OperadorDesconhecido);
    // 32/01 is not a date, so the section is refused before any statement runs.
    EXPECT_EQ(MontaClausula({{"E", "ABATE", "MAIOR", "32/01/2024", ""}}, tipo, "P_").falha,
              FalhaFiltro::DataInvalida);
}
