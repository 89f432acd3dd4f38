#pragma once
#include <cstdint>
#include <string_view>

namespace dbc {

// Order matters: tables indexed by engine follow it.
enum class EngineKind : std::uint8_t { SQLite = 0, PostgreSQL = 1, MySQL = 2 };

std::string_view engine_label(EngineKind kind);       // "SQLite", "PostgreSQL", "MySQL"
std::string_view engine_serialized(EngineKind kind);  // "sqlite", "postgres", "mysql"
std::string_view engine_badge(EngineKind kind);       // "lite", "pg", "sql"
std::uint16_t engine_default_port(EngineKind kind);   // 0, 5432, 3306

}  // namespace dbc
