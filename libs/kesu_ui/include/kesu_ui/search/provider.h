#pragma once
// What a search source answers: the command palette and the automation protocol query
// providers through this interface only. Plain C++; no Qt.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kesu_actions/action_definition.h"

namespace kesu_ui::search {

// One searchable thing with the actions that can be run on it.
struct SearchResource {
    std::string key;       // unique within its catalog
    std::string kind;      // e.g. "database.table"
    std::string title;
    std::string subtitle;
    std::optional<std::string> search_text;  // absent: listed by key only, never matched
    std::vector<kesu_actions::ActionSpec> actions;
    std::optional<kesu_actions::ActionAddress> default_address;
    std::string source;  // the provider's name, shown with each result

    const kesu_actions::ActionSpec* find_action(std::string_view name) const;
};

// One hit of a query, ranked.
struct SearchResult {
    std::string key;
    std::string kind;
    std::string title;
    std::string subtitle;
    std::string source;
    std::string action_address;  // encoded default address; empty when the resource has none
    double score = 0;

    std::optional<kesu_actions::ActionAddress> default_address() const;
};

// Where the next page of a query starts. Valid only for the catalog contents it came from.
struct SearchCursor {
    std::uint64_t generation = 0;
    std::size_t offset = 0;
    std::uint64_t query_hash = 0;

    std::string to_text() const;
    static std::optional<SearchCursor> from_text(std::string_view text);
    bool operator==(const SearchCursor&) const = default;
};

struct SearchPage {
    std::vector<SearchResult> results;
    std::optional<SearchCursor> next;  // absent on the last page
    std::size_t total_matches = 0;
    bool cursor_refused = false;       // the cursor was from older contents or another query
};

struct SearchStats {
    std::uint64_t generation = 0;  // grows with every replacement of the contents
    std::size_t resources = 0;
    std::size_t searchable = 0;
    std::size_t tokens = 0;  // distinct
    std::size_t grams = 0;   // distinct
};

// The most results a single `query` returns.
inline constexpr std::size_t max_query_results = 256;

class SearchProvider {
public:
    virtual ~SearchProvider() = default;
    virtual std::string name() const = 0;
    virtual SearchPage query_page(std::string_view query, std::optional<SearchCursor> cursor,
                                  std::size_t count) const = 0;
    // At most `count` (capped at max_query_results; that many without a count).
    virtual std::vector<SearchResult> query(std::string_view query, std::optional<std::size_t> count) const = 0;
    virtual SearchStats stats() const = 0;
    virtual bool cursor_is_current(const SearchCursor& cursor) const = 0;
    // The resource with that key, provided it has an action of that name.
    virtual std::optional<SearchResource> resolve(std::string_view key, std::string_view action_name) const = 0;
};

namespace provider {
// Lower case, accents folded (Latin-1 Supplement, Latin Extended-A), every run of white space
// one space, trimmed. Other characters pass through unchanged.
std::string normalize_search_text(std::string_view text);
// Distinct words of normalised text, in order: ASCII punctuation, Latin-1 and general
// punctuation and signs separate words; other non-ASCII characters count as letters.
std::vector<std::string> index_tokens(std::string_view normalized);
// Distinct letter pairs of each token padded with a space at both ends ("ab" gives " a", "ab",
// "b "). Pairs rather than triples, so that a swapped or mistyped letter still shares most grams.
std::vector<std::string> index_grams(std::string_view normalized);
}  // namespace provider

}  // namespace kesu_ui::search
