// keran-soap run as a program against the SOAP stand-in on 127.0.0.1.
#include "tools/keran-soap/soap_stub.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using soapstub::Reply;

// What one run of the binary left behind: its exit code, or -1 when it did not exit normally (for
// example when a signal killed it), plus everything it wrote to standard output and standard
// error.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Each test gets a scratch directory and a started stub_ server. run() then drives the binary
// through the shell, with files standing in for its three streams.
class KeranSoap : public testing::Test {
protected:
    // The directory name carries the process id, so test processes running side by side never
    // share in/out/err files. stub_ must be started here, before any test builds a --url from it.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("keran-soap-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        stub_.start();
    }
    // Removes the scratch directory together with the in, out and err files of the last run.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Writes the input to a file, runs the binary with its three streams redirected to files, and
    // reads both output files back. The arguments go into the command unquoted, so the shell
    // splits them and strips quotes, as in endereco='Praça da Sé'. The input defaults to empty, so
    // a program reading a @- value meets end of file.
    Outcome run(const std::string& arguments, const std::string& input = {}) {
        const auto in = dir_ / "in", out = dir_ / "out", err = dir_ / "err";
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the command runs.
        std::ofstream(in) << input;
        const std::string command = std::string(KERAN_SOAP_BINARY) + " " + arguments + " < '" + in.string() +
                                    "' > '" + out.string() + "' 2> '" + err.string() + "'";
        // std::system waits for the shell and returns a wait status, which is decoded below.
        const int status = std::system(command.c_str());
        // Reads a whole file into a string. A file that cannot be opened gives an empty string.
        const auto slurp = [](const std::filesystem::path& p) {
            std::ifstream f(p);
            return std::string(std::istreambuf_iterator<char>(f), {});
        };
        // An exit code such as 2 comes back unchanged. A run ended by a signal maps to -1, which
        // never equals an expected exit code.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }
    // A ready-made "--url <address>" argument that points the binary at stub_.
    std::string url() const { return "--url " + stub_.url(); }

    std::filesystem::path dir_;
    soapstub::Server stub_;
};

// Each row of list holds name, namespace, operation count, style, SOAP action pattern and
// encoding, separated by tabs. A "-" marks an absent action or an empty encoding, as in row 11.
TEST_F(KeranSoap, ListsEveryInterfaceInLoadOrder) {
    const Outcome r = run("list");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 14u) << r.out;
    EXPECT_EQ(rows[0], "ISDMCep\turn:U_SDM-ISDMCep\t9\trpc\turn:U_SDM-ISDMCep#%operationName%\tutf-8");
    EXPECT_EQ(
        rows[5],
        "ICargas\thttp://tempuri.org/\t101\tdocument\thttp://tempuri.org/ICargas/%operationName%\tutf-8");
    EXPECT_EQ(rows[11], "WSTransacional\thttp://payment-card.provider.invalid/\t1\tdocument\t-\t-");
    EXPECT_EQ(rows[13], "ISDM\turn:U_SDM-ISDM\t9\trpc\turn:U_SDM-ISDM#%operationName%\tutf-8");
}

