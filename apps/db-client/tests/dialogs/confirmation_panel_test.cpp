/*
 * Tests the confirmation shown before a destructive statement runs. It covers the preview and
 * connection texts, line wrapping against measured text widths, and the panel's geometry, hit
 * testing, colours and accessibility node after an offscreen paint. PaintedPanel paints once in
 * its constructor, and the tests read the panel's rectangles only after that paint.
 */
#include <gtest/gtest.h>

#include <string>

#include "dialogs/confirmation_panel.h"
#include "dialogs/text_lines.h"
#include "offscreen_paint.h"

namespace dbc {
namespace {

struct PaintedPanel {
    ConfirmationPanel panel;
    kesu_ui::TextRenderer text;
    kesu_ui::Theme theme = kesu_ui::Theme::dark();
    QImage image;

    PaintedPanel(int width, int height, std::string_view sql = "DROP TABLE albums;", kesu_ui::Point pointer = {}) {
        // The panel gets a rectangle covering the whole window, the given SQL, a fixed connection
        // line and the pointer position; the pointer position is what the hover test varies.
        image = test::paint_offscreen(width, height, [&](kesu_ui::Scene& scene) {
            panel.paint(scene, text, theme, {0, 0, double(width), double(height)}, sql, "Connection: x \u00B7 in-memory",
                        pointer);
        });
    }
};

TEST(ConfirmationText, PreviewIsTheFirst220Characters) {
    std::string ascii(500, 'x');
    EXPECT_EQ(confirmation_preview(ascii), std::string(220, 'x'));
    EXPECT_EQ(confirmation_preview("DELETE FROM t"), "DELETE FROM t");
    // Characters, not bytes: a two-byte character is never cut in half.
    std::string accents;
    for (int i = 0; i < 300; ++i) accents += "\u00E9";
    // Each é takes two bytes in UTF-8, so 220 characters of them take 440 bytes.
    EXPECT_EQ(confirmation_preview(accents).size(), 440u);
    // 219 letters plus two euro signs make 221 characters. The cut keeps the first euro sign
    // whole, all three of its bytes, and drops the second.
    EXPECT_EQ(confirmation_preview(std::string(219, 'a') + "\u20AC\u20AC"), std::string(219, 'a') + "\u20AC");
}

TEST(ConfirmationText, ConnectionLineNamesTheActiveConnection) {
    EXPECT_EQ(confirmation_connection_line(nullptr), "No active connection");
    ConnectionProfile memory = make_profile(EngineKind::SQLite, "Sample \u00B7 chinook");
    // A ":memory:" file path is expected to show as "in-memory" rather than as the path itself.
    memory.file_path = ":memory:";
    EXPECT_EQ(confirmation_connection_line(&memory), "Connection: Sample \u00B7 chinook \u00B7 in-memory");
    ConnectionProfile server = make_profile(EngineKind::PostgreSQL, "Prod");
    server.host = "db";
    server.port = 5433;
    server.database = "shop";
    EXPECT_EQ(confirmation_connection_line(&server), "Connection: Prod \u00B7 db:5433/shop");
}

TEST(TextLines, WrapWithinTheBox) {
    test::ensure_qt_app();
    kesu_ui::TextRenderer text;
    const double width = 200;
    const kesu_ui::TextStyle style{12, kesu_ui::FontFamily::Mono};
    std::string sql = "DELETE FROM tracks WHERE album_id IN (SELECT album_id FROM albums WHERE title LIKE 'A%') AND "
                      "milliseconds > 1000";
    auto lines = wrap_lines(sql, width, 10, style, text);
    ASSERT_GT(lines.size(), 1u);
    std::string joined;
    for (const auto& line : lines) {
        EXPECT_LE(text.measure(style, line).width, width) << line;
        // Joining the lines with single spaces gives back the statement, which shows that wrapping
        // breaks only at spaces and drops exactly the space it breaks at.
        joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, sql);

    auto cut = wrap_lines(sql, width, 2, style, text);
    ASSERT_EQ(cut.size(), 2u);
    // With only two lines allowed, the last line ends in an ellipsis and still fits the width.
    EXPECT_TRUE(cut[1].ends_with("\u2026")) << cut[1];
    EXPECT_LE(text.measure(style, cut[1]).width, width);

    // Line breaks in the text, CRLF as well as LF, start new lines, and the trailing newline
    // produces no empty last line.
    EXPECT_EQ(wrap_lines("DROP TABLE a;\r\nDROP TABLE b;\n", 400, 3, style, text),
              (std::vector<std::string>{"DROP TABLE a;", "DROP TABLE b;"}));
    // A word wider than the box breaks where it must.
    for (const auto& line : wrap_lines(std::string(120, 'w'), width, 10, style, text)) {
        EXPECT_LE(text.measure(style, line).width, width);
        EXPECT_FALSE(line.empty());
    }
}

TEST(ConfirmationPanel, WideWindowPanelAndButtons) {
    PaintedPanel p(1280, 800);
    const kesu_ui::Rect& panel = p.panel.panel_rect();
    // The panel is 520 wide and 238 high, centred in the window: x runs from (1280-520)/2 = 380 to
    // 900, and y from (800-238)/2 = 281 to 519.
    EXPECT_EQ(panel, (kesu_ui::Rect{380, 281, 900, 519}));
    // Both buttons sit in the panel's bottom-right corner and span from 48 to 16 above its bottom.
    // Run ends 20 from the right edge, and Cancel runs from 194 to 106 from it.
    EXPECT_EQ(p.panel.cancel_rect(), (kesu_ui::Rect{900 - 194, 519 - 48, 900 - 106, 519 - 16}));
    EXPECT_EQ(p.panel.run_rect(), (kesu_ui::Rect{900 - 96, 519 - 48, 900 - 20, 519 - 16}));
    EXPECT_EQ(p.panel.hit(p.panel.run_rect().center()), ConfirmChoice::Run);
    EXPECT_EQ(p.panel.hit(p.panel.cancel_rect().center()), ConfirmChoice::Cancel);
    EXPECT_EQ(p.panel.hit(panel.center()), std::nullopt);
    EXPECT_EQ(p.panel.hit({10, 10}), std::nullopt);

    const auto& colors = p.theme.colors;
    // The sampled points fall inside the SQL box, on the Run button's left edge, and on plain
    // panel ground.
    EXPECT_TRUE(test::near(test::pixel(p.image, panel.x0 + 30, panel.y0 + 80), colors.code_background));
    EXPECT_TRUE(test::near(test::pixel(p.image, p.panel.run_rect().x0 + 3, p.panel.run_rect().center().y), colors.accent));
    EXPECT_TRUE(test::near(test::pixel(p.image, panel.x0 + 12, panel.y0 + 200), colors.panel));

    // The warning line is drawn in the danger colour.
    bool danger = false;
    // The scan covers a band from 162 to 178 below the panel top and allows a colour distance of
    // 30, so anti-aliased text still counts.
    for (int x = int(panel.x0) + 24; x < int(panel.x0) + 200 && !danger; ++x)
        for (int y = int(panel.y0) + 162; y < int(panel.y0) + 178 && !danger; ++y)
            danger = test::near(test::pixel(p.image, x, y), colors.danger, 30);
    EXPECT_TRUE(danger);

    // After forget, hit reports no choice, even at a point that was on the Run button.
    p.panel.forget();
    EXPECT_EQ(p.panel.hit(p.panel.run_rect().center()), std::nullopt);
}

TEST(ConfirmationPanel, NarrowWindowPanelTakesTheWidthAndButtonsStayRight) {
    PaintedPanel p(400, 600);
    // At 400 wide the panel takes the whole width, and the same 238 height centres at (600-238)/2
    // = 181. The buttons keep their distances from the right edge: 400-20 = 380 and 400-194 = 206.
    EXPECT_EQ(p.panel.panel_rect(), (kesu_ui::Rect{0, 181, 400, 419}));
    EXPECT_DOUBLE_EQ(p.panel.run_rect().x1, 380);
    EXPECT_DOUBLE_EQ(p.panel.cancel_rect().x0, 206);
    // Nothing of the panel is drawn outside the window: the right edge column is panel ground.
    EXPECT_TRUE(test::near(test::pixel(p.image, 398, 300), p.theme.colors.panel, 12));
}

TEST(ConfirmationPanel, HoverHighlightsTheRunButton) {
    PaintedPanel rest(1280, 800);
    // The pointer is placed at the centre of the Run button as found by an unhovered paint of the
    // same size.
    PaintedPanel hover(1280, 800, "DROP TABLE albums;", rest.panel.run_rect().center());
    const kesu_ui::Rect run = rest.panel.run_rect();
    EXPECT_TRUE(test::near(test::pixel(hover.image, run.x0 + 3, run.center().y), hover.theme.colors.accent_hover));
}

TEST(ConfirmationPanel, AccessibilityNamesTheChoices) {
    PaintedPanel p(1280, 800);
    // The node is given a 300-character statement and is expected to carry only its 220-character
    // preview.
    auto node = p.panel.accessibility(std::string(300, 'y'), "No active connection");
    EXPECT_EQ(node.role, kesu_ui::Role::Dialog);
    EXPECT_EQ(node.label, "Run destructive statement?");
    EXPECT_EQ(node.description, "No active connection");
    ASSERT_TRUE(node.find("db.confirmation.run"));
    EXPECT_EQ(node.find("db.confirmation.run")->bounds, p.panel.run_rect());
    EXPECT_EQ(node.find("db.confirmation.sql")->label, std::string(220, 'y'));
    // confirmation_action maps the two button ids to their choices, and any other id to no choice.
    EXPECT_EQ(confirmation_action("db.confirmation.run"), ConfirmChoice::Run);
    EXPECT_EQ(confirmation_action("db.confirmation.cancel"), ConfirmChoice::Cancel);
    EXPECT_EQ(confirmation_action("db.query.run"), std::nullopt);
}

}  // namespace
}  // namespace dbc
