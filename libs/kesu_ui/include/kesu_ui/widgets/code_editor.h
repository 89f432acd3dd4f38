#pragma once
// A multi-line code editor: a QTextDocument edited through QTextCursor, highlighted by a
// QSyntaxHighlighter and drawn by us into the scene. Its text can be bound to a text object
// of the shared document: local edits become splices (converted from UTF-16 positions to
// Unicode scalar positions here), and `pull` takes remote edits in as minimal splices so that
// the caret and selection stay with the user's text.

#include <memory>
#include <optional>
#include <string>

#include "kesu_ui/widget.h"

namespace mergedoc {
class Document;
struct ObjId;
}

namespace kesu_ui {

enum class Language { Plain, Sql };

class CodeEditor : public Widget {
public:
    static CodeEditor local();
    CodeEditor(CodeEditor&&) noexcept;
    CodeEditor& operator=(CodeEditor&&) noexcept;
    ~CodeEditor() override;

    CodeEditor with_language(Language language) &&;
    CodeEditor with_id(std::string id) &&;
    CodeEditor with_font_size(double size) &&;
    CodeEditor with_label(std::string label) &&;

    const std::string& id() const;
    double font_size() const;
    double line_height() const;              // 1.25 × font size
    // Height of the laid-out text for a given width (padding included).
    double content_height(double width) const;

    std::string text() const;                // UTF-8
    // Replaces the whole text locally (a local edit when bound).
    void set_text(std::string_view text);

    // ---- shared document ----
    // Ties the text to `text` in `doc`. Binding to another object replaces the local text
    // with the document's; binding again to the same object does nothing.
    void bind_text(mergedoc::Document& doc, const mergedoc::ObjId& text);
    void unbind();
    bool is_bound() const;
    // Takes in the document's current text; true when it differed. Keeps the caret and the
    // selection with the text around them. Clears undo history when anything changed, since
    // undo steps recorded before a remote edit would land in the wrong place.
    bool pull();
    // True once after a local edit.
    bool take_dirty();

    // ---- view ----
    void set_rect(const Rect& rect);
    const Rect& rect() const;
    void set_focused(bool focused);
    bool focused() const;
    // Caret and selection in Unicode scalar values.
    std::size_t caret() const;
    std::optional<std::pair<std::size_t, std::size_t>> selection() const;
    void set_caret(std::size_t position, std::optional<std::size_t> anchor = std::nullopt);
    double scroll_y() const;

    void undo();
    void redo();
    void copy() const;
    void cut();
    void paste();
    void select_all();

    // Draws into the scene within `rect` (background left to the owner).
    void draw_embedded(PaintContext& cx);

    // ---- Widget ----
    std::string_view type_name() const override { return "CodeEditor"; }
    Size measure(SizeOffer offer, LayoutContext& cx) override;
    void apply_layout(const Rect& rect, LayoutContext& cx) override;
    void draw(PaintContext& cx) override { draw_embedded(cx); }
    bool handle_event(const Event& event, FrameContext& cx) override;
    std::optional<CursorShape> cursor_shape(Point p) const override;
    bool wants_text_input() const override;
    std::optional<Rect> ime_cursor_rect() const override;
    bool captures_pointer() const override;
    std::optional<AccessNode> accessibility() const override;
    bool perform_action(const WidgetAction& action, FrameContext& cx) override;
    bool perform_semantic_action(std::string_view id, const SemanticArg& arg, FrameContext& cx) override;
    std::vector<ControlBinding> control_action_bindings() const override;
    bool needs_commit() const override;
    std::optional<std::string> get_state() const override;
    bool set_state(std::string_view state) override;
    std::optional<TextReview> text_review() const override;

    struct Impl;

private:
    CodeEditor();
    // One handler per event kind.
    bool on_pointer_press(const PointerButton& press);
    bool on_pointer_release(const PointerButton& release);
    bool on_pointer_move(const PointerMoved& move);
    bool on_wheel(const Wheel& wheel);
    bool on_focus_change(const FocusChange& focus);
    bool on_ime(const ImeEvent& ime);
    bool on_key(const KeyEvent& key);
    bool on_command_key(const KeyEvent& key);
    bool on_named_key(NamedKey key, const Modifiers& modifiers);
    bool on_typed_text(const KeyEvent& key);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kesu_ui
