// Arbitrary bytes as a NUMERIC value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engines/postgres/pg_numeric.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto text = dbc::decode_pg_numeric(bytes);
    if (text.ok() && text.value().empty()) __builtin_trap();
    return 0;
}
