/*
 * Derives the workspace's tinted fills and text colours from the theme's colour roles, and picks a
 * type-badge colour for each column kind. Both functions read only `theme.colors` and keep no
 * state.
 */
#include "views/workspace_colors.h"

namespace dbc {

using kesu_ui::Color;
using kesu_ui::with_alpha;

WorkspaceColors WorkspaceColors::from(const kesu_ui::Theme& theme) {
    const kesu_ui::Colors& c = theme.colors;
    return {
        .selection = with_alpha(c.accent, 60),
        .hover = with_alpha(c.overlay, 18),
        .stripe = with_alpha(c.overlay, 8),
        .null_text = with_alpha(c.muted, 150),
        .number_text = c.text.mix(c.info, 0.25),
        .shade = c.panel.mix(Color::black(), 0.10),
    };
}

Color column_kind_color(ColumnKind kind, const kesu_ui::Theme& theme) {
    const kesu_ui::Colors& c = theme.colors;
    switch (kind) {
        case ColumnKind::Integer: return c.info;
        case ColumnKind::Real: return c.success;
        case ColumnKind::Text: return c.warning;
        case ColumnKind::Boolean: return c.danger;
        case ColumnKind::Temporal: return c.info.mix(c.success, 0.5);
        case ColumnKind::Numeric: return c.accent;
        case ColumnKind::Blob:
        case ColumnKind::Other: return c.muted;
    }
    // The `switch` has no default, so this return covers values outside the listed kinds. Blob and
    // Other already share this muted colour above.
    return c.muted;
}

}  // namespace dbc
