/*
 * Owns the worker thread with the two channels and the cancel slot it shares with that thread, and
 * counts in `in_flight_` the commands still awaiting an answer. `send` raises the count, and
 * `poll` and `drain` lower it once for each event received. `drain` therefore blocks until the
 * count reaches zero or the event channel closes. `cancel` hands the running statement's record to
 * `send_cancel`.
 */
#include "worker/worker.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "worker/cancel_slot.h"
#include "worker/send_cancel.h"
#include "worker/worker_loop.h"

namespace dbc {

WorkerHandle WorkerHandle::start() {
    WorkerHandle handle;
    handle.commands_ = std::make_shared<Channel<WorkerCommand>>();
    handle.events_ = std::make_shared<Channel<WorkerEvent>>();
    handle.cancel_slot_ = std::make_shared<CancelSlot>();
    try {
        // The thread holds its own `shared_ptr` copies, so the channels and slot stay alive for it
        // whichever side releases them first.
        handle.thread_ = std::thread([commands = handle.commands_, events = handle.events_, slot = handle.cancel_slot_] {
            pthread_setname_np(pthread_self(), "db-worker");
            run_worker(commands, events, slot);
        });
    } catch (const std::system_error&) {
        std::fputs("spawn db worker thread\n", stderr);
        // Failure to start the thread is fatal: without the worker, no command would ever be
        // answered.
        std::abort();
    }
    return handle;
}

WorkerHandle& WorkerHandle::operator=(WorkerHandle&& other) noexcept {
    if (this != &other) {
        // Joins this handle's own worker before taking over the other's. The moved-from handle is
        // left with null pointers and an unjoinable thread, so its `shut_down` does nothing.
        shut_down();
        commands_ = std::move(other.commands_);
        events_ = std::move(other.events_);
        cancel_slot_ = std::move(other.cancel_slot_);
        thread_ = std::move(other.thread_);
        in_flight_ = other.in_flight_;
        other.in_flight_ = 0;
    }
    return *this;
}

WorkerHandle::~WorkerHandle() { shut_down(); }

void WorkerHandle::shut_down() {
    // `Shutdown` is queued after any commands already sent. `join` runs even when the send fails.
    if (commands_) commands_->send(command::Shutdown{});
    if (thread_.joinable()) thread_.join();
}

void WorkerHandle::send(WorkerCommand command) {
    ++in_flight_;
    // A command that could not be queued is counted as answered at once, so `drain` never waits
    // for it.
    if (!commands_ || !commands_->send(std::move(command))) count_answer();
}

void WorkerHandle::count_answer() {
    // The guard keeps the count at zero when more events arrive than were counted.
    if (in_flight_ > 0) --in_flight_;
}

std::vector<WorkerEvent> WorkerHandle::poll() {
    std::vector<WorkerEvent> arrived;
    if (!events_) return arrived;
    while (auto event = events_->try_receive()) {
        count_answer();
        arrived.push_back(std::move(*event));
    }
    return arrived;
}

std::vector<WorkerEvent> WorkerHandle::drain() {
    std::vector<WorkerEvent> arrived;
    if (!events_) return arrived;
    while (in_flight_ > 0) {
        auto event = events_->receive();
        // A closed, empty channel can deliver nothing more, so the remaining count is dropped.
        if (!event) {
            in_flight_ = 0;
            break;
        }
        count_answer();
        arrived.push_back(std::move(*event));
    }
    return arrived;
}

bool WorkerHandle::cancel(const QueryIdentity& identity) {
    if (!cancel_slot_) return false;
    auto record = cancel_slot_->take_if(identity);
    // `take_if` removed the record, so a second cancel for the same identity returns false and
    // sends nothing.
    if (!record) return false;
    send_cancel(std::move(*record), cancel_slot_);
    return true;
}

}  // namespace dbc
