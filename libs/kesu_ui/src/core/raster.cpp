/*
 * Blends solid colours straight into a premultiplied ARGB32 image, either through 8-bit coverage
 * masks or as plain rectangles. fast_target checks that the painter's device, format, composition
 * mode and transform allow this. It captures the pixel pointer, scale, offset, opacity and a
 * whole-pixel device clip. blend and fill then write only inside that clip. blend covers each mask
 * row with AVX2 eight-pixel groups when the processor has them, then SSE2 four-pixel groups and a
 * scalar tail, all rounding alike. corner_mask builds and caches the antialiased quarter discs
 * used for rounded rectangles.
 */
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kesu_ui::raster {
namespace {

// Multiplies the four 8-bit channels of a premultiplied pixel by a/255.
inline std::uint32_t byte_mul(std::uint32_t x, std::uint32_t a) {
    // Red and blue sit 16 bits apart, so one multiply scales both without their carries mixing.
    // Adding the high byte and 0x80 and then shifting by 8 divides by 255 with rounding. Example:
    // 255·128 = 32640; adding 127 and 128 gives 32895, and shifting gives 128.
    std::uint32_t t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    // Alpha and green get the same treatment in the upper bytes, where the result is already in
    // its final position.
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080);
    x &= 0xff00ff00;
    return x | t;
}

inline std::uint32_t premultiplied(Color c, int opacity) {
    // Opacity scales the colour's alpha first, rounded: alpha 200 at opacity 128 gives (25600 +
    // 127) / 255 = 100. The colour is then built with alpha 255 and scaled by that value, so its
    // alpha ends at exactly a and each channel is premultiplied by it.
    const std::uint32_t a = (std::uint32_t(c.a) * std::uint32_t(opacity) + 127) / 255;
    const std::uint32_t argb = (0xffu << 24) | (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b;
    return byte_mul(argb, a);
}

// Source-over for premultiplied pixels: the destination keeps a weight of 255 minus the source
// alpha. When both pixels are premultiplied, the sum stays within a byte.
inline void over(std::uint32_t& dst, std::uint32_t src) { dst = src + byte_mul(dst, 255 - (src >> 24)); }

// The same arithmetic with the four channels spread into 16-bit lanes of one 64-bit word,
// so that one multiplication scales all of them (the blend loop's hot path).
constexpr std::uint64_t lanes = 0x00ff00ff00ff00ffULL;
inline std::uint64_t spread(std::uint32_t x) {
    // Blue lands in 16-bit lane 0, red in lane 1, green in lane 2 and alpha in lane 3 (bits 48 to
    // 55); gather undoes this.
    return (std::uint64_t(x) & 0x00ff00ffULL) | ((std::uint64_t(x) << 24) & 0x00ff00ff00000000ULL);
}
inline std::uint32_t gather(std::uint64_t e) { return std::uint32_t(e & 0x00ff00ffULL) | std::uint32_t((e >> 24) & 0xff00ff00ULL); }
// Rounds exactly as mul_div255 below, so a pixel comes out the same on either path.
inline std::uint64_t lanes_mul(std::uint64_t e, std::uint32_t a) {
    e = e * a + 0x0080008000800080ULL;
    return ((e + ((e >> 8) & lanes)) >> 8) & lanes;
}
inline void over_spread(std::uint32_t& dst, std::uint64_t src_spread, std::uint32_t coverage) {
    // Coverage scales the whole source first, so its alpha lane, read at bit 48, is the effective
    // alpha that weights the destination.
    const std::uint64_t s = lanes_mul(src_spread, coverage);
    const std::uint32_t sa = std::uint32_t(s >> 48);
    dst = gather(s + lanes_mul(spread(dst), 255 - sa));
}

#if defined(__SSE2__)
// x·y/255 per 16-bit lane, rounded (exact for products up to 255·255).
// With t = x·y + 128, (t + (t >> 8)) >> 8 equals the high half of t·257, one multiply
// in place of two shifts and an add.
inline __m128i mul_div255(__m128i x, __m128i y) {
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(128));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}

// Blends four pixels: `src16` is the colour spread over 16-bit lanes (twice), `cov` points at
// four coverage bytes.
inline void blend4(std::uint32_t* dst, __m128i src16, const std::uint8_t* cov) {
    const __m128i zero = _mm_setzero_si128();
    std::uint32_t c4;
    std::memcpy(&c4, cov, 4);
    // Each coverage byte is widened to 16 bits and repeated so that every channel lane of a pixel
    // gets that pixel's coverage. k_lo serves pixels 0 and 1 and k_hi serves pixels 2 and 3,
    // matching the low and high unpacks of the destination.
    __m128i k = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(c4)), zero);  // k0 k1 k2 k3 (16-bit)
    k = _mm_unpacklo_epi16(k, k);                                      // k0 k0 k1 k1 k2 k2 k3 k3
    const __m128i k_lo = _mm_unpacklo_epi32(k, k), k_hi = _mm_unpackhi_epi32(k, k);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
    auto half = [&](__m128i kk, __m128i dd) {
        const __m128i sv = mul_div255(src16, kk);
        // Lane 3 of each pixel is its alpha, since little-endian ARGB words store it last. The two
        // shuffles copy it across that pixel's four lanes.
        __m128i a = _mm_shufflelo_epi16(sv, _MM_SHUFFLE(3, 3, 3, 3));
        a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
        return _mm_add_epi16(sv, mul_div255(dd, _mm_sub_epi16(_mm_set1_epi16(255), a)));
    };
    const __m128i lo = half(k_lo, _mm_unpacklo_epi8(d, zero));
    const __m128i hi = half(k_hi, _mm_unpackhi_epi8(d, zero));
    // packus saturates each lane back to a byte and restores pixel order 0 to 3. The load and
    // store are unaligned, so dst needs no alignment.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(lo, hi));
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
// Defined on x86-64 builds with a GCC-compatible compiler; whether the AVX2 code actually runs is
// decided at run time in blend.
#define KESU_RASTER_AVX2 1
#include <immintrin.h>

