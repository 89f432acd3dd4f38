#pragma once
// Writing a query result as a CSV file: every field quoted, LF line ends, UTF-8 without
// a byte-order mark, and a guard against cells a spreadsheet would run as formulas.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include "actions/csv_encode.h"
#include "model/expected.h"
#include "model/query_result.h"
#include "model/session_status.h"
#include "kesu_ui/pick/pick_request.h"

namespace dbc {

// Creates a new file (never overwrites: anything already at the path is an error) and
// writes the header and one record per row. Gives the number of rows written, or the
// system's description of what failed. The file takes its name only once complete, so a
// failed write leaves nothing at the path.
Expected<std::size_t> write_csv(const std::filesystem::path& path, const std::vector<std::string>& columns,
                                const std::vector<Row>& rows);

// The result as it was when the export started; a newer result does not change the file.
struct CsvSnapshot {
    std::vector<std::string> columns;
    std::vector<Row> rows;
};

// An export waiting for the user to choose where to save.
struct PendingCsvExport {
    std::optional<CsvSnapshot> snapshot;
    std::optional<kesu_ui::PendingPick> destination;

    bool is_pending() const { return destination.has_value(); }
};

// The save request the export sends: title, button, suggested name, CSV filter, thread name.
kesu_ui::PickRequest csv_save_request();

// Keeps a snapshot of `result`, sends the save request and sets the status to Working.
void start_csv_export(PendingCsvExport& pending, const QueryResult& result, SessionStatus& status);

// Looks at the destination request once, without blocking, and acts on its answer:
// writes the file when a path was picked and sets the status to what happened.
void advance_export(PendingCsvExport& pending, SessionStatus& status);

}  // namespace dbc
