#include <algorithm>

#include "indexed_catalog.h"

namespace kesu_ui::search {
namespace {

// Scores of one query word against one vocabulary word. An exact word beats a prefix, a prefix
// beats an infix, an infix beats a word that merely shares most letter pairs (a typo).
constexpr float exact_score = 10;
constexpr float prefix_score = 6;     // up to +2 as the prefix covers more of the word
constexpr float infix_score = 5;
constexpr float fuzzy_score = 4;      // times the pair similarity
constexpr float fuzzy_threshold = 0.5f;
constexpr float exact_title_bonus = 100;
constexpr float title_prefix_bonus = 15;

struct WordMatch {
    std::uint32_t token;
    float score;
};

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

void add_prefix_matches(const IndexedCatalog& index, std::string_view word, std::vector<WordMatch>& out,
                        std::vector<std::uint8_t>& seen) {
    auto it = std::lower_bound(index.tokens.begin(), index.tokens.end(), word);
    for (; it != index.tokens.end() && starts_with(*it, word); ++it) {
        auto id = static_cast<std::uint32_t>(it - index.tokens.begin());
        float score = it->size() == word.size()
                          ? exact_score
                          : prefix_score + 2.0f * static_cast<float>(word.size()) / static_cast<float>(it->size());
        out.push_back({id, score});
        seen[id] = 1;
    }
}

// Infixes and typos: vocabulary words that share enough letter pairs with the query word.
void add_gram_matches(const IndexedCatalog& index, std::string_view word, std::vector<WordMatch>& out,
                      std::vector<std::uint8_t>& seen) {
    auto grams = token_grams(word);
    std::vector<std::uint16_t> shared(index.tokens.size(), 0);
    std::vector<std::uint32_t> touched;
    for (GramKey gram : grams) {
        for (std::uint32_t id : index.gram_tokens[gram]) {
            if (seen[id]) continue;
            if (shared[id]++ == 0) touched.push_back(id);
        }
    }
    // The padded pairs at the word's two ends need not occur inside a longer word.
    const std::size_t inner = grams.size() > 2 ? grams.size() - 2 : 1;
    for (std::uint32_t id : touched) {
        float dice = 2.0f * shared[id] / static_cast<float>(grams.size() + index.token_gram_counts[id]);
        // One or two letters match too much by accident to count as an infix or a typo.
        if (word.size() >= 2 && shared[id] >= inner && index.tokens[id].find(word) != std::string::npos) {
            out.push_back({id, infix_score});
        } else if (word.size() >= 3 && dice >= fuzzy_threshold) {
            out.push_back({id, fuzzy_score * dice});
        }
    }
}

struct Scored {
    std::uint32_t resource;
    float score;
};

}  // namespace

SearchPage IndexedCatalog::query_page(std::string_view query, std::size_t offset, std::size_t count) const {
    std::string normalized = provider::normalize_search_text(query);
    auto words = provider::index_tokens(normalized);
    // Every word must match, so words past the first few only narrow further; the cap keeps
    // a pasted paragraph from costing a pass over the vocabulary per word.
    constexpr std::size_t max_query_words = 32;
    if (words.size() > max_query_words) words.resize(max_query_words);

    std::vector<Scored> matches;
    if (words.empty()) {
        for (std::uint32_t r : searchable) matches.push_back({r, 0});
    } else {
        std::vector<float> total(resources.size(), 0);
        std::vector<std::uint16_t> hits(resources.size(), 0);
        std::vector<float> best(resources.size(), 0);
        std::vector<std::uint8_t> seen(tokens.size(), 0);
        std::vector<std::uint32_t> touched;
        std::vector<WordMatch> word_matches;
        for (const auto& word : words) {
            word_matches.clear();
            std::fill(seen.begin(), seen.end(), 0);
            add_prefix_matches(*this, word, word_matches, seen);
            add_gram_matches(*this, word, word_matches, seen);
            touched.clear();
            for (const auto& match : word_matches) {
                for (std::uint32_t r : token_resources[match.token]) {
                    if (best[r] == 0) touched.push_back(r);
                    best[r] = std::max(best[r], match.score);
                }
            }
            for (std::uint32_t r : touched) {
                total[r] += best[r];
                ++hits[r];
                best[r] = 0;
            }
        }
        // Every query word must match something; `touched` holds the last word's resources.
        for (std::uint32_t r : touched) {
            if (hits[r] != words.size()) continue;
            float score = total[r];
            const auto& title = normalized_titles[r];
            if (title == normalized) score += exact_title_bonus;
            else if (starts_with(title, normalized)) score += title_prefix_bonus;
            matches.push_back({r, score});
        }
    }

    SearchPage page;
    page.total_matches = matches.size();
    if (offset >= matches.size() || count == 0) return page;
    std::size_t end = std::min(matches.size(), offset + count);
    auto better = [](const Scored& a, const Scored& b) {
        return a.score != b.score ? a.score > b.score : a.resource < b.resource;
    };
    std::partial_sort(matches.begin(), matches.begin() + static_cast<std::ptrdiff_t>(end), matches.end(), better);
    for (std::size_t i = offset; i < end; ++i) {
        const auto& resource = resources[matches[i].resource];
        page.results.push_back(SearchResult{
            resource.key, resource.kind, resource.title, resource.subtitle, resource.source,
            resource.default_address ? resource.default_address->encoded() : std::string{}, matches[i].score});
    }
    if (end < matches.size()) page.next = SearchCursor{0, end, query_hash(normalized)};
    return page;
}

}  // namespace kesu_ui::search
