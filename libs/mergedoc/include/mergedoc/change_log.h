#pragma once
// Framing of an append-only change log (and of a checksummed snapshot): a header, then
// checksummed records.
//
//   file   := header record*          header: "MDLOG01\n" for a log, "MDSNAP1\n" for a snapshot
//   record := length (u32 LE) | CRC-32C of payload (u32 LE) | payload
//
// A payload is an encoded batch of changes; it always starts with "MD". A reader keeps
// every record that passes its checksum. After a damaged record it searches forward for
// the next record that passes, so one damaged byte costs only the record it sits in.
// Bytes at the end that are the start of a record are a torn tail (a writer died, or is
// still writing). Pure byte handling: the caller does the file I/O.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mergedoc::log {

inline constexpr char kHeader[] = "MDLOG01\n";
inline constexpr char kSnapshotHeader[] = "MDSNAP1\n";
inline constexpr std::size_t kHeaderSize = sizeof(kHeader) - 1;
static_assert(sizeof(kSnapshotHeader) == sizeof(kHeader));
inline constexpr std::size_t kRecordOverhead = 8;
inline constexpr std::uint32_t kMaxRecord = 256u << 20;

std::uint32_t crc32c(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> encode_record(std::span<const std::uint8_t> payload);

enum class ScanEnd {
    Clean,       // every byte read belonged to a complete, valid record
    Incomplete,  // no damage, but the bytes end inside a record (torn, or still being written)
    Corrupt,     // a damaged stretch (bad header, checksum, or length) was skipped
};

// A stretch of bytes that held no valid record; `offset` is a file offset.
struct Damage {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::string problem;
};

struct Scan {
    std::vector<std::span<const std::uint8_t>> payloads;  // views into the scanned bytes
    std::size_t consumed = 0;    // bytes up to the end of the last valid record (or the header)
    ScanEnd end = ScanEnd::Clean;
    bool torn = false;           // the bytes after `consumed` are the start of a record
    std::vector<Damage> damage;  // skipped stretches, in file order (Corrupt only)
    std::string problem;         // the first damage's description
};

// Scans `bytes`, which start at file offset `offset` (0 means they include `header`).
Scan scan(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::string_view header = kHeader);

}  // namespace mergedoc::log
