/*
 * Command palette overlay: a model holds the stages (Results, Actions, Argument, Confirm, Running,
 * Outcome, Closed), and this widget turns keys, pointer, wheel, IME and semantic actions into
 * model calls, then paints the current stage and describes it as an accessibility tree. After each
 * call that can change the stage, sync_inputs moves keyboard focus and resets the text inputs.
 * Layout is recomputed on each draw from the window rectangle. row_rect is the geometry shared by
 * drawing, hit-testing and accessibility, and it depends on first_visible_, which compute_layout
 * moves so the selected row stays inside the visible_rows window.
 */
#include "kesu_ui/palette/command_palette.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "kesu_ui/app.h"
#include "kesu_ui/scene.h"
#include "kesu_ui/surfaces.h"
#include "kesu_ui/text_renderer.h"
#include "kesu_ui/theme.h"
#include "../text/utf8.h"

namespace kesu_ui::palette {
namespace {

// Sizes in logical pixels; compute_layout keeps the panel width between 200 and this maximum.
constexpr double panel_max_width = 640;
constexpr double input_height = 40;
constexpr double line_height = 20;
constexpr double padding = 12;
// Rows shown at once; PageUp and PageDown also move the selection by this many.
constexpr std::size_t visible_rows = 8;

// Ids of accessibility nodes and semantic actions; a result row is addressed as result_prefix
// followed by the row's key, an action as action_prefix followed by its name.
constexpr std::string_view palette_id = "kesu.palette";
constexpr std::string_view query_id = "kesu.palette.query";
constexpr std::string_view argument_id = "kesu.palette.argument";
constexpr std::string_view result_prefix = "kesu.palette.result:";
constexpr std::string_view action_prefix = "kesu.palette.action:";
constexpr std::string_view confirm_id = "kesu.palette.confirm";
constexpr std::string_view back_id = "kesu.palette.back";
constexpr std::string_view status_id = "kesu.palette.status";

// Control+K without Shift, or Control+Shift+P, with Alt not held; both letter cases are accepted.
// The same shortcut opens and closes the palette.
bool is_open_shortcut(const KeyEvent& key) {
    if (!key.modifiers.control || key.modifiers.alt || key.released) return false;
    if (!key.modifiers.shift) return key.text == "k" || key.text == "K";
    return key.text == "p" || key.text == "P";
}

// Key hints for the footer; the return after the switch covers values outside the enum.
std::string_view hint_for(Stage stage) {
    switch (stage) {
        case Stage::Results: return "Enter run · Tab actions · ↑↓ choose · Esc close";
        case Stage::Actions: return "Enter run · ↑↓ choose · Esc back";
        case Stage::Argument: return "Enter run · Esc back";
        case Stage::Confirm: return "Enter confirm · Esc back";
        case Stage::Running: return "Esc cancel";
        case Stage::Outcome: return "Enter or Esc close";
        case Stage::Closed: return "";
    }
    return "";
}

Color tone_color(const Theme& theme, Tone tone) {
    switch (tone) {
        case Tone::Progress: return theme.colors.info;
        case Tone::Success: return theme.colors.success;
        case Tone::Danger: return theme.colors.danger;
        case Tone::Neutral: return theme.colors.muted;
    }
    return theme.colors.muted;
}

}  // namespace

// The inputs carry the same ids that accessibility() reports for them and that
// perform_semantic_action compares against.
CommandPalette::CommandPalette(std::shared_ptr<PaletteHost> host)
    : model_(std::move(host)),
      query_input_(TextInput::local().with_id(std::string(query_id)).with_text_size(15)),
      argument_input_(TextInput::local().with_id(std::string(argument_id)).with_text_size(14)) {}

void CommandPalette::open() {
    model_.open();
    sync_inputs();
}

void CommandPalette::close() {
    model_.close();
    sync_inputs();
}

// Puts keyboard focus where the current stage takes text, and starts each stage fresh.
void CommandPalette::sync_inputs() {
    Stage stage = model_.stage();
    // Nothing is reset while the stage stays the same, so typed text survives the repeated calls
    // from update and the event handlers.
    if (stage == seen_stage_) return;
    // Entering Argument clears the field, so text typed for one action never carries into the
    // next.
    if (stage == Stage::Argument) argument_input_.set_text("");
    // On opening or closing, the input takes the model's query and the list scrolls back to the
    // top.
    if (stage == Stage::Closed || seen_stage_ == Stage::Closed) {
        query_input_.set_text(model_.query());
        first_visible_ = 0;
    }
    query_input_.set_focused(stage == Stage::Results);
    argument_input_.set_focused(stage == Stage::Argument);
    seen_stage_ = stage;
}

// Keeps the input text and the model's query equal; the list scrolls to the top because the rows
// may change with the query.
void CommandPalette::set_query(std::string text) {
    query_input_.set_text(text);
    model_.set_query(std::move(text));
    first_visible_ = 0;
}

void CommandPalette::submit() {
    // The argument stays in the input while it is typed and is handed to the model only here, just
    // before activation.
    if (model_.stage() == Stage::Argument) model_.set_argument(argument_input_.text());
    model_.activate();
    sync_inputs();
}

// Only Results and Actions have a list; every other stage gives 0, so row_rect and the pointer
// hit-tests find no rows there.
std::size_t CommandPalette::list_size() const {
    if (model_.stage() == Stage::Actions) return model_.actions().size();
    if (model_.stage() == Stage::Results) return model_.rows().size();
    return 0;
}

void CommandPalette::update(FrameContext& cx) {
    now_ = cx.now;
    // Until apply_layout has run, bounds_ is empty and the window rectangle is taken from the
    // frame's window size.
    if (bounds_.is_empty()) window_ = Rect{0, 0, cx.window_size.width, cx.window_size.height};
    // Polled even while closed: the host forgets an operation only once it has reported.
    bool was_running = model_.operation_running();
    model_.poll();
    sync_inputs();
    // A frame is requested when an operation starts or stops running; while it runs,
    // needs_animation_frame keeps frames coming for the pulsing dot.
    if (was_running != model_.operation_running()) cx.app.request_frame();
}

bool CommandPalette::needs_animation_frame() const { return model_.operation_running(); }

void CommandPalette::apply_layout(const Rect& rect, LayoutContext&) {
    bounds_ = rect;
    window_ = rect;
}

void CommandPalette::compute_layout(TextRenderer&, const Theme&) {
    // Example: in a 1000-wide window the width is min(640, 952) = 640, so x0 is 180 from the left
    // edge; in a 200-wide window 152 is raised to 200 and x0 stays at the edge.
    const double width = std::max(200.0, std::min(panel_max_width, window_.width() - 48));
    const double x0 = window_.x0 + std::max(0.0, (window_.width() - width) / 2);
    // The panel starts 12% of the window height down, but never closer than 24 to the top.
    const double y0 = window_.y0 + std::max(24.0, window_.height() * 0.12);
    input_rect_ = Rect{x0 + padding, y0 + padding, x0 + width - padding, y0 + padding + input_height};

    double body = 0;
    const Stage stage = model_.stage();
    std::size_t count = list_size();
    if (stage == Stage::Results || stage == Stage::Actions) {
        std::size_t shown = std::min(count, visible_rows);
        std::size_t selected = model_.selected();
        // Scrolls so the selection is visible: with 20 rows, selection 10 and first_visible_ 0,
        // first_visible_ becomes 10 + 1 - 8 = 3, showing rows 3 to 10.
        if (selected < first_visible_) first_visible_ = selected;
        if (selected >= first_visible_ + visible_rows) first_visible_ = selected + 1 - visible_rows;
        // After the list shrinks, the window is pulled back so it never runs past the end; with an
        // empty list, shown is 0 and first_visible_ becomes 0. count is never below shown, so the
        // subtraction cannot wrap.
        if (first_visible_ + shown > count) first_visible_ = count - shown;
        // In Actions, one text line above the list holds the "Actions ·" title.
        double header = stage == Stage::Actions ? line_height : 0;
        list_rect_ = Rect{x0, input_rect_.y1 + padding + header, x0 + width,
                          input_rect_.y1 + padding + header + row_height_ * static_cast<double>(shown)};
        // At least one row's height is kept, so an empty list still leaves room for the "No
        // results" line.
        body = header + row_height_ * static_cast<double>(std::max<std::size_t>(shown, 1));
    } else {
        // Other stages have no list: list_rect_ has zero height, and the body holds two text
        // lines, plus 36 for the argument box in Argument.
        list_rect_ = Rect{x0, input_rect_.y1, x0 + width, input_rect_.y1};
        body = stage == Stage::Argument ? line_height * 2 + 36 : line_height * 2;
    }
    // The footer fits two lines, status and hints; draw places them from the panel's bottom edge.
    const double footer = line_height * 2 + 8;  // status and key hints, a little apart from the list
    panel_ = Rect{x0, y0, x0 + width, input_rect_.y1 + padding + body + padding + footer};
}

std::optional<Rect> CommandPalette::row_rect(std::size_t index) const {
    // A row has a rectangle only if it is in the list and inside the visible window; scrolled-out
    // rows give nullopt, and draw_row, hit-tests and accessibility bounds then skip them.
    if (index < first_visible_ || index >= first_visible_ + visible_rows || index >= list_size()) return std::nullopt;
    double y = list_rect_.y0 + row_height_ * static_cast<double>(index - first_visible_);
    return Rect{list_rect_.x0 + padding / 2, y, list_rect_.x1 - padding / 2, y + row_height_};
}

void CommandPalette::draw(PaintContext& cx) {
    if (!model_.is_open()) return;
    const Theme& theme = cx.theme;
    const Colors& c = theme.colors;
    // Layout is computed while drawing, so the next pointer event is tested against the rectangles
    // of the last drawn frame.
    compute_layout(cx.text, theme);
    Scene& scene = cx.scene;

    // The scrim covers the whole window behind the panel.
    scene.fill_rect(window_, c.scrim);
    edge_outline(scene, theme, panel_, theme.sizes.radius_lg);
    panel_ground(scene, theme, panel_, theme.sizes.radius_lg);
    panel_border(scene, theme, panel_, theme.sizes.radius_lg);

    // Query box.
    card(scene, theme, input_rect_, theme.sizes.radius_md, model_.stage() == Stage::Results);
    Rect text_area = input_rect_.inset(padding, 0);
    // Centers the input's text vertically in the 40-high query box.
    text_area.y0 = input_rect_.y0 + (input_height - query_input_.content_height(cx.text)) / 2;
    text_area.y1 = text_area.y0 + query_input_.content_height(cx.text);
    query_input_.apply_layout_external(text_area);
    // The placeholder shows only while the query is empty in Results and is drawn under the
    // input's own text.
    if (model_.query().empty() && model_.stage() == Stage::Results)
        cx.text.draw_text(scene, "Search or run a command…", with_alpha(c.muted, 170), text_area.origin(), text_area.width(), 15);
    query_input_.draw(scene, cx.text, theme);

    const double x0 = panel_.x0 + padding;
    const double width = panel_.width() - 2 * padding;
    double y = input_rect_.y1 + padding;
    const Stage stage = model_.stage();

    auto draw_row = [&](std::size_t index, const std::string& title, const std::string& subtitle,
                        const std::string& right, Color title_color, Color right_color) {
        auto rect = row_rect(index);
        if (!rect) return;
        if (index == model_.selected()) scene.fill_rounded_rect(*rect, theme.sizes.radius_md, with_alpha(c.accent, 70));
        // The right-hand label is cut to at most 40% of the content width, and the title gets what
        // remains after padding.
        double right_width = right.empty() ? 0 : std::min(width * 0.4, cx.text.measure(11.5, right).width);
        double text_width = rect->width() - 2 * padding - (right_width > 0 ? right_width + padding : 0);
        TextStyle title_style{13.5, FontFamily::Sans, FontWeight::Medium};
        cx.text.draw_text(scene, title, title_color, {rect->x0 + padding, rect->y0 + 5}, text_width, title_style);
        if (!subtitle.empty())
            cx.text.draw_text(scene, subtitle, c.muted, {rect->x0 + padding, rect->y0 + 24}, text_width, 12);
        if (!right.empty())
            cx.text.draw_text(scene, right, right_color, {rect->x1 - padding - right_width, rect->y0 + 6}, right_width, 11.5);
    };

    if (stage == Stage::Results) {
        if (model_.rows().empty())
            cx.text.draw_text(scene, "No results", c.muted, {x0, y + 12}, width, 13);
        // Every row is passed in; draw_row leaves out the ones row_rect puts outside the visible
        // window.
        for (std::size_t i = 0; i < model_.rows().size(); ++i) {
            const auto& row = model_.rows()[i];
            draw_row(i, row.title, row.subtitle, fmt::format("{} · {}", kind_label(row.kind), row.source), c.text, c.muted);
        }
    } else if (stage == Stage::Actions) {
        const PaletteRow* row = model_.actions_row();
        cx.text.draw_text(scene, fmt::format("Actions · {}", row ? row->title : ""), c.muted, {x0, y}, width, 12);
        for (std::size_t i = 0; i < model_.actions().size(); ++i) {
            const auto& action = model_.actions()[i];
            // An unavailable action shows its reason; otherwise an action that takes text names
            // what it asks for.
            std::string subtitle = action.unavailable     ? action.unavailable->message
                                   : action.text_argument ? fmt::format("Asks for {}", action.text_argument->label)
                                                          : std::string{};
            // Unavailable actions are drawn dimmed; the "Destructive" tag always uses the danger
            // color.
            draw_row(i, action.label, subtitle, action.is_destructive ? "Destructive" : "",
                     action.is_available() ? c.text : with_alpha(c.muted, 150), c.danger);
        }
    } else if (stage == Stage::Argument) {
        auto asked = model_.asked_argument();
        const kesu_actions::ActionSpec* action = model_.pending_action();
        cx.text.draw_text(scene, fmt::format("{} · {}", action ? action->label : "", asked ? asked->label : ""), c.text,
                          {x0, y}, width, TextStyle{13, FontFamily::Sans, FontWeight::Medium});
        Rect box{x0, y + line_height + 4, x0 + width, y + line_height + 4 + 32};
        card(scene, theme, box, theme.sizes.radius_md, true);
        Rect area = box.inset(padding, 0);
        area.y0 = box.y0 + (32 - argument_input_.content_height(cx.text)) / 2;
        area.y1 = area.y0 + argument_input_.content_height(cx.text);
        argument_input_.apply_layout_external(area);
        argument_input_.draw(scene, cx.text, theme);
        if (asked && !asked->sample.empty())
            cx.text.draw_text(scene, fmt::format("For example: {}", asked->sample), c.muted, {x0, box.y1 + 6}, width, 12);
    } else if (stage == Stage::Confirm) {
        cx.text.draw_text(scene, model_.confirmation_text(), c.warning, {x0, y}, width,
                          TextStyle{14, FontFamily::Sans, FontWeight::Medium});
        cx.text.draw_text(scene, "This action may change or remove data.", c.muted, {x0, y + line_height + 2}, width, 12);
    }

    // Status line: progress, refusals and outcomes, as they come.
    double footer_y = panel_.y1 - padding - line_height * 2;
    // The status line is hidden when the stage is Closed, even if the model still holds a status.
    if (const auto& status = model_.status(); status && stage != Stage::Closed) {
        double text_x = x0;
        Color color = tone_color(theme, status->tone);
        if (status->tone == Tone::Progress && model_.operation_running()) {
            // A pulsing dot says the operation is alive while its report is awaited.
            double t = std::chrono::duration<double>(now_.time_since_epoch()).count();
            // Alpha runs from 110 to 255 as the sine swings, at five radians per second of the
            // frame clock.
            auto alpha = static_cast<std::uint8_t>(110 + 145 * (0.5 + 0.5 * std::sin(t * 5)));
            scene.fill_circle({x0 + 5, footer_y + 9}, 4, with_alpha(color, alpha));
            text_x += 16;
        }
        cx.text.draw_text(scene, status->text, color, {text_x, footer_y}, width - (text_x - x0), 13);
    }
    cx.text.draw_text(scene, std::string(hint_for(stage)), with_alpha(c.muted, 200), {x0, footer_y + line_height}, width, 11.5);
}

bool CommandPalette::handle_event(const Event& event, FrameContext& cx) {
    // While closed, only the open shortcut is consumed; every other event goes on to other
    // widgets.
    if (!model_.is_open()) {
        auto* key = std::get_if<KeyEvent>(&event);
        if (!key || !key->is_press() || !is_open_shortcut(*key)) return false;
        open();
        cx.app.request_frame();
        return true;
    }
    bool handled = true;
    if (auto* key = std::get_if<KeyEvent>(&event)) {
        handled = handle_key(*key, cx);
    } else if (auto* press = std::get_if<PointerButton>(&event)) {
        // Only presses act; releases are consumed without effect.
        if (press->pressed) handle_pointer(*press);
    } else if (auto* moved = std::get_if<PointerMoved>(&event)) {
        // The row under the pointer becomes the chosen one, as in any menu.
        for (std::size_t i = first_visible_; i < list_size(); ++i)
            if (auto rect = row_rect(i); rect && rect->contains(moved->logical())) model_.select(i);
    } else if (auto* wheel = std::get_if<Wheel>(&event)) {
        // Wheel up (positive lines_y) moves the selection up one row, and any other value moves it
        // down one.
        model_.move_selection(wheel_amount(*wheel).lines_y > 0 ? -1 : 1);
    } else if (std::holds_alternative<ImeEvent>(event)) {
        // Composed text goes to whichever input is active; only query changes reach the model at
        // once, while the argument is read on submit.
        TextInput& input = model_.stage() == Stage::Argument ? argument_input_ : query_input_;
        input.handle_event(event, cx);
        if (&input == &query_input_ && query_input_.take_changed()) set_query(query_input_.text());
    } else if (std::holds_alternative<FocusChange>(event)) {
        // Focus changes are not consumed, so other widgets see them too.
        handled = false;
    }
    // A frame is requested after every event handled while open, whether or not it changed
    // anything.
    cx.app.request_frame();
    return handled;
}

bool CommandPalette::handle_key(const KeyEvent& key, FrameContext& cx) {
    // Releases are swallowed so they do not reach widgets under the open palette.
    if (key.released) return true;
    const Stage stage = model_.stage();
    // The open shortcut closes the palette from any stage.
    if (is_open_shortcut(key) && key.is_press()) {
        close();
        return true;
    }
    if (key.is(NamedKey::Escape)) {
        // Escape and Enter act only on presses, while arrows and page keys act on every key event
        // that is not a release.
        if (key.is_press()) model_.back();
    } else if (key.is(NamedKey::Enter)) {
        if (key.is_press()) submit();
    } else if (key.is(NamedKey::ArrowUp)) {
        model_.move_selection(-1);
    } else if (key.is(NamedKey::ArrowDown)) {
        model_.move_selection(1);
    } else if (key.is(NamedKey::PageUp)) {
        model_.move_selection(-static_cast<int>(visible_rows));
    } else if (key.is(NamedKey::PageDown)) {
        model_.move_selection(static_cast<int>(visible_rows));
    } else if (key.is(NamedKey::Tab)) {
        // Tab goes from Results to the selected row's actions; Shift+Tab goes back from Actions.
        if (stage == Stage::Results && !key.modifiers.shift) model_.show_actions();
        else if (stage == Stage::Actions && key.modifiers.shift) model_.back();
    } else if (key.is(NamedKey::ArrowRight) && stage == Stage::Results &&
               query_input_.caret() >= utf8::scalar_count(query_input_.text())) {
        model_.show_actions();
    } else if (key.is(NamedKey::ArrowLeft) && stage == Stage::Actions) {
        model_.back();
    } else if (stage == Stage::Results) {
        query_input_.handle_event(key, cx);
        if (query_input_.take_changed()) set_query(query_input_.text());
    } else if (stage == Stage::Argument) {
        argument_input_.handle_event(key, cx);
        // The changed flag is cleared but unused here, because the argument is read at submit.
        argument_input_.take_changed();
    }
    sync_inputs();
    return true;
}

bool CommandPalette::handle_pointer(const PointerButton& press) {
    Point at = press.logical();
    // A press outside the panel closes the palette and is still consumed.
    if (!panel_.contains(at)) {
        close();
        return true;
    }
    for (std::size_t i = first_visible_; i < list_size(); ++i) {
        auto rect = row_rect(i);
        if (rect && rect->contains(at)) {
            model_.select(i);
            // Button 0 activates the row; other buttons only select it.
            if (press.button == 0) submit();
            return true;
        }
    }
    // Presses inside the panel but off any row are consumed without effect.
    return true;
}

std::optional<AccessNode> CommandPalette::accessibility() const {
    if (!model_.is_open()) return std::nullopt;
    const Stage stage = model_.stage();
    std::vector<AccessNode> children;
    // The search field is always the first child, whatever the stage.
    children.push_back(query_input_.accessibility(std::string(query_id), "Search"));

    if (stage == Stage::Results) {
        std::vector<AccessNode> items;
        for (std::size_t i = 0; i < model_.rows().size(); ++i) {
            const auto& row = model_.rows()[i];
            AccessStates states;
            states.selected = i == model_.selected();
            states.focusable = true;
            // The node id is the result prefix plus the row key, the form perform_semantic_action
            // looks up.
            auto node = AccessNode::make(Role::ListItem, fmt::format("{}{}", result_prefix, row.key), row.title)
                            .with_description(row.subtitle)
                            .with_value(fmt::format("{} · {}", kind_label(row.kind), row.source))
                            .with_states(states);
            // Only rows in the visible window get bounds; the others still appear in the list.
            if (auto rect = row_rect(i)) node.bounds = *rect;
            items.push_back(std::move(node));
        }
        children.push_back(AccessNode::make(Role::List, "kesu.palette.results", "Results").with_children(std::move(items)));
    } else if (stage == Stage::Actions) {
        std::vector<AccessNode> items;
        for (std::size_t i = 0; i < model_.actions().size(); ++i) {
            const auto& action = model_.actions()[i];
            AccessStates states;
            states.selected = i == model_.selected();
            states.disabled = !action.is_available();
            states.focusable = true;
            auto node = AccessNode::make(Role::MenuItem, fmt::format("{}{}", action_prefix, action.name), action.label)
                            .with_states(states);
            // The unavailability reason takes precedence over the destructive mark.
            if (action.unavailable) node.description = action.unavailable->message;
            else if (action.is_destructive) node.description = "Destructive";
            if (auto rect = row_rect(i)) node.bounds = *rect;
            items.push_back(std::move(node));
        }
        const PaletteRow* row = model_.actions_row();
        children.push_back(AccessNode::make(Role::Menu, "kesu.palette.actions",
                                            fmt::format("Actions of {}", row ? row->title : ""))
                               .with_children(std::move(items)));
    } else if (stage == Stage::Argument) {
        auto asked = model_.asked_argument();
        auto node = argument_input_.accessibility(std::string(argument_id), asked ? asked->label : "Value");
        if (asked && !asked->sample.empty()) node.description = asked->sample;
        children.push_back(std::move(node));
    } else if (stage == Stage::Confirm) {
        children.push_back(AccessNode::make(Role::Label, "kesu.palette.question", model_.confirmation_text()));
        children.push_back(AccessNode::make(Role::Button, std::string(confirm_id), "Confirm"));
        children.push_back(AccessNode::make(Role::Button, std::string(back_id), "Back"));
    }
    if (const auto& status = model_.status()) {
        AccessStates states;
        // Marked busy while an operation runs, so assistive tools can tell a running status from a
        // final one.
        states.busy = model_.operation_running();
        children.push_back(AccessNode::make(Role::Status, std::string(status_id), "Status")
                               .with_value(status->text)
                               .with_states(states));
    }
    return AccessNode::make(Role::Dialog, std::string(palette_id), "Command palette")
        .with_bounds(panel_)
        .with_children(std::move(children));
}

bool CommandPalette::perform_semantic_action(std::string_view id, const SemanticArg& arg, FrameContext& cx) {
    auto* text = std::get_if<SetText>(&arg);
    bool handled = true;
    if (id == palette_id) {
        // The palette id toggles open and closed in any stage.
        model_.is_open() ? close() : open();
    } else if (!model_.is_open()) {
        return false;
    } else if (id == query_id && text) {
        // Setting text is refused outside the stage that owns the field.
        if (model_.stage() != Stage::Results) return false;
        set_query(text->text);
    } else if (id == argument_id && text) {
        if (model_.stage() != Stage::Argument) return false;
        argument_input_.set_text(text->text);
    } else if (id.substr(0, result_prefix.size()) == result_prefix && model_.stage() == Stage::Results) {
        std::string_view key = id.substr(result_prefix.size());
        const auto& rows = model_.rows();
        auto it = std::find_if(rows.begin(), rows.end(), [&](const PaletteRow& r) { return r.key == key; });
        if (it == rows.end()) return false;
        model_.select(static_cast<std::size_t>(it - rows.begin()));
        submit();
    } else if (id.substr(0, action_prefix.size()) == action_prefix && model_.stage() == Stage::Actions) {
        std::string_view name = id.substr(action_prefix.size());
        const auto& actions = model_.actions();
        auto it = std::find_if(actions.begin(), actions.end(), [&](const auto& a) { return a.name == name; });
        if (it == actions.end()) return false;
        model_.select(static_cast<std::size_t>(it - actions.begin()));
        submit();
    } else if (id == confirm_id && model_.stage() == Stage::Confirm) {
        submit();
    } else if (id == back_id) {
        model_.back();
    } else {
        handled = false;
    }
    // Focus and inputs are synced even when the id was refused, since the model may still have
    // moved.
    sync_inputs();
    if (handled) cx.app.request_frame();
    return handled;
}

}  // namespace kesu_ui::palette
