/*
 * Unit tests for the connection dialog: port text parsing, the profile built on save, resetting on
 * open, engine switching, Tab order, key and semantic-action handling, the accessibility tree, and
 * the painted geometry. The OpenDialog fixture opens the dialog, selects an engine and paints it
 * once, so `hits()` holds the rectangles that pointer events are tested against. Events go through
 * `handle_event`, which returns an optional `DialogOutcome`; `saved` and `cancelled` look inside
 * that variant. Field edits go through semantic actions addressed as "db.modal.field:" plus the
 * field's key, the same ids the accessibility tree exposes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/connection_dialog.h"
#include "dialogs/port_text.h"
#include "offscreen_paint.h"

namespace dbc {
namespace {

using kesu_ui::NamedKey;
using test::key;
using test::typed;

// An open dialog painted once into a window, so that its rectangles are recorded.
struct OpenDialog {
    // The dialog under test; it holds the form state and the hit rectangles recorded by its last
    // paint.
    ConnectionDialog dialog;
    // The same renderer is handed to both `paint` and `handle_event`.
    kesu_ui::TextRenderer text;
    kesu_ui::Theme theme = kesu_ui::Theme::dark();
    // The last painted frame, kept so tests can sample its pixels.
    QImage image;

    // The order matters: the Qt application must exist before painting, `open_dialog` resets the
    // form, and the final paint records the rectangles that `field_box`, `chip` and pointer clicks
    // rely on.
    explicit OpenDialog(EngineKind engine = EngineKind::PostgreSQL) {
        test::ensure_qt_app();
        dialog.open_dialog();
        dialog.select_engine(engine);
        paint();
    }
    // The default 1280x800 size is the one the geometry tests assume. For example, the 460-wide
    // panel sits at x0 = (1280 - 460) / 2 = 410.
    void paint(int width = 1280, int height = 800) {
        image = test::paint_offscreen(width, height, [&](kesu_ui::Scene& scene) {
            dialog.paint(scene, text, theme, {0, 0, double(width), double(height)});
        });
    }
    // Returns nullopt when the event leaves the dialog open without a save or a cancel.
    std::optional<DialogOutcome> send(const kesu_ui::Event& event) { return dialog.handle_event(event, text); }
    std::optional<DialogOutcome> click(kesu_ui::Point at) { return send(test::primary_press(at)); }
    // Each character goes in as its own one-character typed event, as if pressed separately.
    void type(std::string_view chars) {
        for (char c : chars) send(typed(std::string(1, c)));
    }
    // Sets the text through the field's semantic action rather than through keystrokes. The ASSERT
    // fails when the current engine shows no node for that field, and it returns only from this
    // helper.
    void set(DialogField field, std::string value) {
        auto result = dialog.perform_semantic_action("db.modal.field:" + std::string(field_info(field).key),
                                                     kesu_ui::SetText{std::move(value)});
        ASSERT_TRUE(result.handled);
    }
    // Linear search over the fields recorded by the last paint. A field that was not painted
    // yields one shared default-constructed rectangle.
    const kesu_ui::Rect& field_box(DialogField field) const {
        for (const FieldHit& hit : dialog.hits().fields)
            if (hit.field == field) return hit.rect;
        static const kesu_ui::Rect none;
        return none;
    }
    // The same lookup for engine chips, with the same empty-rectangle fallback.
    const kesu_ui::Rect& chip(EngineKind engine) const {
        for (const EngineHit& hit : dialog.hits().engines)
            if (hit.engine == engine) return hit.rect;
        static const kesu_ui::Rect none;
        return none;
    }
};

// Records a failure unless the outcome is a save. It then returns a default profile, so the
// caller's comparisons still run and report what differs.
ConnectionProfile saved(const std::optional<DialogOutcome>& outcome) {
    EXPECT_TRUE(outcome && std::holds_alternative<SaveConnection>(*outcome));
    if (!outcome || !std::holds_alternative<SaveConnection>(*outcome)) return {};
    return std::get<SaveConnection>(*outcome).profile;
}

// True only for a cancel outcome. Nullopt or a save both give false.
bool cancelled(const std::optional<DialogOutcome>& outcome) {
    return outcome && std::holds_alternative<CancelConnection>(*outcome);
}

// A single leading '+' is accepted and leading zeros are ignored. Empty text, a bare or doubled
// sign, '-', a leading space, trailing letters, anything above 65535 and a 20-digit number too
// large for 64 bits all give nullopt.
TEST(PortText, ParsesUnsigned16BitDecimalWithOptionalPlus) {
    struct Case {
        std::string_view text;
        std::optional<std::uint16_t> port;
    };
    const std::vector<Case> cases{
        {"5432", 5432}, {"+5433", 5433}, {"0", 0},     {"65535", 65535},    {"007", 7},
        {"70000", {}},  {"65536", {}},   {"12a", {}},  {"-5", {}},          {"+", {}},
        {"", {}},       {" 5432", {}},   {"++5", {}},  {"99999999999999999999", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_port_text(c.text), c.port) << "'" << c.text << "'";
}

// Rejected texts fall back to the engine's default: 5432 for PostgreSQL, 3306 for MySQL. "+5433"
// parses on either engine, and SQLite always saves port 0.
TEST(ConnectionDialog, SavedPortFallsBackToTheEngineDefault) {
    struct Case {
        std::string port_text;
        EngineKind engine;
        std::uint16_t port;
    };
    const std::vector<Case> cases{
        {"70000", EngineKind::PostgreSQL, 5432}, {"12a", EngineKind::PostgreSQL, 5432},
        {"-5", EngineKind::PostgreSQL, 5432},    {"70000", EngineKind::MySQL, 3306},
        {"12a", EngineKind::MySQL, 3306},        {"-5", EngineKind::MySQL, 3306},
        {"+5433", EngineKind::PostgreSQL, 5433}, {"+5433", EngineKind::MySQL, 5433},
        {"", EngineKind::MySQL, 3306},           {"4000", EngineKind::SQLite, 0},
    };
    for (const Case& c : cases) {
        OpenDialog d(c.engine);
        // The SQLite form has only Name and FilePath, so a port action there would not be handled.
        if (c.engine != EngineKind::SQLite) d.set(DialogField::Port, c.port_text);
        EXPECT_EQ(saved(d.send(key(NamedKey::Enter))).port, c.port) << c.port_text;
    }
}

// Trimming covers tab, newline, no-break space and ideographic space at both ends and keeps the
// accented letter. Text that is empty after trimming becomes "Untitled".
TEST(ConnectionDialog, NameIsTrimmedOrUntitled) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", "Untitled"},
        {"   ", "Untitled"},
        {"  Sales db  ", "Sales db"},
        {"\t\u00A0Caf\u00E9\u3000\n", "Caf\u00E9"},
        {"New connection", "New connection"},
    };
    for (const auto& [typed_name, name] : cases) {
        OpenDialog d;
        d.set(DialogField::Name, typed_name);
        EXPECT_EQ(saved(d.send(key(NamedKey::Enter))).name, name);
    }
}

// Even with every field of the engine blanked, including Name and Port, Enter saves. It closes the
// dialog, clears focus, falls back to port 5432 and still assigns a non-nil id.
TEST(ConnectionDialog, EnterSavesEvenWithEveryFieldEmpty) {
    OpenDialog d;
    for (DialogField field : engine_fields(EngineKind::PostgreSQL)) d.set(field, "");
    ConnectionProfile profile = saved(d.send(key(NamedKey::Enter)));
    EXPECT_FALSE(d.dialog.is_open());
    EXPECT_EQ(d.dialog.focused(), std::nullopt);
    EXPECT_EQ(profile.name, "Untitled");
    EXPECT_EQ(profile.engine, EngineKind::PostgreSQL);
    EXPECT_EQ(profile.port, 5432);
    EXPECT_TRUE(profile.host.empty() && profile.database.empty() && profile.user.empty() && profile.password.empty());
    EXPECT_FALSE(profile.id.is_nil());
}

// `build_profile` reads the form without closing it. Only the fields of the selected engine are
// copied into the profile.
TEST(ConnectionDialog, ProfileCarriesTheTypedFieldsOfItsEngineOnly) {
    OpenDialog d;
    d.set(DialogField::Host, "db.example");
    d.set(DialogField::Port, "6543");
    d.set(DialogField::Database, "shop");
    d.set(DialogField::User, "ana");
    d.set(DialogField::Password, "pa ss");
    ConnectionProfile server = d.dialog.build_profile();
    EXPECT_EQ(server.host, "db.example");
    EXPECT_EQ(server.port, 6543);
    EXPECT_EQ(server.database, "shop");
    EXPECT_EQ(server.user, "ana");
    EXPECT_EQ(server.password, "pa ss");
    EXPECT_TRUE(server.file_path.empty());
    EXPECT_NE(server.id, d.dialog.build_profile().id);  // every profile gets a fresh id

    // Typed server fields stay behind when the user switches to a file database.
    d.dialog.select_engine(EngineKind::SQLite);
    d.set(DialogField::FilePath, "/tmp/x.db");
    ConnectionProfile file = d.dialog.build_profile();
    EXPECT_EQ(file.engine, EngineKind::SQLite);
    EXPECT_EQ(file.file_path, "/tmp/x.db");
    EXPECT_TRUE(file.host.empty() && file.database.empty() && file.user.empty() && file.password.empty());
    EXPECT_EQ(file.port, 0);
}

// Before the first open the form already holds "localhost" and "5432". Cancelling keeps typed text
// while the dialog is closed; only reopening resets it.
TEST(ConnectionDialog, OpeningResetsTheForm) {
    ConnectionDialog dialog;
    EXPECT_FALSE(dialog.is_open());
    EXPECT_EQ(dialog.text(DialogField::Host), "localhost");
    EXPECT_EQ(dialog.text(DialogField::Port), "5432");
    EXPECT_EQ(dialog.text(DialogField::Name), "");

    dialog.open_dialog();
    dialog.select_engine(EngineKind::MySQL);
    dialog.perform_semantic_action("db.modal.field:user", kesu_ui::SetText{"root"});
    dialog.perform_semantic_action("db.modal.field:port", kesu_ui::SetText{"1"});
    dialog.perform_semantic_action("db.modal.cancel", kesu_ui::Activate{});
    EXPECT_EQ(dialog.text(DialogField::User), "root");  // kept while closed

    dialog.open_dialog();
    EXPECT_TRUE(dialog.is_open());
    EXPECT_EQ(dialog.engine(), EngineKind::PostgreSQL);
    EXPECT_EQ(dialog.focused(), DialogField::Name);
    // After reopening, Name shows "New connection" and the engine is back to PostgreSQL, even
    // though the earlier session chose MySQL and set port "1".
    EXPECT_EQ(dialog.text(DialogField::Name), "New connection");
    EXPECT_EQ(dialog.text(DialogField::Host), "localhost");
    EXPECT_EQ(dialog.text(DialogField::Port), "5432");
    EXPECT_EQ(dialog.text(DialogField::User), "");
    EXPECT_TRUE(dialog.input(DialogField::Password).masked());
}

// Switching engines keeps a non-empty port text. Only an empty port takes the new engine's
// default; SQLite leaves it empty, and moving from there to PostgreSQL fills in 5432.
TEST(ConnectionDialog, PortDefaultsWhenSwitchingEngines) {
    ConnectionDialog dialog;
    dialog.open_dialog();
    dialog.select_engine(EngineKind::MySQL);
    EXPECT_EQ(dialog.text(DialogField::Port), "5432");  // a typed port is kept
    dialog.perform_semantic_action("db.modal.field:port", kesu_ui::SetText{""});
    dialog.select_engine(EngineKind::MySQL);
    EXPECT_EQ(dialog.text(DialogField::Port), "3306");
    dialog.perform_semantic_action("db.modal.field:port", kesu_ui::SetText{""});
    dialog.select_engine(EngineKind::SQLite);
    EXPECT_EQ(dialog.text(DialogField::Port), "");  // SQLite has no port
    dialog.select_engine(EngineKind::PostgreSQL);
    EXPECT_EQ(dialog.text(DialogField::Port), "5432");
}

// Focus stays on Password when MySQL also shows it. SQLite hides it, so focus moves to Name and
// the inputs' own focus flags follow.
TEST(ConnectionDialog, FocusOnAFieldTheNewEngineHidesMovesToName) {
    ConnectionDialog dialog;
    dialog.open_dialog();
    dialog.focus(DialogField::Password);
    dialog.select_engine(EngineKind::MySQL);
    EXPECT_EQ(dialog.focused(), DialogField::Password);
    dialog.select_engine(EngineKind::SQLite);
    EXPECT_EQ(dialog.focused(), DialogField::Name);
    EXPECT_TRUE(dialog.input(DialogField::Name).focused());
    EXPECT_FALSE(dialog.input(DialogField::Password).focused());
}

// Tab walks the engine's field list and wraps around; Shift+Tab steps back. Opening focuses Name,
// so the first Tab lands on the second field.
TEST(ConnectionDialog, TabFollowsTheEnginesFields) {
    OpenDialog d(EngineKind::SQLite);
    std::vector<std::optional<DialogField>> seen;
    for (int i = 0; i < 4; ++i) {
        d.send(key(NamedKey::Tab));
        seen.push_back(d.dialog.focused());
    }
    EXPECT_EQ(seen, (std::vector<std::optional<DialogField>>{DialogField::FilePath, DialogField::Name,
                                                              DialogField::FilePath, DialogField::Name}));

    OpenDialog server(EngineKind::MySQL);
    seen.clear();
    for (int i = 0; i < 6; ++i) {
        server.send(key(NamedKey::Tab));
        seen.push_back(server.dialog.focused());
    }
    EXPECT_EQ(seen, (std::vector<std::optional<DialogField>>{DialogField::Host, DialogField::Port,
                                                              DialogField::Database, DialogField::User,
                                                              DialogField::Password, DialogField::Name}));
    // From Name, Shift+Tab wraps back to the last MySQL field.
    server.send(key(NamedKey::Tab, {.shift = true}));
    EXPECT_EQ(server.dialog.focused(), DialogField::Password);

    // No focus: Tab starts at the first field. A focused field the engine hides: the second.
    server.dialog.focus(std::nullopt);
    server.send(key(NamedKey::Tab));
    EXPECT_EQ(server.dialog.focused(), DialogField::Name);
    // FilePath is not among MySQL's fields, so Tab lands on Host, the second field in the list.
    server.dialog.focus(DialogField::FilePath);
    server.send(key(NamedKey::Tab));
    EXPECT_EQ(server.dialog.focused(), DialogField::Host);
}

// Typed keys reach only the focused input, so Name keeps its reset text.
TEST(ConnectionDialog, KeysGoToTheFocusedInputAndEscapeCancels) {
    OpenDialog d;
    d.dialog.focus(DialogField::Password);
    d.type("hunter2");
    d.send(key(NamedKey::Backspace));
    EXPECT_EQ(d.dialog.text(DialogField::Password), "hunter");
    EXPECT_EQ(d.dialog.text(DialogField::Name), "New connection");

    // A release or auto-repeat of Enter is no new press: it does not save.
    kesu_ui::KeyEvent release = key(NamedKey::Enter);
    // The chained assignment sets both flags on the same event.
    release.repeat_or_release = release.released = true;
    EXPECT_EQ(d.send(release), std::nullopt);
    EXPECT_TRUE(d.dialog.is_open());

    // Escape closes the dialog with a cancel outcome and drops focus.
    EXPECT_TRUE(cancelled(d.send(key(NamedKey::Escape))));
    EXPECT_FALSE(d.dialog.is_open());
    EXPECT_EQ(d.dialog.focused(), std::nullopt);
    // Closed, it takes nothing.
    EXPECT_EQ(d.send(key(NamedKey::Enter)), std::nullopt);
}

// The dialog refuses actions while closed, ids outside its own "db.modal." prefix, unknown engine
// or field keys, and fields the current engine hides.
TEST(ConnectionDialog, SemanticActionsOnlyWhileOpenAndOnlyItsOwn) {
    ConnectionDialog dialog;
    EXPECT_FALSE(dialog.perform_semantic_action("db.modal.cancel", kesu_ui::Activate{}).handled);
    dialog.open_dialog();
    EXPECT_FALSE(dialog.perform_semantic_action("db.query.run", kesu_ui::Activate{}).handled);
    EXPECT_FALSE(dialog.perform_semantic_action("db.modal.engine:oracle", kesu_ui::Activate{}).handled);
    EXPECT_FALSE(dialog.perform_semantic_action("db.modal.field:colour", kesu_ui::Activate{}).handled);
    // The file path has no node while a server engine is selected.
    EXPECT_FALSE(dialog.perform_semantic_action("db.modal.field:file-path", kesu_ui::SetText{"x"}).handled);

    EXPECT_TRUE(dialog.perform_semantic_action("db.modal.engine:sqlite", kesu_ui::Activate{}).handled);
    EXPECT_EQ(dialog.engine(), EngineKind::SQLite);
    // SetText both fills the field and focuses it, and it yields no outcome.
    auto set = dialog.perform_semantic_action("db.modal.field:file-path", kesu_ui::SetText{"/data/a.db"});
    EXPECT_TRUE(set.handled);
    EXPECT_FALSE(set.outcome);
    EXPECT_EQ(dialog.focused(), DialogField::FilePath);
    // Activate on a field moves focus there and leaves the other fields' text alone.
    EXPECT_TRUE(dialog.perform_semantic_action("db.modal.field:name", kesu_ui::Activate{}).handled);
    EXPECT_EQ(dialog.focused(), DialogField::Name);
    EXPECT_EQ(dialog.text(DialogField::FilePath), "/data/a.db");

    // The save action returns the same outcome that Enter does and closes the dialog.
    auto result = dialog.perform_semantic_action("db.modal.save", kesu_ui::Activate{});
    EXPECT_TRUE(result.handled);
    EXPECT_EQ(saved(result.outcome).file_path, "/data/a.db");
    EXPECT_FALSE(dialog.is_open());
}

// Every text an accessibility node carries, for searching the tree.
void collect_texts(const kesu_ui::AccessNode& node, std::vector<std::string>& out) {
    out.push_back(node.id);
    out.push_back(node.label);
    if (node.description) out.push_back(*node.description);
    if (node.value) out.push_back(*node.value);
    for (const auto& child : node.children) collect_texts(child, out);
}

TEST(ConnectionDialog, AccessibilityTreeHidesThePassword) {
    OpenDialog d;
    // A dialog that was never opened has no accessibility tree at all.
    EXPECT_FALSE(ConnectionDialog().accessibility());
    d.set(DialogField::User, "ana");
    d.set(DialogField::Password, "correct horse");
    d.paint();
    auto tree = d.dialog.accessibility();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->role, kesu_ui::Role::Dialog);
    EXPECT_EQ(tree->label, "New database connection");
    EXPECT_EQ(tree->description, "Enter connection details. Passwords stay on this device.");

    // The last `set` targeted Password, which is why its node reports focused below.
    const kesu_ui::AccessNode* password = tree->find("db.modal.field:password");
    ASSERT_TRUE(password);
    EXPECT_EQ(password->role, kesu_ui::Role::PasswordInput);
    EXPECT_EQ(password->label, "Password");
    // The masked field exposes no value at all, so not even the length of the password is visible.
    EXPECT_FALSE(password->value);
    EXPECT_TRUE(password->states.focused);
    ASSERT_TRUE(tree->find("db.modal.field:user"));
    EXPECT_EQ(tree->find("db.modal.field:user")->value, "ana");
    EXPECT_EQ(tree->find("db.modal.field:name")->label, "Connection name");

    std::vector<std::string> texts;
    collect_texts(*tree, texts);
    // The typed password must appear in no id, label, description or value anywhere in the tree.
    for (const std::string& t : texts) EXPECT_EQ(t.find("correct horse"), std::string::npos) << t;

    const kesu_ui::AccessNode* engines = tree->find("db.modal.engines");
    ASSERT_TRUE(engines);
    EXPECT_EQ(engines->label, "Database engine");
    ASSERT_EQ(engines->children.size(), 3u);
    EXPECT_EQ(engines->children[0].id, "db.modal.engine:sqlite");
    EXPECT_EQ(engines->children[1].label, "PostgreSQL");
    EXPECT_TRUE(engines->children[1].states.selected);
    EXPECT_FALSE(engines->children[2].states.selected);
    EXPECT_EQ(tree->find("db.modal.cancel")->label, "Cancel");
    EXPECT_EQ(tree->find("db.modal.save")->label, "Save connection");
    EXPECT_FALSE(tree->find("db.modal.field:file-path"));

    // The tree is read again without repainting and already reflects the SQLite field set.
    d.dialog.select_engine(EngineKind::SQLite);
    tree = d.dialog.accessibility();
    EXPECT_TRUE(tree->find("db.modal.field:file-path"));
    EXPECT_EQ(tree->find("db.modal.field:file-path")->label, "SQLite file path");
    EXPECT_FALSE(tree->find("db.modal.field:password"));
    EXPECT_FALSE(tree->find("db.modal.field:host"));
}

// The panel is 460 wide, centred at x = 410 and y = 400. Its content is inset 24 on each side, so
// the inner width is 412, from x0 + 24 to x0 + 436.
TEST(ConnectionDialogPaint, PanelChipsFieldsAndButtonsAreWhereTheyArePainted) {
    OpenDialog d;
    const DialogHits& hits = d.dialog.hits();
    const double g = d.theme.sizes.space_xl;
    EXPECT_DOUBLE_EQ(hits.panel.width(), 460);
    EXPECT_DOUBLE_EQ(hits.panel.x0, 410);
    // The height stacks three gaps of `space_xl` around a 328-high form block and a 32-high button
    // row.
    EXPECT_DOUBLE_EQ(hits.panel.height(), g + 328 + g + 32 + g);
    EXPECT_DOUBLE_EQ(hits.panel.center().y, 400);
    const double x0 = hits.panel.x0, y0 = hits.panel.y0;

    ASSERT_EQ(hits.engines.size(), 3u);
    EXPECT_EQ(hits.engines[0].engine, EngineKind::SQLite);
    // The three chips split 412 evenly: the second starts at x0 + 24 + 412/3, and each is 6
    // narrower than its third to leave a gap.
    EXPECT_NEAR(hits.engines[1].rect.x0, x0 + 24 + 412.0 / 3, 1e-9);
    EXPECT_NEAR(hits.engines[1].rect.width(), 412.0 / 3 - 6, 1e-9);
    EXPECT_DOUBLE_EQ(hits.engines[2].rect.y0, y0 + 56);
    EXPECT_DOUBLE_EQ(hits.engines[2].rect.height(), 32);

    ASSERT_EQ(hits.fields.size(), 6u);
    // Name spans the full inner width, 28 high. Later rows are 56 apart, so Password starts at y0
    // + 104 + 3 * 56 + 16 = y0 + 288.
    EXPECT_EQ(d.field_box(DialogField::Name), (kesu_ui::Rect{x0 + 24, y0 + 120, x0 + 436, y0 + 148}));
    EXPECT_NEAR(d.field_box(DialogField::Host).width(), 280.16, 1e-9);
    // Port starts 12 after Host ends and runs to the inner right edge.
    EXPECT_NEAR(d.field_box(DialogField::Port).x0, x0 + 24 + 280.16 + 12, 1e-9);
    EXPECT_DOUBLE_EQ(d.field_box(DialogField::Port).x1, x0 + 436);
    EXPECT_DOUBLE_EQ(d.field_box(DialogField::Password).y0, y0 + 104 + 3 * 56 + 16);
    // The input's text area is the field box inset 10 horizontally and not at all vertically.
    EXPECT_EQ(d.dialog.input(DialogField::Port).text_area(), d.field_box(DialogField::Port).inset(10, 0));

    // Both buttons are 32 high and end 16 above the panel bottom. Cancel is 90 wide, then comes a
    // 10 gap, and Save is 76 wide, ending at the inner right edge.
    EXPECT_EQ(hits.cancel, (kesu_ui::Rect{x0 + 260, hits.panel.y1 - 48, x0 + 350, hits.panel.y1 - 16}));
    EXPECT_EQ(hits.save, (kesu_ui::Rect{x0 + 360, hits.panel.y1 - 48, x0 + 436, hits.panel.y1 - 16}));

    // Scrim over the window, panel ground inside, accent on the selected chip, the focused
    // Name field in the code background.
    const auto& colors = d.theme.colors;
    const kesu_ui::Color outside = test::pixel(d.image, 50, 50);
    // The expected outside pixel is the background blended toward the opaque scrim colour by the
    // scrim's alpha fraction.
    EXPECT_TRUE(test::near(outside, colors.background.mix(kesu_ui::with_alpha(colors.scrim, 255), colors.scrim.a / 255.0)))
        << int(outside.r) << "," << int(outside.g) << "," << int(outside.b);
    EXPECT_TRUE(test::near(test::pixel(d.image, x0 + 200, y0 + 96), colors.panel));
    EXPECT_TRUE(test::near(test::pixel(d.image, hits.engines[1].rect.x0 + 4, hits.engines[1].rect.y0 + 4), colors.accent));
    EXPECT_FALSE(test::near(test::pixel(d.image, hits.engines[0].rect.x0 + 4, hits.engines[0].rect.y0 + 4), colors.accent));
    const kesu_ui::Rect& name = d.field_box(DialogField::Name);
    // Name is focused after open, so its box uses the code background, while the unfocused Host
    // uses the surface colour.
    EXPECT_TRUE(test::near(test::pixel(d.image, name.x1 - 4, name.y0 + 4), colors.code_background));
    const kesu_ui::Rect& host = d.field_box(DialogField::Host);
    EXPECT_TRUE(test::near(test::pixel(d.image, host.x1 - 4, host.y0 + 4), colors.surface));
    EXPECT_TRUE(test::near(test::pixel(d.image, hits.save.x0 + 3, hits.save.y0 + 16), colors.accent));

    // Field boxes show a text cursor, chips and buttons a pointer, and empty window area the
    // default cursor.
    EXPECT_EQ(d.dialog.cursor_shape(host.center()), kesu_ui::CursorShape::Text);
    EXPECT_EQ(d.dialog.cursor_shape(hits.engines[0].rect.center()), kesu_ui::CursorShape::Pointer);
    EXPECT_EQ(d.dialog.cursor_shape(hits.save.center()), kesu_ui::CursorShape::Pointer);
    EXPECT_EQ(d.dialog.cursor_shape({5, 5}), kesu_ui::CursorShape::Default);
}

// The SQLite panel has only the Name and FilePath rows, so its form block is 216 high instead of
// 328. FilePath sits one 56-high row below Name.
TEST(ConnectionDialogPaint, SqlitePanelIsShorterAndANarrowWindowNarrowsThePanel) {
    OpenDialog d(EngineKind::SQLite);
    const double g = d.theme.sizes.space_xl;
    EXPECT_DOUBLE_EQ(d.dialog.hits().panel.height(), 216 + g + 32 + g);
    ASSERT_EQ(d.dialog.hits().fields.size(), 2u);
    EXPECT_DOUBLE_EQ(d.field_box(DialogField::FilePath).y0, d.dialog.hits().panel.y0 + 104 + 56 + 16);

    // In a 400-wide window the panel fills the whole width. The inner right edge is 400 - 24 =
    // 376, the last chip ends 6 before it, and the 76-wide Save starts at 300.
    d.paint(400, 700);
    EXPECT_EQ(d.dialog.hits().panel.x0, 0);
    EXPECT_EQ(d.dialog.hits().panel.x1, 400);
    EXPECT_DOUBLE_EQ(d.field_box(DialogField::FilePath).x1, 376);
    EXPECT_NEAR(d.dialog.hits().engines[2].rect.x1, 376 - 6, 1e-9);
    EXPECT_EQ(d.dialog.hits().save, (kesu_ui::Rect{300, d.dialog.hits().panel.y1 - 48, 376, d.dialog.hits().panel.y1 - 16}));
}

// A chip press selects its engine and returns no outcome. The repaint refreshes the rectangles for
// the MySQL field layout before a field is clicked.
TEST(ConnectionDialogPaint, PointerPressesFollowTheRecordedRectangles) {
    OpenDialog d;
    // A chip selects its engine and keeps the dialog open.
    EXPECT_EQ(d.click(d.chip(EngineKind::MySQL).center()), std::nullopt);
    EXPECT_EQ(d.dialog.engine(), EngineKind::MySQL);
    d.paint();

    // A field box focuses that field, and its input places the caret.
    EXPECT_EQ(d.click(d.field_box(DialogField::User).center()), std::nullopt);
    EXPECT_EQ(d.dialog.focused(), DialogField::User);
    EXPECT_TRUE(d.dialog.input(DialogField::User).focused());
    d.type("ana");
    EXPECT_EQ(d.dialog.text(DialogField::User), "ana");

    // Empty panel space clears focus and keeps the dialog open.
    const kesu_ui::Rect& panel = d.dialog.hits().panel;
    EXPECT_EQ(d.click({panel.x0 + 8, panel.y0 + 8}), std::nullopt);
    EXPECT_TRUE(d.dialog.is_open());
    EXPECT_EQ(d.dialog.focused(), std::nullopt);

    // The pointer is given in physical pixels with the scale factor.
    kesu_ui::PointerButton scaled{{d.dialog.hits().save.center().x * 2, d.dialog.hits().save.center().y * 2}, 2, 0, true, 1, {}};
    ConnectionProfile profile = saved(d.send(scaled));
    EXPECT_EQ(profile.engine, EngineKind::MySQL);
    EXPECT_EQ(profile.user, "ana");

    // Each press below uses a fresh dialog. A press outside the panel cancels just as the Cancel
    // button does.
    OpenDialog outside;
    EXPECT_TRUE(cancelled(outside.click({5, 5})));
    OpenDialog cancel_button;
    EXPECT_TRUE(cancelled(cancel_button.click(cancel_button.dialog.hits().cancel.center())));
    EXPECT_FALSE(cancel_button.dialog.is_open());
}

// Moving the pointer over a chip and repainting changes that chip's pixels; no press is needed.
TEST(ConnectionDialogPaint, HoverHighlightsTheChipUnderThePointer) {
    OpenDialog d;
    const kesu_ui::Rect chip = d.chip(EngineKind::MySQL);
    const kesu_ui::Color before = test::pixel(d.image, chip.x0 + 4, chip.y0 + 4);
    d.send(kesu_ui::PointerMoved{chip.center(), 1});
    d.paint();
    EXPECT_NE(test::pixel(d.image, chip.x0 + 4, chip.y0 + 4), before);
}

}  // namespace
}  // namespace dbc
