#pragma once
// A transient status pill: shown fully when poked, held a while, then faded out. Hovering
// holds it; leaving restarts the hold.

#include <string>
#include <string_view>

#include "kesu_ui/geometry.h"
#include "kesu_ui/theme.h"
#include "kesu_ui/time.h"

namespace kesu_ui {

class Scene;
class TextRenderer;

class StatusBubble {
public:
    static constexpr double hold_seconds = 2.5;
    static constexpr double fade_seconds = 0.6;

    // Shows the pill from `now` (optionally with a new text).
    void poke(TimePoint now);
    void poke(TimePoint now, std::string text);
    void set_hover(bool hovered, TimePoint now);
    bool hovered() const { return hovered_; }
    const std::string& text() const { return text_; }

    // 1 while shown or hovered, falling to 0 over the fade.
    double alpha(TimePoint now) const;
    // True until the fade has been seen to finish by a call of `alpha`: keeps frames coming
    // while it fades, and none afterwards.
    bool needs_frame() const;

    static Size pill_size(TextRenderer& text, std::string_view message, double size);
    // Pill background, border and the text, inside `rect` (of `pill_size`).
    static void draw_pill(Scene& scene, TextRenderer& text, const Theme& theme, const Rect& rect,
                          std::string_view message, double size);

private:
    std::string text_;
    bool shown_ = false;
    bool hovered_ = false;
    TimePoint hold_from_{};
    mutable bool finished_ = true;
};

}  // namespace kesu_ui
