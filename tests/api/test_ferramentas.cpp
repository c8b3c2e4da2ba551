// The keran-api and keran-cloud-stub commands, run as processes against the test
// database and a configuration file.
#include "platform/data/query.h"
#include "platform/http/http.h"
#include "tests/api/cliente_support.h"
#include "tests/hostdb/hostdb_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using api_test::Ambiente;
using cloudstub::Behaviour;

// Status stays -1 when popen fails or when the command did not exit normally, for example when it
// was killed by a signal.
struct Saida {
    int status = -1;
    std::string texto; // standard output and error together
};

// Runs a command line (arguments without blanks) and collects what it prints.
Saida rodar(const std::string& comando) {
    Saida s;
    // Appending "2>&1" merges stderr into the pipe, so error messages show up in `texto` alongside
    // normal output.
    FILE* p = ::popen((comando + " 2>&1").c_str(), "r");
    if (!p)
        return s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        s.texto.append(buf, n);
    const int st = ::pclose(p);
    // pclose returns a wait status, which is decoded to the command's exit code.
    s.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return s;
}

class FerramentasTest : public ::testing::Test {
protected:
    // One environment, holding the database directory and the stub, is shared by the whole suite.
    // The config it writes is mode 0600.
    static void SetUpTestSuite() {
        ambiente = new Ambiente();
        config = (ambiente->diretorio() / "keran.conf").string();
        escreverConfig(config, 0600);
    }
    static void TearDownTestSuite() {
        delete ambiente;
        ambiente = nullptr;
    }
    // Resetting before each test clears behaviours and recorded requests left by the previous one.
    void SetUp() override { ambiente->stub().reset(); }

    static void escreverConfig(const std::string& caminho, mode_t modo) {
        const auto& pw = hostdb_test::testPasswords();
        {
            // The inner scope closes the stream, so the file is fully written before chmod sets
            // its mode. The 300 ms timeout is what the timeout tests rely on.
            std::ofstream f(caminho);
            f << "[database]\npath = " << ambiente->diretorio().string()
              << "\nrole_password = " << pw.at("KERAN_USER")
              << "\n\n[user:GESTOR]\npassword = " << pw.at("GESTOR") << "\n\n[api]\ntimeout_ms = 300\n\n"
              << "[cloud]\nuser = keran\npassword = " << pw.at("API") << "\n";
        }
        ::chmod(caminho.c_str(), modo);
    }

    static Saida api(const std::string& argumentos, const std::string& arquivo = config) {
        // Every run uses the GESTOR user whose password the config file holds. The command line is
        // split on blanks by the shell.
        return rodar(std::string(KERAN_API_PATH) + " --config " + arquivo + " --user GESTOR " + argumentos);
    }

    static Ambiente* ambiente;
    static std::string config;
};

Ambiente* FerramentasTest::ambiente = nullptr;
std::string FerramentasTest::config;

TEST_F(FerramentasTest, KeranApiPrintsTheResultOneFieldPerLine) {
    const Saida s = api("escala --data 2024-03-05 --excluir");
    EXPECT_EQ(s.status, 0) << s.texto;
    // Each field is printed as name=value on its own line. The CR LF pairs inside jsonEnvio appear
    // as literal backslash sequences, so the output keeps one line per field.
    EXPECT_EQ(s.texto, "result=true\n"
                       "jsonEnvio={\\r\\n  \"data_abate\":\"2024-03-05 00:00:00\"\\r\\n}\n"
                       "jsonRetorno={\"result\":1,\"status\":\"OK\"}\n"
                       "mensagemRetorno=OK\n"
                       "situacaoIntegracao=Executada\n");
    ASSERT_EQ(ambiente->stub().requests().size(), 1u);

    // A log id with nothing to resolve still exits 0. It prints result=false and leaves every
    // other field empty.
    const Saida nada = api("resolver --log 999999");
    EXPECT_EQ(nada.status, 0);
    EXPECT_EQ(nada.texto, "result=false\njsonEnvio=\njsonRetorno=\nmensagemRetorno=\nsituacaoIntegracao=\n");
}

// Audit rows after `desde`, one line each: action|detail|outcome|user.
std::vector<std::string> auditoriaApos(double desde) {
    data::Query q("Data_Base");
    q.SQL().Add("select acao || '|' || detalhe || '|' || resultado || '|' || usuario linha");
    q.SQL().Add("  from keran_mat.integracao_auditoria");
    q.SQL().Add(" where id_integracao_auditoria > :DESDE order by id_integracao_auditoria");
    // Only rows with a larger id are returned, in id order. Passing the value from
    // `ultimaAuditoria` therefore yields just the rows that the test itself caused.
    q.ParamByName("DESDE").SetAsFloat(desde);
    q.Open();
    std::vector<std::string> out;
    for (; !q.Eof(); q.Next())
        out.push_back(q.FieldByName("LINHA").AsString());
    return out;
}

double ultimaAuditoria() {
    data::Query q("Data_Base");
    // nvl turns an empty audit table into 0, so `auditoriaApos(0)` then returns every row.
    q.SQL().Add("select nvl(max(id_integracao_auditoria), 0) ultima from keran_mat.integracao_auditoria");
    q.Open();
    return q.FieldByName("ULTIMA").AsFloat();
}

