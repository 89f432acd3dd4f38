#pragma once
// The bytes of a snapshot file: the log framing with its own header, each record one
// part of the saved document, so a damaged byte costs one part and is always noticed.
// Snapshots written before the framing existed (a bare saved document) stay readable.

#include <cstdint>
#include <span>
#include <vector>

#include "mergedoc/change_log.h"
#include "mergedoc/document.h"

namespace kesu_ui::persist::snapshot {

std::vector<std::uint8_t> encode(mergedoc::Document& doc);

struct Read {
    std::vector<std::span<const std::uint8_t>> batches;  // views into the file's bytes
    std::vector<mergedoc::log::Damage> damage;           // a torn tail counts as damage here
};
Read decode(std::span<const std::uint8_t> bytes);

}  // namespace kesu_ui::persist::snapshot
