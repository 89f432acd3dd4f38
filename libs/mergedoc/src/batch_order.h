#pragma once
// The order to apply a batch in when it did not come in dependency order (logs
// read in file-name order, say, where one copy's log depends on another's). Applying in
// that order means no change of the batch waits for another change of the same batch,
// so nothing is copied aside and woken later.

#include <cstdint>
#include <vector>

#include "change_runs.h"

namespace mergedoc::detail {

// The positions of `batch`, each after the changes of the batch it depends on, otherwise
// in the order they came. A change that depends on one outside the batch is not held back
// for it; changes that do not parse keep their turn.
std::vector<std::uint32_t> dependency_order(const DecodedBatch& batch);

}  // namespace mergedoc::detail
