#pragma once
// A prepared catalog statement with one text parameter (a table name), prepared once and
// run for each relation, giving every row as texts.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <mysql.h>

#include "model/expected.h"

namespace dbc {

using MysqlTextRow = std::vector<std::optional<std::string>>;  // absent: NULL

class MysqlNameStatement {
public:
    MysqlNameStatement() = default;
    MysqlNameStatement(const MysqlNameStatement&) = delete;
    MysqlNameStatement& operator=(const MysqlNameStatement&) = delete;
    ~MysqlNameStatement();

    Status prepare(MYSQL* handle, std::string_view sql);
    Expected<std::vector<MysqlTextRow>> run(std::string_view name);

private:
    Expected<std::vector<MysqlTextRow>> fetch_rows();
    Failure statement_failure() const;

    MYSQL_STMT* statement_ = nullptr;
};

}  // namespace dbc
