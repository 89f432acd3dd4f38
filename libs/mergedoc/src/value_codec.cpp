/*
 * Writes and reads one operation value as a one-byte tag followed by its payload. write_value
 * picks the tag from the value's kind: a new object is a bare tag, a text character becomes a Str
 * holding its UTF-8 encoding, and each scalar alternative has its own tag. read_value maps each
 * tag back and never produces Kind::Char, because a written character reads back as a one-scalar
 * string.
 */
#include "value_codec.h"

#include "utf8.h"

namespace mergedoc::detail {
namespace {
// The tags count up from Null = 0 in this order, so reordering or inserting entries changes what
// existing bytes decode to.
enum ValueTag : std::uint8_t { Null = 0, False, True, Int, Uint, F64, Str, MakeMap, MakeList, MakeText };
}  // namespace

void write_value(ByteWriter& out, const OpValue& v) {
    if (v.kind == OpValue::Kind::Make) {
        // Any make type other than Map or List is written as MakeText.
        out.u8(v.make == ObjType::Map ? MakeMap : v.make == ObjType::List ? MakeList : MakeText);
        return;
    }
    if (v.kind == OpValue::Kind::Char) {
        std::string s;
        utf8_append(s, v.ch);
        out.u8(Str);
        out.str(s);
        return;
    }
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, mergedoc::Null>) out.u8(Null);
            else if constexpr (std::is_same_v<T, bool>) out.u8(x ? True : False);
            else if constexpr (std::is_same_v<T, std::int64_t>) out.u8(Int), out.svar(x);
            else if constexpr (std::is_same_v<T, std::uint64_t>) out.u8(Uint), out.uvar(x);
            else if constexpr (std::is_same_v<T, double>) out.u8(F64), out.f64(x);
            else out.u8(Str), out.str(x);
        },
        v.scalar);
}

bool read_value(ByteReader& in, OpValue& out) {
    const std::uint8_t tag = in.u8();
    // Kind is set to Scalar first, so only the Make cases have to override it.
    out.kind = OpValue::Kind::Scalar;
    switch (tag) {
        case Null: out.scalar = mergedoc::Null{}; break;
        case False: out.scalar = false; break;
        case True: out.scalar = true; break;
        case Int: out.scalar = in.svar(); break;
        case Uint: out.scalar = in.uvar(); break;
        case F64: out.scalar = in.f64(); break;
        case Str: out.scalar = std::string(in.str()); break;
        case MakeMap: out.kind = OpValue::Kind::Make, out.make = ObjType::Map; break;
        case MakeList: out.kind = OpValue::Kind::Make, out.make = ObjType::List; break;
        case MakeText: out.kind = OpValue::Kind::Make, out.make = ObjType::Text; break;
        default: return false;
    }
    // The reader's state is checked once after the payload, so a read that ran short is reported
    // here even though out was already assigned.
    return in.ok();
}

}  // namespace mergedoc::detail
