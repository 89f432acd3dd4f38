#pragma once
// The two payload families: operations on the live session and edits of the shared
// document. Plain data only, so that the document layout can apply actions without
// pulling in the JSON code.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace dbc {

inline constexpr std::string_view kOperationActionType = "db_client.operation";
inline constexpr std::string_view kDocumentActionType = "db_client.action";
inline constexpr std::string_view kOperationDomain = "database";

namespace op {

struct FocusCatalog {
    std::string connection_id;
    std::optional<std::string> schema;
    bool operator==(const FocusCatalog&) const = default;
};
struct ShowResult {
    std::string connection_id;
    std::uint64_t result_generation = 0;
    bool operator==(const ShowResult&) const = default;
};
struct RunHistory {
    std::string connection_id;
    std::uint64_t generation = 0;
    bool operator==(const RunHistory&) const = default;
};
struct RunQuery {
    std::string connection_id;
    std::string sql;
    bool operator==(const RunQuery&) const = default;
};
struct Connect {
    std::string connection_id;
    bool operator==(const Connect&) const = default;
};
struct BrowseTable {
    std::string connection_id;
    std::string schema;
    std::string table;
    bool operator==(const BrowseTable&) const = default;
};
struct ExportCsv {
    std::string connection_id;
    std::uint64_t result_generation = 0;
    bool operator==(const ExportCsv&) const = default;
};

}  // namespace op

// The order of the alternatives is part of the payload format (the array form reads
// fields by position, and the variant names are listed in this order in errors).
using DbClientOperation = std::variant<op::FocusCatalog, op::ShowResult, op::RunHistory, op::RunQuery,
                                       op::Connect, op::BrowseTable, op::ExportCsv>;

namespace act {

struct AddConnection {
    std::string id;
    std::string name;
    std::string engine;
    std::string host;
    std::uint32_t port = 0;
    std::string database;
    std::string user;
    std::string file_path;
    bool operator==(const AddConnection&) const = default;
};
struct RemoveConnection {
    std::string id;
    bool operator==(const RemoveConnection&) const = default;
};
struct RenameConnection {
    std::string id;
    std::string name;
    bool operator==(const RenameConnection&) const = default;
};
struct SaveQuery {
    std::string id;
    std::string name;
    std::string sql;
    bool operator==(const SaveQuery&) const = default;
};
struct RemoveQuery {
    std::string id;
    bool operator==(const RemoveQuery&) const = default;
};

}  // namespace act

using DbAction = std::variant<act::AddConnection, act::RemoveConnection, act::RenameConnection, act::SaveQuery,
                              act::RemoveQuery>;

}  // namespace dbc
