#pragma once
// Colours the workspace derives from the theme's roles: fills for selection, hover and
// stripes, the grid's null and number text, and the shade of header bands.
#include "kesu_ui/color.h"
#include "kesu_ui/theme.h"
#include "model/catalog.h"

namespace dbc {

struct WorkspaceColors {
    kesu_ui::Color selection;    // accent at alpha 60
    kesu_ui::Color hover;        // overlay at alpha 18
    kesu_ui::Color stripe;       // overlay at alpha 8
    kesu_ui::Color null_text;    // muted at alpha 150
    kesu_ui::Color number_text;  // text moved 25 % toward info
    kesu_ui::Color shade;        // panel moved 10 % toward opaque black

    static WorkspaceColors from(const kesu_ui::Theme& theme);
};

// The fill of a column's type badge, by the kind of its declared type.
kesu_ui::Color column_kind_color(ColumnKind kind, const kesu_ui::Theme& theme);

}  // namespace dbc
