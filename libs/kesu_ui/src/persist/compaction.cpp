// Compaction: the logs of copies that have ended (and older snapshots) are replaced by one
// snapshot, written and synced before anything it replaces goes. Damaged files are moved
// to damaged/ instead, once what could be read from them is in that snapshot.

#include <fcntl.h>
#include <unistd.h>

#include "persisted_state.h"
#include "snapshot_file.h"

namespace kesu_ui::persist {
namespace fs = std::filesystem;

namespace {
constexpr std::int64_t kStaleTmpNs = 600ll * 1000000000;
}

// Writes a snapshot of everything the document holds; false (with a warning) on failure.
bool PersistedDocument::State::write_snapshot(std::string& written_name) {
    commit_own();
    const std::vector<std::uint8_t> bytes = snapshot::encode(doc);
    const std::string name = std::string(layout::kSnapshotPrefix) + mergedoc::ActorId::random().to_hex();
    const fs::path tmp = path_of(name + std::string(layout::kTmpSuffix));
    written_name = name + std::string(layout::kSnapshotSuffix);
    std::string err;
    {
        posix::Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!fd.valid()) err = posix::errno_text("cannot create snapshot", tmp);
        if (err.empty()) err = posix::write_all(fd.get(), bytes.data(), bytes.size(), tmp);
        if (err.empty()) err = posix::fsync_fd(fd.get(), tmp);
    }
    if (err.empty() && ::rename(tmp.c_str(), path_of(written_name).c_str()) != 0)
        err = posix::errno_text("cannot rename", tmp);
    if (err.empty()) err = posix::fsync_dir(folder);
    if (!err.empty()) {
        ::unlink(tmp.c_str());
        warn("workspace compaction skipped: " + err);
        return false;
    }
    return true;
}

// Many logs, more than one snapshot, or a damaged file: worth a new snapshot.
bool PersistedDocument::State::compaction_due(std::size_t threshold) const {
    std::size_t usable_snapshots = 0;
    bool damage = false;
    for (const auto& [name, s] : snapshots) usable_snapshots += s.loaded ? 1 : 0, damage |= s.damaged;
    for (const auto& [name, lf] : logs) damage |= lf.damaged;
    return logs.size() >= threshold || usable_snapshots > 1 || damage;
}

void PersistedDocument::State::compact(std::size_t threshold) {
    if (!compaction_due(threshold)) return;

    posix::Fd lock(::open(path_of(layout::kCompactLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock.valid() || !posix::try_lock(lock.get())) return;  // another copy is at it
    refresh(true);

    // Logs whose writer has ended: their lock is free, so they cannot grow any more.
    std::vector<std::pair<std::string, posix::Fd>> dead;
    for (auto& [name, lf] : logs) {
        if (lf.skipped) continue;
        posix::Fd fd = posix::open_locked(path_of(name));
        if (fd.valid()) dead.emplace_back(name, std::move(fd));
    }
    refresh(false);  // anything they wrote before ending
    std::vector<std::string> drop, aside;
    for (const auto& [name, fd] : dead) {
        auto it = logs.find(name);
        if (it == logs.end()) continue;
        if (it->second.damaged) aside.push_back(name);
        else if (holds_file(name, false)) drop.push_back(name);
    }
    std::size_t old_snapshots = 0;
    for (const auto& [name, s] : snapshots) {
        if (s.damaged) aside.push_back(name);
        else if (s.loaded && holds_file(name, true)) drop.push_back(name), ++old_snapshots;
    }
    remove_stale_tmp_files();
    if (aside.empty() && drop.size() == old_snapshots && old_snapshots <= 1) return;

    std::string written;
    if (!write_snapshot(written)) return;
    SnapshotFile fresh;
    fresh.loaded = true;
    snapshots[written] = std::move(fresh);

    // The snapshot is durable: what it holds may go.
    for (const auto& n : drop) {
        ::unlink(path_of(n).c_str());
        logs.erase(n);
        snapshots.erase(n);
    }
    for (const auto& n : aside) {
        if (std::string err = posix::set_aside(folder, n); !err.empty()) {
            warn(err);
            continue;
        }
        logs.erase(n);
        snapshots.erase(n);
    }
    (void)posix::fsync_dir(folder);
    dir_stamp.reset();
}

// Leftovers of copies that died while writing a file (no one holds their lock). They
// never hold the only copy of a change: a log gets its name before its first change,
// and a snapshot's logs stay until it has its name.
void PersistedDocument::State::remove_stale_tmp_files() {
    const auto now = posix::stamp(folder);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (!n.ends_with(layout::kTmpSuffix)) continue;
        auto st = posix::stamp(it->path());
        if (!st || !st->regular) continue;
        auto fd = posix::open_locked(it->path());
        if (now && fd.valid() && now->mtime_ns - st->mtime_ns > kStaleTmpNs) ::unlink(it->path().c_str());
    }
}

}  // namespace kesu_ui::persist
