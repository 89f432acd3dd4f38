/*
 * Converts DbClientOperation and DbAction variants to and from JSON in an externally tagged form:
 * an object whose single member is named after the alternative and whose value holds its fields.
 * Each alternative has a Layout specialisation giving its name, its field names and a tie of
 * references to its fields. With these, one template writes every alternative and one reads it
 * back, in field order. Reading parses with the json reader, picks the alternative by name, and
 * accepts the fields either as an object by name or as an array by position. Every read error
 * carries a line and column.
 */
#include "actions/payload_json.h"

#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <tuple>

#include <fmt/format.h>

#include "actions/json_reader.h"
#include "model/query_result.h"

namespace dbc {

namespace {

// ---- layout of every variant: its name, its field names and the fields themselves ----

template <class S>
struct Layout;

// In each Layout the field names must follow the same order as refs ties the fields, because
// writing and reading pair a name with a reference by index.
template <>
struct Layout<op::FocusCatalog> {
    static constexpr std::string_view name = "FocusCatalog";
    static constexpr std::array<std::string_view, 2> fields{"connection_id", "schema"};
    template <class T>
    static auto refs(T& s) { return std::tie(s.connection_id, s.schema); }
};
template <>
struct Layout<op::ShowResult> {
    static constexpr std::string_view name = "ShowResult";
    static constexpr std::array<std::string_view, 2> fields{"connection_id", "result_generation"};
    template <class T>
    static auto refs(T& s) { return std::tie(s.connection_id, s.result_generation); }
};
template <>
struct Layout<op::RunHistory> {
    static constexpr std::string_view name = "RunHistory";
    static constexpr std::array<std::string_view, 2> fields{"connection_id", "generation"};
    template <class T>
    static auto refs(T& s) { return std::tie(s.connection_id, s.generation); }
};
template <>
struct Layout<op::RunQuery> {
    static constexpr std::string_view name = "RunQuery";
    static constexpr std::array<std::string_view, 2> fields{"connection_id", "sql"};
    template <class T>
    static auto refs(T& s) { return std::tie(s.connection_id, s.sql); }
};
template <>
struct Layout<op::Connect> {
    static constexpr std::string_view name = "Connect";
    static constexpr std::array<std::string_view, 1> fields{"connection_id"};
    template <class T>
    static auto refs(T& s) { return std::tie(s.connection_id); }
};
template <>
struct Layout<op::BrowseTable> {
    static constexpr std::string_view name = "BrowseTable";
    static constexpr std::array<std::string_view, 3> fields{"connection_id", "schema", "table"};
    template <class T>
    static auto refs(T& s) { return std::tie(s.connection_id, s.schema, s.table); }
};
template <>
struct Layout<op::ExportCsv> {
    static constexpr std::string_view name = "ExportCsv";
    static constexpr std::array<std::string_view, 2> fields{"connection_id", "result_generation"};
    template <class T>
    static auto refs(T& s) { return std::tie(s.connection_id, s.result_generation); }
};
// The array form of the reader depends on this order of eight fields, so reordering them changes
// what positional payloads mean.
template <>
struct Layout<act::AddConnection> {
    static constexpr std::string_view name = "AddConnection";
    static constexpr std::array<std::string_view, 8> fields{"id",       "name", "engine", "host",
                                                            "port",     "database", "user", "file_path"};
    template <class T>
    static auto refs(T& s) {
        return std::tie(s.id, s.name, s.engine, s.host, s.port, s.database, s.user, s.file_path);
    }
};
template <>
struct Layout<act::RemoveConnection> {
    static constexpr std::string_view name = "RemoveConnection";
    static constexpr std::array<std::string_view, 1> fields{"id"};
    template <class T>
    static auto refs(T& s) { return std::tie(s.id); }
};
template <>
struct Layout<act::RenameConnection> {
    static constexpr std::string_view name = "RenameConnection";
    static constexpr std::array<std::string_view, 2> fields{"id", "name"};
    template <class T>
    static auto refs(T& s) { return std::tie(s.id, s.name); }
};
template <>
struct Layout<act::SaveQuery> {
    static constexpr std::string_view name = "SaveQuery";
    static constexpr std::array<std::string_view, 3> fields{"id", "name", "sql"};
    template <class T>
    static auto refs(T& s) { return std::tie(s.id, s.name, s.sql); }
};
template <>
struct Layout<act::RemoveQuery> {
    static constexpr std::string_view name = "RemoveQuery";
    static constexpr std::array<std::string_view, 1> fields{"id"};
    template <class T>
    static auto refs(T& s) { return std::tie(s.id); }
};

// Enum names that appear in read error messages.
template <class Family>
struct FamilyName;
template <>
struct FamilyName<DbClientOperation> {
    static constexpr std::string_view value = "DbClientOperation";
};
template <>
struct FamilyName<DbAction> {
    static constexpr std::string_view value = "DbAction";
};

// ---- writing ----

void write_field(std::string& out, const std::string& value) { append_payload_string(out, value); }
// An absent optional is written as null; the reader accepts null or a missing member for it.
void write_field(std::string& out, const std::optional<std::string>& value) {
    if (value) {
        append_payload_string(out, *value);
    } else {
        out += "null";
    }
}
// Unsigned fields are written as plain decimal integers.
void write_field(std::string& out, std::uint64_t value) { fmt::format_to(std::back_inserter(out), "{}", value); }
void write_field(std::string& out, std::uint32_t value) { fmt::format_to(std::back_inserter(out), "{}", value); }

// Writes {"Name":{"f1":v1,...}} with members in Layout order. `index` advances once per field, so
// each value follows its own name; for example RenameConnection becomes
// {"RenameConnection":{"id":...,"name":...}}.
template <class S>
void write_variant(std::string& out, const S& value) {
    using L = Layout<S>;
    out += "{\"";
    out += L::name;
    out += "\":{";
    std::size_t index = 0;
    auto write_member = [&](const auto& field) {
        if (index > 0) out.push_back(',');
        append_payload_string(out, L::fields[index]);
        out.push_back(':');
        write_field(out, field);
        ++index;
    };
    // The comma fold visits the tied fields from left to right.
    std::apply([&](const auto&... field) { (write_member(field), ...); }, L::refs(value));
    out += "}}";
}

template <class Family>
std::string write_family(const Family& value) {
    std::string out;
    out.reserve(128);
    std::visit([&](const auto& alternative) { write_variant(out, alternative); }, value);
    return out;
}

// ---- reading ----

struct ReadContext {
    // The whole payload text, kept so that offsets can be turned into a line and column.
    std::string_view text;
    std::string error;
    // Stores the message with its position and returns false, so callers can return the call
    // directly.
    bool failed(std::string message, std::size_t offset) {
        error = message + json::position_suffix(text, offset);
        return false;
    }
};

// Accepts only integer tokens. "-0" is taken as 0 before from_chars, which rejects a leading minus
// for unsigned types and any value out of range. Example: 4294967296 read as u32 fails as an
// invalid value.
template <class Unsigned>
bool read_unsigned(ReadContext& ctx, const json::Node& node, Unsigned& out, std::string_view type_name) {
    if (node.kind != json::Node::Kind::Number || !json::is_integer_token(node.text)) {
        return ctx.failed(fmt::format("invalid type: {}, expected {}", json::describe(node), type_name), node.end);
    }
    std::string_view token = node.text;
    if (token == "-0") {
        out = 0;
        return true;
    }
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), out);
    if (ec != std::errc{} || end != token.data() + token.size()) {
        return ctx.failed(fmt::format("invalid value: integer `{}`, expected {}", token, type_name), node.end);
    }
    return true;
}

