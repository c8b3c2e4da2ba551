/*
 * Checks how API documents become text and how a reply is read back. gerarTextoJson writes
 * two-space indentation and CRLF breaks, puts no space after a colon, and keeps empty containers
 * on one line. textoNumero writes doubles in a short form, and numeroExato keeps a decimal
 * string's digits unchanged. interpretarResposta takes the result and status members from a reply
 * and fills in result, mensagemRetorno and situacaoIntegracao, while jsonEnvio and jsonRetorno
 * pass through untouched.
 */
#include "api/Resultado.h"
#include "api/TextoJson.h"

#include <gtest/gtest.h>

namespace {

using J = TJsonDocumento;

TEST(GerarTextoJson, WritesTheIndentedFormWithCrLf) {
    struct Case {
        const char* name;
        J doc;
        std::string text;
    };
    // entrega puts an empty array, an array holding a filled object and an empty object, and an
    // empty object member side by side, so every place an empty container can sit is exercised.
    J entrega = J::object();
    entrega["recebimento_npr"] = J::array();
    J linha = J::object();
    linha["id"] = 1;
    linha["obs"] = "a";
    entrega["recebimento"] = J::array({linha, J::object()});
    entrega["nada"] = J::object();

    J del = J::object();
    del["id_lote_abate"] = 123;

    // The expected texts list members in the order they were assigned (recebimento_npr,
    // recebimento, nada), not sorted, so the writer must keep insertion order.
    const Case cases[] = {
        {"delete document", del, "{\r\n  \"id_lote_abate\":123\r\n}"},
        {"empty object", J::object(), "{}"},
        {"nested arrays and objects", entrega,
         "{\r\n"
         "  \"recebimento_npr\":[],\r\n"
         "  \"recebimento\":[\r\n"
         "    {\r\n"
         "      \"id\":1,\r\n"
         "      \"obs\":\"a\"\r\n"
         "    },\r\n"
         "    {}\r\n"
         "  ],\r\n"
         "  \"nada\":{}\r\n"
         "}"},
        {"scalars", J::array({true, false, nullptr, "x"}),
         "[\r\n  true,\r\n  false,\r\n  null,\r\n  \"x\"\r\n]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gerarTextoJson(c.doc), c.text) << c.name;
}

TEST(GerarTextoJson, EscapesQuotesBackslashSlashAndControlCharacters) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"a/b", R"("a\/b")"},
        {"\"q\" \\", R"("\"q\" \\")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\x01\x1F\0", 3), R"("\u0001\u001F\u0000")"},
        {"ação ñ \x7F €", "\"ação ñ \x7F €\""},
    };
    for (const Case& c : cases) {
        J doc = J::object();
        doc[c.in] = c.in; // member names are escaped the same way
        EXPECT_EQ(gerarTextoJson(doc), "{\r\n  " + c.out + ":" + c.out + "\r\n}");
    }
}

TEST(GerarTextoJson, NumbersInShortestFormUpToFifteenDigits) {
    struct Case {
        double v;
        const char* text;
    };
    // The expected texts match C's %.15g. 1/3 keeps fifteen threes, and 2/3*1000 rounds its
    // fifteenth digit up to 666.666666666667. 1e15 needs sixteen digits, so it switches to
    // "1e+15", and exponents keep at least two digits ("1e-07").
    const Case cases[] = {
        {123, "123"},
        {12.5, "12.5"},
        {-0.25, "-0.25"},
        {0.1, "0.1"},
        {1.0 / 3, "0.333333333333333"},
        {123456789012345, "123456789012345"},
        {1e15, "1e+15"},
        {1e-7, "1e-07"},
        {0, "0"},
        {2.0 / 3 * 1000, "666.666666666667"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textoNumero(c.v), c.text) << c.v;
        EXPECT_EQ(gerarTextoJson(J::array({c.v})), std::string("[\r\n  ") + c.text + "\r\n]");
    }
    // Integer values print as plain integers, signed or unsigned, with no decimal part.
    EXPECT_EQ(gerarTextoJson(J::array({std::int64_t(-42), std::uint64_t(7)})), "[\r\n  -42,\r\n  7\r\n]");
}

