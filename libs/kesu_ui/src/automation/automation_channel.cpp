/*
 * Connects an input descriptor, standard input by default, to the Qt event loop through a socket
 * notifier. Each read feeds bytes to the line reader and then drains queued lines with run_next.
 * Only one command runs at a time: busy_ stays set until its respond callback fires, and the next
 * line resumes on a later turn of the event loop. The shared alive_ flag lets callbacks that
 * outlive the channel do nothing.
 */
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
    // Interrupted or would-block reads are retried at the next notification.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // Zero bytes means end of input; any other error is treated the same way.
    if (n <= 0) {
        // End of input: finish what was asked, then leave.
        notifier_->setEnabled(false);
        input_closed_ = true;
        reader_.finish();
        run_next();
        return;
    }
    if (reader_.feed(std::string_view(chunk, std::size_t(n))))
        answer(nlohmann::json::object(), automation_error("request line longer than 16 MiB"));
    run_next();
}

void AutomationChannel::answer(const nlohmann::json& request, nlohmann::json reply) {
    // Echoes the request's id so the caller can match answers.
    if (request.is_object() && request.contains("id")) reply["id"] = request["id"];
    // Invalid UTF-8 inside strings is replaced rather than raising an exception.
    std::cout << reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n' << std::flush;
}

void AutomationChannel::run_next() {
    while (!busy_ && !reader_.lines().empty()) {
        std::string line = std::move(reader_.lines().front());
        reader_.lines().pop_front();
        ReadRequest read = read_automation_request(line);
        if (std::holds_alternative<BlankLine>(read)) continue;
        if (auto* bad = std::get_if<BadRequest>(&read)) {
            answer(bad->body, automation_error(bad->message));
            continue;
        }
        nlohmann::json request = std::move(std::get<AutomationRequest>(read).body);
        const std::string& name = std::get<AutomationRequest>(read).cmd;
        const AutomationCommand* command = app_.automation().find(name);
        if (!command) {
            answer(request, automation_error("unknown command: " + name));
            continue;
        }
        busy_ = true;
        // A command that responds twice gets only its first reply written.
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
    // Quits only after the last answer, once input has closed.
    if (!busy_ && reader_.lines().empty() && input_closed_) app_.quit(0);
}

}  // namespace kesu_ui
