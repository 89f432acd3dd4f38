#include "mergedoc/change_log.h"

#include <array>
#include <cstring>

namespace mergedoc::log {
namespace {

std::array<std::uint32_t, 256> make_table() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
        t[i] = c;
    }
    return t;
}

std::uint32_t read_u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::uint32_t crc32c(std::span<const std::uint8_t> bytes) {
    static const auto table = make_table();
    std::uint32_t c = 0xFFFFFFFFu;
    for (auto b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> encode_record(std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out;
    out.reserve(payload.size() + kRecordOverhead);
    put_u32(out, static_cast<std::uint32_t>(payload.size()));
    put_u32(out, crc32c(payload));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Scan scan(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    Scan s;
    std::size_t pos = 0;
    if (offset == 0) {
        if (bytes.size() < kHeaderSize) {
            // A prefix of the header is a log still being created; anything else is not a log.
            if (std::memcmp(bytes.data(), kHeader, bytes.size()) == 0) {
                s.end = ScanEnd::Incomplete;
            } else {
                s.end = ScanEnd::Corrupt;
                s.problem = "not a change log (bad header)";
            }
            return s;
        }
        if (std::memcmp(bytes.data(), kHeader, kHeaderSize) != 0) {
            s.end = ScanEnd::Corrupt;
            s.problem = "not a change log (bad header)";
            return s;
        }
        pos = kHeaderSize;
    }
    while (pos < bytes.size()) {
        if (bytes.size() - pos < kRecordOverhead) {
            s.end = ScanEnd::Incomplete;
            break;
        }
        std::uint32_t len = read_u32(bytes.data() + pos);
        std::uint32_t crc = read_u32(bytes.data() + pos + 4);
        if (len == 0 || len > kMaxRecord) {
            s.end = ScanEnd::Corrupt;
            s.problem = "impossible record length " + std::to_string(len);
            break;
        }
        if (bytes.size() - pos - kRecordOverhead < len) {
            s.end = ScanEnd::Incomplete;
            break;
        }
        auto payload = bytes.subspan(pos + kRecordOverhead, len);
        if (crc32c(payload) != crc) {
            s.end = ScanEnd::Corrupt;
            s.problem = "record checksum mismatch";
            break;
        }
        s.payloads.push_back(payload);
        pos += kRecordOverhead + len;
    }
    s.consumed = pos;
    return s;
}

}  // namespace mergedoc::log
