/*
 * A multi-line code editor widget over a QTextDocument, optionally highlighted as SQL and
 * optionally bound to a text object in a shared mergedoc document. Local edits run through
 * Impl::local_edit, which lets Qt change the document, diffs the new raw text against `shadow` and
 * sends the difference as one splice counted in Unicode scalar values; pull applies the shared
 * text the other way, as a minimal edit outside the undo history. Positions exposed to callers
 * (caret, selection, saved state) are scalar counts converted to and from Qt's UTF-16 offsets
 * through `shadow`. Drawing, hit testing and the caret share document coordinates offset by the
 * padding and scroll_y.
 */
#include "kesu_ui/widgets/code_editor.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <nlohmann/json.hpp>

#include "../text/utf8.h"
#include "kesu_ui/scene.h"
#include "kesu_ui/text_renderer.h"
#include "kesu_ui/theme.h"
#include "mergedoc/document.h"
#include "sql_highlighter.h"

namespace kesu_ui {
namespace {

// Space between the widget rect and the text; every conversion between widget and document
// coordinates adds or removes it.
constexpr double pad_x = 10;
constexpr double pad_y = 8;

QClipboard* clipboard() {
    // The clipboard exists only under a QGuiApplication; otherwise nullptr, and copy and paste do
    // nothing.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// The plain text as the shared document holds it: block separators become "\n"; nothing
// else is rewritten (toPlainText would also turn no-break spaces into spaces).
QString raw_text(const QTextDocument& doc) {
    QString text = doc.toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

struct Splice {
    // Both from and removed are UTF-16 units in the old text; inserted is the new text for that
    // range.
    qsizetype from = 0;    // UTF-16, in the old text
    qsizetype removed = 0;
    QString inserted;
    bool empty() const { return removed == 0 && inserted.isEmpty(); }
};

// The smallest change turning `before` into `after`, starting no later than `hint` (the
// position the edit was made at, which settles where a repeated character was typed).
Splice diff(const QString& before, const QString& after, qsizetype hint) {
    // Takes the common prefix, clamps it to the hint, then takes the common suffix without
    // overlapping the prefix. Example: "aa" to "aaa" with hint 1: prefix 2 clamps to 1, suffix is
    // 1, so the splice inserts "a" at 1.
    const qsizetype limit = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < limit && before[prefix] == after[prefix]) ++prefix;
    prefix = std::min(prefix, std::max<qsizetype>(hint, 0));
    qsizetype suffix = 0;
    while (suffix < limit - prefix && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) ++suffix;
    // Never split a surrogate pair: a boundary just before a low surrogate moves out of it.
    auto splits = [](const QString& t, qsizetype at) { return at > 0 && at < t.size() && t[at].isLowSurrogate(); };
    // Stepping back one unit puts the start before the high surrogate, so the pair falls wholly
    // inside the change.
    if (splits(before, prefix) || splits(after, prefix)) --prefix;
    // Shrinking the suffix by one moves the end past the low surrogate, again keeping the pair
    // whole.
    if (suffix > 0 && (splits(before, before.size() - suffix) || splits(after, after.size() - suffix))) --suffix;
    return {prefix, before.size() - suffix - prefix, after.mid(prefix, after.size() - suffix - prefix)};
}

}  // namespace

struct CodeEditor::Impl {
    std::unique_ptr<QTextDocument> doc;
    SqlHighlighter* highlighter = nullptr;  // owned by doc
    QTextCursor cursor;
    std::string id = "code-editor";
    std::string label = "Code editor";
    Language language = Language::Plain;
    double font_size = 13.5;
    Rect rect;
    bool focused = false;
    double scroll_y = 0;
    bool selecting = false;

    mergedoc::Document* bound_doc = nullptr;
    std::optional<mergedoc::ObjId> bound_obj;
    QString shadow;                     // the text as last agreed with the shared document
    std::optional<qsizetype> edit_hint; // where the current local edit started
    // dirty is set by any local text change and read by take_dirty; uncommitted is set once a
    // splice was accepted by the shared document.
    bool dirty = false;
    bool uncommitted = false;
    QString preedit;

