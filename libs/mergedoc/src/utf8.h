#pragma once
// UTF-8 helpers: text positions count Unicode scalar values.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mergedoc::detail {

// Decodes one scalar at `pos`, advancing it; nullopt on malformed input (overlong forms,
// surrogates and values above U+10FFFF included).
std::optional<std::uint32_t> utf8_next(std::string_view s, std::size_t& pos);
// Every scalar of `s`; nullopt when `s` is not valid UTF-8.
std::optional<std::vector<std::uint32_t>> utf8_decode(std::string_view s);
void utf8_append(std::string& out, std::uint32_t scalar);

}  // namespace mergedoc::detail
