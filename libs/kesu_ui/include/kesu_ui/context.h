#pragma once
// What widget operations are handed by the host. The shared document reaches widgets only
// through these, never through a global.

#include "kesu_ui/geometry.h"
#include "kesu_ui/time.h"

namespace mergedoc {
class Document;
}

namespace kesu_ui {

class App;
class Scene;
class TextRenderer;
struct Theme;

// Per-frame work and input: `update`, `handle_event`, semantic actions.
struct FrameContext {
    mergedoc::Document& doc;
    App& app;
    TimePoint now;
    const Theme& theme;
    TextRenderer& text;
    double scale_factor = 1;
    Size window_size;
};

// Layout: `measure` and `apply_layout`.
struct LayoutContext {
    TextRenderer& text;
    const Theme& theme;
    TimePoint now;
    double scale_factor = 1;
};

// Painting: `draw`.
struct PaintContext {
    Scene& scene;
    TextRenderer& text;
    const Theme& theme;
    TimePoint now;
    double scale_factor = 1;
};

}  // namespace kesu_ui
