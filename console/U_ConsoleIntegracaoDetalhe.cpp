/*
 * Builds the resource editor over the main table of a console: right-aligned labels and data-bound
 * controls in a grid layout, an API lookup button, and F3 on the API field as its shortcut. Saving
 * and "new" run the inherited steps inside auditoria::RegistraSeFalhar, with an audit action built
 * from the current row. A commit hands its audit row to the console's RegistraGravacao. On each
 * show, editing an existing resource locks most fields unless the user administers that resource's
 * API. Leaving the API field fills in the API name and clears a number that names no API.
 */
#include "console/U_ConsoleIntegracaoDetalhe.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"

#include "console/TextosConsole.h"
#include "console/U_ConsoleIntegracao.h"
#include "session/Auditoria.h"
#if __has_include("forms/C_PesquisaGlobal2.h")
#include "forms/C_PesquisaGlobal2.h"
// Set only when the lookup dialog header is present. Without it, b_apiClick just focuses the API
// field.
#define KERAN_TEM_PESQUISA 1
#endif
#include "session/U_KERAN.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>

#include <functional>

// The process-wide editor. Each console also keeps its own pointer to the editor it opened.
TF_ConsoleIntegracaoDetalhe* F_ConsoleIntegracaoDetalhe = nullptr;

namespace {

// Hands the key presses of one control to a key-down handler (virtual key codes: F3 is
// 114); a handler that sets the key to 0 swallows it.
class TeclaPressionada : public QObject {
public:
    // Parented to the control, so the filter is deleted together with it. It watches only that one
    // control.
    TeclaPressionada(QWidget* control, std::function<void(QObject*, int&)> handler)
        : QObject(control), handler_(std::move(handler)) {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        // Function keys map to 112 plus their offset (F1 is 112, F3 is 114). Other keys below 0x80
        // keep their Qt code, and any other key maps to 0 and passes through untouched.
        int key = codigoVirtual(static_cast<QKeyEvent*>(event)->key());
        if (key == 0)
            return false;
        const int antes = key;
        ui::guarded([&] { handler_(watched, key); });
        // The press is swallowed only when the handler turned a nonzero key into 0. Otherwise the
        // control still receives it.
        return key == 0 && antes != 0;
    }

private:
    static int codigoVirtual(int qtKey) {
        if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
            return 112 + (qtKey - Qt::Key_F1);
        return qtKey < 0x80 ? qtKey : 0;
    }
    std::function<void(QObject*, int&)> handler_;
};

QLabel* rotulo(QWidget* parent, const char* name, const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setObjectName(QString::fromUtf8(name));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

// With a console, the control follows that console's main-table source. Without one, it only gets
// its field name.
template <typename T>
T* controle(QWidget* parent, const char* name, const std::string& field, TF_ConsoleIntegracao* console) {
    auto* c = new T(parent);
    c->setObjectName(QString::fromUtf8(name));
    if (console != nullptr)
        c->SetDataSource(&console->DS_MainTable);
    c->SetDataField(field);
    return c;
}

void textoDestacado(QLabel* l) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor::fromRgb(ui::kNavy));
    l->setPalette(p);
}

} // namespace

