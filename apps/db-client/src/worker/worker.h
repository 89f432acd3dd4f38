#pragma once
// The UI-side handle of the "db-worker" thread, which owns the one open connection and
// answers commands strictly in the order they were sent.
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "worker/channel.h"
#include "model/query_identity.h"
#include "worker/worker_messages.h"

namespace dbc {

class CancelSlot;

class WorkerHandle {
public:
    // Spawns "db-worker"; the program stops with "spawn db worker thread" if it cannot.
    static WorkerHandle start();

    WorkerHandle() = default;
    WorkerHandle(WorkerHandle&&) noexcept = default;
    WorkerHandle& operator=(WorkerHandle&& other) noexcept;
    WorkerHandle(const WorkerHandle&) = delete;
    WorkerHandle& operator=(const WorkerHandle&) = delete;
    // Queues Shutdown and joins: a statement still running is waited for.
    ~WorkerHandle();

    // Fails silently when the worker is gone.
    void send(WorkerCommand command);
    // Every event already waiting, in arrival order; never blocks.
    std::vector<WorkerEvent> poll();
    // Blocks until every command sent so far is answered (or the worker is gone).
    std::vector<WorkerEvent> drain();
    // True when a cancel was sent for this statement.
    bool cancel(const QueryIdentity& identity);

    std::uint64_t in_flight() const { return in_flight_; }
    bool running() const { return thread_.joinable(); }

private:
    void shut_down();
    void count_answer();

    std::shared_ptr<Channel<WorkerCommand>> commands_;
    std::shared_ptr<Channel<WorkerEvent>> events_;
    std::shared_ptr<CancelSlot> cancel_slot_;
    std::thread thread_;
    std::uint64_t in_flight_ = 0;
};

}  // namespace dbc
