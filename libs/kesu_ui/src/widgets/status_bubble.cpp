/*
 * Drives a short-lived status pill. poke shows it and restarts a hold timer. alpha turns the time
 * since then into an opacity: full during hold_seconds, then a linear fade over fade_seconds.
 * Hovering pins the pill at full opacity, and leaving it restarts the hold. alpha records when the
 * fade has ended so needs_frame can stop asking for redraws. pill_size and draw_pill share the
 * same 14-unit side padding, so the measured and the drawn pill agree.
 */
#include "kesu_ui/widgets/status_bubble.h"

#include <algorithm>

#include "kesu_ui/scene.h"
#include "kesu_ui/surfaces.h"
#include "kesu_ui/text_renderer.h"

namespace kesu_ui {

void StatusBubble::poke(TimePoint now) {
    shown_ = true;
    hold_from_ = now;
    finished_ = false;
}

// Replaces the message, then restarts the timer like the plain poke.
void StatusBubble::poke(TimePoint now, std::string text) {
    text_ = std::move(text);
    poke(now);
}

void StatusBubble::set_hover(bool hovered, TimePoint now) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    // Leaving the pill restarts the hold, so it does not vanish under a moving pointer.
    if (!hovered && shown_) {
        hold_from_ = now;
        finished_ = false;
    }
}

// Writes finished_ from a const method. needs_frame only turns false once alpha has been called
// past the end of the fade. For example, at t = hold_seconds + fade_seconds / 2 the result is 0.5.
double StatusBubble::alpha(TimePoint now) const {
    if (hovered_ && shown_) return 1;
    if (!shown_) {
        finished_ = true;
        return 0;
    }
    const double t = seconds_between(hold_from_, now);
    if (t <= hold_seconds) return 1;
    const double a = 1 - (t - hold_seconds) / fade_seconds;
    if (a <= 0) {
        finished_ = true;
        return 0;
    }
    return a;
}

// A hovered pill sits at full opacity with nothing to animate, so it asks for no frames.
bool StatusBubble::needs_frame() const { return shown_ && !hovered_ && !finished_; }

Size StatusBubble::pill_size(TextRenderer& text, std::string_view message, double size) {
    const TextMetrics m = text.measure(size, message);
    // The width adds 14 on each side; the height is the text height plus 12, but never below 26.
    return {m.width + 28, std::max(m.height + 12, 26.0)};
}

void StatusBubble::draw_pill(Scene& scene, TextRenderer& text, const Theme& theme, const Rect& rect,
                             std::string_view message, double size) {
    // A radius of half the height gives round ends.
    const double r = rect.height() / 2;
    edge_outline(scene, theme, rect, r);
    scene.fill_rounded_rect(rect, r, theme.colors.panel.mix(theme.colors.surface, 0.5));
    scene.stroke_rounded_rect(rect, r, theme.colors.border, 1);
    const TextMetrics m = text.measure(size, message);
    // The text starts inside the 14-unit padding, is centred vertically, and is limited to the
    // inner width.
    text.draw_text(scene, message, theme.colors.text, {rect.x0 + 14, rect.y0 + (rect.height() - m.height) / 2},
                   rect.width() - 28 + 0.5, size);
}

}  // namespace kesu_ui
