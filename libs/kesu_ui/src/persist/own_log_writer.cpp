#include "own_log_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <utility>

#include "mergedoc/change_log.h"
#include "mergedoc/document.h"

namespace kesu_ui::persist {
namespace fs = std::filesystem;

namespace {
constexpr auto kWindow = std::chrono::milliseconds(100);
// The log is rewritten compactly once it is this large and has doubled since last time.
constexpr std::uint64_t kCompactFrom = 256 * 1024;
}  // namespace

OwnLogWriter::OwnLogWriter(fs::path folder, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)), thread_([this] { run(); }) {}

OwnLogWriter::~OwnLogWriter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void OwnLogWriter::append(std::vector<std::uint8_t> batch, bool fresh) {
    bool was_idle = false;
    {
        std::lock_guard lock(mutex_);
        if (fresh) pending_.clear();  // everything comes again
        was_idle = pending_.empty();
        pending_.push_back(Pending{std::move(batch), fresh});
        ++appended_;
    }
    // Only an idle writer needs waking; one inside its window takes this along.
    if (was_idle) wake_.notify_one();
}

void OwnLogWriter::append_view(std::vector<std::uint8_t> view) {
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(Pending{std::move(view), false, true});
        ++appended_;
    }
    wake_.notify_one();
}

void OwnLogWriter::request_write() {
    {
        std::lock_guard lock(mutex_);
        if (pending_.empty()) return;
        write_now_ = true;
    }
    wake_.notify_one();
}

void OwnLogWriter::flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = appended_;
    write_now_ = true;
    wake_.notify_one();
    done_.wait(lock, [&] { return written_ >= target || rewrite_; });
}

bool OwnLogWriter::take_rewrite_request() {
    std::lock_guard lock(mutex_);
    return std::exchange(rewrite_, false);
}

std::vector<std::string> OwnLogWriter::take_warnings() {
    std::lock_guard lock(mutex_);
    return std::exchange(warnings_, {});
}

void OwnLogWriter::warn(std::string text) {
    std::lock_guard lock(mutex_);
    warnings_.push_back(std::move(text));
}

void OwnLogWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || !pending_.empty(); });
        if (pending_.empty() && stop_) return;
        // Gather what arrives within the window, unless asked to write now.
        const auto until = std::chrono::steady_clock::now() + kWindow;
        wake_.wait_until(lock, until, [&] { return stop_ || write_now_; });
        write_now_ = false;
        std::vector<Pending> work = std::exchange(pending_, {});
        const std::uint64_t generation = appended_;
        lock.unlock();
        write(std::move(work));
        compact_if_grown();
        lock.lock();
        written_ = generation;
        done_.notify_all();
    }
}

void OwnLogWriter::write(std::vector<Pending> work) {
    bool fresh = false;
    std::vector<std::span<const std::uint8_t>> batches, views;
    for (const auto& p : work) {
        fresh |= p.fresh;
        (p.view ? views : batches).emplace_back(p.batch);
    }
    if (!ensure_log(fresh)) return;
    std::vector<std::uint8_t> records;
    if (!batches.empty()) {
        auto packed = mergedoc::Document::pack(batches);
        if (!packed) return warn("cannot encode changes for " + name_ + ": " + packed.error().message);
        records = mergedoc::log::encode_record(packed.value());
    }
    for (const auto& v : views) {  // after the changes it shows
        const auto view_record = mergedoc::log::encode_record(v);
        records.insert(records.end(), view_record.begin(), view_record.end());
    }
    const fs::path path = folder_ / name_;
    std::string err = posix::write_all(fd_.get(), records.data(), records.size(), path);
    if (err.empty()) err = posix::fsync_fd(fd_.get(), path);
    if (err.empty()) {
        size_ += records.size();
        write_failed_ = false;
        return;
    }
    // Cut a partial record off so that later appends stay readable, and have every
    // change of ours written again into a fresh log.
    (void)::ftruncate(fd_.get(), static_cast<off_t>(size_));
    fd_.reset();
    if (!write_failed_) warn(err + " (changes are kept in memory and written again on the next commit)");
    write_failed_ = true;
    std::lock_guard lock(mutex_);
    rewrite_ = true;
}

// The log to append to: ours and in place, else a new one (which needs all our changes).
bool OwnLogWriter::ensure_log(bool fresh) {
    if (fd_.valid() && log_in_place()) return true;
    fd_.reset();
    if (!fresh) {
        // First write is always fresh; otherwise another copy removed our log (it only
        // does that once the log is in a snapshot, e.g. when locks do not reach across a
        // synced folder): every change of ours goes into a new one.
        std::lock_guard lock(mutex_);
        rewrite_ = true;
        return false;
    }
    return create_log();
}

