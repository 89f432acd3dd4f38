#pragma once
// Writing the editor text of the shared document. Kept beside the actions because the
// diffed splice belongs to the toolkit, which the document layout does not link.
#include <string_view>

#include "mergedoc/document.h"

namespace dbc {

// Ensures root "editor" -> "sql" and rewrites only the range that differs from `sql`,
// so that a collaborator's concurrent edit elsewhere in the text survives the merge.
mergedoc::Status set_editor_sql(mergedoc::Document& document, std::string_view sql);

}  // namespace dbc