// With no console passed, the editor binds to the newest console opened, and every control and
// handler below uses that one.
TF_ConsoleIntegracaoDetalhe::TF_ConsoleIntegracaoDetalhe(TF_ConsoleIntegracao* console, QWidget* parent)
    : TF_DetailGrid5(parent), console_(console != nullptr ? console : F_ConsoleIntegracao) {
    setObjectName(QStringLiteral("F_ConsoleIntegracaoDetalhe"));
    setWindowTitle(QStringLiteral("Console de Integração"));
    SetClientSize(680, 326, true);

    auto* area = new QWidget(this);
    auto* grade = new QGridLayout(area);
    grade->setContentsMargins(10, 10, 10, 10);
    grade->setHorizontalSpacing(6);
    grade->setVerticalSpacing(6);

    Label6 = rotulo(area, "Label6", "ID");
    DBText1 = controle<ui::DBText>(area, "DBText1", "ID_INTEGRACAO_RECURSO", console_);
    textoDestacado(DBText1);
    grade->addWidget(Label6, 0, 0);
    grade->addWidget(DBText1, 0, 1, 1, 3);

    Label2 = rotulo(area, "Label2", "API");
    DBE_API = controle<ui::DBEdit>(area, "DBE_API", "ID_INTEGRACAO_API", console_);
    DBE_API->setFixedWidth(72);
    b_api = new ui::SpeedButton(area, QStringLiteral("b_api"), QStringLiteral("..."));
    b_api->setFixedSize(21, 21);
    DBT_API = controle<ui::DBText>(area, "DBT_API", "NOME_API", console_);
    textoDestacado(DBT_API);
    auto* linhaApi = new QHBoxLayout();
    linhaApi->addWidget(DBE_API);
    linhaApi->addWidget(b_api);
    linhaApi->addWidget(DBT_API, 1);
    grade->addWidget(Label2, 1, 0);
    grade->addLayout(linhaApi, 1, 1, 1, 3);

    lblRecurso = rotulo(area, "lblRecurso", "Recurso");
    DBE_Recurso = controle<ui::DBEdit>(area, "DBE_Recurso", "NOME_RECURSO", console_);
    DBE_Recurso->setFixedWidth(145);
    grade->addWidget(lblRecurso, 2, 0);
    grade->addWidget(DBE_Recurso, 2, 1, Qt::AlignLeft);

    Label3 = rotulo(area, "Label3", "Forma de Consumo");
    DBC_Consumo = controle<ui::DBComboBox>(area, "DBC_Consumo", "FORMA_CONSUMO", console_);
    // Display texts pair with stored codes by position: choosing "REST" stores "R", and "SOAP"
    // stores "S".
    DBC_Consumo->SetItems(
        {QStringLiteral("Stored Procedure"), QStringLiteral("REST"), QStringLiteral("SOAP")},
        {"P", "R", "S"});
    Label8 = rotulo(area, "Label8", "Metodo");
    DBC_Metodo = controle<ui::DBComboBox>(area, "DBC_Metodo", "METODO", console_);
    // "T" is stored for a time interval and "D" for on demand.
    DBC_Metodo->SetItems({QStringLiteral("Intervalo de Tempo"), QStringLiteral("Sob Demanda")}, {"T", "D"});
    grade->addWidget(Label3, 3, 0);
    grade->addWidget(DBC_Consumo, 3, 1);
    grade->addWidget(Label8, 3, 2);
    grade->addWidget(DBC_Metodo, 3, 3);

    Label4 = rotulo(area, "Label4", "Alvo");
    DBE_StoredProcedure = controle<ui::DBEdit>(area, "DBE_StoredProcedure", "STORED_PROCEDURE", console_);
    DBE_StoredProcedure->setFixedWidth(469);
    grade->addWidget(Label4, 4, 0);
    grade->addWidget(DBE_StoredProcedure, 4, 1, 1, 3, Qt::AlignLeft);

    Label5 = rotulo(area, "Label5", "Frequência");
    DBE_Frequencia = controle<ui::DBEdit>(area, "DBE_Frequencia", "FREQUENCIA", console_);
    DBE_Frequencia->setFixedWidth(72);
    Label1 = new QLabel(QStringLiteral("Minutos"), area);
    Label1->setObjectName(QStringLiteral("Label1"));
    auto* linhaFrequencia = new QHBoxLayout();
    linhaFrequencia->addWidget(DBE_Frequencia);
    linhaFrequencia->addWidget(Label1);
    linhaFrequencia->addStretch();
    grade->addWidget(Label5, 5, 0);
    grade->addLayout(linhaFrequencia, 5, 1, 1, 3);

    Label7 = rotulo(area, "Label7", "Ponteiro de Integração");
    DBE_Ponteiro = controle<ui::DBEdit>(area, "DBE_Ponteiro", "PONTEIRO_INTEGRACAO", console_);
    DBE_Ponteiro->setFixedWidth(182);
    grade->addWidget(Label7, 6, 0);
    grade->addWidget(DBE_Ponteiro, 6, 1, 1, 3, Qt::AlignLeft);

    cb_resolve = controle<ui::DBCheckBox>(area, "cb_resolve", "RESOLVE_AUTOMATICO", console_);
    cb_resolve->setText(QStringLiteral("Resolver pendências de integração automáticamente"));
    cbCargaInicial = controle<ui::DBCheckBox>(area, "cbCargaInicial", "CARGA_INICIAL", console_);
    cbCargaInicial->setText(QStringLiteral("Executa Carga Inicial"));
    cxGravarLogSubItem = controle<ui::DBCheckBox>(area, "cxGravarLogSubItem", "GRAVAR_LOG_SUBITEM", console_);
    cxGravarLogSubItem->setText(QStringLiteral("Gravar log em sub-itens"));
    grade->addWidget(cb_resolve, 7, 1, 1, 3);
    grade->addWidget(cbCargaInicial, 8, 1, 1, 3);
    grade->addWidget(cxGravarLogSubItem, 9, 1, 1, 3);
    // Column 3 takes the spare width and row 10 the spare height, so the rows stay packed at the
    // top left.
    grade->setColumnStretch(3, 1);
    grade->setRowStretch(10, 1);
    ClientLayout->addWidget(area, 1);

    // Tab order: API, Recurso, consumption, method, target, frequency, pointer, then
    // the inherited toolbar, then the three check boxes.
    setTabOrder(DBE_API, DBE_Recurso);
    setTabOrder(DBE_Recurso, DBC_Consumo);
    setTabOrder(DBC_Consumo, DBC_Metodo);
    setTabOrder(DBC_Metodo, DBE_StoredProcedure);
    setTabOrder(DBE_StoredProcedure, DBE_Frequencia);
    setTabOrder(DBE_Frequencia, DBE_Ponteiro);
    setTabOrder(DBE_Ponteiro, cb_resolve);
    setTabOrder(cb_resolve, cbCargaInicial);
    setTabOrder(cbCargaInicial, cxGravarLogSubItem);
    FirstTabField = DBE_API;

    OnShow = ui::method(this, &TF_ConsoleIntegracaoDetalhe::FormShow);
    OnActivate = ui::method(this, &TF_ConsoleIntegracaoDetalhe::FormActivate);
    b_api->OnClick = ui::method(this, &TF_ConsoleIntegracaoDetalhe::b_apiClick);
    DBE_API->OnExit = ui::method(this, &TF_ConsoleIntegracaoDetalhe::DBE_APIExit);
    B_Grava->OnClick = ui::method(this, &TF_ConsoleIntegracaoDetalhe::B_GravaClick);
    B_Novo->OnClick = ui::method(this, &TF_ConsoleIntegracaoDetalhe::B_NovoClick);
    // Parented to DBE_API through the filter, so it lives as long as the field. A press of F3
    // there reaches DBE_APIKeyDown.
    new TeclaPressionada(DBE_API, [this](QObject* sender, int& key) { DBE_APIKeyDown(sender, key); });
}

