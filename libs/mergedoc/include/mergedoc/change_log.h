#pragma once
// Framing of an append-only change log: a header, then checksummed records.
//
//   log    := "MDLOG01\n" record*
//   record := length (u32 LE) | CRC-32C of payload (u32 LE) | payload
//
// A reader keeps every record up to the first one that is incomplete (a writer died or
// is still writing) or fails its checksum (the file was damaged); what follows is not
// trusted. Pure byte handling: the caller does the file I/O.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mergedoc::log {

inline constexpr char kHeader[] = "MDLOG01\n";
inline constexpr std::size_t kHeaderSize = sizeof(kHeader) - 1;
inline constexpr std::size_t kRecordOverhead = 8;
inline constexpr std::uint32_t kMaxRecord = 256u << 20;

std::uint32_t crc32c(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> encode_record(std::span<const std::uint8_t> payload);

enum class ScanEnd {
    Clean,       // every byte read belonged to a complete, valid record
    Incomplete,  // the bytes end inside a record (torn, or still being written)
    Corrupt,     // a record failed its checksum or has an impossible length, or a bad header
};

struct Scan {
    std::vector<std::span<const std::uint8_t>> payloads;  // views into the scanned bytes
    std::size_t consumed = 0;                             // bytes of the header and complete records
    ScanEnd end = ScanEnd::Clean;
    std::string problem;
};

// Scans `bytes`, which start at file offset `offset` (0 means they include the header).
Scan scan(std::span<const std::uint8_t> bytes, std::uint64_t offset);

}  // namespace mergedoc::log
