#pragma once
#include <string_view>

namespace dbc {

// Strips leading and trailing Unicode white space (ASCII blanks, NEL, no-break space,
// the general-punctuation spaces, line and paragraph separators, ideographic space).
std::string_view trim_sqlite_statement(std::string_view text);

}  // namespace dbc
