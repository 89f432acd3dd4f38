/*
 * Helpers for the SQLite engine tests: a throwaway folder for database files, an in-memory engine,
 * and wrappers that run one statement. The wrappers record a gtest failure when the outcome is not
 * the expected one, then return an empty result or empty string so the test can go on.
 */
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/uuid.h"
#include "engines/sqlite/sqlite_engine.h"

namespace dbc::test {

// A fresh folder for database files, removed afterwards.
struct TempDir {
    // The random v4 UUID suffix gives each TempDir its own folder, so tests running side by side
    // do not share database files.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("dbc-sqlite-" + Uuid::random_v4().to_string());
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

inline SqliteEngine open_memory() {
    auto engine = open_sqlite_path(":memory:");
    EXPECT_TRUE(engine.ok());
    return std::move(engine).value();
}

inline QueryResult run_ok(SqliteEngine& engine, std::string_view sql) {
    auto outcome = execute_sqlite(engine, sql);
    EXPECT_TRUE(outcome.ok()) << sql << ": " << (outcome.ok() ? "" : outcome.error());
    // On failure the EXPECT has already been recorded, and an empty QueryResult is returned so the
    // caller's later checks fail on their own.
    return outcome.ok() ? std::move(outcome).value() : QueryResult{};
}

inline std::string run_error(SqliteEngine& engine, std::string_view sql) {
    auto outcome = execute_sqlite(engine, sql);
    EXPECT_FALSE(outcome.ok()) << sql;
    return outcome.ok() ? std::string() : outcome.error();
}

// "WITH RECURSIVE n(i) AS (...)" producing the integers 1..count.
inline std::string counting_cte(std::size_t count) {
    // The trailing space lets callers append their SELECT directly; for example, a count of 3
    // yields the rows 1, 2 and 3 in column i of n.
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count) + ") ";
}

}  // namespace dbc::test
