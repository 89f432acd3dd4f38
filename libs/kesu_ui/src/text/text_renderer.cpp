/*
 * Measures, elides and draws single-line text into a scene, caching one font entry per text style
 * and, within it, one run per distinct string holding its width and lazily built drawing data.
 * Impl::entry finds or creates the entry for a style by linear search; Impl::run finds or creates
 * the run, emptying every font's runs once the shared limit is reached. draw_text first swaps
 * over-wide text for its elided form via elide_to_width, then either blends a cached coverage mask
 * when the raster fast path offers a target or draws a prepared static text with the painter.
 */
#include "kesu_ui/text_renderer.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QStaticText>
#include <QTextBoundaryFinder>

#include "../core/raster.h"
#include "kesu_ui/scene.h"

namespace kesu_ui {
namespace {

// Counts runs across all font entries together; reaching it clears every font's runs at once, so a
// Run reference stays valid only until the next call to run().
constexpr std::size_t max_cached_runs = 8192;
constexpr const char* ellipsis = "\u2026";

// is_transparent lets runs.find take a string_view without building a std::string key.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Run {
    QString text;
    double width = 0;
    std::optional<QStaticText> prepared;  // made on first draw
    // The last elision asked of this run: a frame usually asks the same again.
    double elided_for = -1;
    std::string elided;
    // Coverage of the run for the fast raster path, at one device scale.
    std::optional<raster::CoverageMask> mask;
    // Device scale the mask was rendered at; drawing at another scale rebuilds the mask.
    double mask_scale = 0;
};

struct FontEntry {
    TextStyle style;
    QFont font;
    QFontMetricsF metrics{QFont()};
    std::unordered_map<std::string, Run, StringHash, std::equal_to<>> runs;
};

QFont make_font(const TextStyle& style) {
    QFont font(style.family == FontFamily::Mono ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    font.setStyleHint(style.family == FontFamily::Mono ? QFont::Monospace : QFont::SansSerif);
    // Qt takes whole pixel sizes; fractional sizes round to the nearest pixel.
    font.setPixelSize(std::max(1, int(std::lround(style.size))));
    font.setWeight(style.weight == FontWeight::Bold     ? QFont::Bold
                   : style.weight == FontWeight::Medium ? QFont::DemiBold
                                                        : QFont::Normal);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

}  // namespace

struct TextRenderer::Impl {
    std::vector<std::unique_ptr<FontEntry>> fonts;
    std::size_t run_count = 0;

    // Entries are held through unique_ptr, so a returned reference stays valid while the vector
    // grows.
    FontEntry& entry(const TextStyle& style) {
        for (auto& f : fonts)
            if (f->style == style) return *f;
        auto f = std::make_unique<FontEntry>();
        f->style = style;
        f->font = make_font(style);
        f->metrics = QFontMetricsF(f->font);
        fonts.push_back(std::move(f));
        return *fonts.back();
    }

    Run& run(FontEntry& f, std::string_view text) {
        auto it = f.runs.find(text);
        if (it != f.runs.end()) return it->second;
        // The clear happens before the new run is inserted, so the returned reference is into the
        // fresh map, but any Run reference taken earlier from any font is gone.
        if (run_count >= max_cached_runs) {
            for (auto& e : fonts) e->runs.clear();
            run_count = 0;
        }
        Run r;
        r.text = QString::fromUtf8(text.data(), qsizetype(text.size()));
        r.width = f.metrics.horizontalAdvance(r.text);
        ++run_count;
        return f.runs.emplace(std::string(text), std::move(r)).first->second;
    }
};

TextRenderer::TextRenderer() : impl_(std::make_unique<Impl>()) {}
TextRenderer::~TextRenderer() = default;

TextMetrics TextRenderer::measure(double size, std::string_view text) { return measure(TextStyle{size}, text); }

TextMetrics TextRenderer::measure(const TextStyle& style, std::string_view text) {
    FontEntry& f = impl_->entry(style);
    // Empty text skips the cache entirely; height is ascent plus descent and the baseline sits at
    // ascent.
    const double width = text.empty() ? 0.0 : impl_->run(f, text).width;
    return {width, f.metrics.ascent() + f.metrics.descent(), f.metrics.ascent()};
}

double TextRenderer::line_height(double size) {
    FontEntry& f = impl_->entry(TextStyle{size});
    return f.metrics.ascent() + f.metrics.descent();
}

void TextRenderer::draw_text(Scene& scene, std::string_view text, Color color, Point origin,
                             std::optional<double> max_width, double size) {
    draw_text(scene, text, color, origin, max_width, TextStyle{size});
}

void TextRenderer::draw_text(Scene& scene, std::string_view text, Color color, Point origin,
                             std::optional<double> max_width, const TextStyle& style) {
    if (text.empty() || color.a == 0) return;
    FontEntry& f = impl_->entry(style);
    const double height = f.metrics.ascent() + f.metrics.descent();
    const Rect& clip = scene.clip();
    // Skips text wholly above, below or right of the clip; the left-edge test needs the run's
    // width and comes after it is known.
    if (origin.y > clip.y1 || origin.y + height < clip.y0 || origin.x > clip.x1) return;

    Run* r = &impl_->run(f, text);
    // The 0.01 slack keeps rounding in measured widths from eliding text that fits exactly.
    if (max_width && r->width > *max_width + 0.01) {
        if (r->elided_for != *max_width) {
            std::string cut = elide_to_width(text, *max_width, style);
            r = &impl_->run(f, text);  // the cache may have been cleared meanwhile
            r->elided = std::move(cut);
            r->elided_for = *max_width;
        }
        // An empty elision means even the ellipsis alone does not fit, so nothing is drawn.
        if (r->elided.empty()) return;
        // Copied out because looking up the cut text may clear the cache and destroy the run that
        // owns this string.
        const std::string cut = r->elided;
        r = &impl_->run(f, cut);
    }
    if (origin.x + r->width < clip.x0) return;
    QPainter& p = scene.painter();
    if (auto target = raster::fast_target(p, clip)) {
        if (!r->mask || r->mask_scale != target->scale) {
            const double s = target->scale;
            // The mask is white text on transparent, so only its alpha matters; sizes are rounded
            // up to whole device pixels with a small margin.
            QImage image(int(std::ceil(r->width * s)) + 3, int(std::ceil(height * s)) + 1, QImage::Format_ARGB32_Premultiplied);
            image.fill(0);
            {
                QPainter mp(&image);
                mp.scale(s, s);
                mp.setFont(f.font);
                mp.setPen(Qt::white);
                // Drawn one device pixel (1/s logical units) in from the left so leftward glyph
                // overhang is kept; the blend below subtracts that pixel back.
                mp.drawText(QPointF(1 / s, f.metrics.ascent()), r->text);
            }
            r->mask = raster::CoverageMask::from_alpha(image);
            r->mask_scale = s;
        }
        raster::blend(*target, *r->mask, target->to_device_x(origin.x) - 1, target->to_device_y(origin.y), color);
        return;
    }
    // Slow path: the static text is prepared once per run with its font and reused on later
    // frames.
    if (!r->prepared) {
        QStaticText prepared(r->text);
        prepared.setTextFormat(Qt::PlainText);
        prepared.setPerformanceHint(QStaticText::AggressiveCaching);
        prepared.prepare(QTransform(), f.font);
        r->prepared = std::move(prepared);
    }
    p.setFont(f.font);
    p.setPen(QColor(color.r, color.g, color.b, color.a));
    p.drawStaticText(QPointF(origin.x, origin.y), *r->prepared);
}

std::string TextRenderer::elide_to_width(std::string_view text, double width, double size) {
    return elide_to_width(text, width, TextStyle{size});
}

std::string TextRenderer::elide_to_width(std::string_view text, double width, const TextStyle& style) {
    FontEntry& f = impl_->entry(style);
    // Text that already fits comes back unchanged; if even the ellipsis is too wide the result is
    // empty.
    if (text.empty() || impl_->run(f, text).width <= width + 0.01) return std::string(text);
    const double ellipsis_width = impl_->run(f, ellipsis).width;
    if (ellipsis_width > width + 0.01) return {};

    // Candidate cut points are grapheme-cluster boundaries, so no character (or combining
    // sequence, or surrogate pair) is ever cut in half.
    const QString q = QString::fromUtf8(text.data(), qsizetype(text.size()));
    std::vector<qsizetype> cuts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, q);
    // Boundaries at 0 and at the end are left out, since a cut at the end is the whole text, known
    // not to fit; the loop stops when no boundary remains (-1).
    for (qsizetype pos = finder.toNextBoundary(); pos > 0 && pos < q.size(); pos = finder.toNextBoundary())
        cuts.push_back(pos);
    // Largest prefix whose width plus the ellipsis fits (prefix widths grow with length).
    std::size_t lo = 0, hi = cuts.size();
    while (lo < hi) {
        // lo counts cuts known to fit and hi bounds them; rounding mid up guarantees progress,
        // e.g. with 5 cuts mid 3 is tried first, giving lo 3 or hi 2.
        const std::size_t mid = (lo + hi + 1) / 2;
        const double w = f.metrics.horizontalAdvance(q.left(cuts[mid - 1]));
        if (w + ellipsis_width <= width + 0.01) lo = mid;
        else hi = mid - 1;
    }
    // Not one grapheme fits before the ellipsis, so the result is the ellipsis alone.
    if (lo == 0) return ellipsis;
    QString prefix = q.left(cuts[lo - 1]);
    // Trailing spaces before the ellipsis look like a mistake.
    while (!prefix.isEmpty() && prefix.back().isSpace()) prefix.chop(1);
    return prefix.toStdString() + ellipsis;
}

const QFont& TextRenderer::font(const TextStyle& style) { return impl_->entry(style).font; }

// Drops every cached run with its elision, mask and prepared text, but keeps the font entries.
void TextRenderer::clear_run_cache() {
    for (auto& f : impl_->fonts) f->runs.clear();
    impl_->run_count = 0;
}

}  // namespace kesu_ui
