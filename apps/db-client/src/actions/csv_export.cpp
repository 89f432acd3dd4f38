/*
 * Exports a query result to a new CSV file once the user has picked where to save it.
 * start_csv_export copies the columns and rows into a snapshot and sends a save-dialog request.
 * Each advance_export call polls that request without blocking, and once a path arrives it calls
 * write_csv. write_csv refuses an existing path and writes the encoded records into a StagedFile
 * beside the target. It links that file under the target name only after every record is written
 * and flushed, so a failure leaves nothing at the path. Every outcome is reported through the
 * SessionStatus passed in.
 */
#include "actions/csv_export.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dbc {

namespace {

std::string os_error_text(int error) { return std::strerror(error); }

// A file written beside `target` and given its name at the end, never replacing anything
// there. Unnamed (O_TMPFILE) where the file system allows it, else a hidden named file
// that is removed again unless it was published.
class StagedFile {
public:
    // Tries an unnamed O_TMPFILE in the target's folder first, using the current directory when
    // the target has no folder part; it falls back to named files only when that open reports
    // EOPNOTSUPP or EISDIR.
    explicit StagedFile(const std::filesystem::path& target) : target_(target) {
        const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
        fd_ = ::open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
        // Any other failure of the unnamed open is final and is recorded without trying named
        // files.
        if (fd_ >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) {
            error_ = fd_ < 0 ? errno : 0;
            return;
        }
        // O_EXCL makes each candidate a new file. A taken name (EEXIST) moves on to the next
        // attempt number, up to 100 tries, and any other error ends the loop. Example: out.csv in
        // process 4242 tries .out.csv.4242.0.part, then .out.csv.4242.1.part.
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            std::filesystem::path candidate =
                folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                          std::to_string(attempt) + ".part");
            fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0) named_ = candidate;
            else if (errno != EEXIST) break;
        }
        error_ = fd_ < 0 ? errno : 0;
    }
    // Removes the named file unless publish gave it the target name; an unnamed O_TMPFILE file
    // that was never linked goes away when its descriptor is closed.
    ~StagedFile() {
        if (fd_ >= 0) ::close(fd_);
        if (named_ && !published_) ::unlink(named_->c_str());
    }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    int fd() const { return fd_; }
    int open_error() const { return error_; }

    // Flushes, then links the file in under the target name; 0, or the errno of the failure.
    int publish() {
        // The data is flushed before the name appears, so the target name is given only to data
        // already on disk.
        if (::fsync(fd_) != 0) return errno;
        int result = 0;
        if (named_) {
            // RENAME_NOREPLACE fails with EEXIST if something appeared at the target after
            // write_csv checked it, rather than replacing it.
            result = ::renameat2(AT_FDCWD, named_->c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
        } else {
            // An unnamed file is reached through its /proc descriptor link. AT_SYMLINK_FOLLOW
            // makes linkat link the file itself, and linkat also fails when the target already
            // exists.
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            result = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW);
        }
        if (result != 0) return errno;
        // Set before close, so a failing close does not make the destructor unlink a file that
        // already carries the target name.
        published_ = true;
        const int closed = ::close(fd_);
        fd_ = -1;
        return closed == 0 ? 0 : errno;
    }

private:
    std::filesystem::path target_;
    std::optional<std::filesystem::path> named_;
    int fd_ = -1;
    int error_ = 0;
    bool published_ = false;
};

// Loops because write may take fewer bytes than asked for; an interrupted call is retried, and any
// other error is handed back through `error`.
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

Expected<std::size_t> write_csv(const std::filesystem::path& path, const std::vector<std::string>& columns,
                                const std::vector<Row>& rows) {
    // Something already at the path (a dangling link included) is never replaced.
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) return fail(os_error_text(EEXIST));

    // The records go to a file beside the chosen one that takes its name only once complete,
    // so a failed write leaves nothing at the path.
    StagedFile staged(path);
    if (staged.fd() < 0) return fail(os_error_text(staged.open_error()));
    int error = 0;
    // The header record comes first and is built from the column names.
    if (!write_all(staged.fd(), encode_csv_record(columns), error)) return fail(os_error_text(error));
    std::vector<std::string> fields;
    for (const Row& row : rows) {
        fields.clear();
        // `fields` is cleared and reused for every row, so its allocation is kept.
        for (const CellValue& cell : row) fields.push_back(display_text(cell));
        if (!write_all(staged.fd(), encode_csv_record(fields), error)) return fail(os_error_text(error));
    }
    // On every early return above, the StagedFile destructor discards the unpublished file.
    if (int failed = staged.publish(); failed != 0) return fail(os_error_text(failed));
    // Counts the data rows only, not the header.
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

// Returns at once when nothing is pending or the dialog has not answered yet. Any other answer
// ends the export, and both members are cleared before it is acted on.
void advance_export(PendingCsvExport& pending, SessionStatus& status) {
    if (!pending.destination) return;
    kesu_ui::PickPoll answer = pending.destination->try_take();
    if (std::holds_alternative<kesu_ui::pick::NoAnswerYet>(answer)) return;

    pending.destination.reset();
    // Moved out first so that the pending export is fully cleared whatever the answer turns out to
    // be.
    std::optional<CsvSnapshot> snapshot = std::move(pending.snapshot);
    pending.snapshot.reset();

    if (std::holds_alternative<kesu_ui::pick::ChannelClosed>(answer)) {
        status = StatusError{"CSV save dialog closed unexpectedly"};
    } else if (std::holds_alternative<kesu_ui::pick::Cancelled>(answer)) {
        status = StatusIdle{};
    } else if (const auto* failed = std::get_if<kesu_ui::pick::Failed>(&answer)) {
        status = StatusError{fmt::format("Couldn't open the save dialog: {}", failed->message)};
    } else if (const auto* picked = std::get_if<kesu_ui::pick::Picked>(&answer)) {
        // With no snapshot the picked path is dropped and the status is left unchanged.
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
