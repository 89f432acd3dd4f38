#pragma once
// The workspace's objects as searchable resources with their actions: connections, the
// active database with its schemas, relations and columns, the current result, the
// transaction controls, the local history and the saved queries.
#include <optional>
#include <string>
#include <vector>

#include "model/connection_profile.h"
#include "session/session.h"
#include "kesu_ui/search/catalog.h"
#include "mergedoc/document.h"
#include "state/shared_document.h"

namespace dbc {

inline constexpr std::string_view kSearchSourceName = "Database";

// "in-memory", the file path or "no file" for SQLite; "host:port/database" otherwise.
std::string location_text(const ConnectionProfile& profile);

// Everything the catalog is built from, as one text: equal texts mean equal catalogs.
std::string index_fingerprint(const Session& session, const std::vector<mergedoc::ChangeHash>& heads,
                              const std::vector<SavedQuery>& saved_queries, bool connection_edits);

// The resources in build order.
std::vector<kesu_ui::search::SearchResource> build_resources(const Session& session,
                                                             const std::vector<SavedQuery>& saved_queries,
                                                             bool connection_edits);

// The catalog together with the fingerprint of the state it was built from.
struct ResourceIndex {
    std::shared_ptr<kesu_ui::search::SearchCatalog> catalog = std::make_shared<kesu_ui::search::SearchCatalog>();
    std::string fingerprint;

    // Rebuilds when the state changed (or nothing was built yet). On failure the old
    // catalog and fingerprint stay and the message "Database search index refresh failed: {}"
    // comes back.
    std::optional<std::string> refresh(const Session& session, const mergedoc::Document& document,
                                       bool connection_edits);
};

// The one search provider of the workspace, named "Database", answering from the catalog.
std::shared_ptr<const kesu_ui::search::SearchProvider> make_search_provider(
    std::shared_ptr<const kesu_ui::search::SearchCatalog> catalog);

}  // namespace dbc
