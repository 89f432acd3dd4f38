#include "batch_order.h"

#include "change_index.h"

namespace mergedoc::detail {
namespace {

// Edges "change `after` needs change `before`", by position in the batch.
struct Edges {
    std::vector<std::uint32_t> needed_by_at;  // needed_by[needed_by_at[j] ..] are the dependants of j
    std::vector<std::uint32_t> needed_by;
    std::vector<std::uint32_t> waits_for;     // dependencies within the batch not yet placed
};

Edges collect_edges(const DecodedBatch& batch) {
    const std::size_t n = batch.changes.size();
    const auto hash_at = [&](std::size_t i) -> const ChangeHash& { return batch.hashes[i]; };
    ChangeIndex index;
    index.reserve(n, hash_at);
    for (std::size_t i = 0; i < n; ++i)
        if (!index.find(hash_at(i), hash_at)) index.insert(hash_at(i), i, hash_at);

    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // (before, after)
    ChangeHeader header;
    for (std::size_t i = 0; i < n; ++i) {
        if (!parse_change_into(batch.changes[i], header)) continue;
        for (const auto& dep : header.deps)
            if (auto j = index.find(dep, hash_at); j && *j != i)
                pairs.emplace_back(static_cast<std::uint32_t>(*j), static_cast<std::uint32_t>(i));
    }

    Edges e;
    e.needed_by_at.assign(n + 1, 0);
    e.waits_for.assign(n, 0);
    for (const auto& [before, after] : pairs) {
        ++e.needed_by_at[before + 1];
        ++e.waits_for[after];
    }
    for (std::size_t j = 0; j < n; ++j) e.needed_by_at[j + 1] += e.needed_by_at[j];
    e.needed_by.resize(pairs.size());
    std::vector<std::uint32_t> fill(e.needed_by_at.begin(), e.needed_by_at.end() - 1);
    for (const auto& [before, after] : pairs) e.needed_by[fill[before]++] = after;
    return e;
}

}  // namespace

std::vector<std::uint32_t> dependency_order(const DecodedBatch& batch) {
    const std::size_t n = batch.changes.size();
    Edges e = collect_edges(batch);
    std::vector<std::uint32_t> order;
    order.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
        if (e.waits_for[i] == 0) order.push_back(i);
    // `order` doubles as the queue: everything before `next` is placed.
    for (std::size_t next = 0; next < order.size(); ++next) {
        const std::uint32_t j = order[next];
        for (std::uint32_t k = e.needed_by_at[j]; k < e.needed_by_at[j + 1]; ++k)
            if (--e.waits_for[e.needed_by[k]] == 0) order.push_back(e.needed_by[k]);
    }
    // Only a malformed batch holds a cycle; its changes still get their turn, last.
    if (order.size() < n)
        for (std::uint32_t i = 0; i < n; ++i)
            if (e.waits_for[i] != 0) order.push_back(i);
    return order;
}

}  // namespace mergedoc::detail
