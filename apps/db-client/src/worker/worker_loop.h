#pragma once
#include <memory>

#include "worker/cancel_slot.h"
#include "worker/channel.h"
#include "worker/worker_messages.h"

namespace dbc {

// The body of "db-worker": answers commands in order until Shutdown, a closed command
// channel or an undeliverable answer; then closes its connection and both channels.
void run_worker(std::shared_ptr<Channel<WorkerCommand>> commands, std::shared_ptr<Channel<WorkerEvent>> events,
                std::shared_ptr<CancelSlot> cancel_slot);

}  // namespace dbc
