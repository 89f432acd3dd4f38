// The workspace folder:
//   <actor>.log           one append-only change log per writing copy of the program;
//                         its writer holds an exclusive flock on it for its whole life
//   snapshot-<id>.mdoc    a saved document that replaced logs of copies that have ended
//   *.tmp                 files being written, renamed into place once complete
//   .compact.lock         held by the one copy that compacts at a time
//
// Nothing is deleted unless every change it holds is in a snapshot that is already on
// disk and synced, and a log only once no process holds its lock (its writer has ended,
// so it cannot grow any more).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "kesu_ui/persist.h"
#include "mergedoc/change_log.h"
#include "posix_file.h"

namespace kesu_ui::persist {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogSuffix = ".log";
constexpr std::string_view kSnapshotPrefix = "snapshot-";
constexpr std::string_view kSnapshotSuffix = ".mdoc";
constexpr std::string_view kTmpSuffix = ".tmp";
constexpr const char* kCompactLock = ".compact.lock";
constexpr std::int64_t kStaleTmpNs = 600ll * 1000000000;

bool is_log(std::string_view name) { return name.size() > kLogSuffix.size() && name.ends_with(kLogSuffix); }
bool is_snapshot(std::string_view name) {
    return name.starts_with(kSnapshotPrefix) && name.ends_with(kSnapshotSuffix);
}

struct LogFile {
    std::uint64_t offset = 0;        // first byte not yet taken in
    posix::FileStamp seen{};         // size and mtime when last read
    bool broken = false;             // a damaged record: the rest of the log is ignored
    bool incomplete = false;         // the bytes end inside a record
    std::vector<mergedoc::ChangeHash> hashes;
};

struct SnapshotFile {
    bool loaded = false;
    bool failed = false;
    std::vector<mergedoc::ChangeHash> hashes;
};

bool all_contained(const mergedoc::Document& doc, const std::vector<mergedoc::ChangeHash>& hashes) {
    for (const auto& h : hashes)
        if (!doc.has_change(h)) return false;
    return true;
}

}  // namespace

struct PersistedDocument::State {
    fs::path folder;
    mergedoc::Document doc;
    std::string own_name;
    posix::Fd own_fd;
    std::uint64_t own_size = 0;
    std::uint64_t logged_seq = 0;
    bool write_failed = false;
    std::map<std::string, LogFile> logs;
    std::map<std::string, SnapshotFile> snapshots;
    std::optional<posix::FileStamp> dir_stamp;
    std::vector<std::string> warnings;

    fs::path path_of(const std::string& name) const { return folder / name; }
    void warn(std::string text) { warnings.push_back(std::move(text)); }

    // ---- our own log ----

    bool create_own_log() {
        const fs::path tmp = path_of(own_name + std::string(kTmpSuffix));
        posix::Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
        if (!fd.valid()) return warn(posix::errno_text("cannot create change log", tmp)), false;
        // The lock marks the log as live for compaction in other copies; it is taken
        // before the log gets its final name, so no one can see it unlocked.
        if (!posix::try_lock(fd.get())) return warn("cannot lock change log " + tmp.string()), false;
        auto header = reinterpret_cast<const std::uint8_t*>(mergedoc::log::kHeader);
        std::string err = posix::write_all(fd.get(), header, mergedoc::log::kHeaderSize, tmp);
        if (err.empty()) err = posix::fsync_fd(fd.get(), tmp);
        if (err.empty() && ::rename(tmp.c_str(), path_of(own_name).c_str()) != 0)
            err = posix::errno_text("cannot rename", tmp);
        if (!err.empty()) {
            ::unlink(tmp.c_str());
            return warn(err), false;
        }
        (void)posix::fsync_dir(folder);
        own_fd = std::move(fd);
        own_size = mergedoc::log::kHeaderSize;
        return true;
    }

