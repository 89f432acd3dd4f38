// Painting the structure of one relation, section by section, top to bottom.
#include "views/structure_view.h"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "views/workspace_colors.h"

namespace dbc {

using kesu_ui::Color;
using kesu_ui::Rect;

namespace {

constexpr double kCellSize = 12.5;
constexpr double kHeadingSize = 11.5;
constexpr double kLabelSize = 11;
constexpr double kTitleSize = 16;
constexpr double kBadgeGlyphSize = 10;
// The badge's x from the view's left, between the Name column (0) and the Type column (200).
constexpr double kBadgeX = 178;

// A column heading and its x offset from the view's left edge.
struct Heading {
    const char* text;
    double x;
};
// These offsets match the x values the paint functions pass to cell, so headings line up with
// values; change both together.
constexpr Heading kColumnHeadings[] = {{"Name", 0}, {"Type", 200}, {"Null", 360}, {"Key", 430}, {"Default", 510}};
constexpr Heading kKeyHeadings[] = {{"Constraint", 0}, {"Column", 220}, {"References", 360}};
constexpr Heading kIndexHeadings[] = {{"Index", 0}, {"Unique", 240}, {"Columns", 330}};

double ag_height(kesu_ui::TextRenderer& text, double size) { return text.measure(size, "Ag").height; }

// One paint's tools and running position.
struct Painter {
    kesu_ui::Scene& scene;
    kesu_ui::TextRenderer& text;
    const kesu_ui::Theme& theme;
    // A reference to the caller's rect, so the view must outlive the painter.
    const Rect& rect;
    StructureMetrics metrics;
    WorkspaceColors derived;
    // The view's painted record, filled as sections and rows are drawn.
    StructurePaintRecord& record;
    // The running top of the next thing drawn. section and row advance it; the paint functions add
    // section_gap.
    double y = 0;

    // Label, then a shaded band of heading_height with centred headings and a rule at y1 − 0.5 to
    // hit a pixel row. It pushes the section record that row appends to, so row must not run
    // before the first section.
    void section(const char* label, std::span<const Heading> headings) {
        text.draw_text(scene, label, theme.colors.muted, {rect.x0, y}, std::nullopt, kLabelSize);
        const Rect band{rect.x0, y + metrics.label_height, rect.x1, y + metrics.label_height + metrics.heading_height};
        scene.fill_rect(band, derived.shade);
        const double heading_y = band.y0 + (band.height() - ag_height(text, kHeadingSize)) / 2;
        for (const Heading& h : headings) {
            text.draw_text(scene, h.text, theme.colors.text, {rect.x0 + h.x + 6, heading_y}, std::nullopt, kHeadingSize);
        }
        scene.line({band.x0, band.y1 - 0.5}, {band.x1, band.y1 - 0.5}, theme.colors.border, 1);
        record.sections.push_back({label, band, {}, {}});
        y = band.y1;
    }

    // Starts a row, filled with the stripe colour when asked; gives its rectangle.
    Rect row(bool striped) {
        const Rect band{rect.x0, y, rect.x1, y + metrics.row_height};
        if (striped) scene.fill_rect(band, derived.stripe);
        record.sections.back().rows.push_back(band);
        record.sections.back().striped.push_back(striped);
        y = band.y1;
        return band;
    }

    // No width limit is given, so long values run on to the right, up to the clip.
    void cell(const Rect& row, double column_x, std::string_view value, Color color) {
        const double text_y = row.y0 + (row.height() - ag_height(text, kCellSize)) / 2;
        text.draw_text(scene, value, color, {rect.x0 + column_x + 6, text_y}, std::nullopt, kCellSize);
    }

