#include "raster.h"

#include <cmath>
#include <map>

namespace kesu_ui::raster {
namespace {

// Multiplies the four 8-bit channels of a premultiplied pixel by a/255.
inline std::uint32_t byte_mul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

inline std::uint32_t premultiplied(Color c, int opacity) {
    const std::uint32_t a = (std::uint32_t(c.a) * std::uint32_t(opacity) + 127) / 255;
    const std::uint32_t argb = (0xffu << 24) | (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b;
    return byte_mul(argb, a);
}

inline void over(std::uint32_t& dst, std::uint32_t src) { dst = src + byte_mul(dst, 255 - (src >> 24)); }

}  // namespace

CoverageMask CoverageMask::from_alpha(const QImage& image) {
    CoverageMask m;
    m.width = image.width();
    m.height = image.height();
    m.coverage.resize(std::size_t(m.width) * std::size_t(m.height));
    for (int y = 0; y < m.height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        int start = -1;
        for (int x = 0; x <= m.width; ++x) {
            const std::uint8_t a = x < m.width ? std::uint8_t(line[x] >> 24) : 0;
            if (x < m.width) m.coverage[std::size_t(y) * std::size_t(m.width) + std::size_t(x)] = a;
            if (a && start < 0) start = x;
            if (!a && start >= 0) {
                m.spans.push_back({y, start, x - start});
                start = -1;
            }
        }
    }
    return m;
}

int Target::to_device_x(double x) const { return int(std::lround(x * scale + dx)); }
int Target::to_device_y(double y) const { return int(std::lround(y * scale + dy)); }

std::optional<Target> fast_target(QPainter& painter, const Rect& logical_clip) {
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image) return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied) return std::nullopt;
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver) return std::nullopt;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || std::abs(t.m11() - t.m22()) > 1e-9 || t.m11() <= 0) return std::nullopt;
    Target target;
    target.image = image;
    target.bits = reinterpret_cast<std::uint32_t*>(image->bits());
    target.words_per_line = int(image->bytesPerLine() / 4);
    target.scale = t.m11();
    target.dx = t.dx();
    target.dy = t.dy();
    target.opacity = int(std::lround(painter.opacity() * 255));
    // The scene's clip in logical pixels, which painter's user space maps to the device.
    const QRectF device_clip = t.mapRect(QRectF(logical_clip.x0, logical_clip.y0, logical_clip.width(), logical_clip.height()));
    target.clip = QRect(QPoint(int(std::ceil(device_clip.left() - 1e-6)), int(std::ceil(device_clip.top() - 1e-6))),
                        QPoint(int(std::floor(device_clip.right() + 1e-6)) - 1, int(std::floor(device_clip.bottom() + 1e-6)) - 1))
                      .intersected(image->rect());
    return target;
}

void blend(const Target& target, const CoverageMask& mask, int x, int y, Color color) {
    if (target.opacity <= 0 || color.a == 0) return;
    const std::uint32_t src = premultiplied(color, target.opacity);
    const bool opaque = (src >> 24) == 255;
    const QRect& clip = target.clip;
    const int bpl = target.words_per_line;
    std::uint32_t* bits = target.bits;
    for (const CoverageMask::Span& s : mask.spans) {
        const int row = y + s.row;
        if (row < clip.top() || row > clip.bottom()) continue;
        int from = x + s.x, to = x + s.x + s.length;  // device columns [from, to)
        if (from < clip.left()) from = clip.left();
        if (to > clip.right() + 1) to = clip.right() + 1;
        if (from >= to) continue;
        std::uint32_t* dst = bits + std::ptrdiff_t(row) * bpl;
        const std::uint8_t* cov = mask.coverage.data() + std::size_t(s.row) * std::size_t(mask.width) + std::size_t(from - x);
        for (int c = from; c < to; ++c, ++cov) {
            const std::uint32_t k = *cov;
            if (k == 255) {
                if (opaque) dst[c] = src;
                else over(dst[c], src);
            } else {
                over(dst[c], byte_mul(src, k));
            }
        }
    }
}

void fill(const Target& target, QRect rect, Color color) {
    rect = rect.intersected(target.clip);
    if (rect.isEmpty() || color.a == 0 || target.opacity <= 0) return;
    const std::uint32_t src = premultiplied(color, target.opacity);
    const int bpl = target.words_per_line;
    std::uint32_t* bits = target.bits;
    const bool opaque = (src >> 24) == 255;
    for (int row = rect.top(); row <= rect.bottom(); ++row) {
        std::uint32_t* dst = bits + std::ptrdiff_t(row) * bpl;
        if (opaque) std::fill(dst + rect.left(), dst + rect.right() + 1, src);
        else
            for (int c = rect.left(); c <= rect.right(); ++c) over(dst[c], src);
    }
}

const CoverageMask& corner_mask(int r, int corner) {
    static std::map<std::pair<int, int>, CoverageMask> cache;
    auto it = cache.find({r, corner});
    if (it != cache.end()) return it->second;
    const int n = std::max(r, 1);
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    // 4×4 samples per pixel against a disc centred on the square's inner corner.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double px = x + (sx + 0.5) / 4 - n, py = y + (sy + 0.5) / 4 - n;
                    inside += px * px + py * py <= double(r) * r;
                }
            image.setPixel(x, y, qRgba(0, 0, 0, (inside * 255 + 8) / 16));
        }
    const QImage oriented = image.mirrored(corner == 1 || corner == 3, corner == 2 || corner == 3);
    return cache.emplace(std::pair{r, corner}, CoverageMask::from_alpha(oriented)).first->second;
}

}  // namespace kesu_ui::raster
