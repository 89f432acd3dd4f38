/*
 * Checks that render_frame runs one whole frame of an App offscreen: the root widget is updated
 * once, laid out at the logical size, then drawn at a device scale. Swatch records its updates and
 * paints its inset rectangle in the accent colour, so the image shows where scaling put it. A
 * second test picks themes from KESU_THEME and checks their text contrast.
 */
#include <gtest/gtest.h>

#include "kesu_ui/offscreen.h"
#include "kesu_ui/scene.h"
#include "kesu_ui/theme.h"
#include "mergedoc/document.h"
#include "support/qt_app.h"

using namespace kesu_ui;

namespace {

// Fills its rectangle with the accent colour and counts the frames it saw.
class Swatch : public Widget {
public:
    std::string_view type_name() const override { return "Swatch"; }
    void update(FrameContext&) override { ++updates; }
    // A 10-pixel logical inset, which becomes 20 device pixels at scale 2.
    void draw(PaintContext& cx) override { cx.scene.fill_rect(bounds_.inset(10), cx.theme.colors.accent); }
    int updates = 0;
};

TEST(OffscreenFrame, RunsUpdateLayoutAndDrawAtTheScale) {
    test_support::ensure_qt_app();
    mergedoc::Document doc;
    App app(doc);
    auto swatch = std::make_unique<Swatch>();
    Swatch* s = swatch.get();
    app.set_root(std::move(swatch));
    // A logical 200 by 100 at scale 2 gives a 400 by 200 image; device (200,100) lies inside the
    // swatch.
    const QImage image = render_frame(app, {200, 100}, Clock::now(), 2);
    EXPECT_EQ(s->updates, 1);
    EXPECT_EQ(s->bounds(), (Rect{0, 0, 200, 100}));
    EXPECT_EQ(image.size(), QSize(400, 200));
    const Color accent = app.theme().colors.accent;
    EXPECT_EQ(image.pixelColor(200, 100), QColor(accent.r, accent.g, accent.b));
    EXPECT_NE(image.pixelColor(10, 10), QColor(accent.r, accent.g, accent.b)) << "the 10-pixel inset is 20 device pixels";
}

TEST(Theme, ChosenByEnvironmentAndReadable) {
    // Each setenv precedes its from_environment call; the variable is unset afterwards so later
    // tests see no override.
    setenv("KESU_THEME", "light", 1);
    EXPECT_EQ(Theme::from_environment().kind, ThemeKind::Light);
    setenv("KESU_THEME", "dark", 1);
    EXPECT_EQ(Theme::from_environment().kind, ThemeKind::Dark);
    unsetenv("KESU_THEME");
    for (const Theme& t : {Theme::dark(), Theme::light()}) {
        // Text keeps a clear contrast with the ground in both themes.
        const double lt = t.colors.text.luminance(), lb = t.colors.background.luminance();
        // The WCAG contrast ratio of text to background must exceed 7 in both themes.
        EXPECT_GT((std::max(lt, lb) + 0.05) / (std::min(lt, lb) + 0.05), 7.0);
        EXPECT_EQ(t.colors.on_surface(t.colors.accent), Color::white());
    }
    // A light surface takes the dark text colour.
    EXPECT_EQ(Theme::dark().colors.on_surface(Color::hex(0xf0f0f0)), Color::hex(0x15171c));
}

}  // namespace
