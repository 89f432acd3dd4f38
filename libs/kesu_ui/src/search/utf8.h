#pragma once
// The little UTF-8 walking the search index needs.

#include <cstddef>
#include <string>
#include <string_view>

namespace kesu_ui::search::utf8 {

inline constexpr char32_t replacement = 0xFFFD;

// Decodes the scalar value at `pos` and advances `pos`; a malformed sequence gives U+FFFD and
// skips one byte, so walking always ends.
char32_t next(std::string_view text, std::size_t& pos);
void append(std::string& out, char32_t cp);

}  // namespace kesu_ui::search::utf8