// The eight-pixel form of blend4 for processors with AVX2 (checked at run time), with the
// same arithmetic so that either path draws the same pixels.
__attribute__((target("avx2"))) inline __m256i mul_div255_avx2(__m256i x, __m256i y) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, y), _mm256_set1_epi16(128));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

__attribute__((target("avx2"))) inline __m256i over_avx2(__m256i src16, __m256i k, __m256i d) {
    const __m256i sv = mul_div255_avx2(src16, k);
    __m256i a = _mm256_shufflelo_epi16(sv, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm256_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm256_add_epi16(sv, mul_div255_avx2(d, _mm256_sub_epi16(_mm256_set1_epi16(255), a)));
}

// Blends whole groups of eight pixels of a row and returns how many pixels it did.
__attribute__((target("avx2"))) int blend_row_avx2(std::uint32_t* dst, const std::uint8_t* cov, int count,
                                                   std::uint32_t src, bool opaque) {
    const __m256i zero = _mm256_setzero_si256();
    // src16 holds the colour's channels twice in each 128-bit half, so each half covers two
    // pixels.
    const __m256i src16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(src)), zero);
    const __m256i solid = _mm256_set1_epi32(int(src));
    int c = 0;
    for (; c + 8 <= count; c += 8) {
        std::uint64_t c8;
        std::memcpy(&c8, cov + c, 8);
        // Eight zero coverages leave their pixels untouched; eight full ones with an opaque colour
        // simply overwrite them.
        if (c8 == 0) continue;
        auto* p = reinterpret_cast<__m256i*>(dst + c);
        if (c8 == ~std::uint64_t(0) && opaque) {
            _mm256_storeu_si256(p, solid);
            continue;
        }
        // Coverage per 16-bit channel lane, in the order unpack gives the pixels within each
        // 128-bit half: pixels 0,1 | 4,5 and 2,3 | 6,7.
        const __m128i k16 = _mm_unpacklo_epi8(_mm_cvtsi64_si128(std::int64_t(c8)), _mm_setzero_si128());
        const __m256i kk = _mm256_set_m128i(_mm_unpackhi_epi16(k16, k16), _mm_unpacklo_epi16(k16, k16));
        const __m256i d = _mm256_loadu_si256(p);
        const __m256i lo = over_avx2(src16, _mm256_unpacklo_epi32(kk, kk), _mm256_unpacklo_epi8(d, zero));
        const __m256i hi = over_avx2(src16, _mm256_unpackhi_epi32(kk, kk), _mm256_unpackhi_epi8(d, zero));
        // packus also works within each 128-bit half, so lo and hi recombine into pixels 0 to 7 in
        // order.
        _mm256_storeu_si256(p, _mm256_packus_epi16(lo, hi));
    }
    // c is count rounded down to a multiple of eight; the caller finishes the remainder.
    return c;
}
#endif

}  // namespace

