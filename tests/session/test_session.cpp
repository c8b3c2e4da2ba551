// The session data module and the shared routines against a host database.
#include "session_fixture.h"

#include "platform/data/error.h"
#include "platform/data/query.h"
#include "session/U_Datamodule_Library.h"
#include "session/U_KERAN.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

using sessiontest::HostDatabase;

namespace {

// A data module riding on a host session, as after the host's hand-over.
class Adopted : public testing::Test {
protected:
    // The global DataModule_Library is set before the handle is adopted. The shared routines and
    // the "Data_Base" queries in these tests go through it.
    void SetUp() override {
        handle_ = HostDatabase::get().hostSession();
        dm_ = std::make_unique<TDataModule_Library>();
        DataModule_Library = dm_.get();
        dm_->Database1.SetHandle(handle_);
    }
    // The global is cleared before the module is destroyed. The host handle is disconnected only
    // after the module that used it is gone.
    void TearDown() override {
        DataModule_Library = nullptr;
        dm_.reset();
        kdb_disconnect(handle_);
    }
    kdb::Session& host() { return *kdb_session_cpp(handle_); }

    kdb_session* handle_ = nullptr;
    std::unique_ptr<TDataModule_Library> dm_;
};

class ScopedConfig {
public:
    // The configuration applies only within this object's scope. On exit the variable is unset,
    // not restored, so later tests run with no configuration.
    explicit ScopedConfig(const std::filesystem::path& file) { ::setenv("KERAN_CONFIG", file.c_str(), 1); }
    ~ScopedConfig() { ::unsetenv("KERAN_CONFIG"); }
};

TEST(DataModule, SelfConnectSetsRoleNlsAndDefaultCompany) {
    HostDatabase& hdb = HostDatabase::get();
    ScopedConfig config(
        hdb.writeConfig("gestor.conf", "GESTOR", hostdb_test::testPasswords().at("KERAN_USER")));
    struct Case {
        const char* defaultCompany; // nullptr: no such parameter
        long long company;
    };
    // Only a numeric DEFAULT COMPANY is taken: "7" gives 7, while "abc", a missing parameter and
    // an empty value all give company 1.
    for (const Case& c : {Case{"7", 7}, Case{"abc", 1}, Case{nullptr, 1}, Case{"", 1}}) {
        TDataModule_Library dm;
        DataModule_Library = &dm;
        // The parameters are edited before anything connects. The first EmpresaAtual() call is
        // what makes the module connect itself from the configuration file.
        if (c.defaultCompany)
            dm.Database1.Params().SetValues("DEFAULT COMPANY", c.defaultCompany);
        else
            dm.Database1.Params().Delete(dm.Database1.Params().IndexOfName("DEFAULT COMPANY"));
        EXPECT_EQ(EmpresaAtual().AsInteger(), c.company) << (c.defaultCompany ? c.defaultCompany : "(none)");
        EXPECT_TRUE(dm.Database1.Connected());
        EXPECT_EQ(dm.Database1.Params().Values("USER NAME"), "GESTOR");
        // The role is enabled: the company table is readable only through it.
        data::Query q("Data_Base");
        q.SQL().Add("select count(*) n from keran_fis.empresa");
        EXPECT_NO_THROW(q.Open());
        // SetEmpresa overrides the company chosen at connect time for the rest of the module's
        // life.
        dm.SetEmpresa(3);
        EXPECT_EQ(EmpresaAtual().AsInteger(), 3);
        // The global is cleared before dm is destroyed at the end of each pass.
        DataModule_Library = nullptr;
    }
}

TEST(DataModule, SelfConnectRefusesAMissingOrWrongRolePassword) {
    HostDatabase& hdb = HostDatabase::get();
    struct Case {
        const char* file;
        const char* rolePassword;
        bool engineError;
    };
    for (const Case& c : {Case{"sem.conf", "", false}, Case{"injetada.conf", "X; DROP USER gestor", false},
                          Case{"errada.conf", "ERRADA1", true}}) {
        ScopedConfig config(hdb.writeConfig(c.file, "GESTOR", c.rolePassword));
        TDataModule_Library dm;
        DataModule_Library = &dm;
        data::Query q("Data_Base");
        q.SQL().Add("select 1 x from dual");
        if (c.engineError)
            EXPECT_THROW(q.Open(), kdb::Error) << c.file;
        else
            EXPECT_THROW(q.Open(), data::Error) << c.file;
        EXPECT_FALSE(dm.Database1.Connected()) << c.file;
        DataModule_Library = nullptr;
    }
    // A configuration that others may read is refused before anything connects.
    const auto open = hdb.writeConfig("aberta.conf", "GESTOR", "X");
    ::chmod(open.c_str(), 0644);
    ScopedConfig config(open);
    TDataModule_Library dm;
    data::Query q("Data_Base");
    q.SQL().Add("select 1 x from dual");
    EXPECT_THROW(q.Open(), std::runtime_error);
}

TEST(DataModule, TranslationFileBesideTheExecutableIsOptional) {
    {
        TDataModule_Library dm;
        // With no translation file the localizer stays inactive, the language is 1 (Portuguese),
        // and constructing the module does not connect.
        EXPECT_FALSE(dm.cxLocalizer.Active);
        EXPECT_EQ(dm.siLangDispatcher_Main.ActiveLanguage(), 1);
        EXPECT_EQ(dm.siLangDispatcher_Main.Language(), "Portuguese");
        EXPECT_FALSE(dm.Database1.Connected());
    }
    const auto file = TDataModule_Library::HostExecutableFolder() / "traducaodevexpress.ini";
    {
        std::ofstream out(file);
        out << "; toolkit texts\n[English]\nsdxOk=OK\n[Portuguese]\nsdxOk=Confirmar\n";
    }
    {
        TDataModule_Library dm;
        EXPECT_TRUE(dm.cxLocalizer.Active);
        // The active Portuguese section answers the lookup. A key the file lacks returns the
        // default passed in.
        EXPECT_EQ(dm.cxLocalizer.Translate("sdxOk", "OK"), "Confirmar");
        EXPECT_EQ(dm.cxLocalizer.Translate("sdxOutro", "Outro"), "Outro");
    }
    // The file is removed so that later tests again see no translation file.
    std::filesystem::remove(file);
}

TEST(LangDispatcher, LanguagesAndListeners) {
    session::TsiLangDispatcher d;
    std::vector<int> heard;
    const int id = d.Subscribe([&](int l) { heard.push_back(l); });
    d.SetActiveLanguage(3);
    // Setting the same language twice notifies once. Language 9 is unknown and is reported as 1.
    // After Unsubscribe, the switch to 2 is not heard, yet Language() reports it as "Spanish".
    d.SetActiveLanguage(3);
    d.SetActiveLanguage(9);
    d.Unsubscribe(id);
    d.SetActiveLanguage(2);
    EXPECT_EQ(heard, (std::vector<int>{3, 1}));
    EXPECT_EQ(d.Language(), "Spanish");
}

TEST_F(Adopted, AdoptingRunsNoAfterConnectStep) {
    int afterConnect = 0;
    // The step is installed after adoption. It still never runs across three queries, because an
    // adopted session is never connected by the module itself.
    dm_->Database1.AfterConnect = [&](data::Database&) { ++afterConnect; };
    for (int i = 0; i < 3; ++i) {
        data::Query q("Data_Base");
        q.SQL().Add("select user u from dual");
        q.Open();
        EXPECT_EQ(q.FieldByName("U").AsString(), "GESTOR");
    }
    EXPECT_EQ(afterConnect, 0);
}

TEST_F(Adopted, ServerClockAndCompanies) {
    // Times are fractions of a day, so 1.0 / 24 / 60 is one minute, about 0.000694.
    EXPECT_LT(std::fabs(DataHoraServidor() - data::now()), 1.0 / 24 / 60)
        << "within a minute of the local clock";

    auto sys = HostDatabase::get().system();
    // Deleting before inserting lets the test run again against the same database. The rows are
    // written through the SYSTEM session, apart from the adopted one.
    sys->execute("delete keran_fis.empresa where codigo_empresa in (70, 71)");
    sys->execute(
        "insert into keran_fis.empresa (codigo_empresa, razao_social) values (70, 'Frigorífico Teste Ltda')");
    // The name comes back in upper case, and a missing company gives an empty string.
    EXPECT_EQ(NomeEmpresa(70), "FRIGORÍFICO TESTE LTDA");
    EXPECT_EQ(NomeEmpresa(99), "");

    // No query at all for "all companies": it works with no database behind it.
    dm_->Database1.SetHandle(nullptr);
    ::unsetenv("KERAN_CONFIG");
    // Codes 0 and -1 both answer "<Todas>" without a query. Code 70 needs the database, which is
    // gone, so it throws.
    EXPECT_EQ(NomeEmpresa(0), "<Todas>");
    EXPECT_EQ(NomeEmpresa(-1), "<Todas>");
    EXPECT_THROW(NomeEmpresa(70), std::runtime_error);
}

TEST_F(Adopted, CompanyLogo) {
    auto sys = HostDatabase::get().system();
    sys->execute("delete keran_fis.empresa where codigo_empresa in (71, 72)");
    sys->execute("insert into keran_fis.empresa (codigo_empresa, razao_social) values (71, 'Com logo')");
    sys->execute("insert into keran_fis.empresa (codigo_empresa, razao_social) values (72, 'Logo ruim')");
    // A 1 x 1 bitmap: file header, 40-byte info header, one pixel.
    kdb::Blob bmp = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                     0,   0,   0,  1, 0, 0, 0, 1, 0, 0, 0,  1, 0, 24, 0};
    // resize fills the blob with zero bytes up to 58 bytes in all.
    bmp.resize(58, 0);
    sys->execute("update keran_fis.empresa set logotipo = :l where codigo_empresa = 71",
                 {{"l", kdb::Value(bmp)}});
    sys->execute("update keran_fis.empresa set logotipo = :l where codigo_empresa = 72",
                 {{"l", kdb::Value(kdb::Blob{'G', 'I', 'F', '8'})}});

