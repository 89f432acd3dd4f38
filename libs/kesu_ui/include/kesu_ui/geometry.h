/*
 * Logical-pixel value types; Rect keeps two corners, and its helpers derive the rest from them:
 * grow is a negative inset, and intersect never clamps, so disjoint rectangles give an inverted
 * result that is_empty reports.
 */
#pragma once
// Logical-pixel geometry: 64-bit floats, rectangles as (x0, y0, x1, y1).

#include <algorithm>

namespace kesu_ui {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;

    static Rect from_origin_size(Point origin, Size size) {
        return {origin.x, origin.y, origin.x + size.width, origin.y + size.height};
    }
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    Size size() const { return {width(), height()}; }
    Point origin() const { return {x0, y0}; }
    Point center() const { return {(x0 + x1) / 2, (y0 + y1) / 2}; }
    // True for zero or negative width or height, which covers inverted results of intersect.
    bool is_empty() const { return x1 <= x0 || y1 <= y0; }
    // Half-open on the far edges so that adjacent rectangles never both claim a point.
    bool contains(Point p) const { return p.x >= x0 && p.x < x1 && p.y >= y0 && p.y < y1; }
    Rect inset(double dx, double dy) const { return {x0 + dx, y0 + dy, x1 - dx, y1 - dy}; }
    Rect inset(double d) const { return inset(d, d); }
    Rect grow(double dx, double dy) const { return inset(-dx, -dy); }
    // (0,0,10,10) with (20,0,30,10) gives (20,0,10,10), whose width is -10, so intersects is
    // false.
    Rect intersect(const Rect& o) const {
        return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    }
    bool intersects(const Rect& o) const { return !intersect(o).is_empty(); }
    bool operator==(const Rect&) const = default;
};

}  // namespace kesu_ui
