// Painting the open dialog, top to bottom, recording every rectangle a click can hit.
#include <algorithm>
#include <array>

#include "dialogs/connection_dialog.h"
#include "dialogs/text_lines.h"
#include "kesu_ui/scene.h"
#include "kesu_ui/surfaces.h"
#include "kesu_ui/text_renderer.h"
#include "kesu_ui/theme.h"
#include "kesu_ui/widgets/button.h"

namespace dbc {

namespace {

using kesu_ui::Rect;

// A panel width in logical units; centred_panel shrinks it for narrower windows.
constexpr double kPanelWidth = 460;
constexpr double kInset = 24;
constexpr double kChipTop = 56;
constexpr double kChipHeight = 32;
constexpr double kChipGap = 6;
// The chips end at 56 + 32 = 88, so the first row starts 16 below them. Each 56-unit row has its
// label at the top and its box from top + 16 to top + 44.
constexpr double kFirstRowTop = 104;
constexpr double kRowStep = 56;
constexpr double kButtonHeight = 32;
constexpr double kButtonBottomGap = 16;
// In a shared row the first field takes 68% of the content width. With 412 units that is about 280
// for Host; Port starts 12 further on and gets about 120.
constexpr double kSharedRowFirstShare = 0.68;
constexpr double kSharedRowGap = 12;
constexpr std::string_view kPasswordNote =
    "The password is kept in memory for this session only and is never written to disk.";

constexpr std::array kEngineOrder{EngineKind::SQLite, EngineKind::PostgreSQL, EngineKind::MySQL};

// The rows of fields, one or two a row; `second` is empty when the field has the row alone.
struct FieldRow {
    DialogField first;
    std::optional<DialogField> second;
};

// These rows must hold the same fields as engine_fields for the engine, because that list sets Tab
// order and the accessible nodes, while these rows set which boxes get painted and hit-tested.
std::vector<FieldRow> field_rows(EngineKind engine) {
    if (engine == EngineKind::SQLite) return {{DialogField::Name, {}}, {DialogField::FilePath, {}}};
    return {{DialogField::Name, {}},
            {DialogField::Host, DialogField::Port},
            {DialogField::Database, {}},
            {DialogField::User, DialogField::Password}};
}

// The constants 216 and 328 are kFirstRowTop plus two or four row steps: 104 + 112 and 104 + 224.
// For example, with a space_xl of 24, a server panel is 24 + 328 + 24 + 32 + 24 = 432 high.
double panel_height(EngineKind engine, const kesu_ui::Theme& theme) {
    // Two theme spacings: one around the password note, one under the buttons.
    const double gap = theme.sizes.space_xl;
    const double bottom = theme.sizes.space_xl;
    const double fields = engine == EngineKind::SQLite ? 216 : gap + 328;
    return fields + gap + kButtonHeight + bottom;
}

Rect centred_panel(const Rect& window, double height) {
    // A window narrower than the panel gets a panel of its own width, so that no label or
    // field is cut off at the window's edges.
    const double width = std::min(kPanelWidth, window.width());
    const double x0 = window.x0 + (window.width() - width) / 2;
    // A window shorter than the panel gives a negative offset, so the panel overhangs the top and
    // bottom equally. For example, a window 1000 wide puts a 460-wide panel at x0 = 270.
    const double y0 = window.y0 + (window.height() - height) / 2;
    return {x0, y0, x0 + width, y0 + height};
}

void paint_panel_ground(kesu_ui::Scene& scene, const kesu_ui::Theme& theme, const Rect& panel) {
    // The layers go back to front: the outline first, then the ground over it, then the border on
    // top.
    const double radius = kesu_ui::fitted_radius(panel, 12);
    kesu_ui::edge_outline(scene, theme, panel, radius);
    kesu_ui::panel_ground(scene, theme, panel, radius);
    kesu_ui::panel_border(scene, theme, panel, radius);
}

void paint_chip(kesu_ui::Scene& scene, kesu_ui::TextRenderer& text, const kesu_ui::Theme& theme, const Rect& chip,
                EngineKind engine, bool selected, bool hovered) {
    const auto& colors = theme.colors;
    kesu_ui::Color label_color = colors.text;
    if (selected) {
        scene.fill_rounded_rect(chip, kesu_ui::fitted_radius(chip, 6), colors.accent);
        label_color = colors.on_surface(colors.accent);
    } else {
        kesu_ui::card(scene, theme, chip, kesu_ui::fitted_radius(chip, 6), hovered);
    }
    const std::string_view label = engine_label(engine);
    const kesu_ui::TextMetrics m = text.measure(12.5, label);
    // The label is centred from its measured size and clipped 8 units short of the chip width.
    const kesu_ui::Point at{chip.x0 + (chip.width() - m.width) / 2, chip.y0 + (chip.height() - m.height) / 2};
    text.draw_text(scene, label, label_color, at, chip.width() - 8, 12.5);
}

void paint_field_box(kesu_ui::Scene& scene, const kesu_ui::Theme& theme, const Rect& box, bool focused) {
    if (!focused) {
        kesu_ui::card(scene, theme, box, 6);
        return;
    }
    const double radius = kesu_ui::fitted_radius(box, 6);
    scene.fill_rounded_rect(box, radius, theme.colors.code_background);
    scene.stroke_rounded_rect(box, radius, theme.colors.accent, theme.sizes.border_width);
}

}  // namespace

void ConnectionDialog::paint(kesu_ui::Scene& scene, kesu_ui::TextRenderer& text, const kesu_ui::Theme& theme,
                             const Rect& window) {
    // A closed dialog paints nothing and leaves hits_ untouched.
    if (!open_) return;
    const auto& colors = theme.colors;
    scene.fill_rect(window, colors.scrim);

    const Rect panel = centred_panel(window, panel_height(engine_, theme));
    // The hits are rebuilt from nothing on every paint. After a switch to SQLite, the boxes of the
    // server fields therefore stop being hit-testable.
    hits_ = DialogHits{};
    hits_.panel = panel;
    paint_panel_ground(scene, theme, panel);
    const double content_width = std::max(0.0, panel.width() - 2 * kInset);  // 412 in a wide window
    // Each chip gets a third of the content width less a 6-unit gap. In a wide window that is a
    // step of about 137.3 and a chip of about 131.3.
    const double chip_step = content_width / 3;
    text.draw_text(scene, "New connection", colors.text, {panel.x0 + kInset, panel.y0 + 20}, content_width,
                   kesu_ui::TextStyle{18, kesu_ui::FontFamily::Sans, kesu_ui::FontWeight::Medium});

    for (std::size_t i = 0; i < kEngineOrder.size(); ++i) {
        const double x0 = panel.x0 + kInset + chip_step * static_cast<double>(i);
        const Rect chip{x0, panel.y0 + kChipTop, x0 + chip_step - kChipGap, panel.y0 + kChipTop + kChipHeight};
        // Hover comes from the pointer position the last move or press recorded.
        paint_chip(scene, text, theme, chip, kEngineOrder[i], kEngineOrder[i] == engine_, chip.contains(pointer_));
        hits_.engines.push_back({kEngineOrder[i], chip});
    }

    const std::vector<FieldRow> rows = field_rows(engine_);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const double top = panel.y0 + kFirstRowTop + kRowStep * static_cast<double>(r);
        const double left = panel.x0 + kInset;
        const double right = panel.x1 - kInset;
        const double split = rows[r].second ? left + content_width * kSharedRowFirstShare : right;
        auto paint_field = [&](DialogField field, double x0, double x1) {
            text.draw_text(scene, field_info(field).label, colors.muted, {x0, top}, x1 - x0, 11);
            const Rect box{x0, top + 16, x1, top + 44};
            paint_field_box(scene, theme, box, focused_ == field);
            kesu_ui::TextInput& input = input_mut(field);
            // The input is laid out 10 units inside the box before it draws. This also sets the
            // text area that ime_cursor_rect reports.
            input.apply_layout_external(box.inset(10, 0));
            input.draw(scene, text, theme);
            hits_.fields.push_back({field, box});
        };
        paint_field(rows[r].first, left, split);
        if (rows[r].second) paint_field(*rows[r].second, split + kSharedRowGap, right);
    }