    dm_->SetEmpresa(71);
    auto logo = LogotipoEmpresa();
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->Width, 1);
    EXPECT_EQ(logo->Height, 1);
    dm_->SetEmpresa(72);
    // Company 72 holds four bytes that do not form a bitmap, so no logo is returned.
    EXPECT_EQ(LogotipoEmpresa(), nullptr) << "not a bitmap";
    dm_->SetEmpresa(99);
    EXPECT_EQ(LogotipoEmpresa(), nullptr) << "no company row";
}

TEST_F(Adopted, BuscaValorCampo) {
    auto sys = HostDatabase::get().system();
    sys->execute("delete keran_fis.empresa where codigo_empresa in (73, 74)");
    sys->execute("insert into keran_fis.empresa (codigo_empresa, razao_social, uf) values (73, 'Setenta e "
                 "tres', 'SP')");
    sys->execute("insert into keran_fis.empresa (codigo_empresa, razao_social, uf) values (74, 'Setenta e "
                 "quatro', 'MT')");
    struct Case {
        const char* column;
        const char* condition;
        data::Variant key;
        data::Variant expected;
    };
    const Case cases[] = {
        {"RAZAO_SOCIAL", "", data::Variant(73), data::Variant("Setenta e tres")},
        {"RAZAO_SOCIAL", "UF = 'MT'", data::Variant(74.0), data::Variant("Setenta e quatro")},
        {"RAZAO_SOCIAL", "UF = 'MT'", data::Variant("73"), data::Variant()},
        {"CODIGO_EMPRESA", "", data::Variant("74"), data::Variant(74.0)},
        {"RAZAO_SOCIAL", "", data::Variant(1234), data::Variant()},
    };
    // The arguments are table, wanted column, key column, an extra condition and the key. Key 73
    // with UF = 'MT' finds nothing because row 73 is SP. A string key "74" still matches and
    // returns the numeric 74.0. An absent key gives an empty Variant.
    for (const Case& c : cases)
        EXPECT_EQ(BuscaValorCampo("KERAN_FIS.EMPRESA", c.column, "CODIGO_EMPRESA", c.condition, c.key),
                  c.expected)
            << c.column << " " << c.condition << " " << c.key.AsString();
}

