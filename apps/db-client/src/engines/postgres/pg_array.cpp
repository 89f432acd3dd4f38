/*
 * Decodes the binary form of a one-dimensional PostgreSQL array into one line shaped like a JSON
 * array. decode_pg_array checks the header against the declared array type, answers empty arrays
 * with "[]", and answers arrays with two or more dimensions, too many elements or an unsupported
 * element type with placeholder text in angle brackets. Otherwise it walks the elements, renders
 * each through element_text and feeds separators, NULLs and element texts to CappedOutput, which
 * stops growing at kArrayOutputCap and closes with a truncation marker. Malformed bytes give a
 * failure, not text.
 */
#include "engines/postgres/pg_array.h"

#include "model/utf8.h"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

#include "engines/postgres/pg_numeric.h"
#include "engines/postgres/pg_values.h"

namespace dbc {

namespace {

constexpr std::string_view kClosingTruncated = "]\u2026 [truncated]";

// Big-endian: bytes 00 00 00 01 give 1, FF FF FF FF give -1. Checking `at` first keeps the
// subtraction from wrapping.
std::optional<std::int32_t> read_i32(std::string_view bytes, std::size_t at) {
    if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return static_cast<std::int32_t>(value);
}

// Each of these has a case in element_text; anything else gets a placeholder before any element is
// read.
bool is_supported_element(PgOid oid) {
    using namespace pg_oid;
    switch (oid) {
        case kBool: case kInt2: case kInt4: case kInt8: case kFloat4: case kFloat8: case kText: case kVarchar:
        case kBpchar: case kName: case kDate: case kTime: case kTimestamp: case kTimestamptz: case kNumeric:
        case kUuid: case kJson: case kJsonb:
            return true;
        default:
            return false;
    }
}

// A failure passes through as it is; a success becomes a JSON string literal, so dates, times and
// UUIDs show in quotes.
Expected<std::string> quoted(Expected<std::string> text) {
    if (!text) return text;
    std::string out;
    append_json_string(out, text.value());
    return out;
}

Failure wrong_width(const PgType& array_type) {
    return fail(fmt::format("invalid {} array element length", array_type.element_name));
}

// The text of one non-NULL element.
Expected<std::string> element_text(const PgType& array_type, std::string_view bytes) {
    using namespace pg_oid;
    switch (array_type.element_oid) {
        case kBool:
            // The element must be a single byte holding 0 or 1.
            if (bytes.size() != 1 || static_cast<unsigned char>(bytes[0]) > 1) return fail("invalid PostgreSQL bool array element");
            return std::string(bytes[0] ? "true" : "false");
        case kInt2:
        case kInt4:
        case kInt8: {
            std::size_t width = array_type.element_oid == kInt2 ? 2 : array_type.element_oid == kInt4 ? 4 : 8;
            auto value = decode_pg_int(bytes, width);
            if (!value) return wrong_width(array_type);
            return fmt::format("{}", value.value());
        }
        case kFloat4: {
            auto value = decode_pg_float4(bytes);
            if (!value) return wrong_width(array_type);
            return pg_float_text(value.value());
        }
        case kFloat8: {
            auto value = decode_pg_float8(bytes);
            if (!value) return wrong_width(array_type);
            return pg_float_text(value.value());
        }
        case kText:
        case kVarchar:
        case kBpchar:
        case kName: {
            auto text = decode_pg_text(bytes);
            if (!text) return fail(text.error());
            std::string out;
            append_json_string(out, text.value());
            return out;
        }
        case kDate: return quoted(decode_pg_date(bytes));
        case kTime: return quoted(decode_pg_time(bytes));
        case kTimestamp: return quoted(decode_pg_timestamp(bytes));
        case kTimestamptz: return quoted(decode_pg_timestamptz(bytes));
        case kUuid: return quoted(decode_pg_uuid(bytes));
        // Numeric and JSON elements go in as their decoders return them, with no quoting added
        // here.
        case kNumeric: return decode_pg_numeric(bytes);
        case kJson: return decode_pg_json(bytes, false);
        default: return decode_pg_json(bytes, true);  // jsonb; the caller admits supported types only
    }
}

// Builds the display under the output cap: a character goes in only while it fits whole;
// after the first one that does not, nothing more is added.
class CappedOutput {
public:
    // The opening "[" counts toward the cap.
    CappedOutput() : text_("[") {}

