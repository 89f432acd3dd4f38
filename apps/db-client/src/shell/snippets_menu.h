#pragma once
// Where the snippets menu and its rows sit, below the Snippets button. Painting and clicks
// both use these, so a row is hit exactly where it is drawn.
#include <cstddef>
#include <optional>

#include "kesu_ui/geometry.h"

namespace dbc {

inline constexpr double kSnippetsMenuWidth = 240;
inline constexpr double kSnippetsMenuHeight = 140;
inline constexpr double kSnippetRowHeight = 28;

inline kesu_ui::Rect snippets_menu_rect(const kesu_ui::Rect& button) {
    return {button.x0, button.y1 + 2, button.x0 + kSnippetsMenuWidth, button.y1 + 2 + kSnippetsMenuHeight};
}

inline kesu_ui::Rect snippet_row_rect(const kesu_ui::Rect& button, std::size_t index) {
    const double y = button.y1 + 2 + kSnippetRowHeight * double(index);
    return {button.x0, y, button.x0 + kSnippetsMenuWidth, y + kSnippetRowHeight};
}

// The snippet row under `p`, if any of the `count` rows holds it.
inline std::optional<std::size_t> snippet_row_at(const kesu_ui::Rect& button, std::size_t count, kesu_ui::Point p) {
    for (std::size_t i = 0; i < count; ++i)
        if (snippet_row_rect(button, i).contains(p)) return i;
    return std::nullopt;
}

}  // namespace dbc