bool OwnLogWriter::create_log() {
    const fs::path tmp = folder_ / (name_ + ".tmp");
    ::unlink(tmp.c_str());  // ours: the name holds our actor id
    posix::Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
    if (!fd.valid()) return warn(posix::errno_text("cannot create change log", tmp)), false;
    // The lock marks the log as live for compaction in other copies; it is taken
    // before the log gets its final name, so no one can see it unlocked.
    if (!posix::try_lock(fd.get())) return warn("cannot lock change log " + tmp.string()), false;
    auto header = reinterpret_cast<const std::uint8_t*>(mergedoc::log::kHeader);
    std::string err = posix::write_all(fd.get(), header, mergedoc::log::kHeaderSize, tmp);
    if (err.empty()) err = posix::fsync_fd(fd.get(), tmp);
    if (err.empty() && ::rename(tmp.c_str(), (folder_ / name_).c_str()) != 0)
        err = posix::errno_text("cannot rename", tmp);
    if (!err.empty()) {
        ::unlink(tmp.c_str());
        return warn(err), false;
    }
    (void)posix::fsync_dir(folder_);
    fd_ = std::move(fd);
    size_ = compacted_size_ = mergedoc::log::kHeaderSize;
    return true;
}

bool OwnLogWriter::log_in_place() const {
    struct stat by_path {}, by_fd {};
    if (::stat((folder_ / name_).c_str(), &by_path) != 0 || ::fstat(fd_.get(), &by_fd) != 0) return false;
    return by_path.st_ino == by_fd.st_ino && by_path.st_dev == by_fd.st_dev;
}

// Rewrites the log as a few large compact records: a new file, locked, written and
// synced, then renamed over the old one, so at every moment one whole log is in place.
void OwnLogWriter::compact_if_grown() {
    if (!fd_.valid() || size_ < kCompactFrom || size_ < 2 * compacted_size_) return;
    std::string err;
    const fs::path path = folder_ / name_;
    auto bytes = posix::read_range(path, 0, size_, err);
    if (!bytes) return;
    auto scan = mergedoc::log::scan(*bytes, 0);
    if (scan.end != mergedoc::log::ScanEnd::Clean) return;  // leave a log we cannot read whole alone
    std::vector<std::uint8_t> out(mergedoc::log::kHeader, mergedoc::log::kHeader + mergedoc::log::kHeaderSize);
    // Views are dropped, but for one that follows the last change: it is still current.
    std::span<const std::uint8_t> last_view;
    if (!scan.payloads.empty() && mergedoc::Document::is_view(scan.payloads.back())) last_view = scan.payloads.back();
    std::erase_if(scan.payloads, [](auto p) { return mergedoc::Document::is_view(p); });
    constexpr std::size_t kPart = 1 << 20;
    for (std::size_t i = 0; i < scan.payloads.size();) {
        std::vector<std::span<const std::uint8_t>> part;
        std::size_t size = 0;
        for (; i < scan.payloads.size() && (part.empty() || size + scan.payloads[i].size() <= kPart); ++i)
            part.push_back(scan.payloads[i]), size += scan.payloads[i].size();
        auto packed = mergedoc::Document::pack(part);
        if (!packed) return;
        auto record = mergedoc::log::encode_record(packed.value());
        out.insert(out.end(), record.begin(), record.end());
    }
    if (!last_view.empty()) {
        auto record = mergedoc::log::encode_record(last_view);
        out.insert(out.end(), record.begin(), record.end());
    }
    const fs::path tmp = folder_ / (name_ + ".tmp");
    ::unlink(tmp.c_str());
    posix::Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
    if (!fd.valid() || !posix::try_lock(fd.get())) return;
    err = posix::write_all(fd.get(), out.data(), out.size(), tmp);
    if (err.empty()) err = posix::fsync_fd(fd.get(), tmp);
    if (err.empty() && ::rename(tmp.c_str(), path.c_str()) != 0) err = posix::errno_text("cannot rename", tmp);
    if (!err.empty()) {
        ::unlink(tmp.c_str());
        return;
    }
    (void)posix::fsync_dir(folder_);
    fd_ = std::move(fd);
    size_ = compacted_size_ = out.size();
}

}  // namespace kesu_ui::persist
