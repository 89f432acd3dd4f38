// Input while the dialog is open: every event is the dialog's, one handler per kind.
#include <algorithm>

#include "dialogs/connection_dialog.h"

namespace dbc {

// Key presses, pointer moves and primary presses each go to their own handler. Key releases, other
// buttons and any other event fall through to the focused input, if there is one. A closed dialog
// ignores everything and gives no outcome.
std::optional<DialogOutcome> ConnectionDialog::handle_event(const kesu_ui::Event& event, kesu_ui::TextRenderer& text) {
    if (!open_) return std::nullopt;
    if (const auto* key = std::get_if<kesu_ui::KeyEvent>(&event); key && key->is_press()) {
        return on_key_press(*key, text);
    }
    if (const auto* move = std::get_if<kesu_ui::PointerMoved>(&event)) {
        on_pointer_moved(event, *move, text);
        return std::nullopt;
    }
    if (const auto* press = std::get_if<kesu_ui::PointerButton>(&event); press && press->is_primary_press()) {
        return on_primary_press(*press, text);
    }
    forward_to_focused(event, text);
    return std::nullopt;
}

std::optional<DialogOutcome> ConnectionDialog::on_key_press(const kesu_ui::KeyEvent& key, kesu_ui::TextRenderer& text) {
    // Enter and Escape act whichever field has focus, so neither key ever reaches an input.
    if (key.is(kesu_ui::NamedKey::Enter)) return save();
    if (key.is(kesu_ui::NamedKey::Escape)) return cancel();
    if (key.is(kesu_ui::NamedKey::Tab)) {
        // Shift+Tab steps backwards through the engine's fields.
        focus_next(key.modifiers.shift);
        return std::nullopt;
    }
    forward_to_focused(key, text);
    return std::nullopt;
}

void ConnectionDialog::on_pointer_moved(const kesu_ui::Event& event, const kesu_ui::PointerMoved& move,
                                        kesu_ui::TextRenderer& text) {
    // The position is kept so that the next paint can draw chip and button hover states.
    pointer_ = move.logical();
    // Every input on show sees the move, so a selection drag continues past its box.
    for (DialogField field : engine_fields(engine_)) input_mut(field).handle_event(event, text);
}

std::optional<DialogOutcome> ConnectionDialog::on_primary_press(const kesu_ui::PointerButton& press,
                                                                kesu_ui::TextRenderer& text) {
    const kesu_ui::Point at = press.logical();
    pointer_ = at;
    // The tests run in a fixed order, each against the rectangles of the last paint: Cancel, then
    // Save, then the engine chips, then the field boxes.
    if (hits_.cancel.contains(at)) return cancel();
    if (hits_.save.contains(at)) return save();
    for (const EngineHit& hit : hits_.engines) {
        if (!hit.rect.contains(at)) continue;
        select_engine(hit.engine);
        return std::nullopt;
    }
    // Focus is dropped first, so a press outside every field box leaves no field focused. A press
    // on a box focuses that field and also hands the press to its input.
    focus(std::nullopt);
    for (const FieldHit& hit : hits_.fields) {
        if (!hit.rect.contains(at)) continue;
        focus(hit.field);
        input_mut(hit.field).handle_event(press, text);
        return std::nullopt;
    }
    // Before the first paint there is no panel to be outside of.
    if (!hits_.panel.is_empty() && !hits_.panel.contains(at)) return cancel();
    return std::nullopt;
}

std::optional<kesu_ui::CursorShape> ConnectionDialog::cursor_shape(kesu_ui::Point p) const {
    if (!open_) return std::nullopt;
    // Field boxes are tested before chips and buttons, so a field wins where rectangles overlap.
    for (const FieldHit& hit : hits_.fields) {
        if (hit.rect.contains(p)) return kesu_ui::CursorShape::Text;
    }
    for (const EngineHit& hit : hits_.engines) {
        if (hit.rect.contains(p)) return kesu_ui::CursorShape::Pointer;
    }
    if (hits_.cancel.contains(p) || hits_.save.contains(p)) return kesu_ui::CursorShape::Pointer;
    return kesu_ui::CursorShape::Default;
}

void ConnectionDialog::forward_to_focused(const kesu_ui::Event& event, kesu_ui::TextRenderer& text) {
    if (focused_) input_mut(*focused_).handle_event(event, text);
}

void ConnectionDialog::focus_next(bool backwards) {
    auto fields = engine_fields(engine_);
    if (!focused_) {
        focus(backwards ? fields.back() : fields.front());
        return;
    }
    auto at = std::find(fields.begin(), fields.end(), *focused_);
    // A focused field the engine does not show continues from the first field.
    if (at == fields.end()) at = fields.begin();
    std::size_t i = static_cast<std::size_t>(at - fields.begin());
    std::size_t n = fields.size();
    // For example, with the six server fields and Password focused (i = 5), Tab gives (5 + 1) % 6
    // = 0, which is Name. Shift+Tab from Name gives (0 + 6 - 1) % 6 = 5, which is Password. Adding
    // n before subtracting keeps the unsigned index from wrapping below zero.
    focus(fields[backwards ? (i + n - 1) % n : (i + 1) % n]);
}

}  // namespace dbc
