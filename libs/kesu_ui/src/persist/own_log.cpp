// Our own change log: created under a temporary name, locked, then renamed into place;
// every commit appends the changes of ours not yet in it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mergedoc/change_log.h"
#include "persisted_state.h"

namespace kesu_ui::persist {

bool PersistedDocument::State::create_own_log() {
    const std::filesystem::path tmp = path_of(own_name + std::string(layout::kTmpSuffix));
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

bool PersistedDocument::State::own_log_in_place() const {
    struct stat by_path {}, by_fd {};
    if (::stat(path_of(own_name).c_str(), &by_path) != 0 || ::fstat(own_fd.get(), &by_fd) != 0) return false;
    return by_path.st_ino == by_fd.st_ino && by_path.st_dev == by_fd.st_dev;
}

// Commits the open transaction and appends every change of ours not yet in the log
// (also those committed directly on the document).
void PersistedDocument::State::commit_own() {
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

}  // namespace kesu_ui::persist
