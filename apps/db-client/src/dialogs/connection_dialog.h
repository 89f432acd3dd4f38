#pragma once
// The modal panel in which the user describes a new connection. It owns its inputs and a
// little state; the workspace hands it events, semantic actions and a place to paint, and
// turns a Save outcome into the stored connection. Hit tests read the rectangles the last
// paint recorded.
#include <array>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "dialogs/dialog_field.h"
#include "kesu_ui/access.h"
#include "kesu_ui/events.h"
#include "kesu_ui/geometry.h"
#include "kesu_ui/widgets/text_input.h"
#include "model/connection_profile.h"

namespace kesu_ui {
class Scene;
class TextRenderer;
struct Theme;
}  // namespace kesu_ui

namespace dbc {

// The dialog closed with Save; the profile carries the typed password.
struct SaveConnection {
    ConnectionProfile profile;
};
// The dialog closed without saving.
struct CancelConnection {};
using DialogOutcome = std::variant<SaveConnection, CancelConnection>;

struct DialogActionResult {
    bool handled = false;
    std::optional<DialogOutcome> outcome;
};

struct EngineHit {
    EngineKind engine;
    kesu_ui::Rect rect;
};
struct FieldHit {
    DialogField field;
    kesu_ui::Rect rect;  // the input box
};

// Rectangles of the last paint; empty until the dialog has been painted open.
struct DialogHits {
    std::vector<EngineHit> engines;
    std::vector<FieldHit> fields;
    kesu_ui::Rect panel;
    kesu_ui::Rect cancel;
    kesu_ui::Rect save;
};

inline constexpr std::string_view kDialogActionPrefix = "db.modal.";

class ConnectionDialog {
public:
    ConnectionDialog();

    bool is_open() const { return open_; }
    EngineKind engine() const { return engine_; }
    std::optional<DialogField> focused() const { return focused_; }
    const kesu_ui::TextInput& input(DialogField field) const { return inputs_[index(field)]; }
    const std::string& text(DialogField field) const { return input(field).text(); }
    const DialogHits& hits() const { return hits_; }

    void open_dialog();
    void select_engine(EngineKind engine);
    void focus(std::optional<DialogField> field);
    // A fresh connection from the typed fields; fields the engine does not use stay empty.
    ConnectionProfile build_profile() const;

    // While open every event is the dialog's; the outcome says when it closed.
    std::optional<DialogOutcome> handle_event(const kesu_ui::Event& event, kesu_ui::TextRenderer& text);
    // Only "db.modal." ids, only while open.
    DialogActionResult perform_semantic_action(std::string_view id, const kesu_ui::SemanticArg& arg);
    // The dialog's subtree while open.
    std::optional<kesu_ui::AccessNode> accessibility() const;
    // Text over the fields, a hand over the chips and buttons; nothing while closed.
    std::optional<kesu_ui::CursorShape> cursor_shape(kesu_ui::Point p) const;
    // A focused field takes typed and composed text.
    bool wants_text_input() const { return open_ && focused_.has_value(); }
    // Where an input method places its window: the focused field's text area.
    std::optional<kesu_ui::Rect> ime_cursor_rect() const {
        if (!wants_text_input()) return std::nullopt;
        return input(*focused_).text_area();
    }
    // Covers `window` with the scrim and draws the panel over it (nothing while closed).
    void paint(kesu_ui::Scene& scene, kesu_ui::TextRenderer& text, const kesu_ui::Theme& theme,
               const kesu_ui::Rect& window);

private:
    static std::size_t index(DialogField field) { return static_cast<std::size_t>(field); }
    kesu_ui::TextInput& input_mut(DialogField field) { return inputs_[index(field)]; }

    std::optional<DialogOutcome> on_key_press(const kesu_ui::KeyEvent& key, kesu_ui::TextRenderer& text);
    void on_pointer_moved(const kesu_ui::Event& event, const kesu_ui::PointerMoved& move, kesu_ui::TextRenderer& text);
    std::optional<DialogOutcome> on_primary_press(const kesu_ui::PointerButton& press, kesu_ui::TextRenderer& text);
    void forward_to_focused(const kesu_ui::Event& event, kesu_ui::TextRenderer& text);
    void focus_next(bool backwards);

    DialogOutcome save();
    DialogOutcome cancel();
    void close();

    std::array<kesu_ui::TextInput, kDialogFieldCount> inputs_;
    bool open_ = false;
    EngineKind engine_ = EngineKind::PostgreSQL;
    std::optional<DialogField> focused_;
    kesu_ui::Point pointer_;
    DialogHits hits_;
};

}  // namespace dbc
