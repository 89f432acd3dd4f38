#pragma once
// A PostgreSQL array value (binary layout) turned into one line of display text.
#include <string>
#include <string_view>

#include "model/expected.h"
#include "engines/postgres/pg_type.h"

namespace dbc {

inline constexpr std::size_t kMaxArrayElements = 100000;
// The output stops growing here so that the text plus "]… [truncated]" fits 16384 bytes.
inline constexpr std::size_t kArrayOutputCap = 16368;

// Header: dimension count, flags, element OID, then (length, lower bound) per dimension,
// all big-endian 32-bit; then per element a 32-bit length (-1 for NULL) and its bytes.
Expected<std::string> decode_pg_array(const PgType& array_type, std::string_view bytes);

}  // namespace dbc
