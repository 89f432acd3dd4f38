#pragma once
// Stopping the statement that runs on the worker, from the UI thread.
#include <chrono>
#include <memory>

#include "worker/cancel_slot.h"

namespace dbc {

// A server that has not ended a cancelled statement within this time has stopped
// answering: the connection is shut so that the worker is free again.
inline constexpr std::chrono::seconds kCancelGrace{5};
// How long a cancel request is given before it is sent again.
inline constexpr std::chrono::milliseconds kCancelRepeat{200};

// SQLite interrupts from the calling thread. The network engines get two short-lived,
// never joined threads: "db-pg-cancel" or "db-mysql-cancel" sends the request, again every
// `kCancelRepeat` while the statement runs on (its outcome is ignored; the statement's own
// answer says what happened), and "db-cancel-watch" shuts the connection when the statement
// outlives the grace time.
void send_cancel(CancelRecord record, std::shared_ptr<CancelSlot> slot);

}  // namespace dbc
