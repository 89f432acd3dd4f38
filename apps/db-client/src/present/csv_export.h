#pragma once
// Writing a query result as a CSV file: every field quoted, LF line ends, UTF-8 without
// a byte-order mark, and a guard against cells a spreadsheet would run as formulas.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "db/expected.h"
#include "db/query_result.h"

namespace dbc {

// One field, quoted; "'" goes in front when the text (past leading blanks and control
// characters) starts with "=", "+", "-" or "@".
std::string encode_csv_field(std::string_view text);
// The fields quoted, joined by "," and ended by a line feed.
std::string encode_csv_record(const std::vector<std::string>& fields);

// Creates a new file (never overwrites: anything already at the path is an error) and
// writes the header and one record per row. Gives the number of rows written, or the
// system's description of what failed; a partial file is left as written.
Expected<std::size_t> write_csv(const std::filesystem::path& path, const std::vector<std::string>& columns,
                                const std::vector<Row>& rows);

}  // namespace dbc
