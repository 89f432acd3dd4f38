#pragma once
// CSV text: every field quoted, LF line ends, and a guard against cells a spreadsheet
// would run as formulas.
#include <string>
#include <string_view>
#include <vector>

namespace dbc {

// One field, quoted; "'" goes in front when the text (past leading blanks and control
// characters) starts with "=", "+", "-" or "@".
std::string encode_csv_field(std::string_view text);
// The fields quoted, joined by "," and ended by a line feed.
std::string encode_csv_record(const std::vector<std::string>& fields);

}  // namespace dbc
