/*
 * Turns the Port field's text into a port number, falling back to the engine's default when the
 * text is empty, not all digits after one optional "+", or above 65535.
 */
#include "dialogs/port_text.h"

namespace dbc {

std::optional<std::uint16_t> parse_port_text(std::string_view text) {
    // A lone "+" becomes empty and is rejected.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 65535) return std::nullopt;  // also stops long digit runs from overflowing
    }
    return static_cast<std::uint16_t>(value);
}

std::uint16_t port_or_engine_default(std::string_view text, EngineKind engine) {
    return parse_port_text(text).value_or(engine_default_port(engine));
}

}  // namespace dbc
