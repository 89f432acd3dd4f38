/*
 * Keeps, under one mutex, the cancel record and socket of the statement now running on the worker,
 * and a count of cancel threads still at work. It wakes waiters on `changed_` when a statement
 * ends or a cancel finishes. `take_if` removes only the record: the statement still counts as
 * running for `wait_for_end` and `sever_if_running` until the worker calls `clear_if`.
 */
#include "worker/cancel_slot.h"

#include <sys/socket.h>

namespace dbc {

CancelUnderWay::~CancelUnderWay() {
    // A moved-from token holds a null pointer, so only the live token decrements the count.
    if (slot_) slot_->end_cancel();
}

void CancelSlot::store(CancelRecord record) {
    std::lock_guard lock(mutex_);
    running_ = record.identity;
    running_socket_ = record.socket;
    record_ = std::move(record);
}

void CancelSlot::clear_if(const QueryIdentity& identity) {
    {
        std::lock_guard lock(mutex_);
        // A stale identity leaves the newer statement's record untouched.
        if (!running_ || !(*running_ == identity)) return;
        running_.reset();
        running_socket_ = -1;
        record_.reset();
    }
    changed_.notify_all();
}

std::optional<CancelRecord> CancelSlot::take_if(const QueryIdentity& identity) {
    std::lock_guard lock(mutex_);
    if (!record_ || !(record_->identity == identity)) return std::nullopt;
    std::optional<CancelRecord> taken = std::move(record_);
    record_.reset();
    return taken;
}

CancelUnderWay CancelSlot::begin_cancel() {
    std::lock_guard lock(mutex_);
    ++cancels_under_way_;
    // `severed_` is reset so that `wait_for_cancels` waits for this new cancel even after an
    // earlier sever.
    severed_ = false;
    return CancelUnderWay(shared_from_this());
}

void CancelSlot::end_cancel() {
    {
        std::lock_guard lock(mutex_);
        --cancels_under_way_;
    }
    changed_.notify_all();
}

void CancelSlot::wait_for_cancels(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // Returns when no cancel is left, after a sever, or at `limit`, whichever comes first; the
    // caller is not told which.
    changed_.wait_for(lock, limit, [&] { return cancels_under_way_ == 0 || severed_; });
}

bool CancelSlot::wait_for_end(const QueryIdentity& identity, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return !running_ || !(*running_ == identity); });
}

void CancelSlot::sever_if_running(const QueryIdentity& identity) {
    std::lock_guard lock(mutex_);
    if (!running_ || !(*running_ == identity) || running_socket_ < 0) return;
    ::shutdown(running_socket_, SHUT_RDWR);
    // No request still travelling can reach a statement on a connection that is shut.
    severed_ = true;
}

}  // namespace dbc
