// The host's plain browse window: a list window over every column of one table, with
// sorting by a column title, reloading, the criteria filter and printing of the list
// window it is built on. It creates, changes and deletes nothing.
#pragma once

#include "forms/C_EntryGrid5.h"

#include <string>

// Whether `name` is SCHEMA.TABLE: two identifiers (a letter, then letters, digits,
// "_", "$" or "#") joined by one dot. Only such a name is ever put into a statement.
bool IsTableName(const std::string& name);

class BrowseWindow : public TF_EntryGrid5 {
public:
    // Throws std::invalid_argument for a name that is not SCHEMA.TABLE.
    explicit BrowseWindow(const std::string& table);
    ~BrowseWindow() override;

    ui::DBGrid* DBGrid1;

    void B_LocalizaClick(QObject* Sender);
};

// Runs the table's statement once without reading a row: the database's error (an
// unknown table, a table the user may not read) is raised here, before any window.
void CheckTableReadable(const std::string& table);
