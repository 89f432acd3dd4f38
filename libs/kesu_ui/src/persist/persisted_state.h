#pragma once
// The state behind PersistedDocument, shared by the files that implement its parts:
// our own log (own_log_writer.cpp), reading the folder (folder_reading.cpp) and compaction
// (compaction.cpp). Private to the persistence code.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "folder_layout.h"
#include "kesu_ui/persist.h"
#include "own_log_writer.h"
#include "posix_file.h"

namespace kesu_ui::persist {

struct LogFile {
    std::uint64_t offset = 0;   // first byte not yet taken in
    posix::FileStamp seen{};    // size and mtime when last read
    bool damaged = false;       // some bytes could not be read (reported); set aside once it is dead
    bool skipped = false;       // cannot be read at all (not a regular file, no access); reported
};

struct SnapshotFile {
    bool loaded = false;
    bool skipped = false;
    bool damaged = false;
};

// Encoded changes read from one file, to be applied, or a view of the document saved
// after them (see mergedoc's Document::save_view).
struct Batch {
    std::string file;
    std::vector<std::uint8_t> bytes;
    bool view = false;
};

struct PersistedDocument::State {
    std::filesystem::path folder;
    mergedoc::Document doc;
    std::string own_name;
    std::unique_ptr<OwnLogWriter> writer;
    std::uint64_t logged_seq = 0;  // our changes handed to the writer
    std::map<std::string, LogFile> logs;
    std::map<std::string, SnapshotFile> snapshots;
    std::optional<posix::FileStamp> dir_stamp;
    std::vector<std::string> warnings;
    std::size_t reported_waiting = 0;
    bool opening = true;                      // the open's first read: the document holds nothing yet
    std::vector<std::string> loading_files;   // the file of each batch loading behind a view
    std::optional<std::size_t> compact_after; // compaction waits for that load

    std::filesystem::path path_of(const std::string& name) const { return folder / name; }
    void warn(std::string text) { warnings.push_back(std::move(text)); }
    bool holds(const mergedoc::ChangeHash& h) const { return doc.has_change(h) || doc.is_waiting(h); }
    bool holds_file(const std::string& name, bool is_snapshot) const;

    // persisted_document.cpp
    void commit_own();
    void flush_own();
    void leave_view();

    // folder_reading.cpp
    void list_folder(bool force);
    bool read_new(bool& vanished);
    void read_snapshot(const std::string& name, SnapshotFile& s, bool& vanished,
                       std::vector<Batch>& batches);
    void read_log(const std::string& name, LogFile& lf, const posix::FileStamp& st,
                  std::vector<Batch>& batches);
    void report_waiting();
    void report_unusable(const std::string& file, const mergedoc::Error& error);
    bool load_behind_view(std::vector<Batch>& batches);
    bool finish_loading();
    bool refresh(bool force_listing);

    // compaction.cpp
    bool compaction_due(std::size_t threshold) const;
    void compact(std::size_t threshold);
    bool write_snapshot(std::string& written_name);
    void remove_stale_tmp_files();
};

}  // namespace kesu_ui::persist
