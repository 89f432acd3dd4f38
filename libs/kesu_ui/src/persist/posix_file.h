#pragma once
// Thin POSIX helpers for the workspace folder: whole writes, reads of a byte range,
// durable renames and advisory locks. Errors come back as text.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kesu_ui::persist::posix {

// An owned file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) reset(o.release());
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

std::string errno_text(const std::string& what, const std::filesystem::path& path);

// Empty string on success, else the error text.
std::string write_all(int fd, const std::uint8_t* data, std::size_t size, const std::filesystem::path& path);
std::string fsync_fd(int fd, const std::filesystem::path& path);
// How many fsync calls (files and folders) the calling thread has made.
std::uint64_t fsync_calls_on_this_thread();
std::string fsync_dir(const std::filesystem::path& dir);

// Bytes [offset, offset+size) of the file; nullopt with `error` set when unreadable
// (ENOENT leaves `error` empty: the file went away). Only a regular file is read: the
// open never blocks and never follows a symbolic link, so a FIFO or a device in the
// folder is an error instead of a hang.
// `inode`, when given, receives the inode of the file actually read.
std::optional<std::vector<std::uint8_t>> read_range(const std::filesystem::path& path, std::uint64_t offset,
                                                    std::uint64_t size, std::string& error,
                                                    std::uint64_t* inode = nullptr);
std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path, std::string& error);

// An exclusive advisory lock; true when taken without waiting.
bool try_lock(int fd);
// Opens an existing file and takes its lock; an invalid Fd when another process holds it
// (or the file is gone).
Fd open_locked(const std::filesystem::path& path);

struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    bool regular = true;
    std::uint64_t inode = 0;  // a file renamed over this one (a rewritten log) has another
    bool operator==(const FileStamp&) const = default;
};
// Size and modification time of the entry itself (a link is not followed).
std::optional<FileStamp> stamp(const std::filesystem::path& path);

// Moves `name` out of the way into `folder`/damaged/ as "<name>.<UTC time>", keeping its
// bytes; empty on success, else the error text.
std::string set_aside(const std::filesystem::path& folder, const std::string& name);

}  // namespace kesu_ui::persist::posix
