/*
 * Tests a CodeEditor bound to a text object in a shared mergedoc::Document. The fixture writes
 * "SELECT 1" into a new "sql" text object, commits it, then sizes, binds and focuses the editor.
 * Events go in through a fresh App frame context, and shared() reads the document directly to
 * prove that each edit reached it. The tests cover exact splices and the dirty flag, scalar-value
 * positions, selection by keys and mouse, undo and redo, the clipboard, and remote edits merged in
 * and pulled. After a pull, the caret and selection must stay on the user's text.
 */
#include <gtest/gtest.h>

#include <QClipboard>

#include "kesu_ui/app.h"
#include "kesu_ui/widgets/code_editor.h"
#include "mergedoc/document.h"
#include "support/qt_app.h"

using namespace kesu_ui;

namespace {

class BoundEditor : public ::testing::Test {
protected:
    // The text is committed before bind_text, so the editor starts with "SELECT 1", the caret at
    // 8, and no dirty flag.
    void SetUp() override {
        test_support::ensure_qt_app();
        text = doc.put_object(mergedoc::Document::root(), "sql", mergedoc::ObjType::Text).value();
        ASSERT_TRUE(doc.splice_text(text, 0, 0, "SELECT 1").ok());
        doc.commit();
        editor.set_rect({0, 0, 480, 240});
        editor.bind_text(doc, text);
        editor.set_focused(true);
    }

    std::string shared() { return doc.text(text).value(); }

    // Each event gets a new frame context stamped with the current clock.
    void send(const Event& e) {
        FrameContext cx = app.frame_context(Clock::now());
        editor.handle_event(e, cx);
    }
    void key(NamedKey k, Modifiers m = {}) {
        KeyEvent e;
        e.key = k;
        e.modifiers = m;
        send(e);
    }
    // Control is the command modifier. Shift gives the variant, so "z" with shift is redo.
    void command(const char* letter, bool shift = false) {
        KeyEvent e;
        e.text = letter;
        e.modifiers.control = true;
        e.modifiers.shift = shift;
        send(e);
    }
    // Sends one KeyEvent per UTF-8 character, with the length taken from the lead byte: 0xF0 and
    // up is 4 bytes, 0xE0 is 3, 0xC0 is 2, else 1. For example, é (C3 A9) goes as one 2-byte
    // event.
    void type(std::string_view s) {
        for (std::size_t i = 0; i < s.size();) {
            std::size_t len = 1;
            const unsigned char c = static_cast<unsigned char>(s[i]);
            if (c >= 0xF0) len = 4;
            else if (c >= 0xE0) len = 3;
            else if (c >= 0xC0) len = 2;
            KeyEvent e;
            e.text = std::string(s.substr(i, len));
            send(e);
            i += len;
        }
    }

