#pragma once
// Finding a relation's record in a catalog by its schema and name, byte for byte.
#include <string_view>

#include "model/catalog.h"

namespace dbc {

// The relation's record, or nothing when the catalog has no such schema or relation.
const RelationInfo* find_relation(const Catalog& catalog, std::string_view schema, std::string_view name);

}  // namespace dbc
