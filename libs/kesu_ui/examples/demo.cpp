// A small kesu_ui program: a toolbar button, a SQL editor bound to the shared document, a
// masked input and a status pill. Used to try the toolkit by hand and by the end-to-end tests
// (--automation, --screenshot).

#include "kesu_ui/launch.h"
#include "kesu_ui/persist.h"
#include "kesu_ui/scene.h"
#include "kesu_ui/surfaces.h"
#include "kesu_ui/text_renderer.h"
#include "kesu_ui/widgets/button.h"
#include "kesu_ui/widgets/code_editor.h"
#include "kesu_ui/widgets/status_bubble.h"
#include "kesu_ui/widgets/text_input.h"
#include "mergedoc/document.h"

using namespace kesu_ui;

namespace {

// Holds a code editor and a masked input as child widgets, draws the button itself, and shows run
// counts through a fading status pill.
class DemoWidget : public Widget {
public:
    // The editor is built in the initializer list; the body then replaces the default TextInput
    // from secret_'s member initializer with a configured one.
    DemoWidget() : editor_(CodeEditor::local().with_language(Language::Sql).with_id("demo.editor").with_label("SQL query")) {
        secret_ = TextInput::local().with_id("demo_secret").with_masked(true).with_initial_value("hunter2");
    }

    std::string_view type_name() const override { return "DemoWidget"; }

    // Creates and seeds the root "sql" text object on the first frame that lacks it, then binds
    // and pulls the editor on every frame.
    void update(FrameContext& cx) override {
        auto sql = cx.doc.get(mergedoc::Document::root(), "sql");
        if (!sql) {
            auto id = cx.doc.put_object(mergedoc::Document::root(), "sql", mergedoc::ObjType::Text);
            // The seed text goes in only if the text object was created, inserted at position 0
            // with nothing deleted.
            if (id.ok()) cx.doc.splice_text(id.value(), 0, 0, "SELECT name, ▶ ⌘↵ ▾ ▸ ▦ ◫ ✕ · — Ωμέγα Привет\nFROM artists\nWHERE id > 10;");
            // Re-reading makes the new object visible to the binding below on this same frame.
            sql = cx.doc.get(mergedoc::Document::root(), "sql");
        }
        // A "sql" value that is not an object reference leaves the editor unbound.
        if (sql)
            if (auto* ref = std::get_if<mergedoc::ObjectRef>(&*sql)) {
                editor_.bind_text(cx.doc, ref->id);
                editor_.pull();
            }
        // The bubble is poked once per change of status_, not on every frame.
        if (status_ != last_status_) {
            bubble_.poke(cx.now, status_);
            last_status_ = status_;
        }
    }

    // Example with rect (0,0,900,600): button at (16,12)-(166,44); editor from y 56 to
    // 56+max(80,240)=296; masked input at y 312-340, 290 wide.
    void apply_layout(const Rect& rect, LayoutContext&) override {
        bounds_ = rect;
        button_rect_ = {rect.x0 + 16, rect.y0 + 12, rect.x0 + 166, rect.y0 + 44};
        editor_.set_rect({rect.x0 + 16, rect.y0 + 56, rect.x1 - 16, rect.y0 + 56 + std::max(80.0, rect.height() * 0.4)});
        const double y = editor_.rect().y1 + 16;
        secret_.apply_layout_external({rect.x0 + 26, y, rect.x0 + 316, y + 28});
    }

    void draw(PaintContext& cx) override {
        const Colors& c = cx.theme.colors;
        cx.scene.fill_rect(bounds_, c.background);
        // The button is a throwaway value built on every paint; only hovered_ carries state
        // between frames.
        Button{"▶  Run", ButtonVariant::Primary, 13, 6}.paint(cx.scene, cx.text, cx.theme, button_rect_, {hovered_});
        cx.scene.fill_rounded_rect(editor_.rect(), 6, c.code_background);
        panel_border(cx.scene, cx.theme, editor_.rect(), 6);
        editor_.draw_embedded(cx);
        card(cx.scene, cx.theme, secret_.text_area().grow(10, 0), 6);
        secret_.draw(cx);
        cx.text.draw_text(cx.scene, "Runs: " + std::to_string(runs_), c.muted, {button_rect_.x1 + 16, button_rect_.y0 + 8},
                          std::nullopt, 12.5);
        // A zero alpha skips the pill entirely; otherwise it sits 12 px in from the bottom-right
        // corner inside an opacity layer grown past it.
        const double a = bubble_.alpha(cx.now);
        if (a > 0) {
            const Size s = StatusBubble::pill_size(cx.text, bubble_.text(), 11.5);
            const Rect pill{bounds_.x1 - 12 - s.width, bounds_.y1 - 12 - s.height, bounds_.x1 - 12, bounds_.y1 - 12};
            cx.scene.push_opacity(a, pill.grow(12, 14));
            StatusBubble::draw_pill(cx.scene, cx.text, cx.theme, pill, bubble_.text(), 11.5);
            cx.scene.pop_layer();
        }
    }

