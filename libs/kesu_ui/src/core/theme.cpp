/*
 * Defines the dark and light colour palettes, picks one of them from environment variables, and
 * chooses a label colour for a given fill by its contrast with white.
 */
#include "kesu_ui/theme.h"

#include <cstdlib>
#include <string_view>


namespace kesu_ui {

Color Colors::on_surface(Color fill) const {
    // White reads best on saturated and dark fills as long as it keeps a 3:1 contrast
    // (enough for the short labels drawn on fills); lighter fills get near-black text.
    const double with_white = 1.05 / (fill.luminance() + 0.05);
    return with_white >= 3.0 ? Color::white() : Color::hex(0x15171c);
}

Theme Theme::dark() {
    Theme t;
    t.kind = ThemeKind::Dark;
    Colors& c = t.colors;
    c.background = Color::hex(0x16181d);
    c.panel = Color::hex(0x1c1f26);
    c.surface = Color::hex(0x262a33);
    c.surface_hover = Color::hex(0x2f3440);
    c.text = Color::hex(0xe6e8ee);
    c.muted = Color::hex(0x8b93a5);
    c.accent = Color::hex(0x4f7dff);
    c.accent_hover = Color::hex(0x6a91ff);
    c.success = Color::hex(0x3fb979);
    c.warning = Color::hex(0xe0a43a);
    c.danger = Color::hex(0xef5b5b);
    c.info = Color::hex(0x39b3d6);
    c.scrim = Color::rgba(5, 6, 10, 150);
    c.border = Color::hex(0x323744);
    c.outline = Color::rgba(0, 0, 0, 150);
    c.code_background = Color::hex(0x13151a);
    // overlay is the colour opposite the background: white here, black in the light theme.
    c.overlay = Color::white();
    c.selection = Color::rgba(79, 125, 255, 90);
    c.caret = Color::hex(0xe6e8ee);
    return t;
}

Theme Theme::light() {
    Theme t;
    t.kind = ThemeKind::Light;
    Colors& c = t.colors;
    c.background = Color::hex(0xf4f5f8);
    c.panel = Color::hex(0xffffff);
    c.surface = Color::hex(0xf0f2f6);
    c.surface_hover = Color::hex(0xe5e8ef);
    c.text = Color::hex(0x1b1e25);
    c.muted = Color::hex(0x646d7e);
    c.accent = Color::hex(0x2f62e8);
    c.accent_hover = Color::hex(0x2452cc);
    c.success = Color::hex(0x1f9d5c);
    c.warning = Color::hex(0xb7791f);
    c.danger = Color::hex(0xd93b3b);
    c.info = Color::hex(0x1a8fb3);
    c.scrim = Color::rgba(20, 24, 32, 90);
    c.border = Color::hex(0xd9dde5);
    c.outline = Color::rgba(20, 24, 32, 40);
    c.code_background = Color::hex(0xf8f9fb);
    c.overlay = Color::black();
    c.selection = Color::rgba(47, 98, 232, 70);
    c.caret = Color::hex(0x1b1e25);
    return t;
}

Theme Theme::from_environment() {
    // An exact KESU_THEME value of light or dark wins; any other value falls through to GTK_THEME.
    if (const char* env = std::getenv("KESU_THEME")) {
        const std::string_view v = env;
        if (v == "light") return light();
        if (v == "dark") return dark();
    }
    // The desktop's preference as GTK-based desktops publish it ("Adwaita:light", "Adwaita-dark").
    if (const char* gtk = std::getenv("GTK_THEME")) {
        const std::string_view v = gtk;
        // These are substring checks with light tested first, so a name containing both picks
        // light. Anything else, or no variable at all, gives dark.
        if (v.find("light") != std::string_view::npos) return light();
        if (v.find("dark") != std::string_view::npos) return dark();
    }
    return dark();
}

}  // namespace kesu_ui