namespace {
// The audit row of a save of the resource being edited.
auditoria::Acao acaoGravacao(const data::Query* recurso, const std::string& acao) {
    // Any action other than "incluir" is recorded as an alteration. The resource id and name are
    // filled in only when the table is given and open.
    auditoria::Acao registro{auditoria::kGravarRecurso, {}, {}, acao == "incluir" ? "Inclusão" : "Alteração"};
    if (recurso != nullptr && recurso->Active()) {
        registro.idRecurso = recurso->FieldByName("ID_INTEGRACAO_RECURSO").AsVariant();
        registro.recurso = recurso->FieldByName("NOME_RECURSO").AsString();
    }
    return registro;
}
} // namespace

void TF_ConsoleIntegracaoDetalhe::B_GravaClick(QObject* Sender) {
    // The audit action is built before the save runs, from the row as it stands at the click.
    auditoria::RegistraSeFalhar(acaoGravacao(MainTable, console_->acao),
                                [&] { TF_DetailGrid5::B_GravaClick(Sender); });
}

void TF_ConsoleIntegracaoDetalhe::B_NovoClick(QObject* Sender) {
    auditoria::RegistraSeFalhar(acaoGravacao(MainTable, console_->acao),
                                [&] { TF_DetailGrid5::B_NovoClick(Sender); });
}