    void append(std::string_view piece) {
        if (truncated_) return;
        if (text_.size() + piece.size() <= kArrayOutputCap) {
            text_.append(piece);
            return;
        }
        // Only the part of the piece that fits the remaining room goes in; e.g. with 16366 bytes
        // held, "ab" fits whole, while "abc" adds "ab" and sets truncated_.
        text_.append(piece.substr(0, utf8_prefix_within(piece, kArrayOutputCap - text_.size())));
        truncated_ = true;
    }

    bool truncated() const { return truncated_; }

    // Taking *this as an rvalue lets the buffer be moved out instead of copied.
    std::string finish() && {
        text_.append(truncated_ ? kClosingTruncated : std::string_view("]"));
        return std::move(text_);
    }

private:
    std::string text_;
    bool truncated_ = false;
};

}  // namespace

Expected<std::string> decode_pg_array(const PgType& array_type, std::string_view bytes) {
    auto dimensions = read_i32(bytes, 0);
    if (!dimensions) return fail("truncated PostgreSQL array header");
    if (*dimensions < 0) return fail("invalid PostgreSQL array dimensions");
    const auto dimension_count = static_cast<std::size_t>(*dimensions);
    // Checked although a 64-bit size cannot overflow here: the header length is attacker-sized.
    if (dimension_count > (SIZE_MAX - 12) / 8) return fail("PostgreSQL array header offset overflow");
    // One dimension gives 12 + 8 = 20: the dimension count, flags and element OID, then that
    // dimension's length and lower bound.
    const std::size_t header_length = 12 + 8 * dimension_count;
    if (bytes.size() < header_length) return fail("truncated PostgreSQL array header");
    if (array_type.kind != PgTypeKind::Array) return fail("expected PostgreSQL array type");

    auto element_oid = read_i32(bytes, 8);
    if (!element_oid) return fail("truncated PostgreSQL array header");
    if (*element_oid < 0) return fail("invalid PostgreSQL array element OID");
    if (static_cast<PgOid>(*element_oid) != array_type.element_oid)
        return fail("PostgreSQL array element OID does not match its declared type");

    // An empty array carries no per-dimension entries, so exactly the 12 fixed bytes.
    if (dimension_count == 0) {
        if (bytes.size() != 12) return fail("invalid PostgreSQL empty array length");
        return std::string("[]");
    }
    const std::string display_name = array_display_name(array_type);
    // Returned as success text, so the cell shows the placeholder instead of an error.
    if (dimension_count >= 2) return fmt::format("<{}: {}-dimensional array unsupported>", display_name, dimension_count);

    // The dimension's length is at offset 12; its lower bound at 16 is not read.
    auto length = read_i32(bytes, 12);
    if (!length) return fail("truncated PostgreSQL array header");
    if (*length < 0) return fail("negative PostgreSQL array length");
    if (static_cast<std::size_t>(*length) > kMaxArrayElements)
        return fmt::format("<{}: {} elements exceeds display limit of {}>", display_name, *length, kMaxArrayElements);
    if (!is_supported_element(array_type.element_oid))
        return fmt::format("<{}: unsupported array element type {}>", display_name, array_type.element_name);

    CappedOutput output;
    std::size_t position = header_length;
    // Elements are still decoded after output is truncated, so malformed bytes and the
    // trailing-byte check below still fail the value.
    for (std::int32_t index = 0; index < *length; ++index) {
        auto element_length = read_i32(bytes, position);
        if (!element_length) return fail("truncated PostgreSQL array element length");
        position += 4;
        // Separators pass through the cap like element text.
        if (index > 0) output.append(", ");
        if (*element_length == -1) {
            output.append("NULL");
            continue;
        }
        if (*element_length < 0) return fail("negative PostgreSQL array element length");
        const auto size = static_cast<std::size_t>(*element_length);
        // Checked before the addition so that a huge length cannot wrap past the size check below.
        if (position > SIZE_MAX - size) return fail("PostgreSQL array element length overflow");
        if (position + size > bytes.size()) return fail("truncated PostgreSQL array element");
        auto text = element_text(array_type, bytes.substr(position, size));
        if (!text) return text;
        output.append(text.value());
        position += size;
    }
    // Every byte must be used by the last element; leftover bytes fail even a truncated display.
    if (position != bytes.size()) return fail("invalid trailing PostgreSQL array bytes");
    return std::move(output).finish();
}

}  // namespace dbc
