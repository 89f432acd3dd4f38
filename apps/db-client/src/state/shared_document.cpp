#include "state/shared_document.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "model/engine_kind.h"

namespace dbc {

namespace {

using mergedoc::Document;
using mergedoc::ObjId;
using mergedoc::ObjType;

constexpr std::string_view kEditor = "editor";
constexpr std::string_view kSql = "sql";
constexpr std::string_view kConnections = "connections";
constexpr std::string_view kSavedQueries = "saved_queries";
constexpr std::string_view kRemoved = "removed";

[[noreturn]] void stop(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::abort();
}

// The object under `key` when it is of the wanted kind; a wrong kind counts as missing.
std::optional<ObjId> object_at(const Document& document, const ObjId& map, std::string_view key, ObjType type) {
    auto value = document.get(map, key);
    if (!value) return std::nullopt;
    const auto* ref = std::get_if<mergedoc::ObjectRef>(&*value);
    if (!ref || ref->type != type) return std::nullopt;
    return ref->id;
}

std::optional<ObjId> map_item(const Document& document, const ObjId& list, std::size_t index) {
    auto value = document.get(list, index);
    if (!value) return std::nullopt;
    const auto* ref = std::get_if<mergedoc::ObjectRef>(&*value);
    if (!ref || ref->type != ObjType::Map) return std::nullopt;
    return ref->id;
}

const mergedoc::Scalar* scalar_at(const std::optional<mergedoc::Value>& value) {
    return value ? std::get_if<mergedoc::Scalar>(&*value) : nullptr;
}

std::optional<std::string> text_at(const Document& document, const ObjId& map, std::string_view key) {
    auto value = document.get(map, key);
    const auto* scalar = scalar_at(value);
    if (!scalar) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(scalar)) return *text;
    return std::nullopt;
}

std::string text_or_empty(const Document& document, const ObjId& map, std::string_view key) {
    return text_at(document, map, key).value_or(std::string());
}

bool flag_at(const Document& document, const ObjId& map, std::string_view key) {
    auto value = document.get(map, key);
    const auto* scalar = scalar_at(value);
    if (!scalar) return false;
    const auto* flag = std::get_if<bool>(scalar);
    return flag && *flag;
}

// Signed and unsigned integers keep their low 16 bits; anything else reads as 0.
std::uint16_t port_at(const Document& document, const ObjId& map) {
    auto value = document.get(map, "port");
    const auto* scalar = scalar_at(value);
    if (!scalar) return 0;
    if (const auto* i = std::get_if<std::int64_t>(scalar)) return static_cast<std::uint16_t>(*i);
    if (const auto* u = std::get_if<std::uint64_t>(scalar)) return static_cast<std::uint16_t>(*u);
    return 0;
}

// An item whose "id" is missing or not a UUID still needs an id in memory. A random one
// made at every load would change on every frame: the session would lose the connection
// as soon as it became active, and the search index would rebuild each time. The item's
// object id is the same at every load and on every copy of the document, so the id is
// made from it (shaped as a version 4 UUID). The document itself never holds this id, so
// removing or renaming such an item from the program still finds nothing.
Uuid id_from_object(const ObjId& object) {
    Uuid id;
    id.bytes = object.actor.bytes;
    for (int i = 0; i < 8; ++i) id.bytes[i] ^= static_cast<std::uint8_t>(object.counter >> (56 - 8 * i));
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

EngineKind engine_from_text(const std::optional<std::string>& text) {
    if (text == "sqlite") return EngineKind::SQLite;
    if (text == "mysql") return EngineKind::MySQL;
    return EngineKind::PostgreSQL;
}

// Every list under root `key`. Two copies that each made the list before they exchanged
// changes leave two lists under the key; reading only the winner would hide the other
// copy's items, so all of them count: the winner first, then the others in the
// document's order for concurrent values (the same on every copy). Values of another
// kind count as missing.
std::vector<ObjId> root_lists(const Document& document, std::string_view key) {
    std::vector<ObjId> lists;
    for (const auto& value : document.get_all(Document::root(), key)) {
        const auto* ref = std::get_if<mergedoc::ObjectRef>(&value);
        if (ref && ref->type == ObjType::List) lists.push_back(ref->id);
    }
    return lists;
}

// Calls `visit` with each map item of the lists, in list order; stops when it returns true.
template <class Visit>
void for_each_item(const Document& document, const std::vector<ObjId>& lists, Visit&& visit) {
    for (const ObjId& list : lists) {
        std::size_t count = document.length(list);
        for (std::size_t index = 0; index < count; ++index) {
            auto item = map_item(document, list, index);
            if (item && visit(*item)) return;
        }
    }
}

// The first map item whose "id" is text equal to `id`, byte for byte.
std::optional<ObjId> find_by_id(const Document& document, const std::vector<ObjId>& lists, std::string_view id) {
    std::optional<ObjId> found;
    for_each_item(document, lists, [&](const ObjId& item) {
        auto item_id = text_at(document, item, "id");
        if (item_id && *item_id == id) found = item;
        return found.has_value();
    });
    return found;
}

// The list new items go into: the first of `lists`, or a new empty list under root `key`
// when there is none (replacing a value of the wrong kind).
mergedoc::Result<ObjId> ensure_root_list(Document& document, const std::vector<ObjId>& lists, std::string_view key) {
    if (!lists.empty()) return lists.front();
    return document.put_object(Document::root(), key, ObjType::List);
}

// Runs the puts in order and stops at the first failure.
template <class... Puts>
mergedoc::Status put_all(Puts&&... puts) {
    mergedoc::Status status = mergedoc::Ok{};
    ((status.ok() ? (void)(status = puts()) : (void)0), ...);
    return status;
}

mergedoc::Status apply_add_connection(Document& document, const act::AddConnection& add) {
    auto lists = root_lists(document, kConnections);
    if (auto existing = find_by_id(document, lists, add.id)) {
        // Re-adding shows the old item again; its stored fields stay as they were.
        return document.put(*existing, kRemoved, false);
    }
    auto list = ensure_root_list(document, lists, kConnections);
    if (!list) return list.error();
    auto item = document.insert_object(list.value(), document.length(list.value()), ObjType::Map);
    if (!item) return item.error();
    const ObjId& map = item.value();
    auto put = [&](std::string_view key, mergedoc::Scalar value) {
        return [&document, &map, key, value = std::move(value)] { return document.put(map, key, value); };
    };
    return put_all(put("id", add.id), put("name", add.name), put("engine", add.engine), put("host", add.host),
                   put("port", static_cast<std::int64_t>(add.port)), put("database", add.database),
                   put("user", add.user), put("file_path", add.file_path), put(kRemoved, false));
}

// Sets "removed" (or renames) on the item with that id, in the list under root `key`.
mergedoc::Status put_on_item(Document& document, std::string_view list_key, std::string_view id,
                             std::string_view item_key, mergedoc::Scalar value) {
    auto item = find_by_id(document, root_lists(document, list_key), id);
    if (!item) return mergedoc::Ok{};
    return document.put(*item, item_key, std::move(value));
}

mergedoc::Status apply_save_query(Document& document, const act::SaveQuery& save) {
    auto lists = root_lists(document, kSavedQueries);
    if (auto existing = find_by_id(document, lists, save.id)) {
        return put_all([&] { return document.put(*existing, kRemoved, false); },
                       [&] { return document.put(*existing, "name", save.name); },
                       [&] { return document.put(*existing, "sql", save.sql); });
    }
    auto list = ensure_root_list(document, lists, kSavedQueries);
    if (!list) return list.error();
    auto item = document.insert_object(list.value(), document.length(list.value()), ObjType::Map);
    if (!item) return item.error();
    const ObjId& map = item.value();
    return put_all([&] { return document.put(map, "id", save.id); },
                   [&] { return document.put(map, "name", save.name); },
                   [&] { return document.put(map, "sql", save.sql); },
                   [&] { return document.put(map, kRemoved, false); });
}

}  // namespace

std::vector<ConnectionProfile> load_connections(const Document& document) {
    std::vector<ConnectionProfile> profiles;
    for_each_item(document, root_lists(document, kConnections), [&](const ObjId& item) {
        if (flag_at(document, item, kRemoved)) return false;
        ConnectionProfile profile;
        auto id_text = text_at(document, item, "id");
        auto id = id_text ? Uuid::parse(*id_text) : std::nullopt;
        profile.id = id ? *id : id_from_object(item);
        profile.name = text_or_empty(document, item, "name");
        profile.engine = engine_from_text(text_at(document, item, "engine"));
        profile.host = text_or_empty(document, item, "host");
        profile.port = port_at(document, item);
        profile.database = text_or_empty(document, item, "database");
        profile.user = text_or_empty(document, item, "user");
        profile.file_path = text_or_empty(document, item, "file_path");
        profile.builtin = flag_at(document, item, "is_sample");
        profile.connected = false;
        profiles.push_back(std::move(profile));
        return false;
    });
    return profiles;
}

std::vector<SavedQuery> load_saved_queries(const Document& document) {
    std::vector<SavedQuery> queries;
    for_each_item(document, root_lists(document, kSavedQueries), [&](const ObjId& item) {
        if (flag_at(document, item, kRemoved)) return false;
        auto id_text = text_at(document, item, "id");
        auto id = id_text ? Uuid::parse(*id_text) : std::nullopt;
        if (id) queries.push_back(SavedQuery{*id, text_or_empty(document, item, "name"), text_or_empty(document, item, "sql")});
        return false;
    });
    return queries;
}

std::string editor_sql(const Document& document) {
    auto editor = object_at(document, Document::root(), kEditor, ObjType::Map);
    if (!editor) return {};
    auto text = object_at(document, *editor, kSql, ObjType::Text);
    if (!text) return {};
    auto content = document.text(*text);
    return content ? content.value() : std::string();
}

ObjId ensure_editor_text(Document& document) {
    auto editor = object_at(document, Document::root(), kEditor, ObjType::Map);
    if (!editor) {
        auto created = document.put_object(Document::root(), kEditor, ObjType::Map);
        if (!created) stop("put_object editor on root never fails");
        editor = created.value();
    }
    if (auto text = object_at(document, *editor, kSql, ObjType::Text)) return *text;
    auto created = document.put_object(*editor, kSql, ObjType::Text);
    if (!created) stop("put_object sql text never fails");
    return created.value();
}

mergedoc::Status apply(Document& document, const DbAction& action) {
    return std::visit(
        [&](const auto& edit) -> mergedoc::Status {
            using T = std::decay_t<decltype(edit)>;
            if constexpr (std::is_same_v<T, act::AddConnection>) {
                return apply_add_connection(document, edit);
            } else if constexpr (std::is_same_v<T, act::RemoveConnection>) {
                return put_on_item(document, kConnections, edit.id, kRemoved, true);
            } else if constexpr (std::is_same_v<T, act::RenameConnection>) {
                return put_on_item(document, kConnections, edit.id, "name", edit.name);
            } else if constexpr (std::is_same_v<T, act::SaveQuery>) {
                return apply_save_query(document, edit);
            } else {
                return put_on_item(document, kSavedQueries, edit.id, kRemoved, true);
            }
        },
        action);
}

}  // namespace dbc
