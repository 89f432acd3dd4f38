#pragma once
// The workspace window: the one widget that fills the window and owns all application
// state. Its data state is the `Workspace` (session, shared document, pending
// confirmation); its visual state is the plain records of shell_state.h. Behaviour is split
// by concern: layout.cpp (metrics, placement, sidebar animation), paint_*.cpp (one region
// each), input.cpp (routing, shortcuts, clicks, wheel), editor_height.cpp (divider, resize
// menu, drag) and accessibility.cpp (tree and semantic actions).
#include <optional>
#include <string>
#include <string_view>

#include "actions/workspace.h"
#include "dialogs/confirmation_panel.h"
#include "dialogs/connection_dialog.h"
#include "kesu_ui/widget.h"
#include "kesu_ui/widgets/empty_state.h"
#include "shell/query_divider.h"
#include "shell/query_editor_child.h"
#include "shell/query_resize_menu.h"
#include "shell/shell_state.h"
#include "views/workspace_views.h"

namespace dbc {

class DbClientApp final : public kesu_ui::Widget {
public:
    DbClientApp(Session session, mergedoc::Document& document, kesu_actions::DocumentDispatcher& dispatcher,
                bool demo_mode);

    // ---- data state ----
    Workspace workspace;
    // One-shot request, consumed by the next update, to open the connection dialog.
    bool open_connection_dialog = false;

    // ---- visual state ----
    ShellMetrics metrics;
    ShellRegions regions;
    HitLists hits;
    PointerState pointer;
    SidebarState sidebar;
    StatusPillState pill;
    EditorHeightState height;
    bool snippets_open = false;
    bool layout_dirty = true;

    // ---- the grids, the structure view and the schema tree ----
    WorkspaceViews views;

    // ---- panels over the workspace (modal_panels.cpp) ----
    ConnectionDialog connection_dialog;
    ConfirmationPanel confirmation;

    // ---- children ----
    QueryEditorChild editor;
    QueryDivider divider;
    QueryResizeMenu resize_menu;
    kesu_ui::EmptyState empty_state;

    Session& session() { return workspace.session; }
    const Session& session() const { return workspace.session; }
    bool has_connections() const { return !workspace.session.connections.empty(); }
    bool on_query_tab() const { return workspace.session.tab == ResultsTab::Query; }
    bool is_wide() const { return regions.bounds.width() >= kWideWindow; }

    // ---- layout.cpp ----
    ShellMetrics compute_metrics(kesu_ui::TextRenderer& text, const kesu_ui::Theme& theme) const;
    // Animates the sidebar and places every region from `regions.bounds`.
    void place_regions(kesu_ui::LayoutContext& cx);
    double sidebar_target() const;
    double sidebar_reveal() const;
    bool sidebar_animating() const;
    // Wide: revealed past half; narrow: shown by the user's choice.
    bool sidebar_interactive() const;
    bool sidebar_toggle_shown() const;
    // The start-state rule: shown and fully revealed from 820 wide, hidden below.
    void apply_start_sidebar(double window_width);

    // ---- editor_height.cpp ----
    void change_height(double delta, kesu_ui::LayoutContext& cx);
    void set_manual_height(double value, kesu_ui::LayoutContext& cx);
    void set_automatic_height(kesu_ui::LayoutContext& cx);
    void open_resize_menu();
    void apply_divider_request(const DividerRequest& request, kesu_ui::LayoutContext& cx);
    void apply_resize_item(ResizeItem item, kesu_ui::LayoutContext& cx);
    // Applies what the divider and the resize menu asked for since the last call.
    void apply_height_requests(kesu_ui::LayoutContext& cx);
    void focus_divider();
    void focus_editor(bool focused);

    // ---- input.cpp ----
    void toggle_sidebar();
    void select_tab(ResultsTab tab, kesu_ui::LayoutContext& cx);
    void toggle_snippets() { snippets_open = !snippets_open; }
    // Replaces the shared document's editor text and takes it into the editor at once.
    void set_editor_text(std::string_view sql);
    void request_connection_dialog() { open_connection_dialog = true; }