TEST_F(Adopted, LeParametrosSessaoConsumesTheHandOverRows) {
    // The hand-over table starts empty, which gives an empty string.
    EXPECT_EQ(LeParametrosSessao(), "");
    auto row = [&](const char* name, const char* value, int n) {
        host().execute("insert into keran.keran_session (name, c_value, n_value) values (:a, :b, :c)",
                       {{"a", kdb::Value(name)}, {"b", kdb::Value(value)}, {"c", kdb::Value(n)}});
    };
    // The rows are inserted through the adopted host session. Only names that start with *BDE* are
    // consumed: the prefix is stripped and the lines come out ordered by n_value (1, 2, 3).
    // "OUTRO" and "X*BDE*Y" stay behind.
    row("*BDE*LANGUAGE", "3", 2);
    row("*BDE*USER NAME", "GESTOR", 1);
    row("OUTRO", "fica", 0);
    row("*BDE*DEFAULT COMPANY", "7", 3);
    row("X*BDE*Y", "nao", 4);
    EXPECT_EQ(LeParametrosSessao(), "USER NAME=GESTOR\nLANGUAGE=3\nDEFAULT COMPANY=7\n");
    EXPECT_EQ(LeParametrosSessao(), "");
    auto st = host().prepare("select name from keran.keran_session order by n_value");
    st->execute();
    std::vector<std::string> left;
    while (st->fetch())
        left.push_back(st->value(0).text());
    EXPECT_EQ(left, (std::vector<std::string>{"OUTRO", "X*BDE*Y"}));
    // The leftover rows are deleted so later tests start from an empty hand-over table.
    host().execute("delete keran.keran_session");
}

