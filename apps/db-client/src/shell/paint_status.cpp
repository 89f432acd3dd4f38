// The Query tab's status line and the floating status pill.
#include "kesu_ui/scene.h"
#include "kesu_ui/text_renderer.h"
#include "kesu_ui/widgets/status_bubble.h"
#include "shell/db_client_app.h"
#include "shell/paint.h"
#include "shell/status_texts.h"

namespace dbc {

using namespace kesu_ui;

namespace {

constexpr double kPillTextSize = 11.5;

// The return after the switch covers any value outside the four listed tones.
Color tone_color(const Theme& theme, StatusTone tone) {
    switch (tone) {
        case StatusTone::Muted: return theme.colors.muted;
        case StatusTone::Accent: return theme.colors.accent;
        case StatusTone::Success: return theme.colors.success;
        case StatusTone::Danger: return theme.colors.danger;
    }
    return theme.colors.text;
}

}  // namespace

// Text starts 12 px into the main region rather than the status rect's own x, and is truncated 12
// px before main's right edge.
void paint_status_line(DbClientApp& app, PaintContext& cx) {
    const Rect& r = app.regions.status;
    if (r.is_empty()) return;
    const StatusLine line = status_line(app.session());
    const double h = cx.text.measure(12, line.text).height;
    const double x = app.regions.main.x0 + 12;
    cx.text.draw_text(cx.scene, line.text, tone_color(cx.theme, line.tone), {x, r.y0 + (r.height() - h) / 2},
                      std::max(app.regions.main.x1 - 12 - x, 0.0), 12);
}

void paint_status_pill(DbClientApp& app, PaintContext& cx) {
    StatusPillState& pill = app.pill;
    // The bubble is poked with the current time only when the text changes; unchanged text leaves
    // its timing alone.
    std::string text = app.session().status_line_text();
    if (text != pill.text) {
        pill.bubble.poke(cx.now, text);
        pill.text = std::move(text);
    }
    const Size size = StatusBubble::pill_size(cx.text, pill.text, kPillTextSize);
    const Rect& b = app.regions.bounds;
    // The pill sits 12 px in from the window's bottom-right corner.
    const Rect rect{b.x1 - 12 - size.width, b.y1 - 12 - size.height, b.x1 - 12, b.y1 - 12};
    // The hover zone reaches 40 px left and 24 px above the pill, and pinning holds the hover on.
    const Rect hover_zone{rect.x0 - 40, rect.y0 - 24, rect.x1, rect.y1};
    pill.bubble.set_hover(pill.pinned || hover_zone.contains(app.pointer.pointer), cx.now);
    const double alpha = pill.bubble.alpha(cx.now);
    // A fully faded pill records no hit rect, so it cannot be clicked while invisible.
    if (alpha <= 0) return;
    app.hits.status_pill = rect;
    // The opacity layer's bounds extend 12 px sideways and 14 px vertically past the pill.
    cx.scene.push_opacity(alpha, rect.grow(12, 14));
    StatusBubble::draw_pill(cx.scene, cx.text, cx.theme, rect, pill.text, kPillTextSize);
    cx.scene.pop_layer();
}

}  // namespace dbc
