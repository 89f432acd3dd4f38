/*
 * Scans only the schema with the exact name given and returns a pointer into the catalog, which
 * stays valid while the catalog is unchanged.
 */
#include "model/catalog_lookup.h"

namespace dbc {

const RelationInfo* find_relation(const Catalog& catalog, std::string_view schema, std::string_view name) {
    for (const SchemaInfo& s : catalog.schemas) {
        if (s.name != schema) continue;
        for (const RelationInfo& relation : s.relations)
            if (relation.name == name) return &relation;
    }
    return nullptr;
}

}  // namespace dbc
