/*
 * Builds save requests and answers each one on a detached thread, which writes at most one answer
 * into a shared PickChannel; the caller polls that channel through PendingPick. The answer comes
 * from the answerer set with set_pick_answerer if there is one. Otherwise it comes from
 * KESU_PICK_SAVE_PATH, and failing that from the file dialog on the GUI thread.
 */
#include "kesu_ui/pick/pick_request.h"

#include <pthread.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "file_dialog.h"

namespace kesu_ui {

// One answer at most, written by the request's thread, taken by the poller.
struct PickChannel {
    std::mutex mutex;
    std::optional<PickAnswer> answer;
    // sender_done is set when the worker finishes, with or without an answer. taken is set once
    // the poller has the answer. Together they tell "not yet" apart from "closed".
    bool sender_done = false;
    bool taken = false;
};

namespace {

std::mutex answerer_mutex;
// Empty until set_pick_answerer installs one.
PickAnswerer custom_answerer;

std::optional<PickAnswer> default_answer(const PickRequest& request) {
    const char* fixed = std::getenv("KESU_PICK_SAVE_PATH");
    if (fixed && *fixed) {
        // The literal value "cancel" means Cancelled; any other non-empty value is used as the
        // chosen path.
        if (std::string_view(fixed) == "cancel") return pick::Cancelled{};
        return pick::Picked{fixed};
    }
    return answer_on_gui_thread(request);
}

std::optional<PickAnswer> answer(const PickRequest& request) {
    PickAnswerer chosen;
    {
        std::lock_guard lock(answerer_mutex);
        // The answerer is copied under the lock and called outside it, so a slow answerer never
        // blocks set_pick_answerer.
        chosen = custom_answerer;
    }
    if (!chosen) return default_answer(request);
    try {
        return chosen(request);
    } catch (...) {
        // An answerer that throws ends the request like a thread that died: the poller sees
        // the channel closed, never a hang.
        return std::nullopt;
    }
}

// pthread_setname_np rejects names longer than 15 bytes, hence the cut.
void name_this_thread(const std::string& name) {
    // Linux limits thread names to 15 bytes.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace

FileFilter FileFilter::named(std::string name) { return FileFilter{std::move(name), {}}; }
FileFilter& FileFilter::glob(std::string pattern) & {
    patterns.push_back(std::move(pattern));
    return *this;
}
// The rvalue overload reuses the lvalue one and moves the result out, so chained calls on a
// temporary keep yielding an rvalue.
FileFilter&& FileFilter::glob(std::string pattern) && { return std::move(glob(std::move(pattern))); }

PickRequest PickRequest::save(std::string title, std::string button_label, std::string suggested_name) {
    PickRequest request;
    request.title_ = std::move(title);
    request.button_label_ = std::move(button_label);
    request.suggested_name_ = std::move(suggested_name);
    return request;
}

PickRequest& PickRequest::filter(FileFilter value) & {
    filters_.push_back(std::move(value));
    return *this;
}
PickRequest&& PickRequest::filter(FileFilter value) && { return std::move(filter(std::move(value))); }
PickRequest& PickRequest::thread_name(std::string name) & {
    thread_name_ = std::move(name);
    return *this;
}
PickRequest&& PickRequest::thread_name(std::string name) && { return std::move(thread_name(std::move(name))); }

PendingPick PickRequest::send() const {
    auto channel = std::make_shared<PickChannel>();
    // Detached: the dialog may outlive the poller, and nobody should wait for a user to decide.
    std::thread([channel, request = *this] {
        name_this_thread(request.worker_thread_name());
        std::optional<PickAnswer> result = answer(request);
        std::lock_guard lock(channel->mutex);
        channel->answer = std::move(result);
        channel->sender_done = true;
    }).detach();
    return PendingPick(channel);
}

PendingPick::PendingPick(std::shared_ptr<PickChannel> channel) : channel_(std::move(channel)) {}

PickPoll PendingPick::try_take() {
    std::lock_guard lock(channel_->mutex);
    // The moved-from optional still holds a value, so taken is what stops the answer from being
    // handed out twice.
    if (channel_->answer && !channel_->taken) {
        channel_->taken = true;
        PickAnswer answer = std::move(*channel_->answer);
        // Each PickAnswer alternative is converted into the matching PickPoll alternative.
        return std::visit([](auto&& value) -> PickPoll { return std::move(value); }, std::move(answer));
    }
    // Every poll after the first take reports closed. A worker that finished with no answer, for
    // example because the answerer threw, also reports closed.
    if (channel_->sender_done || channel_->taken) return pick::ChannelClosed{};
    return pick::NoAnswerYet{};
}

void set_pick_answerer(PickAnswerer answerer) {
    std::lock_guard lock(answerer_mutex);
    custom_answerer = std::move(answerer);
}

PickAnswerer fixed_path_answerer(std::string path) {
    return [path = std::move(path)](const PickRequest&) -> PickAnswer { return pick::Picked{path}; };
}

PickAnswer answer_with_file_dialog(const PickRequest& request) {
    auto result = answer_on_gui_thread(request);
    // An empty result becomes Failed, so this answerer always yields an answer.
    if (!result) return pick::Failed{"the save dialog was closed before it answered"};
    return *result;
}

}  // namespace kesu_ui
