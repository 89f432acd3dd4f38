#pragma once
// The program's layout inside the shared document:
//   root "editor" -> "sql" (text), "connections" (list of maps), "saved_queries" (list of maps).
// Items are never deleted; removal is the tombstone "removed" = true, so that concurrent
// edits by collaborators merge without losing anything. Passwords never enter the document.
#include <string>
#include <vector>

#include "state/payloads.h"
#include "model/connection_profile.h"
#include "model/uuid.h"
#include "mergedoc/document.h"

namespace dbc {

struct SavedQuery {
    Uuid id;
    std::string name;
    std::string sql;
    bool operator==(const SavedQuery&) const = default;
};

// Copies that each created a list before exchanging changes leave several lists under one
// root key; all of them are read (the winning value's items first, then the others', each
// in list order), actions find items in that same order, and new items go into the first.

// Listed connections in list order; removed items and items that are not maps are skipped.
// Passwords are empty: the session fills them from its in-memory store.
std::vector<ConnectionProfile> load_connections(const mergedoc::Document& document);
// Listed saved queries in list order; removed, non-map and id-less items are skipped.
std::vector<SavedQuery> load_saved_queries(const mergedoc::Document& document);

// The editor text, or empty text when root "editor" -> "sql" is missing or not a text object.
std::string editor_sql(const mergedoc::Document& document);
// The id of root "editor" -> "sql", created (replacing anything of the wrong kind) when needed.
mergedoc::ObjId ensure_editor_text(mergedoc::Document& document);

// Applies one document action. An id that is not found is no error.
mergedoc::Status apply(mergedoc::Document& document, const DbAction& action);

}  // namespace dbc
