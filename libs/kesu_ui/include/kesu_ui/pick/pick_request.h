#pragma once
// Asking the user for a file to save to, without blocking the caller. The request runs on a
// thread of its own (named by the caller), which hands the dialog to the GUI thread and waits;
// the single answer comes back through a PendingPick that the caller polls.

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kesu_ui {

struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;

    static FileFilter named(std::string name);
    FileFilter& glob(std::string pattern) &;
    FileFilter&& glob(std::string pattern) &&;
};

namespace pick {
struct Picked {
    std::string path;
};
struct Cancelled {};
struct Failed {
    std::string message;
};
struct NoAnswerYet {};
struct ChannelClosed {};  // the request's thread ended without answering
}  // namespace pick

// What an answerer gives.
using PickAnswer = std::variant<pick::Picked, pick::Cancelled, pick::Failed>;
// What polling a pending request gives.
using PickPoll = std::variant<pick::NoAnswerYet, pick::Picked, pick::Cancelled, pick::Failed, pick::ChannelClosed>;

struct PickChannel;  // shared between the request's thread and the PendingPick

// The receiving end of one request; delivers exactly one answer.
class PendingPick {
public:
    explicit PendingPick(std::shared_ptr<PickChannel> channel);
    // Never blocks. After the answer was taken, later calls give ChannelClosed.
    PickPoll try_take();

private:
    std::shared_ptr<PickChannel> channel_;
};

class PickRequest {
public:
    static PickRequest save(std::string title, std::string button_label, std::string suggested_name);
    PickRequest& filter(FileFilter filter) &;
    PickRequest&& filter(FileFilter filter) &&;
    PickRequest& thread_name(std::string name) &;
    PickRequest&& thread_name(std::string name) &&;

    // Starts the request's thread; the answer arrives on the returned handle.
    PendingPick send() const;

    const std::string& title() const { return title_; }
    const std::string& button_label() const { return button_label_; }
    const std::string& suggested_name() const { return suggested_name_; }
    const std::vector<FileFilter>& filters() const { return filters_; }
    const std::string& worker_thread_name() const { return thread_name_; }

private:
    std::string title_;
    std::string button_label_;
    std::string suggested_name_;
    std::vector<FileFilter> filters_;
    std::string thread_name_ = "kesu-pick";
};

// Answers a request; called on the request's thread and may block until the user decides.
using PickAnswerer = std::function<PickAnswer(const PickRequest&)>;

// Replaces, for the whole process, who answers save requests (tests and automation); an empty
// function restores the default. The default answers from the environment when
// KESU_PICK_SAVE_PATH is set ("" or unset: ask), "cancel" in KESU_PICK_SAVE_PATH cancels;
// otherwise a QFileDialog runs on the GUI thread.
void set_pick_answerer(PickAnswerer answerer);
PickAnswerer fixed_path_answerer(std::string path);
// The QFileDialog answerer; fails with a message when no QApplication runs.
PickAnswer answer_with_file_dialog(const PickRequest& request);

}  // namespace kesu_ui
