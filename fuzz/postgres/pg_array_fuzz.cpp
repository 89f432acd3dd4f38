// Arbitrary bytes as an array value. The first byte picks the declared array type, so every
// element decoder and the mismatch paths are reached.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engines/postgres/pg_array.h"

namespace {

constexpr dbc::PgOid kArrayOids[] = {1000, 1005, 1007, 1016, 1021, 1022, 1009, 1015, 1014, 1003,
                                     1182, 1183, 1115, 1185, 1231, 2951, 199, 3807, 22, 30, 1187, 1001};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    constexpr std::size_t kTypes = sizeof kArrayOids / sizeof kArrayOids[0];
    auto type = dbc::builtin_pg_type(kArrayOids[data[0] % kTypes]);
    if (!type) __builtin_trap();
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    auto text = dbc::decode_pg_array(*type, bytes);
    if (text.ok() && text.value().size() > 16384) __builtin_trap();
    return 0;
}
