// Taking in what the folder holds: snapshots whole, logs from where we stopped. Every
// stretch that cannot be read is reported once, naming the file; so are changes that
// wait for changes missing from the folder.

#include <algorithm>
#include <utility>

#include "mergedoc/change_log.h"
#include "persisted_state.h"
#include "snapshot_file.h"

namespace kesu_ui::persist {
namespace fs = std::filesystem;

namespace {

std::string describe(const std::vector<mergedoc::log::Damage>& damage) {
    std::uint64_t bytes = 0;
    for (const auto& d : damage) bytes += d.length;
    std::string out = damage.front().problem + " at byte " + std::to_string(damage.front().offset);
    if (damage.size() > 1) out += " and " + std::to_string(damage.size() - 1) + " more place(s)";
    return out + "; " + std::to_string(bytes) + " bytes could not be read and were skipped";
}

void take_batches(const std::string& file, const std::vector<std::span<const std::uint8_t>>& payloads,
                  std::vector<Batch>& batches) {
    for (const auto& payload : payloads)
        batches.push_back(Batch{file, {payload.begin(), payload.end()}, mergedoc::Document::is_view(payload)});
}

}  // namespace

// Whether every change in the named file is held by the document (applied or waiting);
// read again from disk, as only compaction asks. False when it cannot be read whole.
bool PersistedDocument::State::holds_file(const std::string& name, bool is_snapshot) const {
    std::string err;
    auto bytes = posix::read_file(path_of(name), err);
    if (!bytes) return false;
    std::vector<std::span<const std::uint8_t>> payloads;
    if (is_snapshot) {
        auto read = snapshot::decode(*bytes);
        if (!read.damage.empty()) return false;
        payloads = std::move(read.batches);
    } else {
        auto scan = mergedoc::log::scan(*bytes, 0);
        if (scan.end != mergedoc::log::ScanEnd::Clean) return false;
        payloads = std::move(scan.payloads);
    }
    for (const auto& p : payloads) {
        if (mergedoc::Document::is_view(p)) continue;  // holds no change
        auto hashes = mergedoc::Document::hashes_in(p);
        if (!hashes) return false;
        for (const auto& h : hashes.value())
            if (!holds(h)) return false;
    }
    return true;
}

// Notes new logs and snapshots; lists the folder only when its mtime changed.
void PersistedDocument::State::list_folder(bool force) {
    auto ds = posix::stamp(folder);
    if (!force && ds && dir_stamp && *ds == *dir_stamp) return;
    dir_stamp = ds;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (layout::is_log(name) && name != own_name) logs.try_emplace(name);
        else if (layout::is_snapshot(name)) snapshots.try_emplace(name);
    }
    if (ec) warn("cannot list workspace folder " + folder.string() + ": " + ec.message());
}

void PersistedDocument::State::read_snapshot(const std::string& name, SnapshotFile& s, bool& vanished,
                                             std::vector<Batch>& batches) {
    std::string err;
    auto bytes = posix::read_file(path_of(name), err);
    if (!bytes) {
        if (err.empty()) vanished = true;
        else warn(err), s.skipped = true;
        return;
    }
    auto read = snapshot::decode(*bytes);
    take_batches(name, read.batches, batches);
    s.loaded = true;
    if (read.damage.empty()) return;
    s.damaged = true;
    warn("snapshot " + name + " is damaged: " + describe(read.damage) +
         "; the rest of it was loaded, and the logs are read for what it held");
}

void PersistedDocument::State::read_log(const std::string& name, LogFile& lf, const posix::FileStamp& st,
                                        std::vector<Batch>& batches) {
    std::string err;
    const fs::path path = path_of(name);
    std::uint64_t inode = 0;
    auto bytes = posix::read_range(path, lf.offset, st.size - lf.offset, err, &inode);
    if (!bytes) {
        if (!err.empty()) warn(err), lf.skipped = true;
        return;
    }
    if (inode != st.inode) {
        // Its writer rewrote it in between: read the new file from the start next time.
        lf = LogFile{};
        return;
    }
    auto scan = mergedoc::log::scan(*bytes, lf.offset);
    std::vector<mergedoc::log::Damage> damage = std::move(scan.damage);
    take_batches(name, scan.payloads, batches);
    const std::uint64_t tail = lf.offset + scan.consumed;
    lf.offset = tail;
    if (scan.torn) {
        // A live writer may be in the middle of a record: read it again later. A log
        // without its header, or one whose writer has ended, is cut short for good.
        const bool no_header = tail == 0;
        const bool writer_ended = posix::open_locked(path).valid();
        auto now = posix::stamp(path);
        if (no_header || (writer_ended && now && now->size == st.size)) {
            damage.push_back({tail, st.size - tail, no_header ? "no complete file header" : "last record cut short"});
            lf.offset = st.size;
        }
    }
    if (damage.empty()) return;
    lf.damaged = true;
    warn("change log " + name + " is damaged: " + describe(damage));
}

// Changes that cannot apply because changes they depend on are not in the folder (a log
// or snapshot lost or cut short): reported whenever their number changes.
void PersistedDocument::State::report_waiting() {
    const std::size_t waiting = doc.waiting_changes();
    if (waiting == reported_waiting) return;
    reported_waiting = waiting;
    if (waiting == 0) return;
    warn(std::to_string(waiting) + " change(s) are held back because " + std::to_string(doc.missing_changes()) +
         " change(s) they depend on are missing from the workspace folder; they are kept and applied "
         "if the missing ones come back");
}