    // A primary press on the button runs and consumes the event; any other primary press moves
    // focus to whichever text widget contains it, possibly neither.
    bool handle_event(const Event& event, FrameContext& cx) override {
        if (auto* move = std::get_if<PointerMoved>(&event)) hovered_ = button_rect_.contains(move->logical());
        if (auto* press = std::get_if<PointerButton>(&event); press && press->is_primary_press()) {
            if (button_rect_.contains(press->logical())) return run(), true;
            const bool in_secret = secret_.text_area().grow(10, 8).contains(press->logical());
            secret_.set_focused(in_secret);
            editor_.set_focused(editor_.rect().contains(press->logical()));
        }
        // Control or Super plus Enter runs before the text widgets see the key, so it works
        // whatever has focus.
        if (auto* key = std::get_if<KeyEvent>(&event); key && key->is_press() && key->modifiers.any_command() && key->is(NamedKey::Enter))
            return run(), true;
        // The masked input sees events only while focused; everything it leaves goes to the
        // editor.
        if (secret_.focused() && secret_.handle_event(event, cx)) return true;
        return editor_.handle_event(event, cx);
    }

    bool needs_animation_frame() const override { return bubble_.needs_frame(); }

    std::optional<AccessNode> accessibility() const override {
        AccessNode run = AccessNode::make(Role::Button, "demo.run", "Run query").with_bounds(button_rect_).with_description("Shortcut: Control Enter");
        // An empty status reads as "Ready".
        AccessNode status = AccessNode::make(Role::Status, "demo.status", status_.empty() ? "Ready" : status_);
        return AccessNode::make(Role::Window, "", "Kesu demo")
            .with_bounds(bounds_)
            .with_children({std::move(run), *editor_.accessibility(), secret_.accessibility("demo.secret", "Password"), std::move(status)});
    }

    bool perform_semantic_action(std::string_view id, const SemanticArg& arg, FrameContext& cx) override {
        if (id == "demo.run" && std::holds_alternative<Activate>(arg)) return run(), true;
        // Any argument focuses the input; only SetText also replaces its text.
        if (id == "demo.secret") {
            if (auto* set = std::get_if<SetText>(&arg)) secret_.set_text(set->text);
            secret_.set_focused(true);
            return true;
        }
        return editor_.perform_semantic_action(id, arg, cx);
    }

    std::vector<ControlBinding> control_action_bindings() const override { return editor_.control_action_bindings(); }
    bool perform_action(const WidgetAction& action, FrameContext& cx) override { return editor_.perform_action(action, cx); }

private:
    void run() {
        ++runs_;
        // For example runs_ 1 gives "Ran 1 time" and runs_ 2 gives "Ran 2 times".
        status_ = "Ran " + std::to_string(runs_) + (runs_ == 1 ? " time" : " times");
    }

    CodeEditor editor_;
    TextInput secret_ = TextInput::local();
    StatusBubble bubble_;
    Rect button_rect_;
    bool hovered_ = false;
    int runs_ = 0;
    // last_status_ is the status most recently handed to the bubble, compared in update.
    std::string status_, last_status_;
};

}  // namespace

int main(int argc, char** argv) {
    launch::LaunchConfig config;
    config.application_id = "so.kesu.ui-demo";
    config.options = {"--demo-flag"};
    config.window_title = "Kesu demo";
    config.default_size = {900, 600};
    config.make_workspace_from_args = [](const launch::LaunchArgs&) { return std::make_unique<DemoWidget>(); };
    config.setup = [](App& app) { app.set_window_title("Kesu demo"); };
    // A persisted workspace only when asked for, so tests never write to the user's folder.
    config.open_document = kesu_ui::persist::open;
    config.flags.persist_document = false;
    // rfind at position 0 is a prefix test, so "--workspace" and, say, "--workspace=x" both switch
    // persistence on.
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).rfind("--workspace", 0) == 0) config.flags.persist_document = true;
    launch::run_or_exit(std::move(config), argc, argv);
}
