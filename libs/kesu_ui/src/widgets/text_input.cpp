/*
 * A single-line editable text field. Its text is stored as UTF-8, while the caret and the optional
 * selection anchor count Unicode scalar values. They are turned into byte offsets with
 * utf8::byte_offset only when text is cut, inserted or measured. handle_event routes pointer
 * events to press, move and release whatever the focus, but keys and IME commits need focus. Every
 * edit ends in insert or an erase that sets changed_ for take_changed. apply_layout_external must
 * set area_ before hit-testing or drawing. Masking changes what is drawn, what reaches the
 * clipboard and what accessibility reports.
 */
#include "kesu_ui/widgets/text_input.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QClipboard>
#include <QGuiApplication>

#include "../text/utf8.h"
#include "kesu_ui/scene.h"
#include "kesu_ui/text_renderer.h"
#include "kesu_ui/theme.h"

namespace kesu_ui {
namespace {
constexpr const char* mask_dot = "\u2022";

// Control and super combinations are shortcuts, not text. Any byte below 0x20 or equal to DEL
// rejects the key, while UTF-8 continuation bytes (0x80 and up) pass.
bool printable(const KeyEvent& key) {
    if (key.text.empty() || key.modifiers.control || key.modifiers.super) return false;
    for (unsigned char c : key.text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// One line only: pasted line breaks become spaces, other control characters go.
std::string single_line(std::string_view text) {
    std::string out;
    for (char c : text) {
        // A carriage return is dropped, so "a\r\nb" becomes "a b".
        if (c == '\n' || c == '\t') out += ' ';
        else if (c == '\r' || (static_cast<unsigned char>(c) < 0x20)) continue;
        else out += c;
    }
    return out;
}

QClipboard* clipboard() {
    // Gives null when the running app is only a QCoreApplication, so clipboard commands do nothing
    // there.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}
}  // namespace

TextInput TextInput::local() { return TextInput(); }

// The builders are rvalue-qualified, meant for a chain on a temporary such as
// TextInput::local().with_masked(true).
TextInput TextInput::with_id(std::string id) && {
    id_ = std::move(id);
    return std::move(*this);
}
// Goes through set_text, so the caret ends after the text and changed_ stays unset: an initial
// value does not count as an edit.
TextInput TextInput::with_initial_value(std::string text) && {
    set_text(std::move(text));
    return std::move(*this);
}
TextInput TextInput::with_masked(bool masked) && {
    masked_ = masked;
    return std::move(*this);
}
TextInput TextInput::with_placeholder(std::string text) && {
    placeholder_ = std::move(text);
    return std::move(*this);
}
TextInput TextInput::with_text_size(double size) && {
    text_size_ = size;
    return std::move(*this);
}

// Puts the caret at the end, drops the selection and resets the scroll; changed_ is left alone.
void TextInput::set_text(std::string text) {
    text_ = std::move(text);
    caret_ = utf8::scalar_count(text_);
    anchor_.reset();
    scroll_x_ = 0;
}

// Shows one bullet per scalar value, so an index into the shown text is the same index into text_
// and one caret serves both.
std::string TextInput::display_text() const {
    if (!masked_) return text_;
    std::string dots;
    for (std::size_t i = 0, n = utf8::scalar_count(text_); i < n; ++i) dots += mask_dot;
    return dots;
}

void TextInput::set_focused(bool focused) {
    focused_ = focused;
    if (!focused) {
        anchor_.reset();
        dragging_ = false;
    }
}

std::optional<std::pair<std::size_t, std::size_t>> TextInput::selection() const {
    // An anchor equal to the caret is an empty selection. The pair is ordered low to high
    // whichever way the selection was made.
    if (!anchor_ || *anchor_ == caret_) return std::nullopt;
    return std::pair{std::min(*anchor_, caret_), std::max(*anchor_, caret_)};
}

// Read-and-clear: returns true once per batch of edits.
bool TextInput::take_changed() { return std::exchange(changed_, false); }

void TextInput::apply_layout_external(const Rect& text_area) { area_ = text_area; }

double TextInput::content_height(TextRenderer& text) const { return text.line_height(text_size_) + 8; }

// Both ends are turned into byte offsets before erasing, and the caret lands on the lower end.
void TextInput::erase_selection() {
    auto sel = selection();
    if (!sel) return;
    const std::size_t from = utf8::byte_offset(text_, sel->first);
    const std::size_t to = utf8::byte_offset(text_, sel->second);
    text_.erase(from, to - from);
    caret_ = sel->first;
    anchor_.reset();
    changed_ = true;
}

// Erases first so typing replaces a selection. If the cleaned text is empty, the selection is
// still gone and changed_ is already set. The caret then moves forward by the number of scalars
// inserted.
void TextInput::insert(std::string_view text) {
    erase_selection();
    const std::string clean = single_line(text);
    if (clean.empty()) return;
    text_.insert(utf8::byte_offset(text_, caret_), clean);
    caret_ += utf8::scalar_count(clean);
    anchor_.reset();
    changed_ = true;
}

// Measures each prefix of the shown text in turn and keeps the boundary whose width is nearest the
// point, with the point made relative to the scrolled area. It stops at the first prefix wider
// than the point.
std::size_t TextInput::caret_from_x(double x, TextRenderer& text) const {
    const std::string shown = display_text();
    const std::size_t n = utf8::scalar_count(shown);
    const double local = x - area_.x0 + scroll_x_;
    std::size_t best = 0;
    double best_d = 1e18;
    for (std::size_t i = 0; i <= n; ++i) {
        const double w = text.measure(text_size_, std::string_view(shown).substr(0, utf8::byte_offset(shown, i))).width;
        const double d = std::abs(w - local);
        if (d < best_d) best_d = d, best = i;
        if (w > local) break;
    }
    return best;
}

bool TextInput::handle_event(const Event& event, FrameContext& cx) { return handle_event(event, cx.text); }

// Pointer events come before the focus check so a click can give focus.
bool TextInput::handle_event(const Event& event, TextRenderer& text) {
    if (auto* button = std::get_if<PointerButton>(&event))
        return button->pressed ? on_pointer_press(*button, text) : on_pointer_release();
    if (auto* move = std::get_if<PointerMoved>(&event)) return on_pointer_move(*move, text);
    if (!focused_) return false;
    if (auto* ime = std::get_if<ImeEvent>(&event)) return on_ime(*ime);
    if (auto* key = std::get_if<KeyEvent>(&event)) return on_key(*key);
    return false;
}

// A primary press inside places the caret (shift extends the selection; a double click
// selects everything) and starts a drag.
bool TextInput::on_pointer_press(const PointerButton& press, TextRenderer& text) {
    const Point p = press.logical();
    // Only button 0 counts. The hit area is the text area grown by 10 and 8, so a press just
    // outside the text still lands.
    if (press.button != 0 || !area_.grow(10, 8).contains(p)) return false;
    focused_ = true;
    caret_ = caret_from_x(p.x, text);
    // With shift held and an anchor already set, the old anchor stays and the selection extends;
    // otherwise the anchor sits at the caret and nothing is selected.
    if (!press.modifiers.shift || !anchor_) anchor_ = caret_;
    // A double click overrides the placement: the anchor goes to 0 and the caret to the end.
    if (press.click_count >= 2) {
        anchor_ = 0;
        caret_ = utf8::scalar_count(text_);
    }
    dragging_ = true;
    return true;
}

bool TextInput::on_pointer_release() {
    if (!dragging_) return false;
    dragging_ = false;
    return true;
}

// Only the caret follows the pointer; the anchor from the press stays, which makes the dragged
// selection.
bool TextInput::on_pointer_move(const PointerMoved& move, TextRenderer& text) {
    if (!dragging_) return false;
    caret_ = caret_from_x(move.logical().x, text);
    return true;
}

bool TextInput::on_ime(const ImeEvent& ime) {
    if (ime.commit.empty()) return false;
    insert(ime.commit);
    return true;
}

bool TextInput::on_key(const KeyEvent& key) {
    if (key.released) return false;
    // A command modifier with no named key is a letter shortcut. A named key goes to on_named_key
    // with only shift passed on.
    if (key.modifiers.any_command() && !key.key) return on_command_key(key.text);
    if (key.key) return on_named_key(*key.key, key.modifiers.shift);
    if (!printable(key)) return false;
    insert(key.text);
    return true;
}

// Select all, copy, cut and paste; a masked input never hands its text to the clipboard.
bool TextInput::on_command_key(const std::string& letter) {
    // Select all and paste work on masked fields too. A masked copy or cut still returns true,
    // taking the shortcut without touching the clipboard.
    if (letter == "a") {
        anchor_ = 0;
        caret_ = utf8::scalar_count(text_);
        return true;
    }
    if ((letter == "c" || letter == "x") && !masked_) {
        if (auto sel = selection(); sel && clipboard()) {
            const std::size_t from = utf8::byte_offset(text_, sel->first);
            clipboard()->setText(utf8::to_qstring(text_.substr(from, utf8::byte_offset(text_, sel->second) - from)));
            if (letter == "x") erase_selection();
        }
        return true;
    }
    if (letter == "v") {
        // Pasted text goes through insert, so its line breaks become spaces and any selection is
        // replaced.
        if (clipboard()) insert(clipboard()->text().toStdString());
        return true;
    }
    return false;
}

bool TextInput::on_named_key(NamedKey key, bool extend) {
    switch (key) {
        case NamedKey::ArrowLeft:
            // Left with a selection and no shift collapses the selection to its start instead of
            // moving the caret.
            if (auto sel = selection(); sel && !extend) move_caret(sel->first, extend);
            else move_caret(caret_ > 0 ? caret_ - 1 : 0, extend);
            return true;
        case NamedKey::ArrowRight:
            // caret_ + 1 may pass the end; move_caret clamps it.
            if (auto sel = selection(); sel && !extend) move_caret(sel->second, extend);
            else move_caret(caret_ + 1, extend);
            return true;
        case NamedKey::Home: move_caret(0, extend); return true;
        case NamedKey::End: move_caret(utf8::scalar_count(text_), extend); return true;
        case NamedKey::Backspace: erase_around_caret(false); return true;
        case NamedKey::Delete: erase_around_caret(true); return true;
        case NamedKey::Space: insert(" "); return true;
        default: return false;  // Enter, Tab, Escape belong to the owner
    }
}

// Moves the caret (clamped to the text); `extend` keeps or starts the selection.
void TextInput::move_caret(std::size_t pos, bool extend) {
    // A plain move clears the selection. An extending move drops an anchor at the old caret if
    // there is none yet.
    if (!extend) anchor_.reset();
    else if (!anchor_) anchor_ = caret_;
    caret_ = std::min(pos, utf8::scalar_count(text_));
}

// Backspace and Delete: the selection when there is one, else one character before or
// after the caret.
void TextInput::erase_around_caret(bool forward) {
    // Erasing converts scalar positions to byte offsets. For example, in "héllo" with the caret at
    // 2, Backspace erases bytes 1 to 3, which is the two-byte é.
    if (selection()) {
        erase_selection();
    } else if (!forward && caret_ > 0) {
        const std::size_t from = utf8::byte_offset(text_, caret_ - 1);
        text_.erase(from, utf8::byte_offset(text_, caret_) - from);
        --caret_;
        changed_ = true;
    } else if (forward && caret_ < utf8::scalar_count(text_)) {
        const std::size_t from = utf8::byte_offset(text_, caret_);
        text_.erase(from, utf8::byte_offset(text_, caret_ + 1) - from);
        changed_ = true;
    }
    // The selection is dropped on every path, including a Backspace at 0 or a Delete at the end.
    anchor_.reset();
}

void TextInput::draw(Scene& scene, TextRenderer& text, const Theme& theme) const {
    const Colors& c = theme.colors;
    const std::string shown = display_text();
    const double h = text.line_height(text_size_);
    const double y = area_.y0 + (area_.height() - h) / 2;
    const double caret_x = text.measure(text_size_, std::string_view(shown).substr(0, utf8::byte_offset(shown, caret_))).width;
    // Keep the caret in view: scroll by whole steps so the text does not jitter.
    auto& scroll = const_cast<double&>(scroll_x_);
    // Past the right edge (2 units of margin), the text scrolls so the caret sits 24 inside. For
    // example, with width 100 and caret_x 150 the scroll becomes 74. Past the left edge, it
    // scrolls to 24 before the caret, never below 0.
    if (caret_x - scroll > area_.width() - 2) scroll = caret_x - area_.width() + 24;
    if (caret_x - scroll < 0) scroll = std::max(0.0, caret_x - 24);
    const double x0 = area_.x0 - scroll;

    // The clip is 2 units wider than the area so a caret at either edge still shows; pop_layer
    // ends this clip.
    scene.push_clip(area_.grow(2, 2));
    if (auto sel = selection()) {
        const double a = text.measure(text_size_, std::string_view(shown).substr(0, utf8::byte_offset(shown, sel->first))).width;
        const double b = text.measure(text_size_, std::string_view(shown).substr(0, utf8::byte_offset(shown, sel->second))).width;
        scene.fill_rect({x0 + a, y, x0 + b, y + h}, c.selection);
    }
    // The placeholder shows only when the field is empty and unfocused, in the muted colour with
    // alpha 170.
    if (shown.empty() && !placeholder_.empty() && !focused_)
        text.draw_text(scene, placeholder_, with_alpha(c.muted, 170), {x0, y}, std::nullopt, text_size_);
    else
        text.draw_text(scene, shown, c.text, {x0, y}, std::nullopt, text_size_);
    if (focused_) scene.fill_rect({x0 + caret_x, y, x0 + caret_x + 1.5, y + h}, c.caret);
    scene.pop_layer();
}

AccessNode TextInput::accessibility(std::string node_id, std::string label) const {
    // A masked field takes the password role and is flagged as protected text.
    AccessNode node = AccessNode::make(masked_ ? Role::PasswordInput : Role::TextInput, std::move(node_id), std::move(label))
                          .with_bounds(area_);
    // A masked field's text never leaves the widget: no value, not even its length.
    if (!masked_) node.value = text_;
    node.states.focused = focused_;
    node.states.focusable = true;
    node.states.protected_text = masked_;
    return node;
}

}  // namespace kesu_ui