// The global is cleared only while it still points at this editor, so a newer editor in the slot
// stays there.
TF_ConsoleIntegracaoDetalhe::~TF_ConsoleIntegracaoDetalhe() {
    if (F_ConsoleIntegracaoDetalhe == this)
        F_ConsoleIntegracaoDetalhe = nullptr;
}

void TF_ConsoleIntegracaoDetalhe::FormShow(QObject* Sender) {
    TF_DetailGrid5::FormShow(Sender);
    // A save's audit row joins the save's transaction.
    OnCommit = [this](bool) { console_->RegistraGravacao(); };
    // Read at each show. b_apiClick also depends on it.
    UsuarioAdm = console_->VerificaUsuarioAdmin();
    // An inclusion leaves every control as it is.
    if (console_->acao != "alterar")
        return;
    // Editing needs both an API administrator and an ADMIN value of 1 on the current resource row.
    const bool administraApi = UsuarioAdm && console_->MainTable.FieldByName("ADMIN").AsFloat() == 1;
    // Frequency and the two other check boxes stay editable for every user.
    for (QWidget* c : std::initializer_list<QWidget*>{DBE_API, DBE_Recurso, DBC_Consumo, DBC_Metodo,
                                                      DBE_StoredProcedure, DBE_Ponteiro, cb_resolve, b_api})
        c->setEnabled(administraApi);
    // While editing, "new" is unavailable to everyone.
    B_Novo->setEnabled(false);
}

void TF_ConsoleIntegracaoDetalhe::FormActivate(QObject* Sender) {
    TF_DetailGrid5::FormActivate(Sender);
}

void TF_ConsoleIntegracaoDetalhe::DBE_APIKeyDown(QObject* /*Sender*/, int& Key) {
    // 114 is F3 in TeclaPressionada's codes. Key is left unchanged, so the field still receives
    // the press.
    if (Key == 114)
        b_api->Click();
}

void TF_ConsoleIntegracaoDetalhe::b_apiClick(QObject* Sender) {
    // Users who administer no API get no lookup, whether by the button or by F3.
    if (!UsuarioAdm)
        return;
    DBE_API->setFocus();
#ifndef KERAN_TEM_PESQUISA
    (void)Sender;
#else
    // The library makes the lookup dialog at load; a console used without that load
    // step (an embedding program, a test) gets one made on first use.
    if (F_PesquisaGlobal2 == nullptr) {
        F_PesquisaGlobal2 = ui::CreateForm<TF_PesquisaGlobal2>(nullptr);
        // Owned by the application, so it outlives this editor and later clicks reuse it.
        ui::Application::Instance().Own(F_PesquisaGlobal2);
    }
    const data::Variant api = F_PesquisaGlobal2->Open(console::textos::LookupApi, 1, 2, 2, pgWordSearch);
    // A null result means nothing was chosen, and the field keeps its value.
    if (api.IsNull())
        return;
    console_->MainTable.FieldByName("ID_INTEGRACAO_API").SetValue(api);
    // The chosen id gets the same name lookup as leaving the field.
    DBE_APIExit(Sender);
#endif
}

void TF_ConsoleIntegracaoDetalhe::DBE_APIExit(QObject* /*Sender*/) {
    data::Query& t = console_->MainTable;
    // Only while editing or inserting. In any other state, the row's fields are not written.
    if (t.State() != data::DataSetState::Edit && t.State() != data::DataSetState::Insert)
        return;
    data::Field& api = t.FieldByName("ID_INTEGRACAO_API");
    // Looks up the API's NOME by the typed number, which is passed as a float.
    const data::Variant nome = BuscaValorCampo("KERAN_MAT.INTEGRACAO_API", "NOME", "ID_INTEGRACAO_API", "",
                                               data::Variant(api.AsFloat()));
    t.FieldByName("NOME_API").SetValue(nome);
    // A number that names no API is cleared too: a resource saved under it would
    // belong to no API and vanish from every list.
    if (nome.IsNull() || nome.AsString().empty())
        api.Clear();
}
