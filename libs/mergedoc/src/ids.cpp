/*
 * Makes actor ids from the system random generator, with std::random_device when that fails. Turns
 * actor ids and change hashes into lowercase hex, and reads actor ids back from hex. Also formats
 * object ids as text and maps a value to its kind.
 */
#include <openssl/rand.h>

#include <random>

#include "mergedoc/document.h"

namespace mergedoc {
namespace {

constexpr char kHex[] = "0123456789abcdef";

template <std::size_t N>
std::string hex_of(const std::array<std::uint8_t, N>& bytes) {
    std::string out;
    out.reserve(N * 2);
    for (auto b : bytes) {
        // The high nibble comes first, so the byte 0x3c gives "3c".
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
    }
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

ActorId ActorId::random() {
    ActorId id;
    if (RAND_bytes(id.bytes.data(), static_cast<int>(id.bytes.size())) != 1) {
        // The system generator failed; a seeded engine still gives distinct actors.
        std::random_device rd;
        for (auto& b : id.bytes) b = static_cast<std::uint8_t>(rd());
    }
    return id;
}

std::string ActorId::to_hex() const { return hex_of(bytes); }

std::optional<ActorId> ActorId::from_hex(std::string_view hex) {
    ActorId id;
    // The string needs exactly two hex digits per byte. Either case is accepted on input, while
    // to_hex always writes lowercase.
    if (hex.size() != id.bytes.size() * 2) return std::nullopt;
    for (std::size_t i = 0; i < id.bytes.size(); ++i) {
        int hi = hex_digit(hex[2 * i]), lo = hex_digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        id.bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return id;
}

std::string ChangeHash::to_hex() const { return hex_of(bytes); }

std::string ObjId::to_string() const {
    if (is_root()) return "root";
    // Gives the counter, "@", then the actor's hex, for example "5@" followed by the hex.
    return std::to_string(counter) + "@" + actor.to_hex();
}

ValueKind kind_of(const Value& value) {
    if (const auto* ref = std::get_if<ObjectRef>(&value)) {
        switch (ref->type) {
            case ObjType::Map: return ValueKind::Map;
            case ObjType::List: return ValueKind::List;
            case ObjType::Text: return ValueKind::Text;
        }
    }
    const auto& s = std::get<Scalar>(value);
    // Follows the order of Scalar's alternatives. Every index past 4 counts as a string.
    switch (s.index()) {
        case 0: return ValueKind::Null;
        case 1: return ValueKind::Bool;
        case 2: return ValueKind::Int;
        case 3: return ValueKind::Uint;
        case 4: return ValueKind::F64;
        default: return ValueKind::Str;
    }
}

}  // namespace mergedoc
