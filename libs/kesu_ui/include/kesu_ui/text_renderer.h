#pragma once
// Measuring and drawing single lines of text at any pixel size, shaped by Qt (so symbols and
// non-Latin scripts fall back to fonts that have them). Fonts, metrics and laid-out runs are
// cached per size, so drawing the same strings frame after frame costs little.
// UI thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kesu_ui/color.h"
#include "kesu_ui/geometry.h"

class QFont;

namespace kesu_ui {

class Scene;

enum class FontFamily { Sans, Mono };
enum class FontWeight { Regular, Medium, Bold };

struct TextStyle {
    double size = 13;
    FontFamily family = FontFamily::Sans;
    FontWeight weight = FontWeight::Regular;
    bool operator==(const TextStyle&) const = default;
};

struct TextMetrics {
    double width = 0;        // advance width
    double height = 0;       // line height (ascent + descent)
    double ascent = 0;
};

class TextRenderer {
public:
    TextRenderer();
    ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    TextMetrics measure(double size, std::string_view text);
    TextMetrics measure(const TextStyle& style, std::string_view text);
    double line_height(double size);

    // One line with its top-left corner at `origin`. With `max_width` the text is cut with
    // an ellipsis to fit.
    void draw_text(Scene& scene, std::string_view text, Color color, Point origin,
                   std::optional<double> max_width, double size);
    void draw_text(Scene& scene, std::string_view text, Color color, Point origin,
                   std::optional<double> max_width, const TextStyle& style);

    // The longest prefix that fits `width` followed by "…", or the whole text when it fits.
    // Cuts between grapheme clusters, never inside a character.
    std::string elide_to_width(std::string_view text, double width, double size);
    std::string elide_to_width(std::string_view text, double width, const TextStyle& style);

    // The Qt font used for a style (for widgets that lay out text with Qt directly).
    const QFont& font(const TextStyle& style);

    // Drops cached runs (fonts stay). Called when the cache grows past its bound.
    void clear_run_cache();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kesu_ui
