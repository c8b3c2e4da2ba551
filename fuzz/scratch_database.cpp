/*
 * Builds a throw-away database for fuzz targets. It creates a unique temporary directory, a
 * database there with a random SYSTEM password, and a FUZZ user with its own random password. It
 * then runs the fixed schema script and the caller's setup script over FUZZ's session. The
 * destructor closes the session before the database and then deletes the directory.
 */
#include "fuzz/scratch_database.h"

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string_view>

namespace fuzz {

namespace {

// Passwords of a database that lives for one run: random, never written anywhere.
std::string randomPassword() {
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    std::string password = "Pw";
    for (int i = 0; i < 16; ++i)
        password += letters[random() % letters.size()];
    return password;
}

const char* const kSchema = R"(CREATE TABLE emp (id NUMBER PRIMARY KEY, nome VARCHAR2(20) NOT NULL,
  dept NUMBER, salario NUMBER(10,2), admissao DATE, foto BLOB)
/
CREATE TABLE dept (id NUMBER PRIMARY KEY, nome VARCHAR2(30), local CHAR(2))
/
INSERT INTO dept VALUES (10, 'Vendas', 'SP')
/
INSERT INTO emp (id, nome, dept, salario, admissao) VALUES (1, 'Ana', 10, 1000, SYSDATE)
/
INSERT INTO emp (id, nome, dept, salario) VALUES (2, 'Bruno', 20, 1500.5)
/
CREATE SEQUENCE emp_seq
/
CREATE VIEW emp_dept AS SELECT e.id, e.nome, d.nome dept_nome FROM emp e, dept d WHERE e.dept = d.id(+)
)";

void runScript(kdb::Session& session, std::string_view script) {
    while (!script.empty()) {
        // Statements are split on a "/" line between two newlines: "A\n/\nB" runs A, then B.
        const std::size_t end = script.find("\n/\n");
        const std::string_view statement = script.substr(0, end);
        // A piece holding only spaces and newlines is skipped instead of being executed.
        if (statement.find_first_not_of(" \n") != std::string_view::npos)
            session.execute(statement);
        script = end == std::string_view::npos ? std::string_view() : script.substr(end + 3);
    }
}

} // namespace

ScratchDatabase::ScratchDatabase(const std::string& setup) {
    // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's writable
    // buffer.
    std::string dir = (std::filesystem::temp_directory_path() / "keran-fuzz-XXXXXX").string();
    if (!::mkdtemp(dir.data()))
        throw std::runtime_error("cannot create a temporary directory");
    root_ = dir;
    const std::string systemPassword = randomPassword();
    const std::string userPassword = randomPassword();
    database_ = kdb::Database::create(root_ / "db", systemPassword);
    database_->connect("SYSTEM", systemPassword)->execute("CREATE USER fuzz IDENTIFIED BY " + userPassword);
    session_ = database_->connect("FUZZ", userPassword);
    runScript(*session_, kSchema);
    runScript(*session_, setup);
}

ScratchDatabase::~ScratchDatabase() {
    // The session is reset before the database, so it closes while its database still exists.
    session_.reset();
    database_.reset();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root_, ignored);
}

} // namespace fuzz
