#pragma once
// The Port field's text as a port number.
#include <cstdint>
#include <optional>
#include <string_view>

#include "model/engine_kind.h"

namespace dbc {

// Decimal digits with an optional leading "+", at most 65535; anything else is no port.
std::optional<std::uint16_t> parse_port_text(std::string_view text);
// The parsed port, or the engine's default port when the text is not one.
std::uint16_t port_or_engine_default(std::string_view text, EngineKind engine);

}  // namespace dbc
