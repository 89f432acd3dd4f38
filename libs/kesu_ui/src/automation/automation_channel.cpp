#include "automation_channel.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include <QCoreApplication>

#include "../launch/host_window.h"

namespace kesu_ui {

AutomationChannel::AutomationChannel(App& app, HostWindow& window, int input_fd)
    : app_(app), window_(window), fd_(input_fd) {
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { read_input(); });
}

AutomationChannel::~AutomationChannel() { *alive_ = false; }

void AutomationChannel::read_input() {
    char chunk[4096];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        // End of input: finish what was asked, then leave.
        notifier_->setEnabled(false);
        input_closed_ = true;
        if (!buffer_.empty()) lines_.push_back(std::exchange(buffer_, {}));
        run_next();
        return;
    }
    buffer_.append(chunk, std::size_t(n));
    for (std::size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
        lines_.push_back(buffer_.substr(0, nl));
        buffer_.erase(0, nl + 1);
    }
    // A runaway line without a newline must not grow without bound.
    if (buffer_.size() > (16u << 20)) {
        buffer_.clear();
        answer(nlohmann::json::object(), automation_error("request line longer than 16 MiB"));
    }
    run_next();
}

void AutomationChannel::answer(const nlohmann::json& request, nlohmann::json reply) {
    if (request.is_object() && request.contains("id")) reply["id"] = request["id"];
    std::cout << reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n' << std::flush;
}

void AutomationChannel::run_next() {
    while (!busy_ && !lines_.empty()) {
        std::string line = std::move(lines_.front());
        lines_.pop_front();
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
        if (request.is_discarded() || !request.is_object()) {
            answer(nlohmann::json::object(), automation_error("request is not a JSON object"));
            continue;
        }
        const auto cmd = request.find("cmd");
        if (cmd == request.end() || !cmd->is_string()) {
            answer(request, automation_error("request has no \"cmd\" text"));
            continue;
        }
        const AutomationCommand* command = app_.automation().find(cmd->get<std::string>());
        if (!command) {
            answer(request, automation_error("unknown command: " + cmd->get<std::string>()));
            continue;
        }
        busy_ = true;
        auto answered = std::make_shared<bool>(false);
        std::weak_ptr<bool> alive = alive_;
        (*command)(request, app_, [this, request, answered, alive](nlohmann::json reply) {
            if (alive.expired() || *answered) return;
            *answered = true;
            answer(request, std::move(reply));
            busy_ = false;
            // Continue on a fresh turn of the event loop, never inside the command.
            QMetaObject::invokeMethod(
                &window_, [this, alive] { if (!alive.expired()) run_next(); }, Qt::QueuedConnection);
        });
    }
    if (!busy_ && lines_.empty() && input_closed_) app_.quit(0);
}

}  // namespace kesu_ui
