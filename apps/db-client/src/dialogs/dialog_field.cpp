/*
 * Keeps, for each dialog field, its label, input id, action key and accessible label in a table
 * indexed by the field's enum value. It also keeps the per-engine field lists, which decide which
 * fields show and their Tab order. Lookups index these tables directly or search them linearly.
 */
#include "dialogs/dialog_field.h"

#include <algorithm>
#include <array>

namespace dbc {

namespace {

// The entries must follow the order of DialogField, because field_info and field_from_key treat
// the enum value as the index.
constexpr std::array<DialogFieldInfo, kDialogFieldCount> kFields{{
    {"Name", "db_connection_name", "name", "Connection name"},
    {"Host", "db_connection_host", "host", "Host"},
    {"Port", "db_connection_port", "port", "Port"},
    {"Database", "db_connection_database", "database", "Database"},
    {"User", "db_connection_user", "user", "User"},
    {"Password", "db_connection_password", "password", "Password"},
    {"SQLite file path", "db_connection_file_path", "file-path", "SQLite file path"},
}};

constexpr std::array kFileFields{DialogField::Name, DialogField::FilePath};
constexpr std::array kServerFields{DialogField::Name, DialogField::Host,     DialogField::Port,
                                   DialogField::Database, DialogField::User, DialogField::Password};

}  // namespace

const DialogFieldInfo& field_info(DialogField field) { return kFields[static_cast<std::size_t>(field)]; }

std::span<const DialogField> engine_fields(EngineKind engine) {
    // SQLite shows only a name and a file path; every other engine gets the six server fields.
    if (engine == EngineKind::SQLite) return kFileFields;
    return kServerFields;
}

bool engine_uses_field(EngineKind engine, DialogField field) {
    auto fields = engine_fields(engine);
    return std::find(fields.begin(), fields.end(), field) != fields.end();
}

// An unknown key, such as one taken from a mistyped action id, gives no field.
std::optional<DialogField> field_from_key(std::string_view key) {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        if (kFields[i].key == key) return static_cast<DialogField>(i);
    }
    return std::nullopt;
}

}  // namespace dbc
