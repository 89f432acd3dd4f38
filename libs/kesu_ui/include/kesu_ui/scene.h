#pragma once
// The 2-D scene: drawing commands on a QPainter target (a window's backing store or a QImage).
// Layers nest: `push_clip` and `push_opacity` open one, `pop_layer` closes the latest.

#include <vector>

#include "kesu_ui/color.h"
#include "kesu_ui/geometry.h"

class QPainter;

namespace kesu_ui {

class Scene {
public:
    explicit Scene(QPainter& painter);
    ~Scene();  // closes layers left open
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void fill_rect(const Rect& rect, Color color);
    void fill_rounded_rect(const Rect& rect, double radius, Color color);
    void stroke_rect(const Rect& rect, Color color, double width = 1);
    void stroke_rounded_rect(const Rect& rect, double radius, Color color, double width = 1);
    void fill_circle(Point center, double radius, Color color);
    void stroke_circle(Point center, double radius, Color color, double width = 1);
    void line(Point from, Point to, Color color, double width = 1);
    // Open polyline (chevrons, check marks).
    void polyline(const std::vector<Point>& points, Color color, double width = 1);

    // Everything drawn until the matching pop_layer is clipped to `rect` (and any outer clip).
    void push_clip(const Rect& rect);
    // Everything drawn until the matching pop_layer is composited at `alpha` (0..1).
    // `bounds` limits the layer; drawing outside it is dropped.
    void push_opacity(double alpha, const Rect& bounds);
    void pop_layer();
    std::size_t layer_depth() const { return layers_.size(); }

    // The current clip in logical pixels; empty rectangles cull drawing early.
    const Rect& clip() const { return clip_; }

    QPainter& painter() { return painter_; }

private:
    struct Layer {
        bool opacity = false;
        Rect saved_clip;
    };
    QPainter& painter_;
    std::vector<Layer> layers_;
    Rect clip_;
};

// Largest corner radius that fits: min(wanted, half the shorter side).
double fitted_radius(const Rect& rect, double wanted);

}  // namespace kesu_ui