    bool own_log_in_place() const {
        struct stat by_path {}, by_fd {};
        if (::stat(path_of(own_name).c_str(), &by_path) != 0 || ::fstat(own_fd.get(), &by_fd) != 0) return false;
        return by_path.st_ino == by_fd.st_ino && by_path.st_dev == by_fd.st_dev;
    }

    // Commits the open transaction and appends every change of ours not yet in the log
    // (also those committed directly on the document).
    void commit_own() {
        doc.commit();
        auto mine = doc.changes_by(doc.actor(), logged_seq);
        if (mine.empty()) return;
        if (!own_fd.valid() || !own_log_in_place()) {
            // First write, or another copy removed our log (it only does that once the
            // log is in a snapshot, e.g. when locks do not reach across a synced folder):
            // start a fresh log with all our changes.
            own_fd.reset();
            logged_seq = 0;
            mine = doc.changes_by(doc.actor(), 0);
            if (mine.empty()) return;
            if (!create_own_log()) return;
        }
        std::vector<std::uint8_t> buf;
        for (const auto& h : mine) {
            auto record = mergedoc::log::encode_record(doc.encode_changes({h}));
            buf.insert(buf.end(), record.begin(), record.end());
        }
        std::string err = posix::write_all(own_fd.get(), buf.data(), buf.size(), path_of(own_name));
        if (!err.empty()) {
            // Cut a partial record off so that later appends stay readable; when even
            // that fails, the next commit writes a fresh log with all our changes.
            if (::ftruncate(own_fd.get(), static_cast<off_t>(own_size)) != 0) own_fd.reset();
            if (!write_failed) warn(err + " (changes are kept in memory and written again on the next commit)");
            write_failed = true;
            return;
        }
        write_failed = false;
        own_size += buf.size();
        logged_seq += mine.size();
    }

    // ---- reading the folder ----