// Takes the top byte of each 32-bit pixel, its alpha, as coverage. It records the first and
// one-past-last non-zero column of each row, and an all-zero row keeps the empty extent {0, 0}.
// Example: non-zero alpha at columns 3 to 7 gives {3, 8}. The scanline reads assume 32-bit pixels.
CoverageMask CoverageMask::from_alpha(const QImage& image) {
    CoverageMask m;
    m.width = image.width();
    m.height = image.height();
    m.coverage.resize(std::size_t(m.width) * std::size_t(m.height));
    m.rows.resize(std::size_t(m.height));
    for (int y = 0; y < m.height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::uint8_t* out = m.coverage.data() + std::size_t(y) * std::size_t(m.width);
        int first = -1, last = -1;
        for (int x = 0; x < m.width; ++x) {
            out[x] = std::uint8_t(line[x] >> 24);
            if (out[x]) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first >= 0) m.rows[std::size_t(y)] = {first, last + 1};
    }
    return m;
}

// Rounds to the nearest device pixel: at scale 2 and dx 0, x = 10.3 maps to 21.
int Target::to_device_x(double x) const { return int(std::lround(x * scale + dx)); }
int Target::to_device_y(double y) const { return int(std::lround(y * scale + dy)); }

std::optional<Target> fast_target(QPainter& painter, const Rect& logical_clip) {
    QPaintDevice* device = painter.device();
    // Each early return rejects a case the direct writes cannot reproduce: a device that is not an
    // image, another pixel format, a composition mode other than source-over, or a transform with
    // rotation, shear, unequal axis scales or a non-positive scale.
    if (!device || device->devType() != QInternal::Image) return std::nullopt;
    auto* image = static_cast<QImage*>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied) return std::nullopt;
    if (painter.compositionMode() != QPainter::CompositionMode_SourceOver) return std::nullopt;
    const QTransform t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || std::abs(t.m11() - t.m22()) > 1e-9 || t.m11() <= 0) return std::nullopt;
    Target target;
    target.image = image;
    target.bits = reinterpret_cast<std::uint32_t*>(image->bits());
    // bytesPerLine can include row padding, so rows are stepped by this count rather than by the
    // width.
    target.words_per_line = int(image->bytesPerLine() / 4);
    target.scale = t.m11();
    target.dx = t.dx();
    target.dy = t.dy();
    // Painter opacity in 0..1 becomes 0..255, which scales each colour's alpha in premultiplied.
    target.opacity = int(std::lround(painter.opacity() * 255));
    // The scene's clip in logical pixels, which painter's user space maps to the device.
    const QRectF device_clip = t.mapRect(QRectF(logical_clip.x0, logical_clip.y0, logical_clip.width(), logical_clip.height()));
    // Keeps only device pixels wholly inside the mapped clip. Left and top round up, right and
    // bottom round down, and one is subtracted because QRect's right and bottom are inclusive. The
    // 1e-6 slack stops a value like 99.9999999 from losing a pixel. Example: a device clip from 0
    // to 100 gives columns 0 to 99. The painter's own clip region is not consulted here.
    target.clip = QRect(QPoint(int(std::ceil(device_clip.left() - 1e-6)), int(std::ceil(device_clip.top() - 1e-6))),
                        QPoint(int(std::floor(device_clip.right() + 1e-6)) - 1, int(std::floor(device_clip.bottom() + 1e-6)) - 1))
                      .intersected(image->rect());
    return target;
}

