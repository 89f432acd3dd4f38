/*
 * Keeps the sidebar tree's expansion sets, scroll offset, pointer and highlight, and turns presses
 * into actions. rebuild_items flattens the catalog into items in display order under the expansion
 * sets, then clamps the offset; draw calls it on every paint, so a toggle shows at the next paint.
 * hit maps a point through row_offset and row_height to an item and then, by the item's kind, to a
 * TreeHit. on_pointer_press carries that out: toggles flip set membership, and opens make the
 * session browse the relation and the tree highlight it.
 */
#include "views/schema_navigator.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "model/overloaded.h"
#include "session/session.h"

namespace dbc {

using kesu_ui::Point;

// The primary-key mark wins over the NOT NULL one, for example "id  PK  integer" or "name ·
// text".
std::string tree_column_label(const ColumnInfo& column) {
    std::string_view mark = column.primary_key ? "  PK" : (column.not_null ? " \u00B7" : "");
    return fmt::format("{}{}  {}", column.name, mark, column.data_type);
}

std::size_t SchemaNavigator::visible_rows() const {
    const double rows = std::floor((rect.height() - header_height) / row_height);
    return rows > 0 ? static_cast<std::size_t>(rows) : 0;
}

// Schemas are always listed; relations appear only under expanded schemas, and columns only under
// expanded relations. Collapsing shrinks the list, hence the clamp at the end.
void SchemaNavigator::rebuild_items(const Catalog& catalog) {
    items.clear();
    for (const SchemaInfo& schema : catalog.schemas) {
        items.push_back(tree_item::Schema{schema.name});
        if (!expanded_schemas.contains(schema.name)) continue;
        for (const RelationInfo& relation : schema.relations) {
            items.push_back(tree_item::Relation{schema.name, relation.name});
            if (!expanded_relations.contains({schema.name, relation.name})) continue;
            for (const ColumnInfo& column : relation.columns) {
                items.push_back(tree_item::Column{schema.name, relation.name, tree_column_label(column), column.kind});
            }
        }
    }
    clamp_offset();
}

// Reads items from the last rebuild. Schema rows toggle wherever they are pressed, and column rows
// open their relation. On a relation row, a press less than kExpanderWidth from the left edge
// toggles it, for example x0 + 20; any press further right opens it.
std::optional<TreeHit> SchemaNavigator::hit(Point p) const {
    if (!rect.contains(p) || p.y < rect.y0 + header_height) return std::nullopt;
    const auto index = row_offset + static_cast<std::size_t>(std::floor((p.y - rect.y0 - header_height) / row_height));
    if (index >= items.size()) return std::nullopt;
    return std::visit(
        Overloaded{
            [](const tree_item::Schema& s) -> TreeHit { return tree_hit::ToggleSchema{s.schema}; },
            [&](const tree_item::Relation& r) -> TreeHit {
                if (p.x < rect.x0 + kExpanderWidth) return tree_hit::ToggleRelation{{r.schema, r.relation}};
                return tree_hit::Open{{r.schema, r.relation}};
            },
            [](const tree_item::Column& c) -> TreeHit { return tree_hit::Open{{c.schema, c.relation}}; },
        },
        items[index]);
}

// painted_rows[i] belongs to items[row_offset + i], so this is right only while items and
// row_offset are unchanged since the paint. The first equal item wins.
std::optional<kesu_ui::Rect> SchemaNavigator::painted_row(const TreeItem& item) const {
    for (std::size_t i = 0; i < painted_rows.size() && row_offset + i < items.size(); ++i) {
        if (items[row_offset + i] == item) return painted_rows[i];
    }
    return std::nullopt;
}

// erase reports whether the name was present; when nothing was removed, the name is inserted
// instead.
void SchemaNavigator::toggle_schema(const std::string& name) {
    if (!expanded_schemas.erase(name)) expanded_schemas.insert(name);
}

void SchemaNavigator::expand_schema(const std::string& name) { expanded_schemas.insert(name); }

void SchemaNavigator::toggle_relation(const std::string& schema, const std::string& relation) {
    auto key = std::make_pair(schema, relation);
    if (!expanded_relations.erase(key)) expanded_relations.insert(std::move(key));
}

void SchemaNavigator::set_highlighted(const std::string& schema, const std::string& relation) {
    highlighted = RelationRef{schema, relation};
}

// As with the grid, the largest offset is items minus visible rows, so the last page stays full;
// it is 0 when everything fits.
void SchemaNavigator::scroll(std::int64_t delta) {
    const std::size_t visible = visible_rows();
    const auto last = static_cast<std::int64_t>(items.size() > visible ? items.size() - visible : 0);
    row_offset = static_cast<std::size_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(row_offset) + delta, 0, last));
}

// Collapsing can leave the offset past the end; keep the last page full.
void SchemaNavigator::clamp_offset() { scroll(0); }

// Each wheel line moves 3 rows, truncated toward zero.
bool SchemaNavigator::on_wheel(const kesu_ui::Wheel& wheel) {
    if (!rect.contains(wheel.logical())) return false;
    scroll(static_cast<std::int64_t>(std::trunc(-3 * kesu_ui::wheel_amount(wheel).lines_y)));
    return true;
}

// Only stored here; the paint's fill compares each row against it for hover.
void SchemaNavigator::on_pointer_moved(Point p) { pointer = p; }

TreePress SchemaNavigator::on_pointer_press(Point p, Session& session) {
    std::optional<TreeHit> target = hit(p);
    if (!target) return TreePress::Missed;
    return std::visit(Overloaded{
                          [&](const tree_hit::ToggleSchema& t) {
                              toggle_schema(t.schema);
                              return TreePress::Toggled;
                          },
                          [&](const tree_hit::ToggleRelation& t) {
                              toggle_relation(t.relation.schema, t.relation.relation);
                              return TreePress::Toggled;
                          },
                          [&](const tree_hit::Open& t) {
                              open(t.relation, session);
                              return TreePress::Opened;
                          },
                      },
                      *target);
}

// The relation is browsed first, then highlighted, so a press and an accessibility open have the
// same effect.
void SchemaNavigator::open(const RelationRef& relation, Session& session) {
    session.browse(relation.schema, relation.relation);
    set_highlighted(relation.schema, relation.relation);
}

}  // namespace dbc