TEST_F(Adopted, RegistroAlterado) {
    auto sys = HostDatabase::get().system();
    sys->execute("delete keran_fis.empresa where codigo_empresa = 75");
    sys->execute(
        "insert into keran_fis.empresa (codigo_empresa, razao_social, uf) values (75, 'Alterado', NULL)");
    data::UpdateSQL upd;
    data::Query q("Data_Base");
    q.CachedUpdates = true;
    q.UpdateObject = &upd;
    q.SQL().Add("select codigo_empresa, razao_social, uf from keran_fis.empresa where codigo_empresa = 75");
    // A null query, a closed one and one that is only browsing all count as unchanged.
    EXPECT_FALSE(RegistroAlterado(nullptr));
    EXPECT_FALSE(RegistroAlterado(&q)) << "closed";
    q.Open();
    EXPECT_FALSE(RegistroAlterado(&q)) << "browsing";

    struct Case {
        const char* field;
        data::Variant value;
        bool changed;
    };
    for (const Case& c :
         {Case{"UF", data::Variant(""), false}, Case{"UF", data::Variant("MT"), true},
          Case{"CODIGO_EMPRESA", data::Variant(75), false}, Case{"CODIGO_EMPRESA", data::Variant(76), true},
          Case{"RAZAO_SOCIAL", data::Variant("Alterado"), false}}) {
        q.Edit();
        q.FieldByName(c.field).SetValue(c.value);
        EXPECT_EQ(RegistroAlterado(&q), c.changed) << c.field << "=" << c.value.AsString();
        q.Cancel();
    }
    q.Insert();
    // An inserted row counts as changed only once a field is given a value.
    EXPECT_FALSE(RegistroAlterado(&q)) << "a new row nobody filled";
    q.FieldByName("UF").SetAsString("SP");
    EXPECT_TRUE(RegistroAlterado(&q));
    q.Cancel();

    data::Query empty("Data_Base");
    empty.SQL().Add("select codigo_empresa from keran_fis.empresa where 1 = 0");
    empty.Open();
    EXPECT_FALSE(RegistroAlterado(&empty));
}

TEST(SubstituiTexto, ReplacesLeftToRightWithoutOverlap) {
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* expected;
    };
    // "aaa" becomes "ba": after "aa" is replaced, the scan resumes past it, and the lone third "a"
    // does not match. Inserted text is never rescanned (":" to "::", "x" to "xx"). An empty search
    // string changes nothing, and matching is case-sensitive.
    for (const Case& c :
         {Case{"aaa", "aa", "b", "ba"}, Case{"a:b:c", ":", "::", "a::b::c"}, Case{"abc", "", "x", "abc"},
          Case{"abc", "x", "y", "abc"}, Case{"xx", "x", "xx", "xxxx"}, Case{"Abc", "a", "z", "Abc"}})
        EXPECT_EQ(SubstituiTexto(c.text, c.from, c.to), c.expected) << c.text;
}