// Takes in what changed in the folder; true when the document changed. `vanished` is
// set when a file went away (another copy compacted it into a new snapshot).
bool PersistedDocument::State::read_new(bool& vanished) {
    std::vector<Batch> batches;
    for (auto& [name, s] : snapshots)
        if (!s.loaded && !s.skipped) read_snapshot(name, s, vanished, batches);
    for (auto it = logs.begin(); it != logs.end();) {
        LogFile& lf = it->second;
        auto st = lf.skipped ? std::optional<posix::FileStamp>(lf.seen) : posix::stamp(path_of(it->first));
        if (!st) {
            vanished = true;
            it = logs.erase(it);
            continue;
        }
        if (!lf.skipped && (st->size < lf.offset || (lf.seen.inode != 0 && st->inode != lf.seen.inode))) {
            // Replaced by another file (its writer rewrote it compactly, or a folder
            // synchronised from elsewhere): read it again from the start; applying
            // changes twice is harmless.
            lf = LogFile{};
        }
        if (!lf.skipped && !(*st == lf.seen) && st->size > lf.offset) read_log(it->first, lf, *st, batches);
        if (!lf.skipped && st->size == 0 && lf.offset == 0 && !lf.damaged) {
            lf.damaged = true;
            warn("change log " + it->first + " is empty: it holds no complete file header");
        }
        lf.seen = *st;
        ++it;
    }
    if (batches.empty()) return false;
    if (std::exchange(opening, false) && load_behind_view(batches)) return true;
    std::erase_if(batches, [](const Batch& b) { return b.view; });  // only a fresh document uses a view
    commit_own();  // our open edits become a change before others' changes go in
    // As one: logs that depend on each other then cost the same in any file-name order.
    std::vector<std::span<const std::uint8_t>> spans;
    spans.reserve(batches.size());
    for (const auto& b : batches) spans.emplace_back(b.bytes);
    auto applied = doc.apply_batches(spans);
    for (std::size_t i = 0; i < batches.size(); ++i)
        if (applied.errors[i]) report_unusable(batches[i].file, *applied.errors[i]);
    report_waiting();
    return applied.applied > 0;
}

// A record that passed its checksum but holds no valid changes: kept, set aside later.
void PersistedDocument::State::report_unusable(const std::string& file, const mergedoc::Error& error) {
    if (auto l = logs.find(file); l != logs.end()) l->second.damaged = true;
    if (auto s = snapshots.find(file); s != snapshots.end()) s->second.damaged = true;
    warn(file + " is damaged: it holds changes that cannot be applied (" + error.message + ")");
}

// Opening a folder whose copies left a view of the document: when a view shows every
// change the folder holds (its clock is the folder's), it answers reads at once while the
// history loads on a second thread (finish_loading takes its report). Otherwise, as when a
// copy died or another still writes, the history is applied here and now.
bool PersistedDocument::State::load_behind_view(std::vector<Batch>& batches) {
    if (std::none_of(batches.begin(), batches.end(), [](const Batch& b) { return b.view; })) return false;
    std::vector<std::span<const std::uint8_t>> changes;
    for (const auto& b : batches)
        if (!b.view) changes.emplace_back(b.bytes);
    if (changes.empty()) return false;
    auto folder_clock = mergedoc::Document::clock_of(changes);
    if (!folder_clock) return false;  // applying them names the damage
    const Batch* best = nullptr;
    for (const auto& b : batches) {
        if (!b.view) continue;
        auto info = mergedoc::Document::view_info(b.bytes);
        if (info && info.value().clock == folder_clock.value()) best = &b;
    }
    if (!best) return false;
    std::vector<std::vector<std::uint8_t>> history;
    std::vector<std::string> files;
    for (auto& b : batches) {
        if (b.view) continue;
        history.push_back(std::move(b.bytes));
        files.push_back(b.file);
    }
    auto loaded = mergedoc::Document::load_behind_view(best->bytes, std::move(history), doc.actor());
    if (!loaded) {
        warn(best->file + " holds a view of the document that cannot be read (" + loaded.error().message +
             "); the document is loaded from its changes");
        for (std::size_t i = 0, k = 0; i < batches.size(); ++i)
            if (!batches[i].view) batches[i].bytes = std::move(history[k++]);
        return false;
    }
    doc = std::move(loaded.value());
    loading_files = std::move(files);
    return true;
}

// Once the history behind a view has loaded: reports what could not be applied, as
// read_new does. True when there was such a load (the document may have changed).
bool PersistedDocument::State::finish_loading() {
    auto report = doc.take_load_report();
    if (!report) return false;
    for (std::size_t i = 0; i < loading_files.size() && i < report->errors.size(); ++i)
        if (report->errors[i]) report_unusable(loading_files[i], *report->errors[i]);
    loading_files.clear();
    report_waiting();
    return true;
}

bool PersistedDocument::State::refresh(bool force_listing) {
    bool changed = false;
    for (int round = 0; round < 4; ++round) {
        list_folder(force_listing || round > 0);
        bool vanished = false;
        changed |= read_new(vanished);
        if (!vanished) break;
    }
    return changed;
}

}  // namespace kesu_ui::persist
