/*
 * Replaces a text object's content with new_text by editing only the part that differs. It finds
 * the common byte prefix and suffix, trims both back to UTF-8 scalar boundaries, and splices the
 * middle, with positions counted in scalars.
 */
#include <algorithm>

#include "kesu_ui/doc.h"
#include "../text/utf8.h"

namespace kesu_ui::doc {
mergedoc::Status splice_text_diffed(mergedoc::Document& document, const mergedoc::ObjId& text,
                                    std::string_view new_text) {
    auto current = document.text(text);
    if (!current) return current.error();
    const std::string_view old_text = current.value();
    if (old_text == new_text) return mergedoc::Ok{};

    const std::size_t limit = std::min(old_text.size(), new_text.size());
    std::size_t prefix = 0;
    while (prefix < limit && old_text[prefix] == new_text[prefix]) ++prefix;
    // Equal bytes up to here, so a scalar boundary in one text is one in the other.
    while (prefix > 0 && prefix < old_text.size() && utf8::is_continuation(old_text[prefix])) --prefix;

    std::size_t suffix = 0;
    // The cap of limit - prefix keeps the suffix from overlapping the prefix in the shorter text.
    // For old "aa" and new "aaa": prefix is 2, suffix is 0, and "a" is inserted at scalar 2. The
    // backing-up loop below then moves the suffix start onto a lead byte.
    while (suffix < limit - prefix &&
           old_text[old_text.size() - 1 - suffix] == new_text[new_text.size() - 1 - suffix])
        ++suffix;
    while (suffix > 0 && utf8::is_continuation(old_text[old_text.size() - suffix])) --suffix;

    const std::string_view removed = old_text.substr(prefix, old_text.size() - suffix - prefix);
    const std::string_view inserted = new_text.substr(prefix, new_text.size() - suffix - prefix);
    // splice_text takes scalar positions and counts, so the byte prefix and the removed span are
    // converted by counting scalars.
    return document.splice_text(text, utf8::scalar_count(old_text.substr(0, prefix)), utf8::scalar_count(removed), inserted);
}

}  // namespace kesu_ui::doc
