#pragma once
// The persisted shared document: a workspace folder holding one append-only, checksummed
// change log per actor (plus compacted snapshots). This process writes only its own log;
// the other logs are read on open and whenever they grow, so several copies of the
// program on one folder see each other's edits. Plain C++/POSIX, no Qt.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mergedoc/document.h"

namespace kesu_ui::persist {

struct OpenOptions {
    std::filesystem::path folder;  // empty: default_workspace_folder of application_id
    std::string application_id;    // the program's id; needed only when folder is empty
    // Opening compacts the logs of finished copies into one snapshot once there are this many.
    std::size_t compact_after_logs = 8;
};

// $XDG_DATA_HOME/<application id>/, else ~/.local/share/<application id>/.
std::filesystem::path default_workspace_folder(std::string_view application_id);

class PersistedDocument {  // UI thread only
public:
    struct State;
    explicit PersistedDocument(std::unique_ptr<State> state);
    ~PersistedDocument();
    PersistedDocument(const PersistedDocument&) = delete;
    PersistedDocument& operator=(const PersistedDocument&) = delete;

    mergedoc::Document& doc();
    const std::filesystem::path& folder() const;

    // Commits the open transaction (if any) and hands it to our log's writer thread, which
    // appends and syncs what arrives within a short window (about 0.1 s) as one record.
    void commit();
    // Merges changes other copies appended to their logs; true when the document changed.
    // Cheap when nothing changed: it compares sizes and modification times.
    bool poll_external();
    // Commits, and has the writer write and sync now instead of at the end of its window;
    // called on idle. Never waits for the disk.
    void sync();
    // Blocks until every change of ours is written and synced (on exit; the destructor does it too).
    void flush();
    // Problems met while reading, once each, each naming its file: damaged or cut-short
    // logs and snapshots, files that are not regular files, and changes held back because
    // changes they depend on are missing. The program shows them to the user.
    std::vector<std::string> take_warnings();

private:
    std::unique_ptr<State> state_;
};

mergedoc::Result<std::unique_ptr<PersistedDocument>> open(const OpenOptions& options);

}  // namespace kesu_ui::persist
