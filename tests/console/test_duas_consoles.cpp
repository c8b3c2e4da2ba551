// Two consoles in two processes save a new scheduled resource at the same moment:
// they never share a job number; a console whose save fails shows the database's error
// and its row is not saved.
#include "console_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace {

using consoletest::BancoTeste;

// One console child read through a pipe; nome is the resource name it saves under, and texto
// gathers what it prints after the start signal.
struct Processo {
    FILE* saida = nullptr;
    std::string nome;
    std::string texto;

    // Returns one line without its trailing newline or carriage return, or an empty string at end
    // of output; so the reading loop also stops at the first blank line the child writes, and a
    // line over 4095 bytes arrives in pieces.
    std::string linha() {
        char buf[4096];
        if (!std::fgets(buf, sizeof buf, saida))
            return {};
        std::string l(buf);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        return l;
    }
};

TEST(DuasConsoles, SavingNewScheduledResourcesAtTheSameMomentNeverSharesAJobNumber) {
    // The race is repeated three times, each round on a fresh BancoTeste.
    for (int rodada = 0; rodada < 3; ++rodada) {
        SCOPED_TRACE("round " + std::to_string(rodada));
        BancoTeste banco;
        // The start file sits beside the database and is created only after both children have
        // printed PRONTO.
        const std::string inicio = (banco.path().parent_path() / "inicio").string();
        Processo p[2];
        for (int i = 0; i < 2; ++i) {
            p[i].nome = "Concorrente " + std::to_string(i);
            // Each child gets the database path, GESTOR, the start file and its own resource name,
            // each single-quoted for the shell that popen runs.
            const std::string cmd = std::string(CONSOLE_PROCESSO_PATH) + " '" + banco.path().string() +
                                    "' GESTOR '" + inicio + "' '" + p[i].nome + "'";
            p[i].saida = popen(cmd.c_str(), "r");
            ASSERT_NE(p[i].saida, nullptr);
        }
        // Both consoles must report ready before the start file exists, so neither can save before
        // the other is waiting.
        for (auto& proc : p)
            ASSERT_EQ(proc.linha(), "PRONTO");
        // Creating the start file with a single newline is the moment both consoles save.
        std::ofstream(inicio).put('\n');
        for (auto& proc : p) {
            // Output is gathered up to end of file; pclose must then give 0 even for a console
            // whose save failed.
            for (std::string l = proc.linha(); !l.empty(); l = proc.linha())
                proc.texto += l + "\n";
            EXPECT_EQ(pclose(proc.saida), 0);
        }

        std::set<std::string> jobs;
        int salvos = 0;
        for (auto& proc : p) {
            SCOPED_TRACE(proc.texto);
            const std::string linhas = banco.valor("select count(*) from keran_mat.integracao_recurso "
                                                   "where nome_recurso = '" +
                                                   proc.nome + "'");
            // Output beginning with "JOB " is a successful save; the number is the rest of the
            // first line, so "JOB 4\n..." gives "4".
            if (proc.texto.rfind("JOB ", 0) == 0) {
                const std::string job = proc.texto.substr(4, proc.texto.find('\n') - 4);
                // insert returns false when another console in this round already printed the same
                // number.
                EXPECT_TRUE(jobs.insert(job).second) << "job " << job << " given twice";
                EXPECT_EQ(linhas, "1");
                EXPECT_EQ(banco.valor("select count(*) from dba_jobs where job = " + job), "1");
                ++salvos;
            } else {
                // A failed console must open with the database's ORA error, still mention EDITOR
                // ABERTO, and leave no row.
                EXPECT_EQ(proc.texto.rfind("ERRO ORA-", 0), 0u);
                EXPECT_NE(proc.texto.find("EDITOR ABERTO"), std::string::npos);
                EXPECT_EQ(linhas, "0");
            }
        }
        EXPECT_GE(salvos, 1);
        // The expected total assumes three jobs exist before the round, plus one per successful
        // save.
        EXPECT_EQ(banco.valor("select count(*) from dba_jobs"), std::to_string(3 + salvos));
    }
}

} // namespace