TEST(SeVariant, PicksByCondition) {
    EXPECT_EQ(SeVariant(data::Variant(true), data::Variant("DESC"), data::Variant("ASC")),
              data::Variant("DESC"));
    EXPECT_EQ(SeVariant(data::Variant(false), data::Variant("DESC"), data::Variant("ASC")),
              data::Variant("ASC"));
    // A null condition selects the else value.
    EXPECT_EQ(SeVariant(data::Variant(), data::Variant(1), data::Variant(2)), data::Variant(2));
}

TEST_F(Adopted, AlternaBlocosSQL) {
    const std::string active = "/*API(I)*/ AND U.ID_INTEGRACAO_API = :ID_INTEGRACAO_API /*API(F)*/";
    const std::string inactive = "/*API(R) AND U.ID_INTEGRACAO_API = ::ID_INTEGRACAO_API API(R)*/";
    data::Query q("Data_Base");
    q.SQL().Add("select 1 x from dual where 1 = 1");
    q.SQL().Add(active);
    q.ParamByName("ID_INTEGRACAO_API").SetAsFloat(5);

    AlternaBlocosSQL(q, {"API"}, false);
    EXPECT_EQ(q.SQL()[1], inactive);
    EXPECT_EQ(q.Params().Count(), 0);
    q.Open(); // no parameter left to bind
    // The text is unchanged, but it is still written back, and that closes the open query.
    AlternaBlocosSQL(q, {"API"}, false);
    EXPECT_EQ(q.SQL()[1], inactive) << "already inactive";
    EXPECT_FALSE(q.Active()) << "written back all the same";

    // Reactivating restores the text and the parameter, but the value set before is not kept. A
    // name with no block in the text changes nothing.
    AlternaBlocosSQL(q, {"API"}, true);
    EXPECT_EQ(q.SQL()[1], active);
    ASSERT_EQ(q.Params().Count(), 1);
    EXPECT_FALSE(q.ParamByName("ID_INTEGRACAO_API").Bound()) << "a parameter that disappeared lost its value";
    AlternaBlocosSQL(q, {"OUTRO"}, true);
    EXPECT_EQ(q.SQL()[1], active);

    // Two blocks of one name switch together; other blocks stay; colons already doubled
    // inside a block come back as they were.
    data::Query d("Data_Base");
    d.SQL().Add("select 1 from dual where 1 = 1");
    d.SQL().Add("/*B(I)*/ and :a = 1 /*B(F)*/");
    d.SQL().Add("/*C(I)*/ and :c = 1 /*C(F)*/");
    d.SQL().Add("/*B(I)*/ and :b = 2 and 'x::y' is not null /*B(F)*/");
    const std::string before = d.SQL().Text();
    // Every colon inside a B block is doubled, including those already doubled in the string
    // literal. Activation halves them again, so the text returns exactly to what it was.
    AlternaBlocosSQL(d, {"B"}, false);
    EXPECT_EQ(d.SQL()[1], "/*B(R) and ::a = 1 B(R)*/");
    EXPECT_EQ(d.SQL()[2], "/*C(I)*/ and :c = 1 /*C(F)*/");
    EXPECT_EQ(d.SQL()[3], "/*B(R) and ::b = 2 and 'x::::y' is not null B(R)*/");
    ASSERT_EQ(d.Params().Count(), 1);
    EXPECT_EQ(d.Params()[0].Name(), "c");
    AlternaBlocosSQL(d, {"B", "C"}, true);
    EXPECT_EQ(d.SQL().Text(), before) << "activating an active block changes nothing";
}

TEST_F(Adopted, IntegrationFlagsOfAProductionLine) {
    data::Query q("Data_Base");
    q.SQL().Add("select 1 utiliza_integ_api_quorvale, 0 modo_operacao_integracao from dual");
    q.Open();
    // A value of 1 turns integration on, while 2 does not. The operating mode is returned as the
    // column holds it.
    EXPECT_TRUE(UtilizaIntegracaoApi(q));
    EXPECT_EQ(ModoOperacaoIntegracao(q), 0);
    data::Query r("Data_Base");
    r.SQL().Add("select 2 utiliza_integ_api_quorvale, 1 modo_operacao_integracao from dual");
    r.Open();
    EXPECT_FALSE(UtilizaIntegracaoApi(r));
    EXPECT_EQ(ModoOperacaoIntegracao(r), 1);
}

} // namespace
