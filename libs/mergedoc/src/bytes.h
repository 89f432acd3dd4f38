/*
 * Encodes and decodes the basic pieces of the binary change format: single bytes, unsigned
 * varints, zigzag signed varints, length-prefixed strings, raw spans and little-endian doubles.
 * ByteWriter appends to a growing vector, which callers take by reference with bytes(). ByteReader
 * walks a span it does not own, so every span and string_view it returns points into the caller's
 * buffer and is valid only while that buffer is. Once a reader fails it stays failed, so callers
 * can chain several reads and check ok() once.
 */
#pragma once
// Bounds-checked readers and writers for the binary change format. Every decoder works
// on untrusted bytes: it never reads past the end and reports the first problem.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mergedoc::detail {

class ByteWriter {
public:
    void u8(std::uint8_t v) { out_.push_back(v); }
    // Seven bits per byte, low bits first, with the high bit set on every byte but the last: 300
    // becomes 0xAC 0x02, and values below 128 take one byte.
    void uvar(std::uint64_t v) {
        while (v >= 0x80) {
            out_.push_back(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        out_.push_back(static_cast<std::uint8_t>(v));
    }
    void svar(std::int64_t v) {
        // Zigzag maps small values of either sign to small codes (0→0, -1→1, 1→2, -2→3), so a
        // small negative delta still takes one byte.
        uvar((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
    }
    void raw(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        out_.insert(out_.end(), p, p + n);
    }
    void str(std::string_view s) {
        uvar(s.size());
        raw(s.data(), s.size());
    }
    void f64(double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        // Least significant byte first, whatever the host's byte order.
        for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    std::vector<std::uint8_t>& bytes() { return out_; }
    std::size_t size() const { return out_.size(); }

private:
    std::vector<std::uint8_t> out_;
};

// Reads until the first failure; after that every read returns zero and ok() is false.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> in) : in_(in) {}
    bool ok() const { return ok_; }
    bool done() const { return pos_ >= in_.size(); }
    std::size_t remaining() const { return ok_ ? in_.size() - pos_ : 0; }
    std::size_t size() const { return in_.size(); }
    std::size_t pos() const { return pos_; }
    // Moving to the end makes done() true and remaining() zero, so every later read fails without
    // touching the span.
    void fail() { ok_ = false; pos_ = in_.size(); }

    std::uint8_t u8() {
        if (!ok_ || pos_ >= in_.size()) return fail(), 0;
        return in_[pos_++];
    }
    std::uint64_t uvar() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            std::uint8_t b = u8();
            if (!ok_) return 0;
            // The tenth byte holds only bit 63, so any value above 1 there, including a set
            // continuation bit, would overflow 64 bits.
            if (shift == 63 && b > 1) return fail(), 0;
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        return fail(), 0;
    }
    std::int64_t svar() {
        std::uint64_t u = uvar();
        return static_cast<std::int64_t>(u >> 1) ^ -static_cast<std::int64_t>(u & 1);
    }
    std::span<const std::uint8_t> raw(std::size_t n) {
        if (!ok_ || n > in_.size() - pos_) return fail(), std::span<const std::uint8_t>{};
        auto s = in_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    std::string_view str() {
        std::uint64_t n = uvar();
        // The 64-bit length is compared before narrowing, so a huge length cannot wrap into a
        // small size_t.
        if (n > remaining()) return fail(), std::string_view{};
        auto s = raw(static_cast<std::size_t>(n));
        return {reinterpret_cast<const char*>(s.data()), s.size()};
    }
    // Does not advance; callers consume what they used with raw afterwards.
    std::string_view peek_rest() const {
        if (!ok_) return {};
        return {reinterpret_cast<const char*>(in_.data() + pos_), in_.size() - pos_};
    }
    double f64() {
        auto s = raw(8);
        if (!ok_) return 0;
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(s[i]) << (8 * i);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    // A count of items that each take at least `min_item_bytes` more bytes: a larger
    // count than the input can hold is rejected before anything is allocated.
    std::size_t count(std::size_t min_item_bytes) {
        std::uint64_t n = uvar();
        // With 10 bytes left and items of at least 16 bytes, 10/16 is 0, so any nonzero count
        // fails; a zero minimum skips the check.
        if (min_item_bytes > 0 && n > remaining() / min_item_bytes) return fail(), 0;
        return static_cast<std::size_t>(n);
    }

private:
    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace mergedoc::detail
