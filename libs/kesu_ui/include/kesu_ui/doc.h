#pragma once
// Editing helpers for text objects of the shared document.

#include <string_view>

#include "mergedoc/document.h"

namespace kesu_ui::doc {

// Replaces the content of `text` with `new_text` by splicing only the range between the
// common prefix and the common suffix (in Unicode scalar values), so that concurrent edits
// elsewhere in the text survive a merge.
mergedoc::Status splice_text_diffed(mergedoc::Document& document, const mergedoc::ObjId& text,
                                    std::string_view new_text);

}  // namespace kesu_ui::doc
