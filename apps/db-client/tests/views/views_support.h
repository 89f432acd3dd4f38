#pragma once
#include <algorithm>
// Offscreen painting for the view tests: one QApplication, an image with a Scene on it,
// and pixel probes that compare against the theme's colours.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kesu_ui/color.h"
#include "kesu_ui/geometry.h"
#include "kesu_ui/scene.h"
#include "kesu_ui/text_renderer.h"
#include "kesu_ui/theme.h"
#include "model/query_result.h"

namespace dbc::views_test {

inline void ensure_qt_app() {
    static int argc = 1;
    static char name[] = "dbc_views_test";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

inline kesu_ui::TextRenderer& text_renderer() {
    ensure_qt_app();
    static kesu_ui::TextRenderer text;
    return text;
}

// An image the size of the window, filled with opaque black, and a scene painting on it.
struct Canvas {
    QImage image;
    std::unique_ptr<QPainter> painter;
    std::unique_ptr<kesu_ui::Scene> scene;

    explicit Canvas(int width = 900, int height = 600) : image(width, height, QImage::Format_ARGB32_Premultiplied) {
        ensure_qt_app();
        image.fill(Qt::black);
        painter = std::make_unique<QPainter>(&image);
        scene = std::make_unique<kesu_ui::Scene>(*painter);
    }
    // Ends painting so the image can be read.
    const QImage& done() {
        scene.reset();
        painter.reset();
        return image;
    }
};

// The colour a fill of `c` gives over opaque black.
inline QColor over_black(kesu_ui::Color c) {
    const double a = c.a / 255.0;
    return QColor(int(std::lround(c.r * a)), int(std::lround(c.g * a)), int(std::lround(c.b * a)));
}

inline int distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The colour at the centre of the pixel at (x, y).
inline QColor pixel(const QImage& image, double x, double y) { return image.pixelColor(int(x), int(y)); }

// Whether some pixel inside `rect` is within `tolerance` of `wanted` (text glyph cores).
inline bool any_pixel_near(const QImage& image, const kesu_ui::Rect& rect, QColor wanted, int tolerance = 24) {
    for (int y = int(rect.y0); y < int(rect.y1); ++y) {
        for (int x = int(rect.x0); x < int(rect.x1); ++x) {
            if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) continue;
            if (distance(image.pixelColor(x, y), wanted) <= tolerance) return true;
        }
    }
    return false;
}

// Whether every pixel in `rect` has the same colour (nothing drawn there).
// Only the part of `rect` inside the image is read, so a stray rectangle cannot stall the test.
inline bool is_uniform(const QImage& image, const kesu_ui::Rect& rect) {
    const QColor first = pixel(image, rect.x0, rect.y0);
    const int x0 = std::max(0, int(std::max(rect.x0, -1.0)));
    const int y0 = std::max(0, int(std::max(rect.y0, -1.0)));
    const int x1 = std::min(image.width(), int(std::min(rect.x1, double(image.width()))));
    const int y1 = std::min(image.height(), int(std::min(rect.y1, double(image.height()))));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (image.pixelColor(x, y) != first) return false;
        }
    }
    return true;
}

// With DBC_VIEWS_SNAPSHOTS set to a folder, keeps the picture there for a person to look at.
inline void keep_snapshot(const QImage& image, const std::string& name) {
    const char* dir = std::getenv("DBC_VIEWS_SNAPSHOTS");
    if (dir && *dir) image.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

inline QueryResult result_of(std::vector<std::string> columns, std::vector<Row> rows) {
    QueryResult r;
    r.columns = std::move(columns);
    r.rows = std::move(rows);
    r.returns_rows = true;
    return r;
}

}  // namespace dbc::views_test