    Impl() : doc(std::make_unique<QTextDocument>()), cursor(doc.get()) {
        doc->setDocumentMargin(0);
        doc->setUndoRedoEnabled(true);
        // Connected before any highlighter, so the first notice of an edit is the edit itself
        // and not the highlighter's re-colouring of the block.
        QObject::connect(doc.get(), &QTextDocument::contentsChange, [this](int position, int, int) {
            // Only the first notice after a reset is kept, so an edit reporting several changes
            // keeps the position where it began.
            if (!edit_hint) edit_hint = position;
        });
        apply_font();
    }

    // Fixed per-line height applied to every block, e.g. 13.5 gives 16.875.
    double line_height() const { return 1.25 * font_size; }

    void apply_font() {
        QFont font(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::Monospace);
        font.setPixelSize(std::max(1, int(std::lround(font_size))));
        font.setHintingPreference(QFont::PreferNoHinting);
        doc->setDefaultFont(font);
        apply_line_height();
    }

    // Every block gets the fixed line height; done without an undo step.
    void apply_line_height() {
        // Undo is switched off around the format change so it leaves no undo step; the hint reset
        // drops the change notice the formatting raised, so it is never taken for an edit's start.
        const bool undo = doc->isUndoRedoEnabled();
        doc->setUndoRedoEnabled(false);
        QTextCursor all(doc.get());
        all.select(QTextCursor::Document);
        QTextBlockFormat format;
        format.setLineHeight(line_height(), QTextBlockFormat::FixedHeight);
        all.mergeBlockFormat(format);
        doc->setUndoRedoEnabled(undo);
        edit_hint.reset();
    }

    void set_width(double width) {
        const double w = std::max(1.0, width - 2 * pad_x);
        // Only a real change is applied, since setting the width makes the document lay out again.
        if (std::abs(doc->textWidth() - w) > 0.01) doc->setTextWidth(w);
    }

    // Counts through `shadow`, which matches the document after each sync.
    std::size_t scalars_before(int pos) const { return utf8::scalars_in(shadow, 0, pos); }

    // Runs a local edit and hands the change to the shared document as one splice.
    template <class F>
    void local_edit(F&& edit) {
        // Reset first so the hint comes from this edit's own first change notice.
        edit_hint.reset();
        edit();
        sync_local();
    }

    void sync_local() {
        const QString now = raw_text(*doc);
        // Without a reported position the hint is 0, which still gives a correct splice, only one
        // that may start earlier.
        const qsizetype hint = edit_hint.value_or(0);
        edit_hint.reset();
        if (now == shadow) return;
        const Splice s = diff(shadow, now, hint);
        dirty = true;
        if (bound_doc && bound_obj) {
            // Converted to scalar counts over the old text: with shadow "😀ab" and from 3 the
            // position is 2, since the surrogate pair counts once.
            const std::size_t pos = utf8::scalars_in(shadow, 0, s.from);
            const std::size_t deleted = utf8::scalars_in(shadow, s.from, s.from + s.removed);
            auto status = bound_doc->splice_text(*bound_obj, pos, deleted, s.inserted.toStdString());
            if (!status.ok()) {
                // The object went away under us: keep the local text and stop writing to it.
                bound_doc = nullptr;
                bound_obj.reset();
            } else {
                // Marks that the shared document holds local operations not yet committed;
                // needs_commit reads this.
                uncommitted = true;
            }
        }
        // Updated whether or not bound, so a later pull or rebind diffs against what the editor
        // shows.
        shadow = now;
    }

    // Applies the shared document's text as a minimal edit, outside the undo history.
    bool take_remote(const QString& remote) {
        if (remote == shadow) return false;
        // The hint is the whole old length, so the prefix is limited only by the text itself.
        const Splice s = diff(shadow, remote, shadow.size());
        QTextCursor edit(doc.get());
        edit.setPosition(int(s.from));
        edit.setPosition(int(s.from + s.removed), QTextCursor::KeepAnchor);
        doc->setUndoRedoEnabled(false);  // also clears the history (see the header)
        edit.insertText(s.inserted);
        doc->setUndoRedoEnabled(true);
        shadow = remote;
        edit_hint.reset();
        // New blocks from remote line breaks need the fixed line height like the others.
        if (s.inserted.contains(QLatin1Char('\n'))) apply_line_height();
        return true;
    }

