#pragma once
// The widget interface. Every operation has a default, so a simple widget overrides only
// `type_name`, `draw` and whatever it reacts to.
//
// Frame loop, all on the UI thread: `handle_event` for each input event; once per frame
// `update`, then (when `take_layout_dirty` says so, or the window changed) `build_layout`,
// `measure` and `apply_layout`, then `draw`. Frames keep coming only while
// `needs_animation_frame` is true; otherwise the host sleeps until input arrives.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kesu_ui/access.h"
#include "kesu_ui/context.h"
#include "kesu_ui/events.h"
#include "kesu_ui/geometry.h"
#include "kesu_ui/layout.h"
#include "kesu_actions/action_definition.h"
#include "kesu_actions/operation.h"
#include "kesu_ui/palette/host.h"
#include "kesu_ui/search/provider.h"

namespace kesu_ui {

// What a text widget offers for review (spell check, automation): its text and caret.
struct TextReview {
    std::string text;
    std::size_t caret = 0;                         // in Unicode scalar values
    std::optional<std::pair<std::size_t, std::size_t>> selection;
};

// A generic action on a widget: a control action, optionally on an item index (menus).
struct WidgetAction {
    ControlAction action = ControlAction::Activate;
    std::optional<std::size_t> index;
};

class Widget {
public:
    virtual ~Widget() = default;

    virtual std::string_view type_name() const = 0;
    virtual void update(FrameContext&) {}

    // ---- layout ----
    // Registers this widget's nodes; by default a leaf, or a column of its children.
    virtual LayoutNodeId build_layout(LayoutTree& tree);
    // The size this widget wants for the offer; by default the offer, or nothing.
    virtual Size measure(SizeOffer offer, LayoutContext&) {
        return {offer.width.value_or(0), offer.height.value_or(0)};
    }
    virtual void apply_layout(const Rect& rect, LayoutContext&) { bounds_ = rect; }
    virtual bool take_layout_dirty() { return false; }

    // ---- painting and input ----
    virtual void draw(PaintContext&) {}
    // True when consumed.
    virtual bool handle_event(const Event&, FrameContext&) { return false; }

    virtual std::vector<const Widget*> children() const { return {}; }
    virtual std::vector<Widget*> children_mut() { return {}; }
    virtual Rect bounds() const { return bounds_; }

    virtual std::optional<CursorShape> cursor_shape(Point) const { return std::nullopt; }
    virtual bool wants_text_input() const { return false; }
    virtual std::optional<Rect> ime_cursor_rect() const { return std::nullopt; }
    virtual bool captures_pointer() const { return false; }
    virtual bool needs_animation_frame() const { return false; }

    // ---- accessibility ----
    virtual std::optional<AccessNode> accessibility() const { return std::nullopt; }
    virtual bool perform_action(const WidgetAction&, FrameContext&) { return false; }
    virtual bool perform_semantic_action(std::string_view, const SemanticArg&, FrameContext&) { return false; }
    virtual std::vector<ControlBinding> control_action_bindings() const { return {}; }
    // Control actions the widget raised itself and wants the host to run (for example a
    // key a child consumed on behalf of its parent); passed on to children by default.
    virtual std::optional<ControlInvocation> take_control_invocation();
    virtual void refresh_control_action_availability();

    // ---- editor state ----
    // True while local edits still wait to be committed to the shared document.
    virtual bool needs_commit() const { return false; }
    // An opaque state (JSON text) to restore the widget's view later (caret, scroll).
    virtual std::optional<std::string> get_state() const { return std::nullopt; }
    virtual bool set_state(std::string_view) { return false; }
    virtual std::optional<TextReview> text_review() const { return std::nullopt; }

    // ---- operations and search, offered to the command palette and automation ----
    virtual std::vector<kesu_actions::OperationType> operation_types() const { return {}; }
    virtual std::vector<palette::WorkspaceActions> workspace_action_specs() const { return {}; }
    virtual kesu_actions::OperationOutcome start_operation(const kesu_actions::OperationId&, kesu_actions::ExecutionMode,
                                                           const kesu_actions::EncodedAction&, FrameContext&) {
        return kesu_actions::outcome::NotHandled{};
    }
    virtual kesu_actions::OperationOutcome execute_operation_now(kesu_actions::ExecutionMode,
                                                                 const kesu_actions::EncodedAction&, FrameContext&) {
        return kesu_actions::outcome::NotHandled{};
    }
    // Polled by the host while a started operation is outstanding.
    virtual kesu_actions::CompletionReport report_operation(const kesu_actions::OperationId&, bool /*cancel_requested*/,
                                                            FrameContext&) {
        return kesu_actions::report::Failed{"unknown-operation", "operation is not known", false};
    }
    virtual std::vector<std::shared_ptr<const search::SearchProvider>> search_providers() const { return {}; }

protected:
    Rect bounds_;
};

using WidgetPtr = std::unique_ptr<Widget>;

// The widget tree's accessibility: `root.accessibility()`, or a plain group holding the
// children's nodes when the widget describes nothing itself.
std::optional<AccessNode> collect_accessibility(const Widget& root);

}  // namespace kesu_ui
