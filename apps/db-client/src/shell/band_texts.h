#pragma once
// Texts of the Data tab's band, kept apart from painting so they can be checked alone.
#include <optional>
#include <string>

#include "model/catalog.h"
#include "session/session.h"

namespace dbc {

// The relation the session has selected, when the catalog still holds it.
const RelationInfo* selected_relation_info(const Session& session);

// "{schema}.{relation}   ·   rows {first}–{last} of {total}" for a page of a counted relation;
// "{schema}.{relation}   ·   {n} rows" when the relation has no row count or the range would
// end before it starts (an empty page, a stale count). Nothing without a selection or page.
std::optional<std::string> data_band_text(const Session& session);

}  // namespace dbc
