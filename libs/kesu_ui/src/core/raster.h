#pragma once
// A fast path for the common target: a premultiplied ARGB image under a translation or a
// uniform scale (the window's backing image). Text runs and rounded corners are kept as
// coverage masks and blended straight into the image, which costs a fraction of Qt's
// general glyph and path rasterisation. Anything else falls back to QPainter.

#include <cstdint>
#include <optional>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QRect>

#include "kesu_ui/color.h"
#include "kesu_ui/geometry.h"

namespace kesu_ui::raster {

// 8-bit coverage with each row's extent of non-zero pixels, so blending skips empty space.
// Blending walks a whole row extent at once: a glyph row breaks into many short runs, and
// handling each run on its own cost more than the pixels in it.
struct CoverageMask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;
    struct RowExtent {
        int from = 0, to = 0;  // non-zero columns are within [from, to); empty when equal
    };
    std::vector<RowExtent> rows;

    static CoverageMask from_alpha(const QImage& image);
};

struct Target {
    QImage* image = nullptr;
    std::uint32_t* bits = nullptr;  // taken once: QImage::bits() checks for sharing every call
    int words_per_line = 0;
    double scale = 1;     // device pixels per logical pixel
    double dx = 0, dy = 0;  // device translation
    QRect clip;           // device pixels
    int opacity = 255;

    int to_device_x(double x) const;
    int to_device_y(double y) const;
};

// The fast target for the painter's current state, or nullopt when only QPainter will do.
std::optional<Target> fast_target(QPainter& painter, const Rect& logical_clip);

// Blends `color` through the mask with its top-left at device (x, y).
void blend(const Target& target, const CoverageMask& mask, int x, int y, Color color);
// Fills a device rectangle (clipped), blending when the colour is translucent.
void fill(const Target& target, QRect rect, Color color);

// The coverage of a quarter disc of radius `r` (whole device pixels) for one corner:
// 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
const CoverageMask& corner_mask(int r, int corner);

}  // namespace kesu_ui::raster