    QRectF caret_rect() const {
        const int pos = cursor.position();
        const QTextBlock block = doc->findBlock(pos);
        // Falls back to the block's last line when the position has no line, and to the layout
        // origin with a line-high caret when the block has no lines at all.
        if (!block.isValid() || !block.layout()) return {};
        const QTextLayout* layout = block.layout();
        const int rel = pos - block.position();
        QTextLine line = layout->lineForTextPosition(rel);
        if (!line.isValid()) line = layout->lineAt(std::max(0, layout->lineCount() - 1));
        if (!line.isValid()) return QRectF(layout->position().x(), layout->position().y(), 1.5, line_height());
        const double x = line.cursorToX(rel) + layout->position().x();
        const double y = line.y() + layout->position().y();
        return QRectF(x, y, 1.5, line.height());
    }

    // The inverse of the translation used when drawing.
    Point to_doc(Point p) const { return {p.x - rect.x0 - pad_x, p.y - rect.y0 - pad_y + scroll_y}; }

    int hit(Point p) const {
        const Point d = to_doc(p);
        const int pos = doc->documentLayout()->hitTest(QPointF(d.x, d.y), Qt::FuzzyHit);
        // A miss puts the caret at the end; characterCount includes the final block separator,
        // hence the -1.
        return pos < 0 ? doc->characterCount() - 1 : pos;
    }

    double max_scroll() const {
        // Content height plus padding minus the view, never below 0.
        return std::max(0.0, doc->documentLayout()->documentSize().height() + 2 * pad_y - rect.height());
    }

    void ensure_caret_visible() {
        const QRectF c = caret_rect();
        const double view = rect.height() - 2 * pad_y;
        // A view with no room for text leaves the scroll alone.
        if (view <= 0) return;
        // Scrolls only as far as needed to bring the caret's top or bottom into view.
        if (c.top() < scroll_y) scroll_y = c.top();
        else if (c.bottom() > scroll_y + view) scroll_y = c.bottom() - view;
        scroll_y = std::clamp(scroll_y, 0.0, max_scroll());
    }

    void insert_text(const QString& text) {
        local_edit([&] { cursor.insertText(text); });
        ensure_caret_visible();
    }

    bool move_caret(QTextCursor::MoveOperation op, bool extend, int times = 1) {
        // times repeats the move, which the page keys use to move several lines.
        cursor.movePosition(op, extend ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor, times);
        ensure_caret_visible();
        return true;
    }

    // Left and Right: a selection collapses to its start or end unless shift or a word
    // modifier is held; otherwise the caret steps a character or a word.
    bool step_caret(bool forward, bool extend, bool word) {
        if (!extend && !word && cursor.hasSelection()) {
            cursor.setPosition(forward ? cursor.selectionEnd() : cursor.selectionStart());
            return true;
        }
        if (forward) return move_caret(word ? QTextCursor::NextWord : QTextCursor::Right, extend);
        return move_caret(word ? QTextCursor::PreviousWord : QTextCursor::Left, extend);
    }

    // Lines a page key moves: one less than the view shows, at least one.
    int page_lines() const { return std::max(1, int((rect.height() - 2 * pad_y) / line_height()) - 1); }

    // Backspace and Delete: the selection, else the word (with `word`) or the character
    // before or after the caret.
    void erase(bool forward, bool word) {
        // Word erase first extends the selection to the word edge, then removes it like any
        // selection.
        local_edit([&] {
            if (!cursor.hasSelection() && word)
                cursor.movePosition(forward ? QTextCursor::NextWord : QTextCursor::PreviousWord, QTextCursor::KeepAnchor);
            if (cursor.hasSelection()) cursor.removeSelectedText();
            else if (forward) cursor.deleteChar();
            else cursor.deletePreviousChar();
        });
    }

