/*
 * Looks up the session's selected relation in its current catalog and builds the Data tab's band
 * text from that relation, the page offset and the rows of the last fetched page. The relation's
 * row count is used when present and non-negative; otherwise only the page's row count is shown.
 */
#include "shell/band_texts.h"

#include <algorithm>

#include <fmt/format.h>

namespace dbc {

// Returns a pointer into the session's catalog, valid only until the catalog is replaced.
const RelationInfo* selected_relation_info(const Session& session) {
    if (!session.selected_relation) return nullptr;
    for (const SchemaInfo& schema : session.catalog.schemas) {
        if (schema.name != session.selected_relation->schema) continue;
        for (const RelationInfo& relation : schema.relations)
            if (relation.name == session.selected_relation->relation) return &relation;
    }
    return nullptr;
}

std::optional<std::string> data_band_text(const Session& session) {
    if (!session.selected_relation || !session.table_page) return std::nullopt;
    const RelationRef& ref = *session.selected_relation;
    const std::uint64_t rows = session.table_page->rows.size();
    const RelationInfo* relation = selected_relation_info(session);
    // A relation that is no longer in the catalog is treated as uncounted.
    const std::optional<std::int64_t> count = relation ? relation->row_count : std::nullopt;
    const std::uint64_t first = session.page_offset + 1;
    if (count && *count >= 0) {
        const std::uint64_t total = std::uint64_t(*count);
        // For example offset 100, a page of 100 rows and a count of 250 give first 101 and last
        // min(250, 200) = 200, so "rows 101–200 of 250"; an empty page at offset 250 gives first
        // 251 and last 250, so the plain "0 rows" form is used.
        const std::uint64_t last = std::min(total, session.page_offset + rows);
        if (last >= first)
            return fmt::format("{}.{}   \u00B7   rows {}\u2013{} of {}", ref.schema, ref.relation, first, last, total);
    }
    return fmt::format("{}.{}   \u00B7   {} rows", ref.schema, ref.relation, rows);
}

}  // namespace dbc
