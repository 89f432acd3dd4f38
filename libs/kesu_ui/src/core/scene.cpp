/*
 * Draws shapes in logical coordinates through a QPainter while tracking the current clip as a
 * logical Rect. Plain and rounded rectangle fills try raster's direct image path first and fall
 * back to QPainter. Strokes, circles, lines and polylines always use QPainter. push_clip and
 * push_opacity each save the painter and push the previous clip onto layers_, and pop_layer
 * restores both, so every push needs a matching pop; the destructor pops any that remain.
 */
#include "kesu_ui/scene.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "raster.h"

namespace kesu_ui {
namespace {

QColor to_qcolor(Color c) { return QColor(c.r, c.g, c.b, c.a); }
QRectF to_qrect(const Rect& r) { return QRectF(r.x0, r.y0, r.width(), r.height()); }

}  // namespace

// Caps the radius at half the shorter side and floors it at zero: a 40 × 20 rect asked for 15 gets
// 10.
double fitted_radius(const Rect& rect, double wanted) {
    return std::max(0.0, std::min(wanted, std::min(rect.width(), rect.height()) / 2));
}

Scene::Scene(QPainter& painter) : painter_(painter) {
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    const QRect window = painter_.window();
    // QRect's right and bottom are inclusive, so one is added to get exclusive edges.
    clip_ = {double(window.left()), double(window.top()), double(window.right() + 1), double(window.bottom() + 1)};
    // With a device, its size divided by the device pixel ratio replaces the window, giving the
    // clip in logical pixels.
    if (painter_.device()) {
        const double dpr = painter_.device()->devicePixelRatioF();
        clip_ = {0, 0, painter_.device()->width() / dpr, painter_.device()->height() / dpr};
    }
}

Scene::~Scene() {
    while (!layers_.empty()) pop_layer();
}

void Scene::fill_rect(const Rect& rect, Color color) {
    // Shapes wholly outside the clip are skipped before any painter work.
    if (color.a == 0 || !rect.intersects(clip_)) return;
    if (auto t = raster::fast_target(painter_, clip_)) {
        // Each edge is rounded on its own, so two rects sharing an edge map to the same device
        // column with neither a gap nor an overlap. A negative size after rounding gives an empty
        // QRect, which fill ignores.
        const int x0 = t->to_device_x(rect.x0), y0 = t->to_device_y(rect.y0);
        const int x1 = t->to_device_x(rect.x1), y1 = t->to_device_y(rect.y1);
        return raster::fill(*t, QRect(QPoint(x0, y0), QSize(x1 - x0, y1 - y0)), color);
    }
    painter_.fillRect(to_qrect(rect), to_qcolor(color));
}

void Scene::fill_rounded_rect(const Rect& rect, double radius, Color color) {
    if (color.a == 0 || !rect.intersects(clip_)) return;
    const double r = fitted_radius(rect, radius);
    // Radii this small draw as a plain rectangle.
    if (r <= 0.01) return fill_rect(rect, color);
    if (auto t = raster::fast_target(painter_, clip_)) {
        // Edges snap to device pixels; the corners come from cached coverage masks.
        const int x0 = t->to_device_x(rect.x0), y0 = t->to_device_y(rect.y0);
        const int x1 = t->to_device_x(rect.x1), y1 = t->to_device_y(rect.y1);
        const int w = x1 - x0, h = y1 - y0;
        // The device radius is capped at half the device width and height so the corner pieces
        // cannot cross.
        const int rd = std::min({int(std::lround(r * t->scale)), w / 2, h / 2});
        if (w <= 0 || h <= 0) return;
        if (rd <= 0) return raster::fill(*t, QRect(x0, y0, w, h), color);
        // The pieces tile the rect without overlap, so a translucent colour is blended once
        // everywhere: a full-height centre band, two side strips between the corners, and four
        // corner masks. Example: 20 × 10 with rd 4 gives 12 × 10, two 4 × 2 strips and four 4 × 4
        // corners, 200 pixels in all.
        raster::fill(*t, QRect(x0 + rd, y0, w - 2 * rd, h), color);
        raster::fill(*t, QRect(x0, y0 + rd, rd, h - 2 * rd), color);
        raster::fill(*t, QRect(x1 - rd, y0 + rd, rd, h - 2 * rd), color);
        raster::blend(*t, raster::corner_mask(rd, 0), x0, y0, color);
        raster::blend(*t, raster::corner_mask(rd, 1), x1 - rd, y0, color);
        raster::blend(*t, raster::corner_mask(rd, 2), x0, y1 - rd, color);
        raster::blend(*t, raster::corner_mask(rd, 3), x1 - rd, y1 - rd, color);
        return;
    }
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(to_qcolor(color));
    painter_.drawRoundedRect(to_qrect(rect), r, r);
}

void Scene::stroke_rect(const Rect& rect, Color color, double width) {
    stroke_rounded_rect(rect, 0, color, width);
}

void Scene::stroke_rounded_rect(const Rect& rect, double radius, Color color, double width) {
    // The cull test widens the rect by the stroke width.
    if (color.a == 0 || !rect.grow(width, width).intersects(clip_)) return;
    // Stroke centred on a rectangle inset by half the width, so the line stays inside `rect`.
    const Rect inner = rect.inset(width / 2);
    // The radius shrinks by half the width so the stroke's outer edge follows the requested
    // radius: radius 8 and width 2 stroke a rect inset by 1 at radius 7.
    const double r = fitted_radius(inner, std::max(0.0, radius - width / 2));
    QPen pen(to_qcolor(color), width);
    pen.setJoinStyle(Qt::RoundJoin);
    painter_.setPen(pen);
    painter_.setBrush(Qt::NoBrush);
    if (r <= 0.01) painter_.drawRect(to_qrect(inner));
    else painter_.drawRoundedRect(to_qrect(inner), r, r);
}

void Scene::fill_circle(Point center, double radius, Color color) {
    // Only a fully transparent colour is skipped; circles, lines and polylines get no clip test.
    if (color.a == 0) return;
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(to_qcolor(color));
    painter_.drawEllipse(QPointF(center.x, center.y), radius, radius);
}

void Scene::stroke_circle(Point center, double radius, Color color, double width) {
    if (color.a == 0) return;
    painter_.setPen(QPen(to_qcolor(color), width));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawEllipse(QPointF(center.x, center.y), radius, radius);
}

void Scene::line(Point from, Point to, Color color, double width) {
    if (color.a == 0) return;
    QPen pen(to_qcolor(color), width);
    // Flat caps make the line end exactly at from and to.
    pen.setCapStyle(Qt::FlatCap);
    painter_.setPen(pen);
    painter_.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
}

void Scene::polyline(const std::vector<Point>& points, Color color, double width) {
    if (color.a == 0 || points.size() < 2) return;
    QPen pen(to_qcolor(color), width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter_.setPen(pen);
    painter_.setBrush(Qt::NoBrush);
    QPolygonF poly;
    for (const Point& p : points) poly << QPointF(p.x, p.y);
    painter_.drawPolyline(poly);
}

void Scene::push_clip(const Rect& rect) {
    // The clip before this push is saved so pop_layer can restore it, and the painter state is
    // saved alongside it.
    layers_.push_back({false, clip_});
    painter_.save();
    clip_ = clip_.intersect(rect);
    // clip_ already includes every outer clip, so replacing the painter's clip with it has the
    // same effect as intersecting.
    painter_.setClipRect(to_qrect(clip_), Qt::ReplaceClip);
}

void Scene::push_opacity(double alpha, const Rect& bounds) {
    // Opacity multiplies into everything drawn in the layer. Shapes that overlap inside one
    // layer blend twice; the layers we draw (pills, fading panels) do not rely on that.
    layers_.push_back({true, clip_});
    painter_.save();
    clip_ = clip_.intersect(bounds);
    painter_.setClipRect(to_qrect(clip_), Qt::ReplaceClip);
    // Opacity multiplies with any outer layer's, so 0.5 inside 0.5 draws at 0.25. fast_target
    // reads the painter's opacity, so the direct path honours it too.
    painter_.setOpacity(painter_.opacity() * std::clamp(alpha, 0.0, 1.0));
}

void Scene::pop_layer() {
    // A pop with no layer left does nothing.
    if (layers_.empty()) return;
    clip_ = layers_.back().saved_clip;
    layers_.pop_back();
    painter_.restore();
}

}  // namespace kesu_ui
