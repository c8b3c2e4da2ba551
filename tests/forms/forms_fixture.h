// An engine database with the session package the framework reads permissions from
// and a small table of resources.
#pragma once

#include "tests/platform/ui/engine_fixture.h"

#include <string>

namespace formstest {

// Extends the engine fixture with the keran schema. Each pkg_keran function returns one column of
// the single permissao row, so one UPDATE changes all three permissions. recurso gives the browse
// tests six rows.
class FormsFixture : public uitest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        exec("CREATE USER keran IDENTIFIED BY Keran1");
        exec("CREATE TABLE keran.permissao (no_insert NUMBER, no_update NUMBER, no_delete NUMBER)");
        // The row starts with all flags 0, which allows everything. In the form tests a 1 takes
        // the matching right away.
        exec("INSERT INTO keran.permissao VALUES (0, 0, 0)");
        exec("CREATE OR REPLACE PACKAGE keran.pkg_keran IS\n"
             "  FUNCTION get_no_insert RETURN NUMBER;\n"
             "  FUNCTION get_no_update RETURN NUMBER;\n"
             "  FUNCTION get_no_delete RETURN NUMBER;\n"
             "END pkg_keran;");
        exec("CREATE OR REPLACE PACKAGE BODY keran.pkg_keran IS\n"
             "  FUNCTION get_no_insert RETURN NUMBER IS v NUMBER; BEGIN SELECT no_insert INTO v FROM "
             "keran.permissao; RETURN v; END get_no_insert;\n"
             "  FUNCTION get_no_update RETURN NUMBER IS v NUMBER; BEGIN SELECT no_update INTO v FROM "
             "keran.permissao; RETURN v; END get_no_update;\n"
             "  FUNCTION get_no_delete RETURN NUMBER IS v NUMBER; BEGIN SELECT no_delete INTO v FROM "
             "keran.permissao; RETURN v; END get_no_delete;\n"
             "END pkg_keran;");
        exec("CREATE TABLE recurso (id NUMBER PRIMARY KEY, nome VARCHAR2(60), tipo VARCHAR2(1))");
        // Ids run 1 to 6 in this order, all with tipo 'P'. Two names hold quotes so that quoting
        // in filters and ordering is exercised.
        const char* nomes[] = {"Envio de gado", "Abate", "Pesagem", "D'Avila", "' OR 1=1 --", "Romaneio"};
        int id = 1;
        for (const char* nome : nomes) {
            std::string quoted;
            // Doubles each single quote so the name is a valid SQL literal: D'Avila is written as
            // 'D''Avila'.
            for (const char* c = nome; *c; ++c)
                quoted += *c == '\'' ? std::string("''") : std::string(1, *c);
            exec("INSERT INTO recurso VALUES (" + std::to_string(id++) + ", '" + quoted + "', 'P')");
        }
    }

    // Rewrites the single permissions row. The tests call it before the form is shown.
    void permissions(int noInsert, int noUpdate, int noDelete) {
        exec("UPDATE keran.permissao SET no_insert = " + std::to_string(noInsert) +
             ", no_update = " + std::to_string(noUpdate) + ", no_delete = " + std::to_string(noDelete));
    }
};

} // namespace formstest
