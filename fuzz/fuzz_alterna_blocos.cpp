// The SQL block switcher on a query's text. The input's first line lists block names
// separated by commas; the rest is the SQL. Each block is switched on, then off.
#include "platform/data/error.h"
#include "platform/data/query.h"
#include "session/U_KERAN.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    const std::string_view names = input.substr(0, lineEnd);
    const std::string_view sql =
        lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);

    std::vector<std::string> blocos;
    for (std::size_t from = 0; from <= names.size();) {
        const std::size_t comma = std::min(names.find(',', from), names.size());
        blocos.emplace_back(names.substr(from, comma - from));
        from = comma + 1;
    }

    // The query never opens, so it needs no database.
    data::Query query;
    try {
        query.SQL().SetText(std::string(sql));
        AlternaBlocosSQL(query, blocos, true);
        AlternaBlocosSQL(query, blocos, false);
    } catch (const data::Error&) {
    }
    return 0;
}
