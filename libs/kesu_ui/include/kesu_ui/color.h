#pragma once
// 8-bit RGBA colours and the two ways the workspace derives colours from theme roles.

#include <cmath>
#include <cstdint>

namespace kesu_ui {

struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
    static constexpr Color rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) { return {r, g, b, a}; }
    static constexpr Color hex(std::uint32_t rgb) {
        return {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), 255};
    }
    static constexpr Color white() { return {255, 255, 255, 255}; }
    static constexpr Color black() { return {0, 0, 0, 255}; }
    static constexpr Color transparent() { return {0, 0, 0, 0}; }

    // Moves every channel (alpha included) t of the way toward `to`: a + t·(b − a), rounded.
    Color mix(Color to, double t) const {
        auto ch = [t](std::uint8_t a, std::uint8_t b) {
            return std::uint8_t(std::lround(double(a) + t * (double(b) - double(a))));
        };
        return {ch(r, to.r), ch(g, to.g), ch(b, to.b), ch(a, to.a)};
    }
    // Relative luminance in 0..1 (sRGB approximated by a 2.2 power).
    double luminance() const {
        auto lin = [](std::uint8_t c) { return std::pow(double(c) / 255.0, 2.2); };
        return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
    }
    bool operator==(const Color&) const = default;
};

// The colour with its alpha replaced (out of 255).
inline Color with_alpha(Color c, std::uint8_t alpha) {
    c.a = alpha;
    return c;
}

}  // namespace kesu_ui
