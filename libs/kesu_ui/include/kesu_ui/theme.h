#pragma once
// Colour roles and size tokens. A dark theme (default) and a light theme; KESU_THEME=light|dark
// chooses, otherwise the desktop's colour-scheme preference when Qt knows it.

#include "kesu_ui/color.h"

namespace kesu_ui {

struct Colors {
    Color background;       // window ground behind everything
    Color panel;            // sidebars, bands, dialogs
    Color surface;          // cards, inputs, buttons at rest
    Color surface_hover;    // cards under the pointer
    Color text;
    Color muted;            // secondary text
    Color accent;
    Color accent_hover;
    Color success;
    Color warning;
    Color danger;
    Color info;
    Color scrim;            // covers the window behind modal panels
    Color border;
    Color outline;          // the darker outer edge of floating panels
    Color code_background;
    Color overlay;          // mixed in at low alpha for hover and stripes
    Color selection;        // text selection background
    Color caret;

    // A text colour that reads on `fill`: light on dark fills, dark on light ones.
    Color on_surface(Color fill) const;
};

struct Sizes {
    double space_xs = 2;
    double space_sm = 4;
    double space_md = 8;
    double space_lg = 12;
    double space_xl = 16;
    double radius_sm = 4;
    double radius_md = 6;
    double radius_lg = 10;
    double control_height = 28;
    double badge = 18;         // square type badges in grids and trees
    double border_width = 1;
    double text_size = 13;
    double small_text_size = 12;
    double code_text_size = 13.5;
    double focus_ring_width = 2;
};

enum class ThemeKind { Dark, Light };

struct Theme {
    ThemeKind kind = ThemeKind::Dark;
    Colors colors;
    Sizes sizes;

    static Theme dark();
    static Theme light();
    // KESU_THEME=light|dark, else the desktop preference (needs a QGuiApplication), else dark.
    static Theme from_environment();
};

}  // namespace kesu_ui
