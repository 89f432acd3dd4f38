// Painting the tree: the SCHEMA header, then one row per visible item.

#include <algorithm>
#include <cmath>
#include <string>

#include "model/catalog_lookup.h"
#include "model/overloaded.h"
#include "views/schema_navigator.h"
#include "views/workspace_colors.h"

namespace dbc {

using kesu_ui::Color;
using kesu_ui::Rect;

namespace {

// Also sizes row_height in draw.
constexpr double kNameSize = 12.5;
constexpr double kCountSize = 11;
// Also sizes header_height in draw.
constexpr double kHeaderSize = 10;

// Linear search; nullptr when the catalog has no such schema, which shows as a count of 0.
const SchemaInfo* find_schema(const Catalog& catalog, const std::string& name) {
    for (const SchemaInfo& s : catalog.schemas) {
        if (s.name == name) return &s;
    }
    return nullptr;
}

// Holds one draw call's tools and references. operator() overloads paint a row for each item kind.
struct RowPainter {
    kesu_ui::Scene& scene;
    kesu_ui::TextRenderer& text;
    const kesu_ui::Theme& theme;
    WorkspaceColors derived;
    const SchemaNavigator& tree;
    const Catalog& catalog;

    // Centres a line of the given size in the row, using the height of "Ag".
    double text_y(const Rect& row, double size) { return row.y0 + (row.height() - text.measure(size, "Ag").height) / 2; }

    void at(const Rect& row, double x, std::string_view value, Color color, double size,
            std::optional<double> max_width = std::nullopt) {
        text.draw_text(scene, value, color, {x, text_y(row, size)}, max_width, size);
    }

    // Ends 12 in from the tree's right side: with x1 at 240 and a width of 18, text starts at 210.
    void right_aligned(const Rect& row, std::string_view value, double size) {
        const double width = text.measure(size, value).width;
        at(row, tree.rect.x1 - 12 - width, value, theme.colors.muted, size);
    }

    // The hover or selection fill, inset 4 from the tree's sides.
    void fill(const Rect& row, bool highlighted) {
        // Hover is tested against the last pointer move. Highlight wins the colour, and nothing is
        // drawn when neither applies.
        const Rect inner{tree.rect.x0 + 4, row.y0, tree.rect.x1 - 4, row.y1};
        const bool hovered = inner.contains(tree.pointer);
        if (!highlighted && !hovered) return;
        scene.fill_rounded_rect(inner, kesu_ui::fitted_radius(inner, 5), highlighted ? derived.selection : derived.hover);
    }

    // Schema rows get no fill, so they never show hover or selection. The count is the schema's
    // number of relations.
    void operator()(const Rect& row, const tree_item::Schema& item) {
        const bool expanded = tree.expanded_schemas.contains(item.schema);
        at(row, tree.rect.x0 + 8, expanded ? "\u25BE" : "\u25B8", theme.colors.muted, 11);
        at(row, tree.rect.x0 + 24, item.schema, theme.colors.text, kNameSize);
        const SchemaInfo* schema = find_schema(catalog, item.schema);
        right_aligned(row, std::to_string(schema ? schema->relations.size() : 0), kCountSize);
    }

    // Without relation info the row counts as a table and shows no count. The name may use the
    // width less 94, at least 24.
    void operator()(const Rect& row, const tree_item::Relation& item) {
        const RelationInfo* relation = find_relation(catalog, item.schema, item.relation);
        fill(row, tree.highlighted == RelationRef{item.schema, item.relation});
        const bool expanded = tree.expanded_relations.contains({item.schema, item.relation});
        at(row, tree.rect.x0 + 18, expanded ? "\u25BE" : "\u25B8", theme.colors.muted, 10);
        const bool is_view = relation && relation->is_view;
        at(row, tree.rect.x0 + 32, is_view ? "\u25EB" : "\u25A6", is_view ? theme.colors.info : theme.colors.accent, 12);
        at(row, tree.rect.x0 + 50, item.relation, theme.colors.text, kNameSize, std::max(tree.rect.width() - 94, 24.0));
        if (relation && relation->row_count) right_aligned(row, std::to_string(*relation->row_count), kCountSize);
    }

    // Column rows only show hover. The badge is a square of the theme's badge size, centred
    // vertically, with its glyph centred by measured metrics.
    void operator()(const Rect& row, const tree_item::Column& item) {
        fill(row, false);
        const double size = theme.sizes.badge;
        const Rect badge{tree.rect.x0 + 34, row.y0 + (row.height() - size) / 2, tree.rect.x0 + 34 + size,
                         row.y0 + (row.height() + size) / 2};
        const Color badge_fill = column_kind_color(item.kind, theme);
        scene.fill_rounded_rect(badge, kesu_ui::fitted_radius(badge, 4), badge_fill);
        const std::string_view glyph = column_kind_badge(item.kind);
        const kesu_ui::TextMetrics m = text.measure(10, glyph);
        text.draw_text(scene, glyph, theme.colors.on_surface(badge_fill),
                       {badge.x0 + (size - m.width) / 2, badge.y0 + (size - m.height) / 2}, std::nullopt, 10);
        at(row, tree.rect.x0 + 58, item.label, theme.colors.text, 11.5, std::max(tree.rect.width() - 68, 24.0));
    }
};

}  // namespace

void SchemaNavigator::draw(kesu_ui::Scene& scene, kesu_ui::TextRenderer& text, const kesu_ui::Theme& theme,
                           const Catalog& catalog) {
    // Row and header heights are measured on every paint, before the rebuild, so visible_rows and
    // later hit tests use the sizes this paint draws with.
    row_height = std::max(text.measure(kNameSize, "Ag").height + 8, 24.0);
    header_height = std::max(text.measure(kHeaderSize, "Ag").height + 12, 26.0);
    // Rebuilt from the catalog passed in, under the current expansion, and clamped before the rows
    // are walked.
    rebuild_items(catalog);
    painted_rows.clear();

    scene.push_clip(rect);
    RowPainter paint{scene, text, theme, WorkspaceColors::from(theme), *this, catalog};
    const Rect header{rect.x0, rect.y0, rect.x1, rect.y0 + header_height};
    paint.at(header, rect.x0 + 14, "SCHEMA", theme.colors.muted, kHeaderSize);

    const std::size_t visible = visible_rows();
    // Bounded by both the visible count and the items left after row_offset.
    for (std::size_t i = 0; i < visible && row_offset + i < items.size(); ++i) {
        const double top = rect.y0 + header_height + static_cast<double>(i) * row_height;
        const Rect row{rect.x0, top, rect.x1, top + row_height};
        painted_rows.push_back(row);
        // std::visit picks the RowPainter overload for the item's kind.
        std::visit([&](const auto& item) { paint(row, item); }, items[row_offset + i]);
    }
    // Closes the push_clip opened above.
    scene.pop_layer();
}

}  // namespace dbc
