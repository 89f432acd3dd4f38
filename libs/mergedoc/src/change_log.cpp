/*
 * Frames payloads as records of a length word, a checksum word and the payload, and scans a span
 * of log bytes back into payloads. crc32c checksums each payload, through the processor
 * instruction where it exists and a table built on first use otherwise. scan walks the records
 * with record_at, which sorts each position into valid, cut off by the end, or damaged. After
 * anything that is not valid, scan calls resync to find the next valid record and notes the gap
 * with add_damage. The returned Scan holds spans into the input, so the input must outlive it.
 */
#include "mergedoc/change_log.h"

#include <array>
#include <cstring>

namespace mergedoc::log {
namespace {

// Entry i is byte i put through eight shift-right steps, with the constant xored in whenever a set
// low bit falls out, so one lookup in crc32c replaces eight bit steps.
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

enum class At { Valid, Torn, Bad };

// What starts at `pos`: a valid record, the start of one cut off by the end, or damage.
At record_at(std::span<const std::uint8_t> bytes, std::size_t pos, std::string& problem) {
    if (bytes.size() - pos < kRecordOverhead) return At::Torn;
    const std::uint32_t len = read_u32(bytes.data() + pos);
    // Bounds are checked before the fit test below, so a huge garbage length reads as damage
    // rather than as a record still being written; zero is refused as well.
    if (len == 0 || len > kMaxRecord) {
        problem = "impossible record length " + std::to_string(len);
        return At::Bad;
    }
    if (bytes.size() - pos - kRecordOverhead < len) return At::Torn;
    if (crc32c(bytes.subspan(pos + kRecordOverhead, len)) != read_u32(bytes.data() + pos + 4)) {
        problem = "record checksum mismatch";
        return At::Bad;
    }
    return At::Valid;
}

// The next offset after `from` where a valid record starts, or npos. Payloads start with
// "MD", which keeps the checksum work for false starts small.
std::size_t resync(std::span<const std::uint8_t> bytes, std::size_t from) {
    std::string ignored;
    // A candidate at p needs two bytes past its header so its first payload bytes can be read; the
    // cheap 'M','D' test skips most offsets before record_at computes a checksum.
    for (std::size_t p = from; p + kRecordOverhead + 2 <= bytes.size(); ++p) {
        if (bytes[p + kRecordOverhead] != 'M' || bytes[p + kRecordOverhead + 1] != 'D') continue;
        if (record_at(bytes, p, ignored) == At::Valid) return p;
    }
    return std::string::npos;
}

// Only the first problem becomes the Scan's summary, but every damaged span is listed, and any
// damage marks the whole scan Corrupt.
void add_damage(Scan& s, std::uint64_t offset, std::uint64_t length, std::string problem) {
    if (s.damage.empty()) s.problem = problem;
    s.damage.push_back(Damage{offset, length, std::move(problem)});
    s.end = ScanEnd::Corrupt;
}

#if defined(__x86_64__)
// The processor's CRC32 instruction computes this same polynomial eight bytes a step;
// a reopen checks every byte of the folder, so it is worth the second path.
__attribute__((target("sse4.2"))) std::uint32_t crc32c_instruction(std::span<const std::uint8_t> bytes) {
    // Starts from all ones and inverts at the end, as the table path does, so both paths give the
    // same value for the same bytes.
    std::uint64_t c = 0xFFFFFFFFu;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        c = __builtin_ia32_crc32di(c, word);
    }
    auto c32 = static_cast<std::uint32_t>(c);
    for (; i < bytes.size(); ++i) c32 = __builtin_ia32_crc32qi(c32, bytes[i]);
    return c32 ^ 0xFFFFFFFFu;
}
#endif

}  // namespace

std::uint32_t crc32c(std::span<const std::uint8_t> bytes) {
#if defined(__x86_64__)
    static const bool instruction = __builtin_cpu_supports("sse4.2");
    if (instruction) return crc32c_instruction(bytes);
#endif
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

Scan scan(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::string_view header) {
    Scan s;
    std::size_t pos = 0;
    // An offset of zero means the span starts at the file's beginning and must carry the header; a
    // later offset continues past it and skips the check. Example: 3 bytes matching the header's
    // first 3 give Incomplete with nothing consumed.
    if (offset == 0) {
        const std::size_t have = std::min(bytes.size(), header.size());
        const bool header_ok = have == 0 || std::memcmp(bytes.data(), header.data(), have) == 0;
        if (header_ok && have < header.size()) {
            s.end = ScanEnd::Incomplete;  // the header itself is cut short
            s.torn = true;
            return s;
        }
        pos = header.size();
        if (!header_ok) {
            // A damaged header: the records behind it may still be whole.
            std::size_t next = resync(bytes, 0);
            // With no valid record anywhere after a bad header, the whole span is one damaged
            // stretch and the scan ends.
            add_damage(s, 0, next == std::string::npos ? bytes.size() : next, "bad file header");
            if (next == std::string::npos) return s;
            pos = next;
        }
        s.consumed = pos;
    }
    while (pos < bytes.size()) {
        std::string problem;
        const At at = record_at(bytes, pos, problem);
        if (at == At::Valid) {
            const std::uint32_t len = read_u32(bytes.data() + pos);
            s.payloads.push_back(bytes.subspan(pos + kRecordOverhead, len));
            pos += kRecordOverhead + len;
            s.consumed = pos;
            continue;
        }
        const std::size_t next = resync(bytes, pos + 1);
        // When nothing valid follows, a cut-off record is an unfinished tail rather than damage,
        // and the loop stops either way.
        if (next == std::string::npos) {
            if (at == At::Torn) s.torn = true;
            else add_damage(s, offset + pos, bytes.size() - pos, problem);
            break;
        }
        // A record cut short but followed by a valid one cannot be a tail still being written, so
        // it counts as damage up to the next record.
        add_damage(s, offset + pos, next - pos, at == At::Torn ? "record length runs past the end" : problem);
        pos = next;
    }
    // A torn tail alone gives Incomplete; Corrupt from any damage takes precedence.
    if (s.end == ScanEnd::Clean && s.torn) s.end = ScanEnd::Incomplete;
    return s;
}

}  // namespace mergedoc::log