    // Corner radius is half the size but at most 4. The square is recorded for tests.
    void badge(const Rect& row, ColumnKind kind) {
        const double size = theme.sizes.badge;
        const Rect square{rect.x0 + kBadgeX, row.y0 + (row.height() - size) / 2, rect.x0 + kBadgeX + size,
                          row.y0 + (row.height() + size) / 2};
        const Color fill = column_kind_color(kind, theme);
        scene.fill_rounded_rect(square, std::min(size / 2, 4.0), fill);
        const std::string_view glyph = column_kind_badge(kind);
        const kesu_ui::TextMetrics m = text.measure(kBadgeGlyphSize, glyph);
        text.draw_text(scene, glyph, theme.colors.on_surface(fill),
                       {square.x0 + (size - m.width) / 2, square.y0 + (size - m.height) / 2}, std::nullopt,
                       kBadgeGlyphSize);
        record.badges.push_back(square);
    }
};

// Odd indexes are striped, so three columns paint plain, striped, plain. Every column shows NOT
// NULL or nullable; PK and the default appear only when present.
void paint_columns(Painter& p, const RelationInfo& relation) {
    const kesu_ui::Colors& c = p.theme.colors;
    p.section("COLUMNS", kColumnHeadings);
    for (std::size_t i = 0; i < relation.columns.size(); ++i) {
        const ColumnInfo& column = relation.columns[i];
        const Rect row = p.row(i % 2 == 1);
        p.badge(row, column.kind);
        p.cell(row, 0, column.name, c.text);
        p.cell(row, 200, column.data_type, c.muted);
        if (column.not_null) {
            p.cell(row, 360, "NOT NULL", c.danger);
        } else {
            p.cell(row, 360, "nullable", c.muted);
        }
        if (column.primary_key) p.cell(row, 430, "PK", c.warning);
        if (column.default_value) p.cell(row, 510, *column.default_value, c.muted);
    }
    p.y += p.metrics.section_gap;
}

// True when there is a foreign key or any column is a primary key.
bool has_keys(const RelationInfo& relation) {
    return !relation.foreign_keys.empty() ||
           std::any_of(relation.columns.begin(), relation.columns.end(), [](const ColumnInfo& c) { return c.primary_key; });
}

// Every primary-key row is striped and every foreign-key row plain, so the stripe tells the two
// kinds apart rather than alternating. References read as "table.column".
void paint_keys(Painter& p, const RelationInfo& relation) {
    const kesu_ui::Colors& c = p.theme.colors;
    p.section("KEYS", kKeyHeadings);
    for (const ColumnInfo& column : relation.columns) {
        if (!column.primary_key) continue;
        const Rect row = p.row(true);
        p.cell(row, 0, "PRIMARY KEY", c.warning);
        p.cell(row, 220, column.name, c.text);
        p.cell(row, 360, "\u2014", c.muted);
    }
    for (const ForeignKeyInfo& key : relation.foreign_keys) {
        const Rect row = p.row(false);
        p.cell(row, 0, "FOREIGN KEY", c.info);
        p.cell(row, 220, key.column, c.text);
        p.cell(row, 360, fmt::format("{}.{}", key.ref_table, key.ref_column), c.muted);
    }
    p.y += p.metrics.section_gap;
}

// Rows alternate stripes as in columns, and index columns are joined with ", ". No gap is added
// after this section, since it is drawn last.
void paint_indexes(Painter& p, const RelationInfo& relation) {
    const kesu_ui::Colors& c = p.theme.colors;
    p.section("INDEXES", kIndexHeadings);
    for (std::size_t i = 0; i < relation.indexes.size(); ++i) {
        const IndexInfo& index = relation.indexes[i];
        const Rect row = p.row(i % 2 == 1);
        p.cell(row, 0, index.name, c.text);
        if (index.unique) {
            p.cell(row, 240, "UNIQUE", c.success);
        } else {
            p.cell(row, 240, "\u2014", c.muted);
        }
        p.cell(row, 330, fmt::format("{}", fmt::join(index.columns, ", ")), c.muted);
    }
}

}  // namespace

// Each height is "Ag" plus padding, with a floor: an "Ag" height of 15 at the cell size gives 25,
// raised to a row height of 26.
StructureMetrics StructureMetrics::measure(kesu_ui::TextRenderer& text) {
    StructureMetrics m;
    m.row_height = std::max(ag_height(text, kCellSize) + 10, 26.0);
    m.heading_height = std::max(ag_height(text, kHeadingSize) + 12, 28.0);
    m.title_height = std::max(ag_height(text, kTitleSize) + 10, 30.0);
    m.label_height = std::max(ag_height(text, kLabelSize) + 4, 18.0);
    return m;
}

// For example "orders   (3 columns, 120 rows)"; the rows part is left out when the count is
// unknown.
std::string structure_title(const RelationInfo& relation) {
    std::string rows = relation.row_count ? fmt::format(", {} rows", *relation.row_count) : std::string();
    return fmt::format("{}   ({} columns{})", relation.name, relation.columns.size(), rows);
}

// Metrics are measured and painted is cleared on every draw. The columns section is always drawn,
// even with no columns; keys and indexes only when they have entries. Order matters, because each
// section starts where the previous one left y.
void StructureView::draw(kesu_ui::Scene& scene, kesu_ui::TextRenderer& text, const kesu_ui::Theme& theme,
                         const Rect& rect, const RelationInfo& relation) {
    painted = {};
    Painter p{scene, text, theme, rect, StructureMetrics::measure(text), WorkspaceColors::from(theme), painted};
    // Long names run into the next column by design; nothing runs outside the view.
    scene.push_clip(rect);
    painted.title = structure_title(relation);
    text.draw_text(scene, painted.title, theme.colors.text, {rect.x0 + 4, rect.y0}, std::nullopt, kTitleSize);
    // Sections start below the title's measured height.
    p.y = rect.y0 + p.metrics.title_height;
    paint_columns(p, relation);
    if (has_keys(relation)) paint_keys(p, relation);
    if (!relation.indexes.empty()) paint_indexes(p, relation);
    scene.pop_layer();
}

}  // namespace dbc
