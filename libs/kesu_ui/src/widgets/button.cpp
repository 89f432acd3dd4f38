/*
 * Paints a button as a variant-specific background, an optional focus ring and a centred label,
 * and reports the width its label needs. Hover colours apply only while not disabled, a press
 * darkens the fill 12 percent toward black, and a disabled label is drawn at alpha 110.
 */
#include "kesu_ui/widgets/button.h"

#include "kesu_ui/scene.h"
#include "kesu_ui/surfaces.h"
#include "kesu_ui/text_renderer.h"

namespace kesu_ui {

void Button::paint(Scene& scene, TextRenderer& text, const Theme& theme, const Rect& rect, ButtonState state) const {
    const Colors& c = theme.colors;
    const double r = fitted_radius(rect, radius);
    Color label_color = c.text;
    switch (variant) {
        case ButtonVariant::Primary: {
            const Color fill = state.hovered && !state.disabled ? c.accent_hover : c.accent;
            scene.fill_rounded_rect(rect, r, state.pressed ? fill.mix(Color::black(), 0.12) : fill);
            label_color = Color::white();
            break;
        }
        case ButtonVariant::Danger: {
            const Color fill = state.hovered && !state.disabled ? c.danger.mix(Color::white(), 0.12) : c.danger;
            scene.fill_rounded_rect(rect, r, state.pressed ? fill.mix(Color::black(), 0.12) : fill);
            label_color = Color::white();
            break;
        }
        case ButtonVariant::Secondary:
            card(scene, theme, rect, r, state.hovered && !state.disabled);
            break;
        case ButtonVariant::Quiet:
            if (state.hovered && !state.disabled) scene.fill_rounded_rect(rect, r, with_alpha(c.overlay, 18));
            break;
    }
    if (state.disabled) label_color = with_alpha(label_color, 110);
    if (state.focused) focus_ring(scene, theme, rect, r);
    const TextMetrics m = text.measure(text_size, label);
    // Centred, but never closer than 6 to the left edge; with the 12 taken off the elision width,
    // an over-wide label is cut with an ellipsis inside 6-unit margins. A 100-wide rect with a
    // 60-wide label starts the text 20 in.
    const double x = rect.x0 + std::max(6.0, (rect.width() - m.width) / 2);
    const double y = rect.y0 + (rect.height() - m.height) / 2;
    text.draw_text(scene, label, label_color, {x, y}, rect.width() - 12, text_size);
}

double Button::natural_width(TextRenderer& text, double padding) const {
    // Padding is counted on both sides of the label.
    return text.measure(text_size, label).width + 2 * padding;
}

}  // namespace kesu_ui