TEST_F(FerramentasTest, KeranApiRunsLeaveAnAuditRowWithTheirOutcome) {
    const double antes = ultimaAuditoria();
    // A 30 s delay against the configured 300 ms timeout makes the first run fail with exit 1.
    // After reset, the second run succeeds, and the audit rows must show both outcomes in that
    // order.
    ambiente->stub().setBehaviour("/EscalaAbate", Behaviour::parse("delay:30000"));
    EXPECT_EQ(api("escala --data 2024-03-05 --excluir").status, 1);
    ambiente->stub().reset();
    EXPECT_EQ(api("escala --data 2024-03-05 --excluir").status, 0);
    EXPECT_EQ(
        auditoriaApos(antes),
        (std::vector<std::string>{
            "keran-api|escala --data 2024-03-05 --excluir - Erro na requisição/EscalaAbateRead timed out "
            "after 300 ms|Falha|GESTOR",
            "keran-api|escala --data 2024-03-05 --excluir|Sucesso|GESTOR",
        }));
}

TEST_F(FerramentasTest, KeranApiTimeOutComesFromTheConfiguration) {
    // The stand-in would answer after 30 s; the configured 300 ms end the wait long before.
    ambiente->stub().setBehaviour("/EscalaAbate", Behaviour::parse("delay:30000"));
    const auto inicio = std::chrono::steady_clock::now();
    const Saida s = api("escala --data 2024-03-05 --excluir");
    // The 20 s bound is far below the stub's 30 s delay, so passing it shows that the configured
    // timeout ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(20));
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.texto, "keran-api: Erro na requisição/EscalaAbateRead timed out after 300 ms\n");
}

TEST_F(FerramentasTest, KeranApiRefusesBadArgumentsAndSharedConfigurations) {
    const char* ruins[] = {
        "pesagens --lote 501",
        "escala --data 2024-02-30",
        "escala --data 05/03/2024",
        "recebimento --ordem abc",
        "resolver --log 1 --excluir",
        "transferir --log 1",
        "recebimento --ordem 1 --senha x",
    };
    for (const char* a : ruins) {
        const Saida s = api(a);
        // Every bad argument list must exit with 2, kept apart from the 1 that runtime failures
        // give.
        EXPECT_EQ(s.status, 2) << a << ": " << s.texto;
    }
    const std::string aberto = (ambiente->diretorio() / "aberto.conf").string();
    // The same contents at mode 0644 must be refused with exit 1, before any request reaches the
    // stub.
    escreverConfig(aberto, 0644);
    const Saida s = api("escala --data 2024-03-05", aberto);
    EXPECT_EQ(s.status, 1);
    EXPECT_NE(s.texto.find("can be read or changed by other users"), std::string::npos) << s.texto;
    EXPECT_TRUE(ambiente->stub().requests().empty());
}

TEST_F(FerramentasTest, KeranApiNeverPrintsPasswords) {
    const auto& pw = hostdb_test::testPasswords();
    // The stub refuses both forms with 401. The failure output of both runs must not contain any
    // of the three test passwords.
    ambiente->stub().setBehaviour("/Recebimento", Behaviour::parse("status:401:negado"));
    for (const char* a : {"recebimento --ordem 12345", "recebimento --ordem 12345 --excluir"}) {
        const Saida s = api(a);
        EXPECT_EQ(s.status, 1) << s.texto;
        for (const char* nome : {"API", "GESTOR", "KERAN_USER"})
            EXPECT_EQ(s.texto.find(pw.at(nome)), std::string::npos) << nome;
    }
}

TEST_F(FerramentasTest, CloudStubCommandServesUntilTerminated) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    // The child sends its stdout into the pipe and runs the stub command on port 0. It exits 127
    // if exec fails.
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::execl(KERAN_CLOUD_STUB_PATH, "keran-cloud-stub", "--port", "0", "--config", config.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string linha;
    char c;
    // Only the first line is read. It announces the port that was actually chosen.
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        linha += c;
    ::close(fds[0]);
    const std::string prefixo = "keran-cloud-stub: listening on 127.0.0.1:";
    ASSERT_EQ(linha.substr(0, prefixo.size()), prefixo) << linha;
    const int porta = std::stoi(linha.substr(prefixo.size()));

    const auto& pw = hostdb_test::testPasswords();
    for (const std::string& senha : {pw.at("API"), std::string("errada")}) {
        http::Client cl;
        cl.setMethod(http::Method::Put);
        // Sending through the stub as a proxy puts an absolute URL in the request line, which the
        // stub accepts as shown in the first test of the stub's own suite.
        cl.setProxy("http://127.0.0.1", porta);
        cl.setBasicAuth("keran", senha);
        cl.setContentType("application/json");
        if (senha == "errada") {
            // With the wrong password the stub's 401 must reach the caller as a ProtocolError.
            EXPECT_THROW(cl.send("http://127.0.0.1/EscalaAbate", "{}"), http::ProtocolError);
        } else {
            EXPECT_EQ(cl.send("http://127.0.0.1/EscalaAbate", R"({"lote_abate":[]})").body,
                      R"({"result":1,"status":"OK"})");
        }
    }

    ::kill(pid, SIGTERM);
    // SIGTERM must end the stub with a normal exit and status 0.
    int st = 0;
    ::waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

} // namespace