bool read_field(ReadContext& ctx, const json::Node& node, std::string& out) {
    if (node.kind != json::Node::Kind::String) {
        return ctx.failed(fmt::format("invalid type: {}, expected a string", json::describe(node)), node.end);
    }
    out = node.text;
    return true;
}
// null clears the optional, and any other value must be a string.
bool read_field(ReadContext& ctx, const json::Node& node, std::optional<std::string>& out) {
    if (node.kind == json::Node::Kind::Null) {
        out.reset();
        return true;
    }
    std::string value;
    if (!read_field(ctx, node, value)) return false;
    out = std::move(value);
    return true;
}
bool read_field(ReadContext& ctx, const json::Node& node, std::uint64_t& out) { return read_unsigned(ctx, node, out, "u64"); }
bool read_field(ReadContext& ctx, const json::Node& node, std::uint32_t& out) { return read_unsigned(ctx, node, out, "u32"); }

// A missing optional member reads as absent; every other missing member is an error.
bool read_missing(ReadContext&, std::optional<std::string>& out) {
    out.reset();
    return true;
}
// Any field type other than an optional string ends up here, and its caller reports the field as
// missing.
template <class T>
bool read_missing(ReadContext&, T&) {
    return false;
}

std::string element_count_text(std::size_t count) {
    return count == 1 ? "1 element" : fmt::format("{} elements", count);
}

