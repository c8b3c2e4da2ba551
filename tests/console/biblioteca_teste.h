// The library's process-wide objects as the host's load sequence and DBSync leave
// them, on a private copy of the demo database: the session data module riding on a
// host session of the chosen user, the lookup dialog, and an exception handler that
// keeps the messages of the errors that reached it.
#pragma once

#include "console_support.h"

#include <QStringList>

#include <memory>
#include <string>

namespace consoletest {

class Biblioteca {
public:
    explicit Biblioteca(BancoTeste& banco, const std::string& user = "GESTOR");
    ~Biblioteca();
    Biblioteca(const Biblioteca&) = delete;
    Biblioteca& operator=(const Biblioteca&) = delete;

    // Messages of the exceptions handed to the application's exception handler (a
    // silent abort leaves none).
    const QStringList& erros() const { return erros_; }
    void limpaErros() { erros_.clear(); }

private:
    QStringList erros_;
};

} // namespace consoletest
