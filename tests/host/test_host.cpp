// The exports driven in-process: load sequence, DBSync, LibExit.
#include "../session/session_fixture.h"

#include "host/Exports.h"
#include "host/Startup.h"
#include "platform/data/error.h"
#include "platform/data/query.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/language.h"
#include "session/U_Datamodule_Library.h"

#include <fstream>

using sessiontest::HostDatabase;

namespace {

// Before each test the fixture runs the host's load sequence, so DataModule_Library exists, and
// takes a session from the shared host database. Tear-down calls LibExit only if the test has not
// already done so, then disconnects that session.
class Exports : public testing::Test {
protected:
    void SetUp() override {
        host::LoadSequence();
        handle_ = HostDatabase::get().hostSession();
    }
    void TearDown() override {
        // LibExit leaves DataModule_Library null, as the first test checks. This guard keeps a
        // test that already called LibExit from getting a second call.
        if (DataModule_Library)
            LibExit();
        kdb_disconnect(handle_);
    }
    // Writes name/value pairs into keran.keran_session, the table the hand-over reads. n_value
    // numbers the rows 1, 2, 3 in the order given, so the first pair gets 1.
    void handOver(const std::vector<std::pair<std::string, std::string>>& rows) {
        int n = 0;
        for (const auto& [name, value] : rows)
            kdb_session_cpp(handle_)->execute(
                "insert into keran.keran_session (name, c_value, n_value) values (:a, :b, :c)",
                {{"a", kdb::Value(name)}, {"b", kdb::Value(value)}, {"c", kdb::Value(++n)}});
    }
    // The session handle given to DBSync as the host's connection; tear-down disconnects it.
    kdb_session* handle_ = nullptr;
};

// The load sequence alone registers the "Data_Base" alias and the date format but leaves the
// database unconnected. LibExit then clears both the module pointer and the alias.
TEST_F(Exports, LoadSequenceCreatesTheDataModuleAndDateFormat) {
    ASSERT_NE(DataModule_Library, nullptr);
    EXPECT_EQ(data::formatSettings().shortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(data::Database::Find("Data_Base"), &DataModule_Library->Database1);
    EXPECT_FALSE(DataModule_Library->Database1.Connected());
    LibExit();
    EXPECT_EQ(DataModule_Library, nullptr);
    EXPECT_EQ(data::Database::Find("Data_Base"), nullptr);
}

// Each case hands over a user, a company and maybe a language, then checks the active language.
// "3" and " 3 " give 3 and "2" gives 2. A missing, empty, non-numeric or fractional value such as
// "2.5" falls back to 1.
TEST_F(Exports, DBSyncTakesTheHostsParametersAndLanguage) {
    struct Case {
        const char* language; // nullptr: no LANGUAGE row
        int active;
    };
    for (const Case& c : {Case{"3", 3}, Case{"2", 2}, Case{nullptr, 1}, Case{"", 1}, Case{"abc", 1},
                          Case{" 3 ", 3}, Case{"2.5", 1}}) {
        std::vector<std::pair<std::string, std::string>> rows = {{"*BDE*USER NAME", "GESTOR"},
                                                                 {"*BDE*DEFAULT COMPANY", "7"}};
        if (c.language)
            rows.emplace_back("*BDE*LANGUAGE", c.language);
        handOver(rows);
        // Every DBSync call in these tests passes only the session handle; the first and third
        // arguments are always null.
        DBSync(nullptr, handle_, nullptr);
        EXPECT_EQ(DataModule_Library->siLangDispatcher_Main.ActiveLanguage(), c.active)
            << (c.language ? c.language : "(none)");
        EXPECT_EQ(DataModule_Library->Database1.Params().Values("USER NAME"), "GESTOR");
        EXPECT_EQ(DataModule_Library->Database1.Handle(), handle_);
    }
    // After seven rounds there are still only three entries: user name, default company and the
    // last round's LANGUAGE row. Repeated hand-overs do not pile up parameters.
    EXPECT_EQ(DataModule_Library->Database1.Params().Count(), 3);
}

// The first DBSync takes language 3, and a query through the alias runs as the handed-over user.
// With no rows handed over in between, the second call closes that query, leaves no parameters and
// sets the language back to 1.
TEST_F(Exports, SecondDBSyncClosesQueriesAndEmptiesTheParameters) {
    handOver({{"*BDE*LANGUAGE", "3"}, {"*BDE*USER NAME", "GESTOR"}});
    DBSync(nullptr, handle_, nullptr);
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main.ActiveLanguage(), 3);
    data::Query q("Data_Base");
    q.SQL().Add("select user u from dual");
    q.Open();
    EXPECT_EQ(q.FieldByName("U").AsString(), "GESTOR");

    DBSync(nullptr, handle_, nullptr);
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(DataModule_Library->Database1.Params().Count(), 0);
    EXPECT_EQ(DataModule_Library->siLangDispatcher_Main.ActiveLanguage(), 1);
}

// The AfterConnect hook is set before DBSync and counted over three open/close cycles through the
// alias written in lower case. It must stay at zero, so taking over the host's handle never counts
// as a connect.
TEST_F(Exports, AfterDBSyncQueriesNeverRunTheAfterConnectSteps) {
    int afterConnect = 0;
    DataModule_Library->Database1.AfterConnect = [&](data::Database&) { ++afterConnect; };
    DBSync(nullptr, handle_, nullptr);
    for (int i = 0; i < 3; ++i) {
        data::Query q("data_base");
        q.SQL().Add("select KERAN.PKG_KERAN.Get_Empresa EMPRESA from dual");
        q.Open();
        q.Close();
    }
    EXPECT_EQ(afterConnect, 0);
}

// With a null handle DBSync throws data::Error and the database stays disconnected.
TEST_F(Exports, DBSyncWithoutAHandleIsRefused) {
    EXPECT_THROW(DBSync(nullptr, nullptr, nullptr), data::Error);
    EXPECT_FALSE(DataModule_Library->Database1.Connected());
}

// The hand-over fails with engine error 942 because the table is missing. The LANGUAGE value set
// beforehand survives, but the handle taken before the failed read stays in place.
TEST_F(Exports, FailedHandOverKeepsThePreviousParameters) {
    DataModule_Library->Database1.Params().SetValues("LANGUAGE", "2");
    // A database without the host's schemas: the hand-over table does not exist.
    hostdb_test::TempDir empty("keran-host-empty");
    // The session below signs in as SYSTEM with the password given here at creation.
    kdb::Database::create(empty.path(), "Vazio1");
    kdb_database* db = kdb_open(empty.path().c_str());
    kdb_session* bare = kdb_connect(db, "SYSTEM", "Vazio1");
    ASSERT_NE(bare, nullptr) << kdb_last_error();
    try {
        DBSync(nullptr, bare, nullptr);
        ADD_FAILURE() << "DBSync read a missing table";
    } catch (const kdb::Error& e) {
        EXPECT_EQ(e.code(), 942);
    }
    EXPECT_EQ(DataModule_Library->Database1.Handle(), bare) << "the steps done stay done";
    EXPECT_EQ(DataModule_Library->Database1.Params().Values("LANGUAGE"), "2");
    // This test calls LibExit itself before it releases its own session and database, so the
    // fixture's tear-down skips LibExit.
    LibExit();
    kdb_disconnect(bare);
    kdb_close(db);
}

// Loads a file with a Portuguese and a Spanish section into the data module's localizer and
// selects index 1, the second section. Button texts asked for in Portuguese then come from that
// section where it has the key; No and Ok keep the toolkit's own texts. After LibExit the built-in
// "Cancela" comes back.
TEST_F(Exports, TheTranslationFileGivesTheToolkitsOwnButtonTexts) {
    using ui::BoxButton;
    EXPECT_EQ(ui::Dialogs::ButtonText(BoxButton::Cancel, ui::Portuguese), "Cancela");
    hostdb_test::TempDir pasta("keran-traducao");
    const std::filesystem::path arquivo = pasta.path() / "traducaodevexpress.ini";
    std::ofstream(arquivo) << "[Portuguese]\nButtonCancel=Cancelar\n[Spanish]\nButtonCancel=Desistir\n"
                              "ButtonYes=Sim, claro\n";
    // As the data module's creation step loads it: the language at index 1.
    session::TcxLocalizer& localizador = DataModule_Library->cxLocalizer;
    localizador.LoadFromFile(arquivo);
    localizador.LanguageIndex = 1;
    localizador.Active = true;
    struct Caso {
        BoxButton botao;
        const char* texto;
    };
    for (const Caso& c : {Caso{BoxButton::Cancel, "Desistir"}, Caso{BoxButton::Yes, "Sim, claro"},
                          Caso{BoxButton::No, "&Não"}, Caso{BoxButton::Ok, "OK"}})
        EXPECT_EQ(ui::Dialogs::ButtonText(c.botao, ui::Portuguese), QString::fromUtf8(c.texto)) << c.texto;
    LibExit();
    EXPECT_EQ(ui::Dialogs::ButtonText(BoxButton::Cancel, ui::Portuguese), "Cancela");
}

} // namespace
