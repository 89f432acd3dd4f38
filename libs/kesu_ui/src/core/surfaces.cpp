/*
 * Theme-styled drawing helpers built from Scene calls: cards, single border edges, an outline with
 * a soft shadow, panel fill and border, and a focus ring.
 */
#include "kesu_ui/surfaces.h"

#include "kesu_ui/scene.h"

namespace kesu_ui {

void card(Scene& scene, const Theme& theme, const Rect& rect, double radius, bool highlighted) {
    const Colors& c = theme.colors;
    // The fill is drawn before the stroke so the border sits on top. Highlighting swaps in the
    // hover surface and mixes the text colour into the border at 0.15.
    scene.fill_rounded_rect(rect, radius, highlighted ? c.surface_hover : c.surface);
    scene.stroke_rounded_rect(rect, radius, highlighted ? c.border.mix(c.text, 0.15) : c.border, theme.sizes.border_width);
}

void edge_on(Scene& scene, const Theme& theme, const Rect& rect, Edge edge) {
    // Each case fills a strip of border width lying inside rect along the chosen side.
    const double w = theme.sizes.border_width;
    switch (edge) {
        case Edge::Top: scene.fill_rect({rect.x0, rect.y0, rect.x1, rect.y0 + w}, theme.colors.border); break;
        case Edge::Bottom: scene.fill_rect({rect.x0, rect.y1 - w, rect.x1, rect.y1}, theme.colors.border); break;
        case Edge::Left: scene.fill_rect({rect.x0, rect.y0, rect.x0 + w, rect.y1}, theme.colors.border); break;
        case Edge::Right: scene.fill_rect({rect.x1 - w, rect.y0, rect.x1, rect.y1}, theme.colors.border); break;
    }
}

void edge_outline(Scene& scene, const Theme& theme, const Rect& rect, double radius) {
    const Color outline = theme.colors.outline;
    // A short soft shadow under the panel, then a crisp hairline just outside it.
    for (int i = 3; i >= 1; --i) {
        const double d = 2.0 * i;
        scene.fill_rounded_rect(rect.grow(d, d).inset(0, -d / 2).intersect(rect.grow(d, d * 1.5)), radius + d,
                                with_alpha(outline, std::uint8_t(outline.a / (4 * i))));
    }
    // A 1-wide stroke stays inside its rect, so drawn on rect grown by 1 it lies just outside
    // rect; radius + 1 keeps it concentric with the panel.
    scene.stroke_rounded_rect(rect.grow(1, 1), radius + 1, outline, 1);
}

void panel_ground(Scene& scene, const Theme& theme, const Rect& rect, double radius) {
    scene.fill_rounded_rect(rect, radius, theme.colors.panel);
}

void panel_border(Scene& scene, const Theme& theme, const Rect& rect, double radius) {
    scene.stroke_rounded_rect(rect, radius, theme.colors.border, theme.sizes.border_width);
}

void focus_ring(Scene& scene, const Theme& theme, const Rect& rect, double radius) {
    const double w = theme.sizes.focus_ring_width;
    // The ring is w wide and, for the same reason, lies wholly outside rect, with radius + w
    // matching its corners.
    scene.stroke_rounded_rect(rect.grow(w, w), radius + w, with_alpha(theme.colors.accent, 200), w);
}

}  // namespace kesu_ui
