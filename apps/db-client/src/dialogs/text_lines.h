#pragma once
// Breaking a text into the lines of a box of fixed width.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kesu_ui {
class TextRenderer;
struct TextStyle;
}  // namespace kesu_ui

namespace dbc {

// The first `count` characters (Unicode scalar values; a broken byte counts as one).
std::string_view first_characters(std::string_view text, std::size_t count);

// Line breaks kept, long lines wrapped at spaces (anywhere when one word is wider than the
// box), at most `max_lines` lines, the last one cut with "…" when more text follows.
std::vector<std::string> wrap_lines(std::string_view text, double width, std::size_t max_lines,
                                    const kesu_ui::TextStyle& style, kesu_ui::TextRenderer& renderer);

}  // namespace dbc