    // Notes new logs and snapshots; lists the folder only when its mtime changed.
    void list_folder(bool force) {
        auto ds = posix::stamp(folder);
        if (!force && ds && dir_stamp && *ds == *dir_stamp) return;
        dir_stamp = ds;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (is_log(name) && name != own_name) logs.try_emplace(name);
            else if (is_snapshot(name)) snapshots.try_emplace(name);
        }
        if (ec) warn("cannot list workspace folder " + folder.string() + ": " + ec.message());
    }

    // Takes in what changed in the folder; true when the document changed. `vanished` is
    // set when a file went away (another copy compacted it into a new snapshot).
    bool read_new(bool& vanished) {
        std::vector<std::vector<std::uint8_t>> batches;
        for (auto it = snapshots.begin(); it != snapshots.end(); ++it) {
            SnapshotFile& s = it->second;
            if (s.loaded || s.failed) continue;
            std::string err;
            auto bytes = posix::read_file(path_of(it->first), err);
            if (!bytes) {
                if (err.empty()) vanished = true;
                else warn(err), s.failed = true;
                continue;
            }
            auto hashes = mergedoc::Document::hashes_in(*bytes);
            if (!hashes) {
                warn("snapshot " + it->first + " is damaged and was not loaded: " + hashes.error().message);
                s.failed = true;
                continue;
            }
            s.hashes = std::move(hashes.value());
            s.loaded = true;
            batches.push_back(std::move(*bytes));
        }
        for (auto it = logs.begin(); it != logs.end();) {
            LogFile& lf = it->second;
            const fs::path path = path_of(it->first);
            auto st = lf.broken ? std::optional<posix::FileStamp>(lf.seen) : posix::stamp(path);
            if (!st) {
                vanished = true;
                it = logs.erase(it);
                continue;
            }
            if (!lf.broken && st->size < lf.offset) {
                // Replaced by a shorter file (a folder synchronised from elsewhere):
                // read it again from the start; applying changes twice is harmless.
                lf = LogFile{};
            }
            if (!lf.broken && !(*st == lf.seen) && st->size > lf.offset) read_log(it->first, lf, *st, batches);
            lf.seen = *st;
            ++it;
        }
        if (batches.empty()) return false;
        commit_own();  // our open edits become a change before others' changes go in
        bool changed = false;
        for (const auto& b : batches) {
            auto r = doc.apply_changes(b);
            if (!r) warn("could not apply changes from the workspace folder: " + r.error().message);
            else if (r.value() > 0) changed = true;
        }
        return changed;
    }

    void read_log(const std::string& name, LogFile& lf, const posix::FileStamp& st,
                  std::vector<std::vector<std::uint8_t>>& batches) {
        std::string err;
        auto bytes = posix::read_range(path_of(name), lf.offset, st.size - lf.offset, err);
        if (!bytes) {
            if (!err.empty()) warn(err);
            return;
        }
        auto scan = mergedoc::log::scan(*bytes, lf.offset);
        for (const auto& payload : scan.payloads) {
            if (auto hashes = mergedoc::Document::hashes_in(payload)) {
                lf.hashes.insert(lf.hashes.end(), hashes.value().begin(), hashes.value().end());
                batches.emplace_back(payload.begin(), payload.end());
            } else {
                warn("change log " + name + " holds a record that is not a change: " + hashes.error().message);
            }
        }
        lf.offset += scan.consumed;
        lf.incomplete = scan.end == mergedoc::log::ScanEnd::Incomplete;
        if (scan.end == mergedoc::log::ScanEnd::Corrupt) {
            lf.broken = true;
            warn("change log " + name + ": " + scan.problem + " at byte " + std::to_string(lf.offset) +
                 "; the rest of this log is ignored");
        }
    }

    bool refresh(bool force_listing) {
        bool changed = false;
        for (int round = 0; round < 4; ++round) {
            list_folder(force_listing || round > 0);
            bool vanished = false;
            changed |= read_new(vanished);
            if (!vanished) break;
        }
        return changed;
    }

    // ---- compaction ----

    void compact(std::size_t threshold) {
        std::size_t usable_snapshots = 0;
        for (const auto& [name, s] : snapshots) usable_snapshots += s.loaded ? 1 : 0;
        if (logs.size() < threshold && usable_snapshots <= 1) return;

        posix::Fd lock(::open(path_of(kCompactLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!lock.valid() || !posix::try_lock(lock.get())) return;  // another copy is at it
        refresh(true);

        // Logs whose writer has ended: their lock is free, so they cannot grow any more.
        std::vector<std::pair<std::string, posix::Fd>> dead;
        for (auto& [name, lf] : logs) {
            if (lf.broken) continue;
            posix::Fd fd = posix::open_locked(path_of(name));
            if (fd.valid()) dead.emplace_back(name, std::move(fd));
        }
        refresh(false);  // anything they wrote before ending
        std::vector<std::string> drop_logs, drop_snapshots;
        for (const auto& [name, fd] : dead)
            if (auto it = logs.find(name); it != logs.end() && all_contained(doc, it->second.hashes))
                drop_logs.push_back(name);
        for (const auto& [name, s] : snapshots)
            if (s.loaded && all_contained(doc, s.hashes)) drop_snapshots.push_back(name);
        remove_stale_tmp_files();
        if (drop_logs.empty() && drop_snapshots.size() <= 1) return;

        commit_own();
        std::vector<std::uint8_t> bytes = doc.save();
        const std::string name = std::string(kSnapshotPrefix) + mergedoc::ActorId::random().to_hex();
        const fs::path tmp = path_of(name + std::string(kTmpSuffix));
        const fs::path final_path = path_of(name + std::string(kSnapshotSuffix));
        std::string err;
        {
            posix::Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            if (!fd.valid()) err = posix::errno_text("cannot create snapshot", tmp);
            if (err.empty()) err = posix::write_all(fd.get(), bytes.data(), bytes.size(), tmp);
            if (err.empty()) err = posix::fsync_fd(fd.get(), tmp);
        }
        if (err.empty() && ::rename(tmp.c_str(), final_path.c_str()) != 0) err = posix::errno_text("cannot rename", tmp);
        if (err.empty()) err = posix::fsync_dir(folder);
        if (!err.empty()) {
            ::unlink(tmp.c_str());
            warn("workspace compaction skipped: " + err);
            return;
        }
        SnapshotFile fresh;
        fresh.loaded = true;
        fresh.hashes = mergedoc::Document::hashes_in(bytes).value();
        snapshots[name + std::string(kSnapshotSuffix)] = std::move(fresh);

        // The snapshot is durable: what it contains may go.
        for (const auto& n : drop_logs) {
            ::unlink(path_of(n).c_str());
            logs.erase(n);
        }
        for (const auto& n : drop_snapshots) {
            ::unlink(path_of(n).c_str());
            snapshots.erase(n);
        }
        (void)posix::fsync_dir(folder);
        dir_stamp.reset();
    }

    // Leftovers of copies that died while writing a file (no one holds their lock).
    void remove_stale_tmp_files() {
        const auto now = posix::stamp(folder);
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string n = it->path().filename().string();
            if (!n.ends_with(kTmpSuffix)) continue;
            auto st = posix::stamp(it->path());
            auto fd = posix::open_locked(it->path());
            if (st && now && fd.valid() && now->mtime_ns - st->mtime_ns > kStaleTmpNs) ::unlink(it->path().c_str());
        }
    }
};