void blend(const Target& target, const CoverageMask& mask, int x, int y, Color color) {
    if (target.opacity <= 0 || color.a == 0) return;
    const std::uint32_t src = premultiplied(color, target.opacity);
    // Only an opaque colour lets full coverage overwrite a pixel without blending.
    const bool opaque = (src >> 24) == 255;
    const std::uint64_t src_wide = spread(src);
    const QRect& clip = target.clip;
    // Only mask rows that land inside the clip are walked: a mask placed at y = -3 with the clip
    // starting at row 0 begins at mask row 3.
    const int first_row = std::max(0, clip.top() - y), end_row = std::min(mask.height, clip.bottom() + 1 - y);
    const int bpl = target.words_per_line;
#if defined(KESU_RASTER_AVX2)
    // Queried once and kept in the function-local static.
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
#endif
#if defined(__SSE2__)
    const __m128i src16 = _mm_unpacklo_epi8(_mm_set1_epi32(int(src)), _mm_setzero_si128());
#endif
    for (int mask_row = first_row; mask_row < end_row; ++mask_row) {
        // Each row's extent, shifted into device columns, is intersected with the clip's columns;
        // rows with no overlap are skipped.
        const CoverageMask::RowExtent& extent = mask.rows[std::size_t(mask_row)];
        const int from = std::max(x + extent.from, clip.left());  // device columns [from, to)
        const int to = std::min(x + extent.to, clip.right() + 1);
        if (from >= to) continue;
        std::uint32_t* dst = target.bits + std::ptrdiff_t(y + mask_row) * bpl;
        // cov starts at the mask column that lands on device column from.
        const std::uint8_t* cov = mask.coverage.data() + std::size_t(mask_row) * std::size_t(mask.width) + std::size_t(from - x);
        int c = from;
#if defined(KESU_RASTER_AVX2)
        // Each pass advances c and cov together and leaves what remains to the next, narrower
        // pass: eight-pixel groups, then four, then single pixels.
        if (has_avx2) {
            const int done = blend_row_avx2(dst + c, cov, to - c, src, opaque);
            c += done;
            cov += done;
        }
#endif
#if defined(__SSE2__)
        for (; c + 4 <= to; c += 4, cov += 4) {
            std::uint32_t c4;
            std::memcpy(&c4, cov, 4);
            if (c4 == 0) continue;  // gaps between glyphs
            if (c4 == 0xffffffffu && opaque) {
                dst[c] = dst[c + 1] = dst[c + 2] = dst[c + 3] = src;
                continue;
            }
            blend4(dst + c, src16, cov);
        }
#endif
        for (; c < to; ++c, ++cov) {
            const std::uint32_t k = *cov;
            if (k == 0) continue;
            if (k == 255 && opaque) dst[c] = src;
            else over_spread(dst[c], src_wide, k);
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
    // QRect's right and bottom are inclusive, hence the +1 end and the <= loops. An opaque colour
    // is written directly; a translucent one is blended pixel by pixel.
    for (int row = rect.top(); row <= rect.bottom(); ++row) {
        std::uint32_t* dst = bits + std::ptrdiff_t(row) * bpl;
        if (opaque) std::fill(dst + rect.left(), dst + rect.right() + 1, src);
        else
            for (int c = rect.left(); c <= rect.right(); ++c) over(dst[c], src);
    }
}

// Masks are cached per (radius, corner) in a static map for the life of the process. std::map does
// not move its elements on insert, so the returned references stay valid.
const CoverageMask& corner_mask(int r, int corner) {
    static std::map<std::pair<int, int>, CoverageMask> cache;
    auto it = cache.find({r, corner});
    if (it != cache.end()) return it->second;
    // n is at least 1, so the image has a pixel even for r = 0.
    const int n = std::max(r, 1);
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);
    // 4×4 samples per pixel against a disc centred on the square's inner corner.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            int inside = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    // The disc is centred at (n, n), the image's bottom-right corner, which is the
                    // inner corner for the top-left orientation.
                    const double px = x + (sx + 0.5) / 4 - n, py = y + (sy + 0.5) / 4 - n;
                    inside += px * px + py * py <= double(r) * r;
                }
            // Coverage is the rounded fraction of the 16 samples that fall inside: 8 samples give
            // (2040 + 8) / 16 = 128.
            image.setPixel(x, y, qRgba(0, 0, 0, (inside * 255 + 8) / 16));
        }
    // Right corners (1 and 3) flip horizontally and bottom corners (2 and 3) vertically, moving
    // the disc centre to the matching inner corner.
    const QImage oriented = image.mirrored(corner == 1 || corner == 3, corner == 2 || corner == 3);
    return cache.emplace(std::pair{r, corner}, CoverageMask::from_alpha(oriented)).first->second;
}

}  // namespace kesu_ui::raster
