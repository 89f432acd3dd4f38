#pragma once
// NUMERIC's binary layout turned into exact display text.
#include <string>
#include <string_view>

#include "model/expected.h"

namespace dbc {

// Four big-endian 16-bit header words (digit-group count, weight, sign, display scale)
// followed by base-10000 digit groups. The text keeps exactly the display scale.
Expected<std::string> decode_pg_numeric(std::string_view bytes);

}  // namespace dbc
