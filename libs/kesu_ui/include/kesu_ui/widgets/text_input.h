#pragma once
// A single-line text field. The owner places its text area with `apply_layout_external` and
// draws the box around it; the input draws the text, selection and caret. A masked input
// shows one dot per character and never hands its text to accessibility, automation dumps
// or the clipboard.

#include <optional>
#include <string>

#include "kesu_ui/access.h"
#include "kesu_ui/context.h"
#include "kesu_ui/events.h"
#include "kesu_ui/geometry.h"

namespace kesu_ui {

class Scene;
class TextRenderer;

class TextInput {
public:
    static TextInput local();
    TextInput with_id(std::string id) &&;
    TextInput with_initial_value(std::string text) &&;
    TextInput with_masked(bool masked) &&;
    TextInput with_placeholder(std::string text) &&;
    TextInput with_text_size(double size) &&;

    const std::string& id() const { return id_; }
    const std::string& text() const { return text_; }   // UTF-8
    void set_text(std::string text);                      // caret to the end, selection cleared
    bool masked() const { return masked_; }
    // What is drawn: the text, or one "•" per character when masked.
    std::string display_text() const;

    void set_focused(bool focused);
    bool focused() const { return focused_; }
    // Caret and selection anchor in Unicode scalar values.
    std::size_t caret() const { return caret_; }
    std::optional<std::pair<std::size_t, std::size_t>> selection() const;
    // True once after the text changed by input.
    bool take_changed();

    void apply_layout_external(const Rect& text_area);
    const Rect& text_area() const { return area_; }
    double content_height(TextRenderer& text) const;

    void draw(Scene& scene, TextRenderer& text, const Theme& theme) const;
    void draw(PaintContext& cx) const { draw(cx.scene, cx.text, cx.theme); }
    // Keys edit when focused; a primary press inside places the caret (and focuses).
    bool handle_event(const Event& event, TextRenderer& text);
    bool handle_event(const Event& event, FrameContext& cx);

    // Label from the owner; value is the text unless masked (then absent).
    AccessNode accessibility(std::string node_id, std::string label) const;

private:
    std::size_t caret_from_x(double x, TextRenderer& text) const;
    void insert(std::string_view text);
    void erase_selection();
    // One handler per event kind.
    bool on_pointer_press(const PointerButton& press, TextRenderer& text);
    bool on_pointer_release();
    bool on_pointer_move(const PointerMoved& move, TextRenderer& text);
    bool on_ime(const ImeEvent& ime);
    bool on_key(const KeyEvent& key);
    bool on_command_key(const std::string& letter);
    bool on_named_key(NamedKey key, bool extend);
    void move_caret(std::size_t pos, bool extend);
    void erase_around_caret(bool forward);
    std::string id_;
    std::string text_;
    std::string placeholder_;
    bool masked_ = false;
    bool focused_ = false;
    bool changed_ = false;
    std::size_t caret_ = 0;
    std::optional<std::size_t> anchor_;
    double text_size_ = 13;
    double scroll_x_ = 0;
    Rect area_;
    bool dragging_ = false;
};

}  // namespace kesu_ui
