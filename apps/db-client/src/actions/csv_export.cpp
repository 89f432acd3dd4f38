#include "actions/csv_export.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <fcntl.h>
#include <unistd.h>

namespace dbc {

namespace {

bool starts_formula(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c > 0x20 && c != 0x7F) break;
        ++i;
    }
    if (i == text.size()) return false;
    char c = text[i];
    return c == '=' || c == '+' || c == '-' || c == '@';
}

std::string os_error_text(int error) { return std::strerror(error); }

// Closes the descriptor on every path out of write_csv.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closing can report a delayed write error; the caller wants to know.
    int close() {
        int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

bool write_all(int fd, std::string_view bytes, int& error) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::string encode_csv_field(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 3);
    out.push_back('"');
    if (starts_formula(text)) out.push_back('\'');
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string encode_csv_record(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line.push_back(',');
        line += encode_csv_field(fields[i]);
    }
    line.push_back('\n');
    return line;
}

Expected<std::size_t> write_csv(const std::filesystem::path& path, const std::vector<std::string>& columns,
                                const std::vector<Row>& rows) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.get() < 0) return fail(os_error_text(errno));

    int error = 0;
    if (!write_all(file.get(), encode_csv_record(columns), error)) return fail(os_error_text(error));
    std::vector<std::string> fields;
    for (const Row& row : rows) {
        fields.clear();
        for (const CellValue& cell : row) fields.push_back(display_text(cell));
        if (!write_all(file.get(), encode_csv_record(fields), error)) return fail(os_error_text(error));
    }
    if (file.close() != 0) return fail(os_error_text(errno));
    return rows.size();
}

kesu_ui::PickRequest csv_save_request() {
    return kesu_ui::PickRequest::save("Export query results", "Export CSV", "query-results.csv")
        .filter(kesu_ui::FileFilter::named("CSV (comma-separated values)").glob("*.csv"))
        .thread_name("db-client-export-csv");
}

void start_csv_export(PendingCsvExport& pending, const QueryResult& result, SessionStatus& status) {
    pending.snapshot = CsvSnapshot{result.columns, result.rows};
    pending.destination = csv_save_request().send();
    status = StatusWorking{"Choose where to save the CSV\u2026"};
}

void advance_export(PendingCsvExport& pending, SessionStatus& status) {
    if (!pending.destination) return;
    kesu_ui::PickPoll answer = pending.destination->try_take();
    if (std::holds_alternative<kesu_ui::pick::NoAnswerYet>(answer)) return;

    pending.destination.reset();
    std::optional<CsvSnapshot> snapshot = std::move(pending.snapshot);
    pending.snapshot.reset();

    if (std::holds_alternative<kesu_ui::pick::ChannelClosed>(answer)) {
        status = StatusError{"CSV save dialog closed unexpectedly"};
    } else if (std::holds_alternative<kesu_ui::pick::Cancelled>(answer)) {
        status = StatusIdle{};
    } else if (const auto* failed = std::get_if<kesu_ui::pick::Failed>(&answer)) {
        status = StatusError{fmt::format("Couldn't open the save dialog: {}", failed->message)};
    } else if (const auto* picked = std::get_if<kesu_ui::pick::Picked>(&answer)) {
        if (!snapshot) return;
        auto written = write_csv(picked->path, snapshot->columns, snapshot->rows);
        if (written) {
            status = StatusInfo{fmt::format("Exported {} rows to {}", written.value(), picked->path)};
        } else {
            status = StatusError{fmt::format("CSV export failed: {}", written.error())};
        }
    }
}

}  // namespace dbc
