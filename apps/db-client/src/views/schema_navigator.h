#pragma once
// The catalog tree in the sidebar: schemas, their relations and, for expanded relations,
// their columns. It keeps only presentation state; the catalog is handed to every paint,
// which also rebuilds the visible rows that hit tests read.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kesu_ui/events.h"
#include "kesu_ui/geometry.h"
#include "kesu_ui/scene.h"
#include "kesu_ui/text_renderer.h"
#include "kesu_ui/theme.h"
#include "model/catalog.h"

namespace dbc {

struct Session;

namespace tree_item {
struct Schema {
    std::string schema;
    bool operator==(const Schema&) const = default;
};
struct Relation {
    std::string schema;
    std::string relation;
    bool operator==(const Relation&) const = default;
};
struct Column {
    std::string schema;
    std::string relation;
    std::string label;  // "{name}{  PK| ·}  {type}"
    ColumnKind kind = ColumnKind::Other;
    bool operator==(const Column&) const = default;
};
}  // namespace tree_item
using TreeItem = std::variant<tree_item::Schema, tree_item::Relation, tree_item::Column>;

namespace tree_hit {
struct ToggleSchema {
    std::string schema;
    bool operator==(const ToggleSchema&) const = default;
};
struct ToggleRelation {
    RelationRef relation;
    bool operator==(const ToggleRelation&) const = default;
};
struct Open {
    RelationRef relation;
    bool operator==(const Open&) const = default;
};
}  // namespace tree_hit
using TreeHit = std::variant<tree_hit::ToggleSchema, tree_hit::ToggleRelation, tree_hit::Open>;

// What a press on the tree did, for the window to finish (a narrow window hides its sidebar
// once a relation opens).
enum class TreePress { Missed, Toggled, Opened };

// "{name}" then "  PK" for a key column, else " ·" for NOT NULL, then "  {type}".
std::string tree_column_label(const ColumnInfo& column);

class SchemaNavigator {
public:
    static constexpr double kExpanderWidth = 30.8;  // a press left of this toggles a relation

    std::vector<TreeItem> items;
    std::optional<RelationRef> highlighted;
    std::set<std::string> expanded_schemas{"main"};
    std::set<std::pair<std::string, std::string>> expanded_relations;
    kesu_ui::Rect rect;
    kesu_ui::Point pointer{-1e9, -1e9};
    std::size_t row_offset = 0;
    double row_height = 24;
    double header_height = 26;
    std::vector<kesu_ui::Rect> painted_rows;  // the visible items' rows, as the last paint placed them

    std::size_t visible_rows() const;
    // The visible rows for `catalog` under the current expansion.
    void rebuild_items(const Catalog& catalog);
    std::optional<TreeHit> hit(kesu_ui::Point p) const;
    // The row the last paint gave `item`, when it was visible.
    std::optional<kesu_ui::Rect> painted_row(const TreeItem& item) const;

    void toggle_schema(const std::string& name);
    void expand_schema(const std::string& name);
    void toggle_relation(const std::string& schema, const std::string& relation);
    void set_highlighted(const std::string& schema, const std::string& relation);
    void scroll(std::int64_t delta);

    // ---- events ----
    bool on_wheel(const kesu_ui::Wheel& wheel);
    void on_pointer_moved(kesu_ui::Point p);
    // Toggles what was hit, or opens the relation: the session browses it and the tree
    // highlights it.
    TreePress on_pointer_press(kesu_ui::Point p, Session& session);
    // Opening without a pointer (accessibility): the same as a press on the relation.
    void open(const RelationRef& relation, Session& session);

    void draw(kesu_ui::Scene& scene, kesu_ui::TextRenderer& text, const kesu_ui::Theme& theme, const Catalog& catalog);

private:
    void clamp_offset();
};

}  // namespace dbc