TEST(GerarTextoJson, ExactNumbersKeepEveryDigit) {
    struct Case {
        const char* digits;
        const char* text;
    };
    // numeroExato text longer than a double can hold comes back digit for digit. A missing integer
    // part gets a leading 0 ("-.5" becomes "-0.5"). Text that is not one number (letters, empty,
    // two points, a lone sign) is written as null.
    const Case cases[] = {
        {"12345678901234567890", "12345678901234567890"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"1234567890123456789", "1234567890123456789"},
        {"1234567890.123456789", "1234567890.123456789"},
        {"-.5", "-0.5"},
        {".000000000000000000123", "0.000000000000000000123"},
        {"abc", "null"},
        {"", "null"},
        {"1.2.3", "null"},
        {"-", "null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gerarTextoJson(J::array({numeroExato(c.digits)})),
                  std::string("[\r\n  ") + c.text + "\r\n]")
            << c.digits;
    // 2^62 and the uint64 maximum lie above 2^53, where a double would lose digits, so they must
    // come through the integer paths unchanged.
    EXPECT_EQ(gerarTextoJson(J::array({std::int64_t(1) << 62, std::uint64_t(18446744073709551615u)})),
              "[\r\n  4611686018427387904,\r\n  18446744073709551615\r\n]");
}

TEST(InterpretarResposta, ReadsResultAndStatus) {
    struct Case {
        std::string reply;
        bool result;
        std::string mensagem;
        std::string situacao;
    };
    const std::string falha = sitFalha;
    // A reply counts as success only when result is 1 as a number, 1.0 or the string "1". A
    // boolean result is read, but true still fails. When status is a string, number or null, its
    // text is the message (null gives ""). When a member is missing, non-scalar, the reply is not
    // an object or it does not parse, the message is the whole reply.
    const Case cases[] = {
        {R"({"result":1,"status":"OK"})", true, "OK", sitExecutada},
        {R"({"status":"OK","result":1.0})", true, "OK", sitExecutada},
        {"  \r\n{\"result\":\"1\",\"status\":\"OK\"}\r\n", true, "OK", sitExecutada},
        {R"({"result":true,"status":"OK"})", false, "OK", falha},
        {R"({"result":0,"status":"Rejeitado"})", false, "Rejeitado", falha},
        {R"({"result":2,"status":7})", false, "7", falha},
        {R"({"result":0,"status":null})", false, "", falha},
        {R"({"result":1})", false, R"({"result":1})", falha},
        {R"({"result":null,"status":"x"})", false, R"({"result":null,"status":"x"})", falha},
        {R"({"result":"abc","status":"x"})", false, R"({"result":"abc","status":"x"})", falha},
        {R"({"result":[1],"status":"x"})", false, R"({"result":[1],"status":"x"})", falha},
        {R"({"result":1,"status":{"a":1}})", false, R"({"result":1,"status":{"a":1}})", falha},
        {R"({"status":"OK"})", false, R"({"status":"OK"})", falha},
        {R"([{"result":1,"status":"OK"}])", false, R"([{"result":1,"status":"OK"}])", falha},
        {"", false, "", falha},
        {"  ", false, "  ", falha},
        {"OK", false, "OK", falha},
        {R"({"result":1,"sta)", false, R"({"result":1,"sta)", falha},
        {"Erro na requisição/EscalaAbatefalhou", false, "Erro na requisição/EscalaAbatefalhou", falha},
    };
    for (const Case& c : cases) {
        TResultado in;
        in.jsonEnvio = "{}";
        in.jsonRetorno = c.reply;
        const TResultado out = interpretarResposta(in, tonline, false);
        EXPECT_EQ(out.result, c.result) << c.reply;
        EXPECT_EQ(out.mensagemRetorno, c.mensagem) << c.reply;
        EXPECT_EQ(out.situacaoIntegracao, c.situacao) << c.reply;
        EXPECT_EQ(out.jsonEnvio, "{}");
        EXPECT_EQ(out.jsonRetorno, c.reply);
    }
}

TEST(InterpretarResposta, ResolvingAndOfflineSetTheSituation) {
    TResultado ok;
    ok.jsonRetorno = R"({"result":1,"status":"OK"})";
    // With the resolving flag set, a successful reply gives sitResolvido instead of sitExecutada.
    EXPECT_EQ(interpretarResposta(ok, tonline, true).situacaoIntegracao, sitResolvido);

    TResultado vazio;
    vazio.jsonEnvio = "{}";
    // toffline needs no reply: result is true, the situation is sitOffline and both reply and
    // message stay empty.
    const TResultado offline = interpretarResposta(vazio, toffline, false);
    EXPECT_TRUE(offline.result);
    EXPECT_EQ(offline.situacaoIntegracao, sitOffline);
    EXPECT_EQ(offline.jsonRetorno, "");
    EXPECT_EQ(offline.mensagemRetorno, "");
}

} // namespace
