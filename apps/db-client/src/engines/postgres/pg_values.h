#pragma once
// Binary decoders of PostgreSQL's simple types. Each is a pure function of the value's bytes,
// shared by top-level cells and array elements.
#include <cstdint>
#include <string>
#include <string_view>

#include "model/expected.h"

namespace dbc {

Expected<bool> decode_pg_bool(std::string_view bytes);
// width 2, 4 or 8: big-endian two's complement.
Expected<std::int64_t> decode_pg_int(std::string_view bytes, std::size_t width);
Expected<double> decode_pg_float8(std::string_view bytes);
Expected<float> decode_pg_float4(std::string_view bytes);
// The bytes must be valid UTF-8.
Expected<std::string_view> decode_pg_text(std::string_view bytes);
Expected<std::string> decode_pg_uuid(std::string_view bytes);
// Days since 2000-01-01, as YYYY-MM-DD.
Expected<std::string> decode_pg_date(std::string_view bytes);
// Microseconds since midnight, as HH:MM:SS plus a fraction.
Expected<std::string> decode_pg_time(std::string_view bytes);
// Microseconds since 2000-01-01 00:00:00, as YYYY-MM-DD HH:MM:SS plus a fraction.
Expected<std::string> decode_pg_timestamp(std::string_view bytes);
// The same instant in UTC, in RFC 3339 form ending in +00:00.
Expected<std::string> decode_pg_timestamptz(std::string_view bytes);
// Writers behind the uuid, date and time decoders, for callers that build the text in place:
// each writes the same text to `out`, which has room for kPgValueTextCapacity bytes, and
// returns its end; nullptr when the bytes are not a valid value (the decoder gives the message).
inline constexpr std::size_t kPgValueTextCapacity = 64;
char* write_pg_uuid(std::string_view bytes, char* out);
char* write_pg_date(std::string_view bytes, char* out);
char* write_pg_time(std::string_view bytes, char* out);
char* write_pg_timestamp(std::string_view bytes, char* out);
char* write_pg_timestamptz(std::string_view bytes, char* out);

// json is the document's text; jsonb is a version byte (1) and the text. The result is
// compact JSON with object members in the order received.
Expected<std::string> decode_pg_json(std::string_view bytes, bool jsonb);

// The shortest text that reads back to the same value, in plain notation ("1.5", "3",
// "1" followed by 21 zeros for 1e21); "NaN", "inf", "-inf".
std::string pg_float_text(double value);
std::string pg_float_text(float value);

}  // namespace dbc
