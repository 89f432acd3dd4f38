#pragma once
// The workspace folder:
//   <actor>.log           one append-only change log per writing copy of the program;
//                         its writer holds an exclusive flock on it for its whole life
//   snapshot-<id>.mdoc    a checksummed snapshot that replaced logs of copies that have ended
//   *.tmp                 files being written, renamed into place once complete
//   .compact.lock         held by the one copy that compacts at a time
//   damaged/              files that could not be read whole, set aside with a timestamp
//
// Nothing is deleted unless every change it holds (applied or still waiting for its
// dependencies) is in a snapshot that is already on disk and synced, and a log only once
// no process holds its lock (its writer has ended, so it cannot grow any more). A damaged
// file is never deleted: once what could be read from it is in such a snapshot, it moves
// to damaged/.
//
// A copy that exits after writing ends its log with a view of the document (its contents
// without their history), and every snapshot ends with one. An open whose folder holds a
// view with every change in the folder shows it at once and loads the history behind it
// on a second thread; views are never the only copy of anything.

#include <string_view>

namespace kesu_ui::persist::layout {

inline constexpr std::string_view kLogSuffix = ".log";
inline constexpr std::string_view kSnapshotPrefix = "snapshot-";
inline constexpr std::string_view kSnapshotSuffix = ".mdoc";
inline constexpr std::string_view kTmpSuffix = ".tmp";
inline constexpr const char* kCompactLock = ".compact.lock";

inline bool is_log(std::string_view name) { return name.size() > kLogSuffix.size() && name.ends_with(kLogSuffix); }
inline bool is_snapshot(std::string_view name) {
    return name.starts_with(kSnapshotPrefix) && name.ends_with(kSnapshotSuffix);
}

}  // namespace kesu_ui::persist::layout
