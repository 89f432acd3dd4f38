#pragma once
// Conversion of MySQL values into cells. The text protocol delivers every value as
// NULL-or-bytes; the typed forms cover a library that hands values over already decoded.
#include <cstdint>
#include <string>
#include <string_view>

#include <mysql.h>

#include "model/query_result.h"

namespace dbc {

// Type codes as the server sends them in a column definition.
bool is_mysql_integer_type(unsigned type_code);  // TINY, SHORT, LONG, LONGLONG, INT24, YEAR
bool is_mysql_float_type(unsigned type_code);    // FLOAT, DOUBLE

// A received value: `data` null means SQL NULL.
CellValue mysql_text_cell(const char* data, std::size_t length, unsigned type_code);

// The whole text as a signed 64-bit decimal integer: optional sign, digits only, no overflow.
bool parse_mysql_integer(std::string_view text, std::int64_t& out);
// The whole text as a 64-bit float: decimal or exponent notation, inf, infinity or nan in any case.
bool parse_mysql_float(std::string_view text, double& out);

// Typed values.
CellValue mysql_signed_cell(std::int64_t value);
CellValue mysql_unsigned_cell(std::uint64_t value);  // above the signed range: Text with its digits
CellValue mysql_float_cell(float value);
CellValue mysql_double_cell(double value);
// "YYYY-MM-DD", then " hh:mm:ss" unless the time is all zero, then ".ffffff" when there are microseconds.
std::string mysql_datetime_text(const MYSQL_TIME& value);
// "[-]hh:mm:ss[.ffffff]" with hours counted as days * 24 + hours, at least two digits.
std::string mysql_time_interval_text(const MYSQL_TIME& value);

}  // namespace dbc
