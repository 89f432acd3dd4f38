#pragma once
// The Structure tab: a title line, then COLUMNS, KEYS and INDEXES, each a small table under
// a heading band. Everything is recomputed from the relation at every paint; what the last
// paint placed is kept for tests.
#include <string>
#include <vector>

#include "kesu_ui/geometry.h"
#include "kesu_ui/scene.h"
#include "kesu_ui/text_renderer.h"
#include "kesu_ui/theme.h"
#include "model/catalog.h"

namespace dbc {

struct StructureMetrics {
    double row_height = 26;
    double heading_height = 28;
    double title_height = 30;
    double label_height = 18;
    double section_gap = 18;

    static StructureMetrics measure(kesu_ui::TextRenderer& text);
};

struct StructureSectionRecord {
    std::string label;  // "COLUMNS", "KEYS" or "INDEXES"
    kesu_ui::Rect band;
    std::vector<kesu_ui::Rect> rows;
    std::vector<bool> striped;  // per row: filled with the stripe colour
};

struct StructurePaintRecord {
    std::string title;
    std::vector<StructureSectionRecord> sections;
    std::vector<kesu_ui::Rect> badges;  // one per column row
};

// "{name}   ({n} columns, {rows} rows)"; the rows part only when the count is known.
std::string structure_title(const RelationInfo& relation);

class StructureView {
public:
    StructurePaintRecord painted;

    void draw(kesu_ui::Scene& scene, kesu_ui::TextRenderer& text, const kesu_ui::Theme& theme,
              const kesu_ui::Rect& rect, const RelationInfo& relation);
};

}  // namespace dbc
