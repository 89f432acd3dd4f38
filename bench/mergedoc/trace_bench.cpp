// Replays the automerge-paper editing trace (260k single-character edits by one user)
// through the document library and reports apply and load times, the saved size and the
// memory the document takes.

#include <malloc.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "../support/editing_trace.h"
#include "../support/process_memory.h"
#include "mergedoc/document.h"

namespace {

using bench_support::Patch;
using bench_support::rss_mib;
using bench_support::read_trace;
using bench_support::shared_dir;

// Measures wall time on the steady clock, in milliseconds.
template <class F>
double time_ms(F&& f) {
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    std::vector<Patch> patches;
    std::string expected;
    if (!read_trace(patches, expected)) {
        std::fprintf(stderr, "cannot read the automerge-paper trace under %s\n", shared_dir().c_str());
        return 1;
    }
    // Returning freed heap to the system first keeps the memory left over from reading the trace
    // out of the first round's resident-size baseline.
    malloc_trim(0);
    const int rounds = 5;
    double best_apply = 1e300, best_load = 1e300, doc_rss = 0;
    std::vector<std::uint8_t> saved;
    for (int round = 0; round < rounds; ++round) {
        const double rss_before = rss_mib();
        mergedoc::Document doc;
        mergedoc::ObjId text;
        // The timed region includes creating the text object and the final commit, not just the
        // splices.
        double apply = time_ms([&] {
            text = doc.put_object(mergedoc::Document::root(), "text", mergedoc::ObjType::Text).value();
            for (const auto& p : patches) {
                auto st = doc.splice_text(text, p.pos, p.del, p.ins);
                if (!st) {
                    std::fprintf(stderr, "splice failed: %s\n", st.error().message.c_str());
                    std::exit(1);
                }
            }
            doc.commit();
        });
        // The content check runs outside the timed lambda.
        if (doc.text(text).value() != expected) {
            std::fprintf(stderr, "replayed text differs from the trace's end content\n");
            return 1;
        }
        // Taken while the document is still alive; the figure is the largest growth over the five
        // rounds.
        doc_rss = std::max(doc_rss, rss_mib() - rss_before);
        // Only the last round's saved bytes remain, and their size is the printed figure.
        saved = doc.save();
        std::optional<mergedoc::Result<mergedoc::Document>> loaded;
        // The result is held in an optional so it can be built inside the timed lambda and
        // inspected after it.
        double load = time_ms([&] { loaded.emplace(mergedoc::Document::load(saved)); });
        // The text object id from the replayed document is used to read the loaded copy.
        if (!*loaded || loaded->value().text(text).value() != expected) {
            std::fprintf(stderr, "loaded document differs\n");
            return 1;
        }
        // The printed figures are the best of the rounds, not their average.
        best_apply = std::min(best_apply, apply);
        best_load = std::min(best_load, load);
        std::printf("round %d: apply %.1f ms, load %.1f ms\n", round + 1, apply, load);
    }
    std::printf("edits replayed: %zu, final length %zu bytes\n", patches.size(), expected.size());
    std::printf("figure mergedoc_trace_apply: %.1f ms\n", best_apply);
    std::printf("figure mergedoc_trace_load: %.1f ms\n", best_load);
    std::printf("figure mergedoc_trace_saved: %zu bytes\n", saved.size());
    std::printf("figure mergedoc_trace_rss: %.1f MiB\n", doc_rss);
    return 0;
}
