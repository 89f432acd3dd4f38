#pragma once
// The immutable index behind a SearchCatalog. Words of all search texts form one sorted
// vocabulary; a query word is matched against the vocabulary (exactly, as a prefix, as an
// infix, or by shared letter pairs), and the matching words lead to their resources.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "kesu_ui/search/catalog.h"

namespace kesu_ui::search {

using GramKey = std::uint16_t;  // two bytes of a padded token

struct IndexedCatalog {
    std::vector<SearchResource> resources;
    std::unordered_map<std::string, std::uint32_t> by_key;
    std::vector<std::string> normalized_titles;
    std::vector<std::uint32_t> searchable;  // resources with a search text, in build order

    std::vector<std::string> tokens;                          // sorted, distinct
    std::vector<std::vector<std::uint32_t>> token_resources;  // per token, ascending
    std::vector<std::uint16_t> token_gram_counts;             // distinct grams per token
    std::vector<std::vector<std::uint32_t>> gram_tokens;      // per GramKey, ascending token ids
    std::size_t distinct_grams = 0;

    SearchPage query_page(std::string_view query, std::size_t offset, std::size_t count) const;
};

// Distinct grams of one token, packed.
std::vector<GramKey> token_grams(std::string_view token);
// Stable within and across processes, so cursors can be checked against their query.
std::uint64_t query_hash(std::string_view normalized_query);

}  // namespace kesu_ui::search