    // For a server engine the note starts 104 + 4 × 56 + 2 = 330 below the panel top.
    const double note_top = panel.y0 + kFirstRowTop + kRowStep * static_cast<double>(rows.size()) + 2;
    // The note takes two lines where one is too narrow for it.
    const kesu_ui::TextStyle note_style{10.5};
    double note_y = note_top;
    // The note gets at most two lines; when more text would follow, the second line ends in an
    // ellipsis.
    for (const std::string& line : wrap_lines(kPasswordNote, content_width, 2, note_style, text)) {
        text.draw_text(scene, line, colors.muted, {panel.x0 + kInset, note_y}, content_width, note_style);
        note_y += text.line_height(10.5);
    }

    const double button_y1 = panel.y1 - kButtonBottomGap;
    // The buttons hang from the right edge: Cancel is 90 wide, then comes a 10-unit gap, and Save
    // is 76 wide, ending kInset from the edge. Both sit 16 above the panel bottom.
    hits_.cancel = {panel.x1 - 200, button_y1 - kButtonHeight, panel.x1 - 110, button_y1};
    hits_.save = {panel.x1 - 100, button_y1 - kButtonHeight, panel.x1 - 24, button_y1};
    kesu_ui::Button{"Cancel", kesu_ui::ButtonVariant::Secondary}.paint(scene, text, theme, hits_.cancel,
                                                                       {.hovered = hits_.cancel.contains(pointer_)});
    kesu_ui::Button{"Save", kesu_ui::ButtonVariant::Primary}.paint(scene, text, theme, hits_.save,
                                                                   {.hovered = hits_.save.contains(pointer_)});
}

}  // namespace dbc
