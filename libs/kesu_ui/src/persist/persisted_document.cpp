// The persisted document's public face; the folder layout is described in folder_layout.h.

#include <unistd.h>

#include <utility>

#include "persisted_state.h"

namespace kesu_ui::persist {
namespace fs = std::filesystem;

// Commits the open transaction and hands every change of ours not yet logged (also those
// committed directly on the document) to the writer.
void PersistedDocument::State::commit_own() {
    // While a history loads behind a view nothing of ours can be new: a write would have
    // waited for the load.
    if (doc.history_pending()) return;
    finish_loading();
    doc.commit();
    bool fresh = logged_seq == 0;
    if (writer->take_rewrite_request()) logged_seq = 0, fresh = true;
    auto mine = doc.changes_by(doc.actor(), logged_seq);
    if (mine.empty()) return;
    writer->append(doc.encode_changes(mine), fresh);
    logged_seq += mine.size();  // an actor's sequence numbers run 1, 2, 3, ...
}

// Everything of ours written and synced (on exit), also when the log had to start over.
void PersistedDocument::State::flush_own() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        commit_own();
        writer->flush();
        if (!writer->take_rewrite_request()) return;
        logged_seq = 0;  // the log starts over: all our changes again
    }
}

// On exit, after our last change: a view of the document, so that the next open can show
// it before its history has loaded. Only a copy that wrote something leaves one.
void PersistedDocument::State::leave_view() {
    if (logged_seq == 0 || doc.history_pending()) return;
    writer->append_view(doc.save_view());
    writer->flush();
    if (writer->take_rewrite_request()) {
        logged_seq = 0;  // the log went missing: our changes again, without a view
        flush_own();
    }
}

PersistedDocument::PersistedDocument(std::unique_ptr<State> state) : state_(std::move(state)) {}

PersistedDocument::~PersistedDocument() {
    if (!state_) return;
    state_->flush_own();
    state_->leave_view();
    for (auto& w : state_->writer->take_warnings()) state_->warn(std::move(w));
}

mergedoc::Document& PersistedDocument::doc() { return state_->doc; }
const std::filesystem::path& PersistedDocument::folder() const { return state_->folder; }

void PersistedDocument::commit() { state_->commit_own(); }

bool PersistedDocument::poll_external() {
    State& s = *state_;
    if (!s.doc.history_ready()) return false;  // the folder is read again once the history has loaded
    const bool loaded = s.finish_loading();
    if (s.compact_after) s.compact(*std::exchange(s.compact_after, std::nullopt));
    return s.refresh(false) || loaded;
}

void PersistedDocument::sync() {
    state_->commit_own();
    state_->writer->request_write();
}

void PersistedDocument::flush() { state_->flush_own(); }

std::vector<std::string> PersistedDocument::take_warnings() {
    if (state_->doc.history_ready()) state_->finish_loading();
    std::vector<std::string> out;
    out.swap(state_->warnings);
    for (auto& w : state_->writer->take_warnings()) out.push_back(std::move(w));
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
    state->own_name = state->doc.actor().to_hex() + std::string(layout::kLogSuffix);
    state->writer = std::make_unique<OwnLogWriter>(state->folder, state->own_name);
    state->refresh(true);
    state->opening = false;  // from here on the document may hold our edits
    // A compaction that is due waits for the history; one that only a damaged record
    // calls for is found once the history has loaded (poll_external).
    if (state->doc.history_pending() && !state->compaction_due(options.compact_after_logs)) {
        state->compact_after = options.compact_after_logs;
    } else {
        state->finish_loading();
        state->compact(options.compact_after_logs);
    }
    return std::make_unique<PersistedDocument>(std::move(state));
}

}  // namespace kesu_ui::persist
