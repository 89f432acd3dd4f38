#pragma once
// The seven inputs of the connection dialog and which of them each engine uses.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "model/engine_kind.h"

namespace dbc {

// Order matters: the inputs are stored and drawn by this index.
enum class DialogField : std::uint8_t { Name, Host, Port, Database, User, Password, FilePath };
inline constexpr std::size_t kDialogFieldCount = 7;

struct DialogFieldInfo {
    std::string_view label;         // above the box
    std::string_view input_id;      // the text input's id
    std::string_view key;           // after "db.modal.field:"
    std::string_view access_label;  // what assistive technology reads
};

const DialogFieldInfo& field_info(DialogField field);
// The fields an engine shows, in Tab order.
std::span<const DialogField> engine_fields(EngineKind engine);
bool engine_uses_field(EngineKind engine, DialogField field);
std::optional<DialogField> field_from_key(std::string_view key);

}  // namespace dbc
