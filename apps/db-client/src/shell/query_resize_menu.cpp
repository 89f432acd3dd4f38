/*
 * Wraps a ContextMenu holding three items and turns the chosen item's index into a ResizeItem kept
 * in chosen_. Clicks, menu events, indexed activation actions and semantic action ids all end in
 * that one slot, which take_chosen empties.
 */
#include "shell/query_resize_menu.h"

namespace dbc {

using namespace kesu_ui;

// Items are pushed in ResizeItem order (0, 1, 2) because the chosen index is cast straight to
// ResizeItem.
QueryResizeMenu::QueryResizeMenu() : menu_(std::string(kId)) {
    menu_.push({"db.increase-query-height", "Increase query height"});
    menu_.push({"db.decrease-query-height", "Decrease query height"});
    menu_.push({"db.reset-query-height", "Reset automatic query height"});
}

void QueryResizeMenu::open(const Rect& anchor, const Rect& within) {
    menu_.open_anchored(anchor, within);
    // Focusing the first item lets arrow keys and Enter work as soon as the menu opens.
    menu_.focus_first_action();
}

bool QueryResizeMenu::click(std::size_t index) {
    if (!menu_.is_open()) return false;
    auto chosen = menu_.click_item(index);
    if (!chosen) return false;
    chosen_ = ResizeItem(*chosen);
    return true;
}

bool QueryResizeMenu::handle_event(const Event& event, FrameContext&) {
    const MenuEventResult result = menu_.handle_event(event);
    if (result.chosen) chosen_ = ResizeItem(*result.chosen);
    return result.consumed;
}

std::optional<AccessNode> QueryResizeMenu::accessibility() const {
    if (!menu_.is_open()) return std::nullopt;
    AccessNode node = menu_.accessibility();
    node.label = "Query editor height";
    return node;
}

bool QueryResizeMenu::perform_action(const WidgetAction& action, FrameContext&) {
    if (action.action != ControlAction::Activate || !action.index) return false;
    return click(*action.index);
}

bool QueryResizeMenu::perform_semantic_action(std::string_view id, const SemanticArg&, FrameContext&) {
    // Ids are matched against the item ids; a match still goes through click, so a closed menu
    // returns false.
    const auto& items = menu_.items();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].id == id) return click(i);
    return false;
}

}  // namespace dbc
