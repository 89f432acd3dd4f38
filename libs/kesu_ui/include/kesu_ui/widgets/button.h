#pragma once
// A push button drawn in place (no widget state): emphasised (accent fill, white label),
// secondary (card), quiet (text only until hovered) and danger.

#include <string>
#include <string_view>

#include "kesu_ui/geometry.h"
#include "kesu_ui/theme.h"

namespace kesu_ui {

class Scene;
class TextRenderer;

enum class ButtonVariant { Primary, Secondary, Quiet, Danger };

struct ButtonState {
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
    bool disabled = false;
};

struct Button {
    std::string label;
    ButtonVariant variant = ButtonVariant::Secondary;
    double text_size = 12;
    double radius = 6;

    // Label centred in `rect`.
    void paint(Scene& scene, TextRenderer& text, const Theme& theme, const Rect& rect, ButtonState state = {}) const;
    // Width of the label plus padding.
    double natural_width(TextRenderer& text, double padding = 14) const;
};

}  // namespace kesu_ui