// pHashAut=@- takes the credential from the input line, without its newline, rather than from the
// command line. limit is sent as xsd:int because the operation types it as an integer. The array
// reply is printed as JSON objects whose fields keep the element order.
TEST_F(KeranSoap, CallPrintsTheResultAsJsonWithCredentialsReadFromInput) {
    stub_.answer("ConsultaEndereco",
                 Reply::envelope("<NS1:ConsultaEnderecoResponse xmlns:NS1=\"urn:U_SDM-ISDMCep\">"
                                 "<return xsi:type=\"SOAP-ENC:Array\"><item><cod_munic>3550308</cod_munic>"
                                 "<cep>01001000</cep><endereco>Praça da Sé</endereco><uf>SP</uf>"
                                 "<nome_munic>São Paulo</nome_munic><bairro>Sé</bairro></item></return>"
                                 "</NS1:ConsultaEnderecoResponse>"));
    const Outcome r =
        run("call " + url() + " ISDMCep.ConsultaEndereco pHashAut=@- endereco='Praça da Sé' limit=5",
            "s3cr3t-hash\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "[\n  {\n    \"cod_munic\": \"3550308\",\n    \"cep\": \"01001000\",\n"
              "    \"endereco\": \"Praça da Sé\",\n    \"uf\": \"SP\",\n    \"nome_munic\": \"São Paulo\",\n"
              "    \"bairro\": \"Sé\"\n  }\n]\n");
    // Exactly one recorded request means the call was sent once.
    const auto requests = stub_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find("<pHashAut xsi:type=\"xsd:string\">s3cr3t-hash</pHashAut>"),
              std::string::npos);
    EXPECT_NE(requests[0].body.find("<limit xsi:type=\"xsd:int\">5</limit>"), std::string::npos);
}

// The in/out parameter the reply sends back is printed in the same JSON object as the return
// value, and the int return stays a JSON number.
TEST_F(KeranSoap, InAndOutParametersComeBackBesideTheResult) {
    stub_.answer("AS_GetParams", Reply::envelope("<NS1:AS_GetParamsResponse xmlns:NS1=\"urn:U_SDM-ISDM\">"
                                                 "<return xsi:type=\"xsd:int\">3</return>"
                                                 "<OwnerData xsi:type=\"xsd:string\">next</OwnerData>"
                                                 "</NS1:AS_GetParamsResponse>"));
    const Outcome r = run("call " + url() + " ISDM.AS_GetParams ProviderName=dsp OwnerData=first");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\n  \"return\": 3,\n  \"OwnerData\": \"next\"\n}\n");
}

// Every case must end with status 2 and its message on standard error, and must never echo an
// inline credential. stub_ receiving nothing shows that all checks run before sending.
TEST_F(KeranSoap, WrongCallsAreRefusedBeforeAnythingIsSent) {
    struct Case {
        std::string arguments;
        const char* message;
    };
    const Case cases[] = {
        {"call " + url() + " INothing.Op", "no interface INothing"},
        {"call " + url() + " ISDMCep.Nothing", "ISDMCep has no operation Nothing"},
        {"call " + url() + " ISDMCep.ConsultaCep bairro=x", "has no parameter bairro"},
        {"call " + url() + " ISDM.AS_GetRecords RecsOut=1", "has no parameter RecsOut"},
        {"call " + url() + " ISDMCep.ConsultaEndereco limit=many", "'many' is not an integer"},
        {"call " + url() + " IMDFe.BuscarMDFes tipoDocumentoRetorno=Word",
         "'Word' is not a value of TipoDocumentoRetorno"},
        {"call " + url() + " ISDMCep.ConsultaCep pHashAut=inline-secret", "pHashAut is a credential"},
        {"call " + url() + " LeitorCarnesWS.xml senha=inline-secret", "senha is a credential"},
        {"call " + url() + " ISDMCep.ConsultaCep cep", "NAME=VALUE"},
        {"call ISDMCep.ConsultaCep", "--url is required"},
        {"call --url ftp://127.0.0.1/ ISDMCep.ConsultaCep", "http:// or https://"},
        {"frobnicate", "unknown command"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": " << r.err;
        EXPECT_EQ(r.err.find("inline-secret"), std::string::npos) << "a credential was echoed";
    }
    EXPECT_TRUE(stub_.requests().empty());
}

// A SOAP fault gives status 1, an empty standard output, and only the fault string after the
// program prefix.
TEST_F(KeranSoap, AFaultOrTimeOutExitsWithItsTextOnStandardError) {
    stub_.answer("getRotas", Reply::fault("soap:Client", "Lote não encontrado"));
    Reply slow = Reply::envelope("<deletePedidosLoteResponse/>");
    slow.delayMs = 3000;
    stub_.answer("deletePedidosLote", slow);
    Outcome r = run("call " + url() + " VisiLog_Rotas_PRO_WSSoap.getRotas SeacAut=@- Lote=9", "k\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "keran-soap: Lote não encontrado\n");
    // The reply is delayed by 3000 ms but only 300 ms are allowed, so the call times out. The
    // error then names Interface.operation.
    r = run("call " + url() + " --timeout-ms 300 VisiLog_Rotas_PRO_WSSoap.deletePedidosLote Lote=9");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("VisiLog_Rotas_PRO_WSSoap.deletePedidosLote: "), std::string::npos) << r.err;
}

} // namespace
