#pragma once
// Writes our own change log on a thread of its own, so that the window never waits for
// the disk. The UI thread hands over encoded changes; the writer gathers what arrives
// within a short window into one record, appends it and syncs it. A crash loses at most
// that window, and at worst leaves a torn last record, which readers skip.
//
// The log is created under a temporary name, locked, and renamed into place before its
// first change. When it has grown, the writer rewrites it in the compact form (a new file,
// synced, renamed over the old one), so a long session's log stays small.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "posix_file.h"

namespace kesu_ui::persist {

class OwnLogWriter {
public:
    OwnLogWriter(std::filesystem::path folder, std::string name);
    ~OwnLogWriter();  // writes and syncs what is pending
    OwnLogWriter(const OwnLogWriter&) = delete;
    OwnLogWriter& operator=(const OwnLogWriter&) = delete;

    // UI thread. `batch` holds changes in order, after those appended before. `fresh`
    // starts a new log (after the old one went missing or a write failed).
    void append(std::vector<std::uint8_t> batch, bool fresh);
    // UI thread. A view of the document, written as its own record after the changes
    // appended before it.
    void append_view(std::vector<std::uint8_t> view);
    // Write what is pending now instead of at the end of the window.
    void request_write();
    // Blocks until everything appended so far is written and synced.
    void flush();
    // True once: the log went missing or a write failed, and the next append must carry
    // every change of ours again (with `fresh`).
    bool take_rewrite_request();
    std::vector<std::string> take_warnings();

private:
    struct Pending {
        std::vector<std::uint8_t> batch;
        bool fresh = false;
        bool view = false;
    };
    void run();
    void write(std::vector<Pending> work);
    bool ensure_log(bool fresh);
    bool create_log();
    bool log_in_place() const;
    void compact_if_grown();
    void warn(std::string text);

    const std::filesystem::path folder_;
    const std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<Pending> pending_;
    std::uint64_t appended_ = 0, written_ = 0;  // generations, for flush
    bool write_now_ = false, stop_ = false, rewrite_ = false;
    std::vector<std::string> warnings_;

    // Writer thread only.
    posix::Fd fd_;
    std::uint64_t size_ = 0, compacted_size_ = 0;
    bool write_failed_ = false;

    std::thread thread_;  // last: starts once everything above exists
};

}  // namespace kesu_ui::persist
