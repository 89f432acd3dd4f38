/*
 * Turns database cell values into display text and keeps result sets within fixed limits. The
 * UTF-8 helpers either validate bytes or repair them, putting one replacement character in place
 * of each broken sequence. display_text and summary format single cells and whole results.
 * ResultCollector takes rows until the row, cell or byte cap is reached, marks the result
 * truncated, and finish stamps the elapsed time as it moves the result out.
 */
#include "db/query_result.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace dbc {

namespace {

// Clamps at the largest size_t instead of wrapping, so a huge row can never make the running
// totals fall back below the caps.
std::size_t saturating_add(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

// Length of the valid UTF-8 sequence starting at `i`, or 0 when it is invalid.
std::size_t valid_sequence_length(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    // ASCII bytes are always a complete one-byte sequence.
    if (c < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 fall through to the final else: they could only start overlong two-byte forms.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        // These narrowed second-byte ranges reject overlong three-byte forms after E0 and UTF-16
        // surrogates after ED.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        // After F0 the floor rejects overlong four-byte forms; after F4 the ceiling keeps code
        // points at or below U+10FFFF.
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input counts as invalid.
    if (i + len > s.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return len;
}

// Length of the maximal prefix of an invalid sequence at `i` (at least 1), so that a
// truncated character becomes one replacement character.
std::size_t invalid_prefix_length(std::string_view s, std::size_t i) {
    std::size_t n = 1;
    while (i + n < s.size() && n < 4 && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80 &&
           valid_sequence_length(s, i) == 0) {
        // Only continuation bytes that could belong to the broken lead byte are swallowed.
        unsigned char lead = static_cast<unsigned char>(s[i]);
        // The lead byte decides how many bytes may be swallowed. For example, E2 82 followed by
        // 'A' fails validation, then 82 is taken (want 3, n becomes 2), and 'A' stops the loop, so
        // the output is one U+FFFD and then 'A'. Stray continuation bytes and C0/C1 leads give
        // want 1, so each one is replaced on its own.
        std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
        if (n >= want) break;
        ++n;
    }
    return n;
}

std::string format_real(double value) {
    if (std::isnan(value) || std::isinf(value)) {
        if (std::isnan(value)) return "NaN";
        return value > 0 ? "inf" : "-inf";
    }
    char buffer[400];
    // Whole values below 1e15 keep one decimal, so 3.0 prints as "3.0" and not as "3". The
    // 400-byte buffer can hold even the largest double printed in fixed notation.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        std::snprintf(buffer, sizeof buffer, "%.1f", value);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    return text;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t len = valid_sequence_length(bytes, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string sanitize_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t len = valid_sequence_length(bytes, i);
        if (len > 0) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            out.append("\xEF\xBF\xBD");
            i += invalid_prefix_length(bytes, i);
        }
    }
    return out;
}

std::string truncate_text(std::string text) {
    if (text.size() <= kMaxTextBytes) return text;
    std::size_t cut = kMaxTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
    text.append(kTruncatedSuffix);
    return text;
}

std::string display_text(const CellValue& cell) {
    // The cases follow the variant's alternative order: null, int64, double, string. Anything
    // after that is shown as a byte count, for example «12 bytes».
    switch (cell.index()) {
        case 0: return "NULL";
        case 1: return std::to_string(std::get<std::int64_t>(cell));
        case 2: return format_real(std::get<double>(cell));
        case 3: return std::get<std::string>(cell);
        default: return "\u00AB" + std::to_string(std::get<ByteCount>(cell).size) + " bytes\u00BB";
    }
}

std::string summary(const QueryResult& result) {
    char elapsed[64];
    std::snprintf(elapsed, sizeof elapsed, "%.1f", result.elapsed_ms);
    if (result.returns_rows)
        return std::to_string(result.rows.size()) + " rows" + (result.truncated ? "+" : "") + " \u00B7 " + elapsed + " ms";
    // A statement that reports no affected-row count shows 0.
    return std::to_string(result.affected_rows.value_or(0)) + " rows affected \u00B7 " + elapsed + " ms";
}

double elapsed_ms_since(std::chrono::steady_clock::time_point start) {
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    // Whole seconds and the leftover nanoseconds are converted to double separately, so large
    // counts keep their sub-second precision.
    double seconds = static_cast<double>(nanos / 1000000000) + static_cast<double>(nanos % 1000000000) / 1e9;
    return seconds * 1000.0;
}

std::size_t counted_bytes(const CellValue& cell) {
    // Integers and reals count 8 bytes each, strings count their length, and nulls and byte-count
    // cells count nothing toward the byte cap.
    switch (cell.index()) {
        case 1:
        case 2: return 8;
        case 3: return std::get<std::string>(cell).size();
        default: return 0;
    }
}

ResultCollector::ResultCollector(std::vector<std::string> columns) {
    result_.columns = std::move(columns);
    result_.returns_rows = true;
}

bool ResultCollector::at_row_limit() {
    if (result_.rows.size() < kMaxRows) return false;
    // Reaching the row cap is recorded as truncation even when no further row ever arrives.
    result_.truncated = true;
    return true;
}

bool ResultCollector::try_append(Row&& row) {
    std::size_t cells = saturating_add(cells_, row.size());
    std::size_t bytes = bytes_;
    for (const auto& cell : row) bytes = saturating_add(bytes, counted_bytes(cell));
    // A row that would exceed either cap is refused as a whole, and the totals stay as they were,
    // so the rows already kept remain consistent with the counters.
    if (cells > kMaxCells || bytes > kMaxResultBytes) {
        result_.truncated = true;
        return false;
    }
    cells_ = cells;
    bytes_ = bytes;
    result_.rows.push_back(std::move(row));
    return true;
}

// The rvalue qualifier means finish can only run on an expiring collector, because it moves the
// result out.
QueryResult ResultCollector::finish(std::chrono::steady_clock::time_point start) && {
    result_.elapsed_ms = elapsed_ms_since(start);
    return std::move(result_);
}

}  // namespace dbc
