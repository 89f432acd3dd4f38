/*
 * Maps each engine to its label, stored name, badge and default port through arrays indexed by the
 * enum's value. Every array must keep the enum's order. SQLite's port is 0.
 */
#include "model/engine_kind.h"

namespace dbc {

namespace {
constexpr std::string_view kLabels[] = {"SQLite", "PostgreSQL", "MySQL"};
constexpr std::string_view kSerialized[] = {"sqlite", "postgres", "mysql"};
constexpr std::string_view kBadges[] = {"lite", "pg", "sql"};
constexpr std::uint16_t kPorts[] = {0, 5432, 3306};
}  // namespace

std::string_view engine_label(EngineKind kind) { return kLabels[static_cast<int>(kind)]; }
std::string_view engine_serialized(EngineKind kind) { return kSerialized[static_cast<int>(kind)]; }
std::string_view engine_badge(EngineKind kind) { return kBadges[static_cast<int>(kind)]; }
std::uint16_t engine_default_port(EngineKind kind) { return kPorts[static_cast<int>(kind)]; }

}  // namespace dbc
