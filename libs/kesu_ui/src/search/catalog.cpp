/*
 * SearchCatalog keeps the current immutable index and a generation counter under a shared mutex.
 * replace builds a new index outside the lock, then swaps it in and bumps the generation. Readers
 * take a Snapshot and then work on it without the lock. Cursors carry the generation and a hash of
 * the normalized query, so paging continues only over the same index and query.
 * CatalogSearchProvider forwards each call to a shared catalog.
 */
#include "kesu_ui/search/catalog.h"

#include <mutex>

#include "indexed_catalog.h"

namespace kesu_ui::search {

SearchCatalog::SearchCatalog() = default;

std::optional<std::string> SearchCatalog::replace(std::vector<SearchResource> resources) {
    // Index outside the lock: readers keep answering from the old contents meanwhile.
    IndexBuild built = build_index(std::move(resources));
    // On a validation error the current index and generation stay as they were.
    if (auto* error = std::get_if<std::string>(&built)) return *error;
    replace_built(std::get<std::shared_ptr<const IndexedCatalog>>(std::move(built)));
    return std::nullopt;
}

void SearchCatalog::replace_built(std::shared_ptr<const IndexedCatalog> built) {
    std::unique_lock lock(mutex_);
    current_ = std::move(built);
    // Each swap moves the generation on, so cursors issued earlier stop matching.
    ++generation_;
}

SearchCatalog::Snapshot SearchCatalog::snapshot() const {
    std::shared_lock lock(mutex_);
    // The copied pointer keeps the index alive after the lock is released, even if a replace
    // follows.
    return Snapshot{current_, generation_};
}

SearchPage SearchCatalog::query_page(std::string_view query, std::optional<SearchCursor> cursor,
                                     std::size_t count) const {
    Snapshot now = snapshot();
    // Before the first replace there is no index: an empty page is returned, even when a cursor is
    // given.
    if (!now.index) return {};
    std::size_t offset = 0;
    if (cursor) {
        std::uint64_t hash = query_hash(provider::normalize_search_text(query));
        // For example, a cursor issued at generation 3 is refused after one replace, once the
        // generation is 4, as is a cursor reused with a different query.
        if (cursor->generation != now.generation || cursor->query_hash != hash) {
            SearchPage refused;
            refused.cursor_refused = true;
            return refused;
        }
        offset = cursor->offset;
    }
    SearchPage page = now.index->query_page(query, offset, count);
    // The index does not know its generation, so the next cursor is stamped with it here.
    if (page.next) page.next->generation = now.generation;
    return page;
}

std::vector<SearchResult> SearchCatalog::query(std::string_view query, std::optional<std::size_t> count) const {
    // The caller's count is capped at max_query_results; no count means the cap itself.
    std::size_t limit = std::min(count.value_or(max_query_results), max_query_results);
    return query_page(query, std::nullopt, limit).results;
}

SearchStats SearchCatalog::stats() const {
    Snapshot now = snapshot();
    SearchStats stats;
    stats.generation = now.generation;
    if (!now.index) return stats;
    stats.resources = now.index->resources.size();
    stats.searchable = now.index->searchable.size();
    stats.tokens = now.index->tokens.size();
    stats.grams = now.index->distinct_grams;
    return stats;
}

bool SearchCatalog::cursor_is_current(const SearchCursor& cursor) const {
    Snapshot now = snapshot();
    // Only the generation is compared, not the query hash.
    return now.index && cursor.generation == now.generation;
}

std::optional<SearchResource> SearchCatalog::get(std::string_view key) const {
    Snapshot now = snapshot();
    if (!now.index) return std::nullopt;
    // by_key is keyed by std::string, so the view is copied for the lookup.
    auto it = now.index->by_key.find(std::string(key));
    if (it == now.index->by_key.end()) return std::nullopt;
    return now.index->resources[it->second];
}

std::optional<SearchResource> SearchCatalog::resolve(std::string_view key, std::string_view action_name) const {
    auto resource = get(key);
    // An unknown key and an unknown action both give nothing.
    if (!resource || !resource->find_action(action_name)) return std::nullopt;
    return resource;
}

bool SearchCatalog::empty() const {
    Snapshot now = snapshot();
    return !now.index || now.index->resources.empty();
}

CatalogSearchProvider::CatalogSearchProvider(std::string name, std::shared_ptr<const SearchCatalog> catalog)
    : name_(std::move(name)), catalog_(std::move(catalog)) {}

SearchPage CatalogSearchProvider::query_page(std::string_view query, std::optional<SearchCursor> cursor,
                                             std::size_t count) const {
    return catalog_->query_page(query, cursor, count);
}
std::vector<SearchResult> CatalogSearchProvider::query(std::string_view query, std::optional<std::size_t> count) const {
    return catalog_->query(query, count);
}
SearchStats CatalogSearchProvider::stats() const { return catalog_->stats(); }
bool CatalogSearchProvider::cursor_is_current(const SearchCursor& cursor) const {
    return catalog_->cursor_is_current(cursor);
}
std::optional<SearchResource> CatalogSearchProvider::resolve(std::string_view key, std::string_view action_name) const {
    return catalog_->resolve(key, action_name);
}

}  // namespace kesu_ui::search