    // ---- modal_panels.cpp ----
    // While the dialog is open every event is its own.
    bool handle_dialog_event(const kesu_ui::Event& event, kesu_ui::FrameContext& cx);
    // Only "db.modal." ids reach the dialog; everything else is refused while it is open.
    bool perform_dialog_action(std::string_view id, const kesu_ui::SemanticArg& arg);
    // Save hands the profile to the workspace: password in memory, AddConnection, connect.
    void apply_dialog_outcome(const DialogOutcome& outcome);
    void apply_confirm_choice(ConfirmChoice choice);
    // The confirmation panel, then the dialog, over everything else.
    void paint_modal_panels(kesu_ui::PaintContext& cx);
    std::optional<kesu_ui::AccessNode> confirmation_accessibility() const;

    // ---- kesu_ui::Widget ----
    std::string_view type_name() const override { return "DbClientApp"; }
    void update(kesu_ui::FrameContext& cx) override;
    kesu_ui::LayoutNodeId build_layout(kesu_ui::LayoutTree& tree) override;
    kesu_ui::Size measure(kesu_ui::SizeOffer offer, kesu_ui::LayoutContext& cx) override;
    void apply_layout(const kesu_ui::Rect& rect, kesu_ui::LayoutContext& cx) override;
    bool take_layout_dirty() override;
    void draw(kesu_ui::PaintContext& cx) override;
    bool handle_event(const kesu_ui::Event& event, kesu_ui::FrameContext& cx) override;
    std::vector<const kesu_ui::Widget*> children() const override;
    std::vector<kesu_ui::Widget*> children_mut() override;
    std::optional<kesu_ui::CursorShape> cursor_shape(kesu_ui::Point p) const override;
    bool wants_text_input() const override;
    std::optional<kesu_ui::Rect> ime_cursor_rect() const override;
    bool captures_pointer() const override;
    bool needs_animation_frame() const override;
    std::optional<kesu_ui::AccessNode> accessibility() const override;
    bool perform_action(const kesu_ui::WidgetAction& action, kesu_ui::FrameContext& cx) override;
    bool perform_semantic_action(std::string_view id, const kesu_ui::SemanticArg& arg, kesu_ui::FrameContext& cx) override;
    bool needs_commit() const override { return editor.needs_commit(); }
    std::optional<std::string> get_state() const override { return editor.get_state(); }
    bool set_state(std::string_view state) override { return editor.set_state(state); }
    std::optional<kesu_ui::TextReview> text_review() const override { return editor.text_review(); }

    std::vector<kesu_actions::OperationType> operation_types() const override { return workspace.operation_types(); }
    std::vector<kesu_ui::palette::WorkspaceActions> workspace_action_specs() const override {
        return workspace.workspace_action_specs();
    }
    kesu_actions::OperationOutcome start_operation(const kesu_actions::OperationId& id, kesu_actions::ExecutionMode mode,
                                                   const kesu_actions::EncodedAction& action,
                                                   kesu_ui::FrameContext& cx) override;
    kesu_actions::OperationOutcome execute_operation_now(kesu_actions::ExecutionMode mode,
                                                         const kesu_actions::EncodedAction& action,
                                                         kesu_ui::FrameContext& cx) override;
    kesu_actions::CompletionReport report_operation(const kesu_actions::OperationId& id, bool cancel_requested,
                                                    kesu_ui::FrameContext& cx) override;
    std::vector<std::shared_ptr<const kesu_ui::search::SearchProvider>> search_providers() const override {
        return workspace.search_providers();
    }

private:
    ChildSetKey child_set() const;
    void take_operation_effects();
    std::optional<ChildSetKey> laid_out_children_;
};

// A layout context for work that runs outside a layout pass (events, semantic actions).
kesu_ui::LayoutContext layout_context(const kesu_ui::FrameContext& cx);
kesu_ui::LayoutContext layout_context(const kesu_ui::PaintContext& cx);

}  // namespace dbc
