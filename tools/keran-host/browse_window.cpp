/*
 * Builds a read-only list window over one SCHEMA.TABLE, and a check that the table can be read. A
 * name must pass IsTableName and is upper-cased before it goes into any statement.
 * CheckTableReadable runs the statement so that it matches no row, so the database's error comes
 * up before any window exists.
 */
#include "tools/keran-host/browse_window.h"

#include "platform/data/query.h"

#include <cctype>
#include <stdexcept>

namespace {
bool isIdentifier(const std::string& s) {
    // The first character must be a letter, so "_X" and "1A" fail, and so does an empty part such
    // as the one in "A.".
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$' && c != '#')
            return false;
    return true;
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string checkedName(const std::string& table) {
    if (!IsTableName(table))
        throw std::invalid_argument("not a SCHEMA.TABLE name: " + table);
    return upper(table);
}
} // namespace

bool IsTableName(const std::string& name) {
    // Only the first dot splits the name: in "A.B.C" the table part "B.C" holds a dot, which
    // isIdentifier refuses.
    const std::size_t dot = name.find('.');
    return dot != std::string::npos && isIdentifier(name.substr(0, dot)) &&
           isIdentifier(name.substr(dot + 1));
}

void CheckTableReadable(const std::string& table) {
    data::Query probe("Data_Base");
    // "WHERE 1 = 0" matches no row, but Open still makes the database parse the statement and
    // check the user's right to read.
    probe.SQL().Assign({"SELECT * FROM " + checkedName(table), "WHERE 1 = 0"});
    probe.Open();
    probe.Close();
}

BrowseWindow::BrowseWindow(const std::string& table) {
    const std::string name = checkedName(table);
    setObjectName("F_Browse");
    setWindowTitle(QString::fromStdString(name));
    resize(900, 480);
    MainTable.SQL().Assign({"SELECT * FROM " + name, kClausulaWhere, kClausulaOrderBy});

    // Nothing here opens an editor: the buttons that would are neither shown nor live.
    for (ui::SpeedButton* b : {B_Novo, B_Altera, B_Exclui}) {
        b->hide();
        b->setEnabled(false);
    }

    DBGrid1 = new ui::DBGrid(this);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->SetDataSource(&DS_MainTable);
    DBGrid1->SetReadOnly(true);
    DBGrid1->OnTitleClick = [this](ui::DBGrid& grid, int column) { CliqueTitulo(grid, column); };
    ClientLayout->addWidget(DBGrid1);
    Grid = DBGrid1;

    B_Localiza->OnClick = ui::method(this, &BrowseWindow::B_LocalizaClick);
}

BrowseWindow::~BrowseWindow() {
    DeleteControls();
}

// Reads the rows again, as they are now in the database.
void BrowseWindow::B_LocalizaClick(QObject* Sender) {
    TF_EntryGrid5::B_LocalizaClick(Sender);
    // Close then Open runs the statement again, after the base class has handled the click.
    MainTable.Close();
    MainTable.Open();
}
