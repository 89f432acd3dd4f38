// The SQL editor's height: the manual height set by the divider, its keys and drag and the
// resize menu, or automatic. Placement clamps what is stored; nothing here clamps above 0.
#include <algorithm>

#include "model/overloaded.h"
#include "shell/db_client_app.h"

namespace dbc {

using namespace kesu_ui;

void DbClientApp::change_height(double delta, LayoutContext& cx) {
    // Steps from the stored manual height, or from the height last placed while the editor is
    // automatic, so the first step starts where the user sees the editor; e.g. used 120 with delta
    // -24 stores 96.
    const double from = height.manual_height.value_or(height.used_height);
    // Only the floor of 0 is applied here; place_regions clamps the placed height but keeps this
    // stored value as it is.
    height.manual_height = std::max(from + delta, 0.0);
    place_regions(cx);
}

void DbClientApp::set_manual_height(double value, LayoutContext& cx) {
    height.manual_height = std::max(value, 0.0);
    place_regions(cx);
}

void DbClientApp::set_automatic_height(LayoutContext& cx) {
    height.manual_height.reset();
    place_regions(cx);
}

void DbClientApp::open_resize_menu() {
    // The menu is anchored to the divider inside the main region; layout_dirty makes the next
    // frame lay out again with the menu open.
    resize_menu.open(regions.divider, regions.main);
    layout_dirty = true;
}

void DbClientApp::apply_divider_request(const DividerRequest& request, LayoutContext& cx) {
    std::visit(Overloaded{
                   [&](const divider_request::ChangeBy& r) { change_height(r.delta, cx); },
                   [&](const divider_request::ResetAutomatic&) { set_automatic_height(cx); },
                   [&](const divider_request::OpenMenu&) { open_resize_menu(); },
               },
               request);
}

void DbClientApp::apply_resize_item(ResizeItem item, LayoutContext& cx) {
    switch (item) {
        case ResizeItem::Increase: change_height(kHeightStep, cx); break;
        case ResizeItem::Decrease: change_height(-kHeightStep, cx); break;
        case ResizeItem::Reset: set_automatic_height(cx); break;
    }
    layout_dirty = true;
}

void DbClientApp::apply_height_requests(LayoutContext& cx) {
    // Each child's pending request is taken at most once per call, and the divider's request is
    // applied before the menu's choice.
    if (auto request = divider.take_request()) apply_divider_request(*request, cx);
    if (auto item = resize_menu.take_chosen()) apply_resize_item(*item, cx);
}

void DbClientApp::focus_divider() {
    divider.focused = true;
    // Divider focus and editor focus are exclusive, so taking one drops the other.
    editor.editor().set_focused(false);
}

void DbClientApp::focus_editor(bool focused) {
    editor.editor().set_focused(focused);
    // Losing editor focus leaves the divider's focus as it was.
    if (focused) divider.focused = false;
}

}  // namespace dbc
