#pragma once
#include <string_view>

namespace dbc {

// The text without leading and trailing Unicode white space (the White_Space property).
// Bytes that are not valid UTF-8 count as non-space.
std::string_view trim_mysql_statement(std::string_view sql);

}  // namespace dbc