    // Enter keeps the indentation of the line being split.
    void insert_line_break() {
        const QString line = cursor.block().text();
        qsizetype indent = 0;
        while (indent < line.size() && (line[indent] == ' ' || line[indent] == '\t')) ++indent;
        // Only whitespace before the caret is copied: Enter at column 2 of "    x" copies two
        // spaces.
        indent = std::min<qsizetype>(indent, cursor.position() - cursor.block().position());
        insert_text(QStringLiteral("\n") + line.left(indent));
    }
};

CodeEditor::CodeEditor() : impl_(std::make_unique<Impl>()) {}
CodeEditor::CodeEditor(CodeEditor&&) noexcept = default;
CodeEditor& CodeEditor::operator=(CodeEditor&&) noexcept = default;
CodeEditor::~CodeEditor() = default;

CodeEditor CodeEditor::local() { return CodeEditor(); }

CodeEditor CodeEditor::with_language(Language language) && {
    impl_->language = language;
    // The highlighter is parented to the document, which deletes it.
    if (language == Language::Sql && !impl_->highlighter) impl_->highlighter = new SqlHighlighter(impl_->doc.get());
    // Creating the highlighter re-colours the text, raising change notices that are not edits.
    impl_->edit_hint.reset();
    return std::move(*this);
}
CodeEditor CodeEditor::with_id(std::string id) && {
    impl_->id = std::move(id);
    return std::move(*this);
}
CodeEditor CodeEditor::with_font_size(double size) && {
    impl_->font_size = size;
    // Also reapplies the fixed line height for the new size.
    impl_->apply_font();
    return std::move(*this);
}
CodeEditor CodeEditor::with_label(std::string label) && {
    impl_->label = std::move(label);
    return std::move(*this);
}

const std::string& CodeEditor::id() const { return impl_->id; }
double CodeEditor::font_size() const { return impl_->font_size; }
double CodeEditor::line_height() const { return impl_->line_height(); }

double CodeEditor::content_height(double width) const {
    // Sets the layout width on the document as a side effect, so later drawing uses it too.
    impl_->set_width(width);
    return impl_->doc->documentLayout()->documentSize().height() + 2 * pad_y;
}

std::string CodeEditor::text() const { return raw_text(*impl_->doc).toStdString(); }

void CodeEditor::set_text(std::string_view text) {
    const QString q = utf8::to_qstring(text);
    // Goes through local_edit, so replacing the text is one undo step and one splice to a bound
    // document.
    impl_->local_edit([&] {
        QTextCursor all(impl_->doc.get());
        all.select(QTextCursor::Document);
        all.insertText(q);
    });
}

void CodeEditor::bind_text(mergedoc::Document& doc, const mergedoc::ObjId& text) {
    // Rebinding to the same object does nothing, keeping text, caret and history.
    if (impl_->bound_doc == &doc && impl_->bound_obj && *impl_->bound_obj == text) return;
    impl_->bound_doc = &doc;
    impl_->bound_obj = text;
    auto remote = doc.text(text);
    // A failed read starts the editor empty.
    const QString q = remote.ok() ? utf8::to_qstring(remote.value()) : QString();
    // A new binding starts from the document's text, with a fresh history.
    impl_->doc->setUndoRedoEnabled(false);
    impl_->doc->setPlainText(q);
    impl_->doc->setUndoRedoEnabled(true);
    // Read back from the document so it matches what raw_text will report at the next sync.
    impl_->shadow = raw_text(*impl_->doc);
    impl_->apply_line_height();
    // Replaces the cursor, whose old position may lie outside the new text, placing it at the end.
    impl_->cursor = QTextCursor(impl_->doc.get());
    impl_->cursor.movePosition(QTextCursor::End);
    impl_->scroll_y = 0;
}

void CodeEditor::unbind() {
    // Keeps the current text; later edits stay local.
    impl_->bound_doc = nullptr;
    impl_->bound_obj.reset();
}

bool CodeEditor::is_bound() const { return impl_->bound_doc && impl_->bound_obj; }

// Applies the bound object's current text; returns true only when the text changed, then clamps
// the scroll to the new height.
bool CodeEditor::pull() {
    if (!is_bound()) return false;
    auto remote = impl_->bound_doc->text(*impl_->bound_obj);
    if (!remote.ok()) return false;
    const bool changed = impl_->take_remote(utf8::to_qstring(remote.value()));
    if (changed) impl_->scroll_y = std::clamp(impl_->scroll_y, 0.0, impl_->max_scroll());
    return changed;
}

// Reports and clears whether the text changed locally since the last call.
bool CodeEditor::take_dirty() { return std::exchange(impl_->dirty, false); }

void CodeEditor::set_rect(const Rect& rect) {
    impl_->rect = rect;
    bounds_ = rect;
    impl_->set_width(rect.width());
    impl_->scroll_y = std::clamp(impl_->scroll_y, 0.0, impl_->max_scroll());
}
const Rect& CodeEditor::rect() const { return impl_->rect; }

void CodeEditor::set_focused(bool focused) {
    impl_->focused = focused;
    if (!focused) impl_->selecting = false;
}
bool CodeEditor::focused() const { return impl_->focused; }

std::size_t CodeEditor::caret() const { return impl_->scalars_before(impl_->cursor.position()); }

std::optional<std::pair<std::size_t, std::size_t>> CodeEditor::selection() const {
    if (!impl_->cursor.hasSelection()) return std::nullopt;
    return std::pair{impl_->scalars_before(impl_->cursor.selectionStart()), impl_->scalars_before(impl_->cursor.selectionEnd())};
}

void CodeEditor::set_caret(std::size_t position, std::optional<std::size_t> anchor) {
    // Highest valid position, before the document's final separator.
    const int limit = impl_->doc->characterCount() - 1;
    auto to16 = [&](std::size_t p) { return std::min(int(utf8::utf16_offset(impl_->shadow, p)), limit); };
    // The anchor is set first, then the caret moved with KeepAnchor; with no anchor both land on
    // position.
    impl_->cursor.setPosition(to16(anchor.value_or(position)));
    impl_->cursor.setPosition(to16(position), QTextCursor::KeepAnchor);
    impl_->ensure_caret_visible();
}

double CodeEditor::scroll_y() const { return impl_->scroll_y; }

// Undo and redo run through local_edit, so their changes reach a bound document as splices too.
void CodeEditor::undo() { impl_->local_edit([&] { impl_->doc->undo(&impl_->cursor); }); }
void CodeEditor::redo() { impl_->local_edit([&] { impl_->doc->redo(&impl_->cursor); }); }

void CodeEditor::copy() const {
    if (impl_->cursor.hasSelection() && clipboard()) {
        QString text = impl_->cursor.selectedText();
        // Qt's selected text separates blocks with U+2029; turned into "\n" as raw_text does.
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        clipboard()->setText(text);
    }
}
void CodeEditor::cut() {
    if (!impl_->cursor.hasSelection()) return;
    // Copies before removing, so the text is on the clipboard when the splice goes out.
    copy();
    impl_->local_edit([&] { impl_->cursor.removeSelectedText(); });
}
void CodeEditor::paste() {
    if (!clipboard()) return;
    QString text = clipboard()->text();
    // Removing carriage returns turns CRLF line ends into "\n".
    text.remove(QLatin1Char('\r'));
    if (!text.isEmpty()) impl_->insert_text(text);
}
void CodeEditor::select_all() { impl_->cursor.select(QTextCursor::Document); }

void CodeEditor::draw_embedded(PaintContext& cx) {
    Impl& m = *impl_;
    // The theme is applied on every draw, so highlight colours follow theme changes.
    if (m.highlighter) m.highlighter->set_theme(cx.theme);
    const Rect& r = m.rect;
    if (r.is_empty()) return;
    m.set_width(r.width());
    const Colors& c = cx.theme.colors;
    QPainter& p = cx.scene.painter();
    cx.scene.push_clip(r);
    p.save();
    // After this translation, document coordinates map to the widget's padded, scrolled area.
    p.translate(r.x0 + pad_x, r.y0 + pad_y - m.scroll_y);

    QAbstractTextDocumentLayout::PaintContext ctx;
    // -1 stops the layout drawing its own caret; the caret is drawn below, and only while focused.
    ctx.cursorPosition = -1;
    ctx.palette.setColor(QPalette::Text, QColor(c.text.r, c.text.g, c.text.b, c.text.a));
    // The visible widget rect expressed in document coordinates.
    ctx.clip = QRectF(-pad_x, m.scroll_y - pad_y, r.width(), r.height());
    if (m.cursor.hasSelection()) {
        QAbstractTextDocumentLayout::Selection sel;
        sel.cursor = m.cursor;
        sel.format.setBackground(QColor(c.selection.r, c.selection.g, c.selection.b, c.selection.a));
        ctx.selections.append(sel);
    }
    m.doc->documentLayout()->draw(&p, ctx);
    if (m.focused) {
        const QRectF caret = m.caret_rect();
        p.fillRect(QRectF(caret.x(), caret.y() + 1, 1.5, caret.height() - 2), QColor(c.caret.r, c.caret.g, c.caret.b));
    }
    p.restore();
    cx.scene.pop_layer();
}

Size CodeEditor::measure(SizeOffer offer, LayoutContext&) {
    // Without an offered width or a laid-out rect, the editor measures at 400 wide.
    const double width = offer.width.value_or(impl_->rect.width() > 0 ? impl_->rect.width() : 400);
    return {width, offer.height.value_or(content_height(width))};
}

void CodeEditor::apply_layout(const Rect& rect, LayoutContext&) { set_rect(rect); }

bool CodeEditor::handle_event(const Event& event, FrameContext&) {
    // Pointer, wheel and focus events are handled even when not focused; IME and keys only when
    // focused.
    if (auto* button = std::get_if<PointerButton>(&event))
        return button->pressed ? on_pointer_press(*button) : on_pointer_release(*button);
    if (auto* move = std::get_if<PointerMoved>(&event)) return on_pointer_move(*move);
    if (auto* wheel = std::get_if<Wheel>(&event)) return on_wheel(*wheel);
    if (auto* focus = std::get_if<FocusChange>(&event)) return on_focus_change(*focus);
    if (!impl_->focused) return false;
    if (auto* ime = std::get_if<ImeEvent>(&event)) return on_ime(*ime);
    if (auto* key = std::get_if<KeyEvent>(&event)) return on_key(*key);
    return false;
}

// A primary press inside places the caret (shift extends the selection): a double click
// selects the word, a triple click the line, a single click starts a drag selection.
bool CodeEditor::on_pointer_press(const PointerButton& press) {
    Impl& m = *impl_;
    const Point p = press.logical();
    // Button 0 is the primary button; presses outside the rect are left to others.
    if (press.button != 0 || !m.rect.contains(p)) return false;
    m.focused = true;
    m.cursor.setPosition(m.hit(p), press.modifiers.shift ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    if (press.click_count == 2) m.cursor.select(QTextCursor::WordUnderCursor);
    else if (press.click_count >= 3) m.cursor.select(QTextCursor::BlockUnderCursor);
    // Only a single click starts a drag, so moves after a double or triple click keep the word or
    // line selection.
    m.selecting = press.click_count == 1;
    return true;
}

bool CodeEditor::on_pointer_release(const PointerButton& release) {
    if (release.button != 0 || !impl_->selecting) return false;
    impl_->selecting = false;
    return true;
}

bool CodeEditor::on_pointer_move(const PointerMoved& move) {
    Impl& m = *impl_;
    if (!m.selecting) return false;
    m.cursor.setPosition(m.hit(move.logical()), QTextCursor::KeepAnchor);
    m.ensure_caret_visible();
    return true;
}

bool CodeEditor::on_wheel(const Wheel& wheel) {
    Impl& m = *impl_;
    if (!m.rect.contains(wheel.logical())) return false;
    const double before = m.scroll_y;
    // Each wheel line scrolls three text lines; returns whether the scroll moved.
    m.scroll_y = std::clamp(m.scroll_y - wheel_amount(wheel).lines_y * 3 * m.line_height(), 0.0, m.max_scroll());
    return m.scroll_y != before;
}

// Losing the focus ends a drag selection; the event stays available to others.
bool CodeEditor::on_focus_change(const FocusChange& focus) {
    if (!focus.gained) set_focused(false);
    return false;
}

bool CodeEditor::on_ime(const ImeEvent& ime) {
    Impl& m = *impl_;
    m.preedit = utf8::to_qstring(ime.preedit);
    const QTextBlock block = m.cursor.block();
    // The preedit is shown in the block's layout at the caret but is not document text, so it is
    // never spliced.
    if (block.layout()) block.layout()->setPreeditArea(m.cursor.position() - block.position(), m.preedit);
    // Committed text goes in as an ordinary local edit.
    if (!ime.commit.empty()) m.insert_text(utf8::to_qstring(ime.commit));
    return true;
}

bool CodeEditor::on_key(const KeyEvent& key) {
    if (key.released) return false;
    // Command shortcuts come as text with a modifier and no named key.
    if (key.modifiers.any_command() && !key.key) return on_command_key(key);
    if (key.key) return on_named_key(*key.key, key.modifiers);
    return on_typed_text(key);
}

// Select all, clipboard, undo and redo.
bool CodeEditor::on_command_key(const KeyEvent& key) {
    const std::string& t = key.text;
    // The comma expression runs the action and then returns true.
    if (t == "a") return select_all(), true;
    if (t == "c") return copy(), true;
    if (t == "x") return cut(), true;
    if (t == "v") return paste(), true;
    if (t == "z" && !key.modifiers.shift) return undo(), true;
    if ((t == "z" && key.modifiers.shift) || t == "y") return redo(), true;
    return false;
}

// Caret movement (shift extends the selection, Control or Alt goes by words) and the
// editing keys.
bool CodeEditor::on_named_key(NamedKey key, const Modifiers& modifiers) {
    Impl& m = *impl_;
    const bool extend = modifiers.shift;
    // Either Control or Alt moves and erases by words.
    const bool word = modifiers.control || modifiers.alt;
    switch (key) {
        case NamedKey::ArrowLeft: return m.step_caret(false, extend, word);
        case NamedKey::ArrowRight: return m.step_caret(true, extend, word);
        case NamedKey::ArrowUp: return m.move_caret(QTextCursor::Up, extend);
        case NamedKey::ArrowDown: return m.move_caret(QTextCursor::Down, extend);
        // Control with Home or End goes to the document's start or end rather than the line's.
        case NamedKey::Home: return m.move_caret(modifiers.control ? QTextCursor::Start : QTextCursor::StartOfLine, extend);
        case NamedKey::End: return m.move_caret(modifiers.control ? QTextCursor::End : QTextCursor::EndOfLine, extend);
        case NamedKey::PageUp: return m.move_caret(QTextCursor::Up, extend, m.page_lines());
        case NamedKey::PageDown: return m.move_caret(QTextCursor::Down, extend, m.page_lines());
        case NamedKey::Backspace:
            m.erase(false, word);
            m.ensure_caret_visible();
            return true;
        case NamedKey::Delete: m.erase(true, word); return true;
        case NamedKey::Enter: m.insert_line_break(); return true;
        case NamedKey::Tab:
            // Shift+Tab is not handled, leaving the event to other handlers.
            if (modifiers.shift) return false;
            m.insert_text(QStringLiteral("    "));
            return true;
        case NamedKey::Space: m.insert_text(QStringLiteral(" ")); return true;
        default: return false;
    }
}

// Typed text goes in unless it holds control characters or Alt is held (a shortcut).
bool CodeEditor::on_typed_text(const KeyEvent& key) {
    if (key.text.empty() || key.modifiers.alt) return false;
    // Any control byte, tab and newline included, rejects the whole text; bytes of multi-byte
    // characters are 0x80 or above and pass.
    for (unsigned char ch : key.text)
        if (ch < 0x20 || ch == 0x7f) return false;
    impl_->insert_text(utf8::to_qstring(key.text));
    return true;
}

std::optional<CursorShape> CodeEditor::cursor_shape(Point p) const {
    if (impl_->rect.contains(p)) return CursorShape::Text;
    return std::nullopt;
}

bool CodeEditor::wants_text_input() const { return impl_->focused; }

std::optional<Rect> CodeEditor::ime_cursor_rect() const {
    if (!impl_->focused) return std::nullopt;
    const QRectF c = impl_->caret_rect();
    const double x = impl_->rect.x0 + pad_x + c.x();
    const double y = impl_->rect.y0 + pad_y + c.y() - impl_->scroll_y;
    return Rect{x, y, x + c.width(), y + c.height()};
}

bool CodeEditor::captures_pointer() const { return impl_->selecting; }

std::optional<AccessNode> CodeEditor::accessibility() const {
    // The accessible value carries the full text.
    AccessNode node = AccessNode::make(Role::TextEditor, impl_->id, impl_->label).with_bounds(impl_->rect).with_value(text());
    node.states.focused = impl_->focused;
    node.states.focusable = true;
    node.states.multiline = true;
    return node;
}

bool CodeEditor::perform_action(const WidgetAction& action, FrameContext&) {
    switch (action.action) {
        case ControlAction::Activate:
        case ControlAction::Focus: impl_->focused = true; return true;
        case ControlAction::SelectAll: select_all(); return true;
        case ControlAction::Undo: undo(); return true;
        case ControlAction::Redo: redo(); return true;
        case ControlAction::Copy: copy(); return true;
        case ControlAction::Cut: cut(); return true;
        case ControlAction::Paste: paste(); return true;
        default: return false;
    }
}

bool CodeEditor::perform_semantic_action(std::string_view id, const SemanticArg& arg, FrameContext& cx) {
    // Key action ids come first; any other id must be this editor's, where SetText replaces the
    // text and any other argument only focuses.
    if (auto action = parse_key_action_id(id)) return perform_action(WidgetAction{*action, std::nullopt}, cx);
    if (id != impl_->id) return false;
    if (auto* set = std::get_if<SetText>(&arg)) {
        set_text(set->text);
        return true;
    }
    impl_->focused = true;
    return true;
}

std::vector<ControlBinding> CodeEditor::control_action_bindings() const {
    const std::string& id = impl_->id;
    const bool has_selection = impl_->cursor.hasSelection();
    // Undo, redo, copy and cut are offered as enabled only when they can act.
    return {
        {id, ControlAction::Focus, "Focus editor", true},
        {id, ControlAction::SelectAll, "Select all", true},
        {id, ControlAction::Undo, "Undo", impl_->doc->isUndoAvailable()},
        {id, ControlAction::Redo, "Redo", impl_->doc->isRedoAvailable()},
        {id, ControlAction::Copy, "Copy", has_selection},
        {id, ControlAction::Cut, "Cut", has_selection},
        {id, ControlAction::Paste, "Paste", true},
    };
}

bool CodeEditor::needs_commit() const {
    // True only when local splices were accepted and the document still reports pending
    // operations.
    return impl_->uncommitted && impl_->bound_doc && impl_->bound_doc->pending_ops() > 0;
}

std::optional<std::string> CodeEditor::get_state() const {
    // State is JSON such as {"caret":5,"scroll_y":0,"anchor":2}, positions in scalar values; the
    // anchor appears only with a selection.
    nlohmann::json state = {{"caret", caret()}, {"scroll_y", impl_->scroll_y}};
    if (auto sel = selection()) state["anchor"] = impl_->scalars_before(impl_->cursor.anchor());
    return state.dump();
}

bool CodeEditor::set_state(std::string_view text) {
    // Parses without exceptions; malformed text yields a value that is not an object and is
    // rejected below.
    auto state = nlohmann::json::parse(text, nullptr, false);
    if (!state.is_object() || !state.contains("caret") || !state["caret"].is_number_unsigned()) return false;
    std::optional<std::size_t> anchor;
    if (state.contains("anchor") && state["anchor"].is_number_unsigned()) anchor = state["anchor"].get<std::size_t>();
    set_caret(state["caret"].get<std::size_t>(), anchor);
    if (state.contains("scroll_y") && state["scroll_y"].is_number())
        impl_->scroll_y = std::clamp(state["scroll_y"].get<double>(), 0.0, impl_->max_scroll());
    return true;
}

std::optional<TextReview> CodeEditor::text_review() const { return TextReview{text(), caret(), selection()}; }

}  // namespace kesu_ui
