#pragma once
// An in-memory, ranked search index over resources, shared between the thread that rebuilds
// it and any number of readers. Contents are replaced in one step.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kesu_ui/search/provider.h"

namespace kesu_ui::search {

struct IndexedCatalog;  // the immutable index built from one list of resources

// A list of resources, indexed; or the reason it could not be indexed.
using IndexBuild = std::variant<std::shared_ptr<const IndexedCatalog>, std::string>;
// Checks keys (non-empty, unique) and default addresses (naming an action of the resource).
IndexBuild build_index(std::vector<SearchResource> resources);

class SearchCatalog {
public:
    SearchCatalog();

    // Indexes and swaps in the resources; on error the old contents stay. Returns the error.
    std::optional<std::string> replace(std::vector<SearchResource> resources);
    // Swaps in an index built earlier (outside the lock).
    void replace_built(std::shared_ptr<const IndexedCatalog> built);

    // Best first: exact token matches, then prefix matches, then shared trigrams, so that
    // typos and infixes still find things. An empty query lists searchable resources in order.
    SearchPage query_page(std::string_view query, std::optional<SearchCursor> cursor, std::size_t count) const;
    std::vector<SearchResult> query(std::string_view query, std::optional<std::size_t> count) const;
    SearchStats stats() const;
    bool cursor_is_current(const SearchCursor& cursor) const;
    std::optional<SearchResource> resolve(std::string_view key, std::string_view action_name) const;
    std::optional<SearchResource> get(std::string_view key) const;
    bool empty() const;

private:
    struct Snapshot {
        std::shared_ptr<const IndexedCatalog> index;
        std::uint64_t generation = 0;
    };
    // Readers copy the pointer under the shared lock and query without holding it, so a
    // long query never delays a replacement, and a replacement never frees what is being read.
    Snapshot snapshot() const;

    mutable std::shared_mutex mutex_;
    std::shared_ptr<const IndexedCatalog> current_;
    std::uint64_t generation_ = 0;
};

// A provider answering from a shared catalog, under the given name.
class CatalogSearchProvider final : public SearchProvider {
public:
    CatalogSearchProvider(std::string name, std::shared_ptr<const SearchCatalog> catalog);
    std::string name() const override { return name_; }
    SearchPage query_page(std::string_view query, std::optional<SearchCursor> cursor,
                          std::size_t count) const override;
    std::vector<SearchResult> query(std::string_view query, std::optional<std::size_t> count) const override;
    SearchStats stats() const override;
    bool cursor_is_current(const SearchCursor& cursor) const override;
    std::optional<SearchResource> resolve(std::string_view key, std::string_view action_name) const override;

private:
    std::string name_;
    std::shared_ptr<const SearchCatalog> catalog_;
};

}  // namespace kesu_ui::search
