// The persisted document's public face; the folder layout is described in folder_layout.h.

#include <unistd.h>

#include "persisted_state.h"

namespace kesu_ui::persist {
namespace fs = std::filesystem;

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
    state->own_name = state->doc.actor().to_hex() + std::string(layout::kLogSuffix);
    state->refresh(true);
    state->compact(options.compact_after_logs);
    return std::make_unique<PersistedDocument>(std::move(state));
}

}  // namespace kesu_ui::persist