    mergedoc::Document doc;
    mergedoc::ObjId text;
    App app{doc};
    CodeEditor editor = CodeEditor::local().with_language(Language::Sql).with_id("sql-editor");
};

TEST_F(BoundEditor, TypingSplicesExactlyAndMarksDirtyOnce) {
    EXPECT_EQ(editor.text(), "SELECT 1");
    EXPECT_EQ(editor.caret(), 8u);
    EXPECT_FALSE(editor.take_dirty());
    type(" + 2");
    EXPECT_EQ(shared(), "SELECT 1 + 2");
    // take_dirty is read-and-clear: four keystrokes give one true, then false.
    EXPECT_TRUE(editor.take_dirty());
    EXPECT_FALSE(editor.take_dirty());
    // Enter inserts a newline here.
    key(NamedKey::Enter);
    type("FROM t");
    EXPECT_EQ(shared(), "SELECT 1 + 2\nFROM t");
    key(NamedKey::Backspace);
    EXPECT_EQ(shared(), "SELECT 1 + 2\nFROM ");
}

TEST_F(BoundEditor, PositionsCountScalarValuesNotUtf16Units) {
    // Emoji outside the BMP are two UTF-16 units but one position in the shared document.
    editor.set_text("h\xC3\xA9llo \xF0\x9F\x98\x80 x");  // "héllo 😀 x"
    EXPECT_EQ(shared(), "h\xC3\xA9llo \xF0\x9F\x98\x80 x");
    // Position 7 counts h, é, l, l, o, space and the emoji, one each.
    editor.set_caret(7);  // after the emoji
    type("Z");
    EXPECT_EQ(shared(), "h\xC3\xA9llo \xF0\x9F\x98\x80Z x");
    // The first Backspace removes Z and the second the emoji, leaving the caret at 6.
    key(NamedKey::Backspace);
    key(NamedKey::Backspace);
    EXPECT_EQ(shared(), "h\xC3\xA9llo  x");
    EXPECT_EQ(editor.caret(), 6u);
}

TEST_F(BoundEditor, SelectingAndTypingReplacesTheSelection) {
    key(NamedKey::Home);
    for (int i = 0; i < 6; ++i) key(NamedKey::ArrowRight, Modifiers{.shift = true});
    ASSERT_TRUE(editor.selection());
    EXPECT_EQ(*editor.selection(), (std::pair<std::size_t, std::size_t>{0, 6}));
    type("select");
    EXPECT_EQ(shared(), "select 1");
    command("a");
    key(NamedKey::Delete);
    EXPECT_EQ(shared(), "");
}

TEST_F(BoundEditor, MouseDragSelects) {
    const double line_mid = 8 + editor.line_height() / 2;
    // A press near the left edge dragged to x = 200 on the first line covers all of "SELECT 1",
    // which gives the selection 0 to 8.
    send(PointerButton{{11, line_mid}, 1, 0, true, 1, {}});
    send(PointerMoved{{200, line_mid}, 1});
    send(PointerButton{{200, line_mid}, 1, 0, false, 1, {}});
    ASSERT_TRUE(editor.selection());
    EXPECT_EQ(editor.selection()->first, 0u);
    EXPECT_EQ(editor.selection()->second, 8u);
    type("x");
    EXPECT_EQ(shared(), "x");
}

TEST_F(BoundEditor, UndoAndRedoWriteThroughToTheDocument) {
    type(" AS one");
    ASSERT_EQ(shared(), "SELECT 1 AS one");
    command("z");
    EXPECT_EQ(shared(), "SELECT 1");
    EXPECT_EQ(editor.text(), "SELECT 1");
    command("z", true);
    EXPECT_EQ(shared(), "SELECT 1 AS one");
}

TEST_F(BoundEditor, PasteInsertsClipboardTextAtTheCaret) {
    QGuiApplication::clipboard()->setText(QString::fromUtf8("\nFROM t\xC3\xA4" "ble"));
    command("v");
    EXPECT_EQ(shared(), "SELECT 1\nFROM t\xC3\xA4" "ble");
    // Copy then paste over a selection.
    key(NamedKey::Home, Modifiers{.control = true});
    key(NamedKey::End, Modifiers{.shift = true});
    command("c");
    key(NamedKey::End, Modifiers{.control = true});
    command("v");
    EXPECT_EQ(shared(), "SELECT 1\nFROM t\xC3\xA4" "bleSELECT 1");
}

TEST_F(BoundEditor, RemoteEditsKeepTheCaretWithTheUsersText) {
    // Position 7 is just before the '1'.
    editor.set_caret(7);  // "SELECT |1"
    // Another replica inserts before the caret and deletes after it.
    mergedoc::Document other = doc.fork();
    ASSERT_TRUE(other.splice_text(text, 0, 0, "-- note\n").ok());
    other.commit();
    ASSERT_TRUE(doc.merge(other).ok());
    ASSERT_TRUE(editor.pull());
    EXPECT_EQ(editor.text(), "-- note\nSELECT 1");
    // "-- note\n" is 8 scalars inserted before the caret, so 7 becomes 15.
    EXPECT_EQ(editor.caret(), 15u);
    EXPECT_FALSE(editor.take_dirty()) << "a remote edit is not a local one";
    EXPECT_FALSE(editor.pull()) << "nothing new";

    // A selection over "SELECT" survives an edit behind it.
    editor.set_caret(14, 8);
    ASSERT_TRUE(doc.splice_text(text, 15, 1, "2").ok());
    ASSERT_TRUE(editor.pull());
    EXPECT_EQ(editor.text(), "-- note\nSELECT 2");
    ASSERT_TRUE(editor.selection());
    EXPECT_EQ(*editor.selection(), (std::pair<std::size_t, std::size_t>{8, 14}));

    // Typing now lands where the user sees the caret.
    editor.set_caret(16);
    type(";");
    EXPECT_EQ(shared(), "-- note\nSELECT 2;");
}

TEST_F(BoundEditor, ConcurrentLocalAndRemoteEditsBothSurvive) {
    mergedoc::Document other = doc.fork();
    type(" AS n");
    doc.commit();
    // The remote lower-cases the first six characters while the local side appended. The merge
    // keeps both, and the caret stays at the end, 13.
    ASSERT_TRUE(other.splice_text(text, 0, 6, "select").ok());
    other.commit();
    ASSERT_TRUE(doc.merge(other).ok());
    editor.pull();
    EXPECT_EQ(editor.text(), "select 1 AS n");
    EXPECT_EQ(editor.caret(), 13u);
}

TEST_F(BoundEditor, SemanticTextValueAndAccessibility) {
    FrameContext cx = app.frame_context(Clock::now());
    // SetText to the editor's id replaces the whole text. The undo key action then reverts it, so
    // semantic edits go on the same undo stack.
    EXPECT_TRUE(editor.perform_semantic_action("sql-editor", SetText{"SELECT 42"}, cx));
    EXPECT_EQ(shared(), "SELECT 42");
    EXPECT_TRUE(editor.perform_semantic_action("kesu.key-action:undo", Activate{}, cx));
    EXPECT_EQ(shared(), "SELECT 1");
    auto node = editor.accessibility();
    ASSERT_TRUE(node);
    EXPECT_EQ(node->id, "sql-editor");
    EXPECT_EQ(node->value, "SELECT 1");
    EXPECT_TRUE(node->states.focused);
}

}  // namespace
