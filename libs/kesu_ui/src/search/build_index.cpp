/*
 * Builds an immutable IndexedCatalog from a resource list. It first validates keys and default
 * addresses. Then it collects each distinct word of the normalized search texts together with the
 * resources containing it, sorts the words into the vocabulary, and files each word's id under
 * every letter pair the word contains. Keys of those pair lists are two bytes packed by
 * token_grams; query_hash gives cursors a stable hash of a query.
 */
#include <algorithm>
#include <numeric>

#include <fmt/format.h>

#include "indexed_catalog.h"

namespace kesu_ui::search {
namespace {

std::optional<std::string> check_resources(const std::vector<SearchResource>& resources,
                                           std::unordered_map<std::string, std::uint32_t>& by_key) {
    // by_key is filled while checking; on an error the caller discards the whole index.
    by_key.reserve(resources.size());
    for (std::uint32_t i = 0; i < resources.size(); ++i) {
        const auto& resource = resources[i];
        if (resource.key.empty()) return fmt::format("resource \"{}\" has an empty key", resource.title);
        // A repeated key fails the emplace, which keeps the first index and reports the duplicate.
        if (!by_key.emplace(resource.key, i).second) return fmt::format("duplicate resource key \"{}\"", resource.key);
        if (const auto& address = resource.default_address) {
            if (address->resource_key != resource.key)
                return fmt::format("default address of \"{}\" names another resource", resource.key);
            if (!resource.find_action(address->action_name))
                return fmt::format("default action \"{}\" of \"{}\" is not one of its actions", address->action_name,
                                   resource.key);
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<GramKey> token_grams(std::string_view token) {
    std::vector<GramKey> grams;
    grams.reserve(token.size() + 1);
    // Positions 0 and size+1 stand for padding spaces. For example, "ab" reads as " ab ", giving
    // the pairs " a", "ab" and "b ": token.size()+1 keys.
    auto byte = [&](std::size_t i) -> unsigned {
        return i == 0 || i == token.size() + 1 ? ' ' : static_cast<unsigned char>(token[i - 1]);
    };
    // Pairs are taken over bytes, so a multi-byte UTF-8 character is split across keys.
    for (std::size_t i = 0; i <= token.size(); ++i) grams.push_back(static_cast<GramKey>(byte(i) << 8 | byte(i + 1)));
    std::sort(grams.begin(), grams.end());
    // Sorting and removing duplicates counts a repeated pair once. For example, "aaa" yields " a",
    // "aa" and "a ", not four keys.
    grams.erase(std::unique(grams.begin(), grams.end()), grams.end());
    return grams;
}

std::uint64_t query_hash(std::string_view normalized_query) {
    // FNV-1a 64-bit offset basis and prime; unlike std::hash, the result does not depend on the
    // process.
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : normalized_query) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

IndexBuild build_index(std::vector<SearchResource> resources) {
    auto index = std::make_shared<IndexedCatalog>();
    if (auto error = check_resources(resources, index->by_key)) return *error;

    // Collect the vocabulary in first-seen order, then sort it once.
    std::unordered_map<std::string, std::uint32_t> first_seen;
    std::vector<std::string> words;
    std::vector<std::vector<std::uint32_t>> word_resources;
    first_seen.reserve(resources.size() * 2);
    index->normalized_titles.reserve(resources.size());
    for (std::uint32_t i = 0; i < resources.size(); ++i) {
        const auto& resource = resources[i];
        // One normalized title per resource, at the resource's own position, even for resources
        // without a search text.
        index->normalized_titles.push_back(provider::normalize_search_text(resource.title));
        if (!resource.search_text) continue;
        index->searchable.push_back(i);
        // index_tokens already drops repeats within one text, and i only grows, so each word's
        // resource list is distinct and ascending.
        for (auto& token : provider::index_tokens(provider::normalize_search_text(*resource.search_text))) {
            // try_emplace leaves the token unmoved when the word is already known. The new id is
            // the word's first-seen position.
            auto [it, inserted] = first_seen.try_emplace(std::move(token), static_cast<std::uint32_t>(words.size()));
            if (inserted) {
                words.push_back(it->first);
                word_resources.emplace_back();
            }
            word_resources[it->second].push_back(i);
        }
    }

    std::vector<std::uint32_t> order(words.size());
    std::iota(order.begin(), order.end(), 0u);
    // Sorting positions instead of strings keeps words and word_resources aligned through source.
    // order[id] is the first-seen position of the id-th word in sorted order.
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return words[a] < words[b]; });

    index->tokens.reserve(words.size());
    index->token_resources.reserve(words.size());
    index->token_gram_counts.reserve(words.size());
    // One list per possible 16-bit key: 65536 lists.
    index->gram_tokens.resize(1u << 16);
    for (std::uint32_t id = 0; id < order.size(); ++id) {
        std::uint32_t source = order[id];
        auto grams = token_grams(words[source]);
        // Capped at 0xFFFF so the count fits in 16 bits.
        index->token_gram_counts.push_back(static_cast<std::uint16_t>(std::min<std::size_t>(grams.size(), 0xFFFF)));
        for (GramKey gram : grams) {
            auto& list = index->gram_tokens[gram];
            if (list.empty()) ++index->distinct_grams;
            // ids grow with the outer loop, so each pair's list stays ascending.
            list.push_back(id);
        }
        index->tokens.push_back(std::move(words[source]));
        index->token_resources.push_back(std::move(word_resources[source]));
    }

    index->resources = std::move(resources);
    return std::shared_ptr<const IndexedCatalog>(std::move(index));
}

}  // namespace kesu_ui::search
