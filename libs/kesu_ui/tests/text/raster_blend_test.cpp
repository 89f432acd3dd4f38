// The mask blender takes wide vector, narrow vector and scalar paths depending on where a
// pixel falls in its row; every path must draw exactly what the plain per-pixel formula does.

#include <cstdint>
#include <random>

#include <QImage>
#include <gtest/gtest.h>

#include "../../src/core/raster.h"

namespace kesu_ui::raster {
namespace {

// x·y/255, rounded.
std::uint32_t mul_div255(std::uint32_t x, std::uint32_t y) {
    const std::uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

// One premultiplied channel of the colour at alpha `a`, rounded as the blender's colour setup.
std::uint32_t premultiply(std::uint32_t channel, std::uint32_t a) {
    const std::uint32_t e = channel * a;
    return (e + (e >> 8) + 128) >> 8;
}

QImage random_image(std::mt19937& rng, int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const std::uint32_t a = rng() % 256;
            line[x] = (a << 24) | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | rng() % (a + 1);
        }
    }
    return image;
}

// Coverage with empty, full and partial pixels mixed, as glyph edges have.
QImage random_coverage(std::mt19937& rng, int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int kind = int(rng() % 4);
            line[x] = std::uint32_t(kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256) << 24;
        }
    }
    return image;
}

TEST(RasterBlend, EveryPathMatchesThePerPixelFormula) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        QImage image = random_image(rng, 97, 41);
        QImage expected = image.copy();
        const QImage coverage = random_coverage(rng, int(rng() % 60) + 1, int(rng() % 30) + 1);
        const Color color{std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng()),
                          std::uint8_t(round % 2 ? 255 : rng() % 256)};
        const int ox = int(rng() % 60) - 10, oy = int(rng() % 30) - 5;

        Target target;
        target.image = &image;
        target.bits = reinterpret_cast<std::uint32_t*>(image.bits());
        target.words_per_line = int(image.bytesPerLine() / 4);
        target.clip = QRect(3, 2, 90, 37);
        blend(target, CoverageMask::from_alpha(coverage), ox, oy, color);

        const std::uint32_t src[4] = {premultiply(color.b, color.a), premultiply(color.g, color.a),
                                      premultiply(color.r, color.a), premultiply(255, color.a)};
        for (int y = 0; y < coverage.height(); ++y)
            for (int x = 0; x < coverage.width(); ++x) {
                const int dx = ox + x, dy = oy + y;
                const std::uint32_t k = coverage.pixel(x, y) >> 24;
                if (!target.clip.contains(dx, dy) || k == 0) continue;
                std::uint32_t& d = reinterpret_cast<std::uint32_t*>(expected.scanLine(dy))[dx];
                const std::uint32_t src_alpha = mul_div255(src[3], k);
                std::uint32_t out = 0;
                for (int ch = 0; ch < 4; ++ch)
                    out |= (mul_div255(src[ch], k) + mul_div255((d >> (8 * ch)) & 255, 255 - src_alpha)) << (8 * ch);
                d = out;
            }
        ASSERT_EQ(image, expected) << "round " << round;
    }
}

}  // namespace
}  // namespace kesu_ui::raster
