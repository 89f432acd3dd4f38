// A year of typing through the workspace folder: the automerge-paper trace (260k edits)
// replayed as the window does it, one commit per edit and a sync whenever a frame ends
// without animation, then the folder reopened. The same text saved as one change is the
// yardstick. Also: two copies that typed alternately, reopened in the slow file order.
//
// Prints "figure NAME: X UNIT" and "ratio NAME: X" (ours ÷ the single-commit figure).

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "../support/editing_trace.h"
#include "kesu_ui/persist.h"
#include "mergedoc/change_log.h"
#include "posix_file.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kesu_ui::persist::PersistedDocument;
using mergedoc::Document;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Bytes the heap has handed out and not taken back, in every arena.
double heap_mib() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string templ = (fs::temp_directory_path() / "bench-history-XXXXXX").string();
        path = ::mkdtemp(templ.data());
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::uint64_t folder_bytes(const fs::path& dir) {
    std::uint64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) total += e.file_size();
    return total;
}

std::unique_ptr<PersistedDocument> open_folder(const fs::path& dir) {
    kesu_ui::persist::OpenOptions o;
    o.folder = dir;
    auto r = kesu_ui::persist::open(o);
    if (!r) {
        std::fprintf(stderr, "cannot open %s: %s\n", dir.c_str(), r.error().message.c_str());
        std::exit(1);
    }
    return std::move(r.value());
}

mergedoc::ObjId text_of(const Document& d) {
    auto v = d.get(Document::root(), "text");
    return v ? std::get<mergedoc::ObjectRef>(*v).id : mergedoc::ObjId{};
}

void splice(Document& doc, const mergedoc::ObjId& text, const bench_support::Patch& p) {
    if (auto st = doc.splice_text(text, p.pos, p.del, p.ins); !st) {
        std::fprintf(stderr, "splice failed: %s\n", st.error().message.c_str());
        std::exit(1);
    }
}

// Two copies typing in turn (each merging the other's change before its next), written
// as one log each; the log whose first change depends on the other's sorts first.
void write_two_copies(const fs::path& dir, std::size_t changes) {
    Document a, b;
    auto text = a.put_object(Document::root(), "text", mergedoc::ObjType::Text).value();
    a.commit();
    (void)b.merge(a);
    std::vector<std::uint8_t> log_a(mergedoc::log::kHeader, mergedoc::log::kHeader + mergedoc::log::kHeaderSize);
    std::vector<std::uint8_t> log_b = log_a;
    auto append = [](std::vector<std::uint8_t>& log, Document& d) {
        auto rec = mergedoc::log::encode_record(d.encode_changes(d.changes_by(d.actor(), d.changes_by(d.actor()).size() - 1)));
        log.insert(log.end(), rec.begin(), rec.end());
    };
    append(log_a, a);
    for (std::size_t i = 0; i < changes; ++i) {
        Document& d = i % 2 ? a : b;
        Document& other = i % 2 ? b : a;
        (void)d.merge(other);
        (void)d.splice_text(text, d.length(text) / 2, 0, "x");
        d.commit();
        append(i % 2 ? log_a : log_b, d);
    }
    std::ofstream(dir / "1-depends-on-the-other.log", std::ios::binary)
        .write(reinterpret_cast<const char*>(log_b.data()), static_cast<std::streamsize>(log_b.size()));
    std::ofstream(dir / "2-first-change.log", std::ios::binary)
        .write(reinterpret_cast<const char*>(log_a.data()), static_cast<std::streamsize>(log_a.size()));
}

}  // namespace

