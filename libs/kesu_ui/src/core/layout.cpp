/*
 * Builds a flex-style layout tree in a flat vector and gives each node a rectangle. leaf and
 * container append a node and return its index as the node id, so children are created before the
 * container that lists them. compute stores the root and calls place. place measures each child
 * with natural_size, shares spare main-axis space by grow weight and recurses. placements then
 * walks the placed tree and pairs each widget with its rectangle.
 */
#include "kesu_ui/layout.h"

#include <algorithm>

#include "kesu_ui/context.h"
#include "kesu_ui/widget.h"

namespace kesu_ui {

LayoutNodeId LayoutTree::leaf(Widget* widget, FlexStyle style) {
    nodes_.push_back({style, {}, widget, {}});
    return nodes_.size() - 1;
}

LayoutNodeId LayoutTree::container(FlexStyle style, std::vector<LayoutNodeId> children, Widget* owner) {
    nodes_.push_back({style, std::move(children), owner, {}});
    return nodes_.size() - 1;
}

// Out-of-range ids give an empty Rect instead of reading past the vector.
Rect LayoutTree::rect(LayoutNodeId node) const { return node < nodes_.size() ? nodes_[node].rect : Rect{}; }

// A node's size when nothing stretches it. A leaf asks its widget; a container sums its children
// along its direction, adds gaps and padding, and takes the largest child across. Fixed style
// sizes both narrow the offer and override the result. Children are measured with an empty offer,
// not the parent's. Example: a row of widths 30 and 50 with gap 8 and padding 4 on each side is 30
// + 50 + 8 + 8 = 96 wide.
Size LayoutTree::natural_size(LayoutNodeId id, SizeOffer offer, LayoutContext& cx) const {
    const Node& n = nodes_[id];
    if (n.style.width) offer.width = n.style.width;
    if (n.style.height) offer.height = n.style.height;
    Size size;
    if (n.children.empty()) {
        size = n.widget ? n.widget->measure(offer, cx) : Size{};
    } else {
        const bool row = n.style.direction == FlexDirection::Row;
        // Only reached with at least one child, so size() - 1 cannot wrap.
        const double gaps = n.style.gap * double(n.children.size() - 1);
        for (LayoutNodeId child : n.children) {
            const Size s = natural_size(child, {}, cx);
            if (row) {
                size.width += s.width;
                size.height = std::max(size.height, s.height);
            } else {
                size.height += s.height;
                size.width = std::max(size.width, s.width);
            }
        }
        (row ? size.width : size.height) += gaps;
        size.width += n.style.padding.left + n.style.padding.right;
        size.height += n.style.padding.top + n.style.padding.bottom;
    }
    if (n.style.width) size.width = *n.style.width;
    if (n.style.height) size.height = *n.style.height;
    return size;
}

// Each child is offered the parent's inner cross size, measured, then given its natural main size
// plus a grow share, and placed one after another along the main axis.
void LayoutTree::place(LayoutNodeId id, const Rect& rect, LayoutContext& cx) {
    nodes_[id].rect = rect;
    const Node n = nodes_[id];
    if (n.children.empty()) return;
    const Rect inner{rect.x0 + n.style.padding.left, rect.y0 + n.style.padding.top, rect.x1 - n.style.padding.right,
                     rect.y1 - n.style.padding.bottom};
    const bool row = n.style.direction == FlexDirection::Row;
    const double main = row ? inner.width() : inner.height();
    const double cross = row ? inner.height() : inner.width();

    std::vector<Size> sizes;
    // used starts with the gaps between children; the children's natural main sizes are added
    // below.
    double used = n.style.gap * double(n.children.size() - 1);
    double grow_total = 0;
    for (LayoutNodeId child : n.children) {
        SizeOffer offer;
        if (row) offer.height = cross;
        else offer.width = cross;
        sizes.push_back(natural_size(child, offer, cx));
        used += row ? sizes.back().width : sizes.back().height;
        grow_total += nodes_[child].style.grow;
    }
    // Children that overflow keep their natural sizes, because free is clamped at zero and nothing
    // shrinks.
    const double free = std::max(0.0, main - used);
    double at = row ? inner.x0 : inner.y0;
    for (std::size_t i = 0; i < n.children.size(); ++i) {
        const Node& c = nodes_[n.children[i]];
        double extent = row ? sizes[i].width : sizes[i].height;
        // Spare space is split by grow weight. Example: main 300, widths 100 and 50, gap 10 leave
        // free 140; grows 1 and 3 make extents 135 and 155, which fill 300 with the gap.
        if (grow_total > 0) extent += free * c.style.grow / grow_total;
        double along = row ? sizes[i].height : sizes[i].width;
        double offset = 0;
        // Stretch takes the full cross size. Otherwise along keeps the natural cross size and
        // offset positions it: cross 40 and along 20 give offset 10 for Center and 20 for End.
        switch (n.style.align) {
            case Align::Stretch: along = cross; break;
            case Align::Start: break;
            case Align::Center: offset = (cross - along) / 2; break;
            case Align::End: offset = cross - along; break;
        }
        const Rect r = row ? Rect{at, inner.y0 + offset, at + extent, inner.y0 + offset + along}
                           : Rect{inner.x0 + offset, at, inner.x0 + offset + along, at + extent};
        place(n.children[i], r, cx);
        at += extent + n.style.gap;
    }
}

void LayoutTree::compute(LayoutNodeId root, const Rect& rect, LayoutContext& cx) {
    if (root >= nodes_.size()) return;
    // Only a valid root is stored, so placements stays empty until compute gets one.
    root_ = root;
    place(root, rect, cx);
}

void LayoutTree::collect(LayoutNodeId id, std::vector<std::pair<Widget*, Rect>>& out) const {
    const Node& n = nodes_[id];
    // Children are collected first, so a container's own widget follows its children's in the
    // output.
    for (LayoutNodeId child : n.children) collect(child, out);
    if (n.widget) out.emplace_back(n.widget, n.rect);
}

std::vector<std::pair<Widget*, Rect>> LayoutTree::placements() const {
    std::vector<std::pair<Widget*, Rect>> out;
    if (root_) collect(*root_, out);
    return out;
}

}  // namespace kesu_ui
