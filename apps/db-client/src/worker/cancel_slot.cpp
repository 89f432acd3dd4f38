#include "worker/cancel_slot.h"

namespace dbc {

void CancelSlot::store(CancelRecord record) {
    std::lock_guard lock(mutex_);
    record_ = std::move(record);
}

void CancelSlot::clear_if(const QueryIdentity& identity) {
    std::lock_guard lock(mutex_);
    if (record_ && record_->identity == identity) record_.reset();
}

std::optional<CancelRecord> CancelSlot::take_if(const QueryIdentity& identity) {
    std::lock_guard lock(mutex_);
    if (!record_ || !(record_->identity == identity)) return std::nullopt;
    std::optional<CancelRecord> taken = std::move(record_);
    record_.reset();
    return taken;
}

}  // namespace dbc