int main() {
    std::vector<bench_support::Patch> patches;
    std::string expected;
    if (!bench_support::read_trace(patches, expected)) {
        std::fprintf(stderr, "cannot read the automerge-paper trace under %s\n", bench_support::shared_dir().c_str());
        return 1;
    }

    // The yardstick: the whole trace as one change.
    double single_ms = 0;
    std::size_t single_bytes = 0;
    {
        Document doc;
        auto text = doc.put_object(Document::root(), "text", mergedoc::ObjType::Text).value();
        for (const auto& p : patches) splice(doc, text, p);
        auto saved = doc.save();
        single_bytes = saved.size();
        std::vector<double> loads;
        for (int round = 0; round < 3; ++round) {
            const auto start = Clock::now();
            auto loaded = Document::load(saved);
            loads.push_back(ms_since(start));
            if (!loaded || loaded.value().text(text).value() != expected) return std::fprintf(stderr, "single load differs\n"), 1;
        }
        single_ms = median(loads);
    }
    std::printf("figure history_single_commit_bytes: %zu bytes\n", single_bytes);
    std::printf("figure history_single_commit_load_ms: %.1f ms\n", single_ms);

    TempFolder dir;
    std::vector<double> commit_us;
    commit_us.reserve(patches.size());
    std::uint64_t ui_fsyncs = 0;
    double typing_s = 0;
    {
        auto p = open_folder(dir.path);
        auto text = p->doc().put_object(Document::root(), "text", mergedoc::ObjType::Text).value();
        p->commit();
        const std::uint64_t fsyncs_before = kesu_ui::persist::posix::fsync_calls_on_this_thread();
        const auto typing_start = Clock::now();
        for (std::size_t i = 0; i < patches.size(); ++i) {
            const auto start = Clock::now();
            splice(p->doc(), text, patches[i]);
            p->commit();
            commit_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            p->sync();  // the frame ends without animation
            if (i + 1 == 1000) ui_fsyncs = kesu_ui::persist::posix::fsync_calls_on_this_thread() - fsyncs_before;
        }
        typing_s = ms_since(typing_start) / 1000;
    }  // closing writes and syncs everything
    std::nth_element(commit_us.begin(), commit_us.begin() + static_cast<long>(commit_us.size() / 2), commit_us.end());
    const double median_us = commit_us[commit_us.size() / 2];
    const std::uint64_t bytes = folder_bytes(dir.path);
    std::printf("edits replayed: %zu in %.1f s (commit, splice and sync each)\n", patches.size(), typing_s);
    std::printf("figure history_typing_commit_us: %.2f us\n", median_us);
    std::printf("figure ui_thread_fsync_count: %llu\n", static_cast<unsigned long long>(ui_fsyncs));
    std::printf("figure history_folder_bytes: %llu bytes\n", static_cast<unsigned long long>(bytes));
    std::printf("ratio history_folder_bytes: %.2f\n", double(bytes) / double(single_bytes));

    // The document's memory is what the heap holds for it: a resident-size difference would
    // depend on which pages the allocator kept from the typing above, and on which thread's
    // arena the history was loaded in.
    malloc_trim(0);
    const double heap_before = heap_mib();
    // Reopen times swing with the machine; the figure is the median of three reopens.
    // The reopen ends when the document can be read (the window can paint it); its history
    // may still be loading behind the view the writer left. Ready is when a commit would
    // no longer wait for it.
    std::vector<double> reopens, ready;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        auto p = open_folder(dir.path);
        reopens.push_back(ms_since(start));
        const bool shown = p->doc().text(text_of(p->doc())).value() == expected;
        (void)p->doc().heads();
        ready.push_back(ms_since(start));
        const bool loaded = p->doc().text(text_of(p->doc())).value() == expected;
        if (!shown || !loaded) return std::fprintf(stderr, "reopened text differs\n"), 1;
        if (round == 0) {
            std::printf("figure history_rss_mib: %.1f MiB\n", heap_mib() - heap_before);
        }
        for (const auto& w : p->take_warnings()) std::fprintf(stderr, "warning: %s\n", w.c_str());
    }
    const double reopen_ms = median(reopens);
    std::printf("figure history_reopen_ms: %.1f ms\n", reopen_ms);
    std::printf("ratio history_reopen: %.2f\n", reopen_ms / single_ms);
    std::printf("figure history_ready_ms: %.1f ms\n", median(ready));
    std::printf("figure history_folder_bytes_after_reopen: %llu bytes\n",
                static_cast<unsigned long long>(folder_bytes(dir.path)));

    TempFolder two;
    write_two_copies(two.path, 40000);
    std::vector<double> two_reopens;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        auto p = open_folder(two.path);
        two_reopens.push_back(ms_since(start));
        if (p->doc().change_count() < 40000 || p->doc().waiting_changes() != 0)
            return std::fprintf(stderr, "two copies: not every change applied\n"), 1;
    }
    std::printf("figure history_reopen_two_copies_40k_ms: %.1f ms\n", median(two_reopens));
    return 0;
}
