/*
 * Replaces the shared document's editor SQL through a diffed splice, creating the text object when
 * it is missing.
 */
#include "actions/editor_text.h"

#include "kesu_ui/doc.h"
#include "state/shared_document.h"

namespace dbc {

mergedoc::Status set_editor_sql(mergedoc::Document& document, std::string_view sql) {
    mergedoc::ObjId text = ensure_editor_text(document);
    return kesu_ui::doc::splice_text_diffed(document, text, sql);
}

}  // namespace dbc
