/*
 * Small lookups and text round-trips for search values: an action found by name on a resource, a
 * result's stored action address decoded back into an address, and a paging cursor written as text
 * and parsed back. The cursor's text form is "generation:offset:hash" with the hash in
 * hexadecimal, so a cursor {3, 40, 0xff} becomes "3:40:ff", and from_text accepts only exactly
 * that shape.
 */
#include <charconv>

#include <fmt/format.h>

#include "kesu_ui/search/provider.h"

namespace kesu_ui::search {

const kesu_actions::ActionSpec* SearchResource::find_action(std::string_view name) const {
    for (const auto& action : actions)
        if (action.name == name) return &action;
    return nullptr;
}

std::optional<kesu_actions::ActionAddress> SearchResult::default_address() const {
    // An empty address string means the result has no default action, so nothing is decoded.
    if (action_address.empty()) return std::nullopt;
    return kesu_actions::ActionAddress::decode(action_address);
}

std::string SearchCursor::to_text() const { return fmt::format("{}:{}:{:x}", generation, offset, query_hash); }

std::optional<SearchCursor> SearchCursor::from_text(std::string_view text) {
    SearchCursor cursor;
    auto parse = [&](std::string_view part, auto& value, int base) {
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value, base);
        // A part counts only if it is non-empty, parses without error and is used up to its last
        // character, so "12x" or "" fails and a third colon makes the hash part fail.
        return ec == std::errc{} && end == part.data() + part.size() && !part.empty();
    };
    auto first = text.find(':');
    // second stays npos when no first colon exists, so one test rejects text with fewer than two
    // colons.
    auto second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    if (!parse(text.substr(0, first), cursor.generation, 10) ||
        !parse(text.substr(first + 1, second - first - 1), cursor.offset, 10) ||
        !parse(text.substr(second + 1), cursor.query_hash, 16))
        return std::nullopt;
    return cursor;
}

}  // namespace kesu_ui::search
