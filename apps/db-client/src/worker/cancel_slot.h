#pragma once
// Shared between the UI thread, the worker and the cancel threads: the cancel handle of
// the statement that is running right now, and the cancels still on their way.
//
// A network cancel names a connection, not a statement: a request still travelling when
// its statement ends would stop whatever runs next on that connection. So the worker asks
// `wait_for_cancels` before each command, and a cancel thread holds a `CancelUnderWay`
// until its request has been answered or has failed.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "worker/engine.h"
#include "model/query_identity.h"

namespace dbc {

struct CancelRecord {
    CancelHandle handle;
    QueryIdentity identity;
    int socket = -1;  // the connection's socket, -1 when it has none
};

class CancelSlot;

// Held by a cancel thread while its request may still reach the server.
class CancelUnderWay {
public:
    explicit CancelUnderWay(std::shared_ptr<CancelSlot> slot) : slot_(std::move(slot)) {}
    CancelUnderWay(CancelUnderWay&&) noexcept = default;
    CancelUnderWay& operator=(CancelUnderWay&&) = delete;
    ~CancelUnderWay();

private:
    std::shared_ptr<CancelSlot> slot_;
};

class CancelSlot : public std::enable_shared_from_this<CancelSlot> {
public:
    // The worker, as a statement (or a catalog load) starts.
    void store(CancelRecord record);
    // The worker, as it ends: empties the slot only when it still holds this identity.
    void clear_if(const QueryIdentity& identity);
    // The UI thread: takes the record out when it holds this identity.
    std::optional<CancelRecord> take_if(const QueryIdentity& identity);

    // A cancel thread announces itself for as long as the token lives.
    CancelUnderWay begin_cancel();
    // The worker, before it starts anything: waits until no cancel is under way, or until
    // `limit` has passed (a server that stopped answering must not stall the worker forever).
    void wait_for_cancels(std::chrono::milliseconds limit);

    // True when the statement ended within `limit`.
    bool wait_for_end(const QueryIdentity& identity, std::chrono::milliseconds limit);
    // Shuts the socket of the statement when it is still running, which makes the worker's
    // blocked read fail at once. Under the lock, so the socket cannot be closed meanwhile.
    void sever_if_running(const QueryIdentity& identity);

private:
    friend class CancelUnderWay;
    void end_cancel();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<CancelRecord> record_;
    std::optional<QueryIdentity> running_;
    int running_socket_ = -1;
    int cancels_under_way_ = 0;
    bool severed_ = false;
};

}  // namespace dbc