PersistedDocument::PersistedDocument(std::unique_ptr<State> state) : state_(std::move(state)) {}

PersistedDocument::~PersistedDocument() {
    if (!state_) return;
    state_->commit_own();
    if (state_->own_fd.valid()) (void)posix::fsync_fd(state_->own_fd.get(), state_->path_of(state_->own_name));
}

mergedoc::Document& PersistedDocument::doc() { return state_->doc; }
const std::filesystem::path& PersistedDocument::folder() const { return state_->folder; }

void PersistedDocument::commit() { state_->commit_own(); }

bool PersistedDocument::poll_external() { return state_->refresh(false); }

void PersistedDocument::sync() {
    state_->commit_own();
    if (!state_->own_fd.valid()) return;
    std::string err = posix::fsync_fd(state_->own_fd.get(), state_->path_of(state_->own_name));
    if (!err.empty()) state_->warn(err);
}

std::vector<std::string> PersistedDocument::take_warnings() {
    std::vector<std::string> out;
    out.swap(state_->warnings);
    return out;
}

mergedoc::Result<std::unique_ptr<PersistedDocument>> open(const OpenOptions& options) {
    if (options.folder.empty() && options.application_id.empty())
        return mergedoc::Error{"no workspace folder was given and no application id names a default one"};
    auto state = std::make_unique<PersistedDocument::State>();
    state->folder = options.folder.empty() ? default_workspace_folder(options.application_id) : options.folder;
    std::error_code ec;
    if (fs::create_directories(state->folder, ec))
        fs::permissions(state->folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) return mergedoc::Error{"cannot create workspace folder " + state->folder.string() + ": " + ec.message()};
    if (!fs::is_directory(state->folder, ec))
        return mergedoc::Error{"workspace folder " + state->folder.string() + " is not a folder"};
    if (::access(state->folder.c_str(), W_OK | X_OK) != 0)
        return mergedoc::Error{posix::errno_text("workspace folder is not writable:", state->folder)};
    state->own_name = state->doc.actor().to_hex() + std::string(kLogSuffix);
    state->refresh(true);
    for (const auto& [name, lf] : state->logs)
        if (lf.incomplete) state->warn("change log " + name + " ends with an incomplete record; it was skipped");
    state->compact(options.compact_after_logs);
    return std::make_unique<PersistedDocument>(std::move(state));
}

}  // namespace kesu_ui::persist
