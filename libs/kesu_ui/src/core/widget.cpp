/*
 * Recursive defaults for widgets with children. A childless widget becomes a layout leaf and a
 * parent becomes a container over its children's nodes. Control invocations and availability
 * refreshes go depth-first through the children. Accessibility collection keeps the first widget
 * that describes itself and otherwise wraps described descendants in a group.
 */
#include "kesu_ui/widget.h"

namespace kesu_ui {

LayoutNodeId Widget::build_layout(LayoutTree& tree) {
    auto kids = children_mut();
    if (kids.empty()) return tree.leaf(this);
    std::vector<LayoutNodeId> ids;
    for (Widget* child : kids) ids.push_back(child->build_layout(tree));
    FlexStyle column;
    column.grow = 1;
    // Every default container uses this one style with grow 1, and no other fields are set.
    return tree.container(column, std::move(ids), this);
}

std::optional<ControlInvocation> Widget::take_control_invocation() {
    // The first child in order that yields an invocation ends the search, so later children are
    // not asked on this call.
    for (Widget* child : children_mut())
        if (auto invocation = child->take_control_invocation()) return invocation;
    return std::nullopt;
}

void Widget::refresh_control_action_availability() {
    for (Widget* child : children_mut()) child->refresh_control_action_availability();
}

std::optional<AccessNode> collect_accessibility(const Widget& root) {
    if (auto node = root.accessibility()) return node;
    std::vector<AccessNode> kids;
    for (const Widget* child : root.children())
        if (auto node = collect_accessibility(*child)) kids.push_back(std::move(*node));
    // A subtree with nothing to describe adds no node, rather than an empty group.
    if (kids.empty()) return std::nullopt;
    AccessNode group = AccessNode::make(Role::Group, "", std::string(root.type_name()));
    group.bounds = root.bounds();
    return std::move(group).with_children(std::move(kids));
}

}  // namespace kesu_ui