// The array form maps elements to fields by position and needs exactly as many elements as there
// are fields. Example: a one-element array for RunQuery fails with invalid length 1, expected ...
// RunQuery with 2 elements.
template <class Family, class S>
bool read_struct_from_array(ReadContext& ctx, const json::Node& node, S& out) {
    using L = Layout<S>;
    if (node.items.size() != L::fields.size()) {
        return ctx.failed(fmt::format("invalid length {}, expected struct variant {}::{} with {}", node.items.size(),
                                      FamilyName<Family>::value, L::name, element_count_text(L::fields.size())),
                          node.end);
    }
    std::size_t index = 0;
    bool ok = true;
    // && short-circuits, so reading stops at the first element that fails, and that element's
    // message stays in ctx.
    std::apply([&](auto&... field) { ((ok = ok && read_field(ctx, node.items[index++], field)), ...); },
               L::refs(out));
    return ok;
}

// Finds each known field's member by name, refuses a field named twice and ignores members with
// unknown names. The fields are then read in Layout order, so the first error reported is for the
// earliest field in the layout, not the earliest in the text.
template <class S>
bool read_struct_from_object(ReadContext& ctx, const json::Node& node, S& out) {
    using L = Layout<S>;
    // found[f] points at the member for field f, or stays null when that member is absent.
    std::array<const json::Node*, L::fields.size()> found{};
    for (std::size_t m = 0; m < node.items.size(); ++m) {
        for (std::size_t f = 0; f < L::fields.size(); ++f) {
            if (node.member_names[m] != L::fields[f]) continue;
            if (found[f]) return ctx.failed(fmt::format("duplicate field `{}`", L::fields[f]), node.items[m].end);
            found[f] = &node.items[m];
        }
    }
    std::size_t index = 0;
    bool ok = true;
    auto read_one = [&](auto& field) {
        if (!ok) return;
        const json::Node* member = found[index];
        std::string_view name = L::fields[index];
        ++index;
        if (member) {
            ok = read_field(ctx, *member, field);
        } else if (!read_missing(ctx, field)) {
            // A missing-field error points at the end of the whole object.
            ok = ctx.failed(fmt::format("missing field `{}`", name), node.end);
        }
    };
    std::apply([&](auto&... field) { (read_one(field), ...); }, L::refs(out));
    return ok;
}

template <class Family, class S>
bool read_struct(ReadContext& ctx, const json::Node& node, S& out) {
    switch (node.kind) {
        case json::Node::Kind::Array: return read_struct_from_array<Family>(ctx, node, out);
        case json::Node::Kind::Object: return read_struct_from_object(ctx, node, out);
        default:
            // Anything other than an array or an object, such as a string or a number, is a type
            // error naming the expected variant.
            return ctx.failed(fmt::format("invalid type: {}, expected struct variant {}::{}", json::describe(node),
                                          FamilyName<Family>::value, Layout<S>::name),
                              node.end);
    }
}

// Gives the backquoted names of every alternative, in variant order and separated by commas, as in
// `A`, `B` for a two-alternative family.
template <class Family, std::size_t... I>
std::string allowed_names(std::index_sequence<I...>) {
    std::string names;
    ((names += (I == 0 ? "`" : ", `"), names += Layout<std::variant_alternative_t<I, Family>>::name, names += "`"), ...);
    return names;
}

