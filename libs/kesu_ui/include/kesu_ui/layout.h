#pragma once
// A small flexbox: containers lay their children out in a row or a column, with fixed sizes,
// measured sizes (leaves ask their widget) and grow factors. Widgets register their nodes in
// `build_layout`; the host computes the tree for the window and hands each widget its
// rectangle through `apply_layout` (children before their parent, so a parent that places
// children by hand has the last word).

#include <cstddef>
#include <optional>
#include <vector>

#include "kesu_ui/geometry.h"

namespace kesu_ui {

class Widget;
struct LayoutContext;

using LayoutNodeId = std::size_t;

enum class FlexDirection { Row, Column };
enum class Align { Stretch, Start, Center, End };

struct Edges {
    double left = 0, top = 0, right = 0, bottom = 0;
};

struct FlexStyle {
    FlexDirection direction = FlexDirection::Column;
    std::optional<double> width;   // fixed size; otherwise measured (leaves) or summed (containers)
    std::optional<double> height;
    double grow = 0;               // share of the free space along the parent's main axis
    double gap = 0;                // between children
    Edges padding;
    Align align = Align::Stretch;  // cross axis
};

// What a measuring leaf is offered: a definite size or nothing.
struct SizeOffer {
    std::optional<double> width;
    std::optional<double> height;
};

class LayoutTree {
public:
    // A node whose size comes from `widget->measure` (unless the style fixes it).
    LayoutNodeId leaf(Widget* widget, FlexStyle style = {});
    LayoutNodeId container(FlexStyle style, std::vector<LayoutNodeId> children, Widget* owner = nullptr);

    // Places `root` into `rect` and every node below it.
    void compute(LayoutNodeId root, const Rect& rect, LayoutContext& cx);
    Rect rect(LayoutNodeId node) const;
    // Widgets with their computed rectangles, children before parents.
    std::vector<std::pair<Widget*, Rect>> placements() const;
    std::size_t size() const { return nodes_.size(); }
    void clear() { nodes_.clear(); }

private:
    struct Node {
        FlexStyle style;
        std::vector<LayoutNodeId> children;
        Widget* widget = nullptr;
        Rect rect;
    };
    Size natural_size(LayoutNodeId id, SizeOffer offer, LayoutContext& cx) const;
    void place(LayoutNodeId id, const Rect& rect, LayoutContext& cx);
    void collect(LayoutNodeId id, std::vector<std::pair<Widget*, Rect>>& out) const;
    std::vector<Node> nodes_;
    std::optional<LayoutNodeId> root_;
};

}  // namespace kesu_ui