// Builds the alternative whose name is `name` and reads its fields from `body`.
template <class Family, std::size_t... I>
std::optional<bool> read_named(ReadContext& ctx, std::string_view name, const json::Node& body, Family& out,
                               std::index_sequence<I...>) {
    // Stays empty when no alternative has this name; otherwise it holds whether that alternative's
    // fields were read. Only the first alternative with a matching name is tried.
    std::optional<bool> outcome;
    auto try_one = [&]<std::size_t K>(std::integral_constant<std::size_t, K>) {
        using S = std::variant_alternative_t<K, Family>;
        if (outcome || Layout<S>::name != name) return;
        S value;
        outcome = read_struct<Family>(ctx, body, value);
        // `out` is changed only when every field was read.
        if (*outcome) out = std::move(value);
    };
    (try_one(std::integral_constant<std::size_t, I>{}), ...);
    return outcome;
}

// True when any alternative of Family carries this name.
template <class Family>
bool is_variant_name(std::string_view name) {
    constexpr auto count = std::variant_size_v<Family>;
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return ((Layout<std::variant_alternative_t<I, Family>>::name == name) || ...);
    }(std::make_index_sequence<count>{});
}

template <class Family>
Expected<Family> read_family(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed) return fail(parsed.error());
    const json::Node& root = parsed.value();
    ReadContext ctx{text, {}};
    constexpr auto indexes = std::make_index_sequence<std::variant_size_v<Family>>{};
    auto unknown_variant = [&](std::string_view name, std::size_t offset) {
        ctx.failed(fmt::format("unknown variant `{}`, expected one of {}", name, allowed_names<Family>(indexes)), offset);
        return fail(ctx.error);
    };

    if (root.kind == json::Node::Kind::String) {
        // Every variant carries fields, so a bare variant name is never a complete value.
        if (!is_variant_name<Family>(root.text)) return unknown_variant(root.text, root.end);
        ctx.failed("invalid type: unit variant, expected struct variant", root.end);
        return fail(ctx.error);
    }
    if (root.kind != json::Node::Kind::Object) {
        ctx.failed(fmt::format("invalid type: {}, expected enum {}", json::describe(root), FamilyName<Family>::value),
                   root.end);
        return fail(ctx.error);
    }
    // The tag object must have exactly one member, so {} and two-member objects both fail here.
    if (root.items.size() != 1) {
        ctx.failed(fmt::format("invalid type: map with {} entries, expected enum {} as a map with exactly one entry",
                               root.items.size(), FamilyName<Family>::value),
                   root.end);
        return fail(ctx.error);
    }
    Family value;
    // An empty result means the name matched no alternative; false means its fields failed, and
    // ctx.error already holds the reason.
    auto outcome = read_named(ctx, root.member_names[0], root.items[0], value, indexes);
    if (!outcome) return unknown_variant(root.member_names[0], root.items[0].end);
    if (!*outcome) return fail(ctx.error);
    return value;
}

}  // namespace

void append_payload_string(std::string& out, std::string_view text) {
    // Invalid UTF-8 is repaired so that every written payload reads back.
    if (is_valid_utf8(text)) return append_json_string(out, text);
    append_json_string(out, sanitize_utf8(text));
}

std::string operation_to_json(const DbClientOperation& operation) { return write_family(operation); }
std::string action_to_json(const DbAction& action) { return write_family(action); }

Expected<DbClientOperation> operation_from_json(std::string_view text) { return read_family<DbClientOperation>(text); }
Expected<DbAction> action_from_json(std::string_view text) { return read_family<DbAction>(text); }

// Gives the name of the active alternative from its Layout, as it appears in payloads.
std::string_view variant_name(const DbClientOperation& operation) {
    return std::visit([](const auto& v) { return Layout<std::decay_t<decltype(v)>>::name; }, operation);
}
std::string_view variant_name(const DbAction& action) {
    return std::visit([](const auto& v) { return Layout<std::decay_t<decltype(v)>>::name; }, action);
}

}  // namespace dbc
