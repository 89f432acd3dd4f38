/*
 * POSIX helpers that report failure as error text instead of throwing. Writes and fsyncs retry on
 * EINTR, and fsyncs are counted per thread. Reads open without following links or blocking and
 * accept only regular files. set_aside moves a damaged file into a timestamped name under a
 * subfolder by linking and then unlinking, and syncs both folders. Fd closes its descriptor on
 * reset and on destruction, so each early return below releases whatever it opened.
 */
#include "posix_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace kesu_ui::persist::posix {

void Fd::reset(int fd) {
    // The held descriptor is closed before the new one is stored, so replacing one does not leak
    // it.
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

std::string errno_text(const std::string& what, const std::filesystem::path& path) {
    // strerror reads errno at call time, so this must be called before anything else can change
    // errno.
    return what + " " + path.string() + ": " + std::strerror(errno);
}

std::string write_all(int fd, const std::uint8_t* data, std::size_t size, const std::filesystem::path& path) {
    while (size > 0) {
        // write may accept fewer bytes than asked, so the loop advances past what was written. For
        // example, with 10 bytes, a return of 4 leads to a second call for the remaining 6
        // starting at data+4.
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno_text("cannot write", path);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

namespace {
// Thread-local, so a thread can count its own syncs without other threads adding to the number.
thread_local std::uint64_t fsync_calls = 0;
}

std::uint64_t fsync_calls_on_this_thread() { return fsync_calls; }

std::string fsync_fd(int fd, const std::filesystem::path& path) {
    // Counted before the call, so a failed sync still counts.
    ++fsync_calls;
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno_text("cannot sync", path);
    }
    return {};
}

std::string fsync_dir(const std::filesystem::path& dir) {
    // Syncing the folder itself makes a name added to or removed from it durable.
    Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return errno_text("cannot open folder", dir);
    return fsync_fd(fd.get(), dir);
}

std::optional<std::vector<std::uint8_t>> read_range(const std::filesystem::path& path, std::uint64_t offset,
                                                    std::uint64_t size, std::string& error, std::uint64_t* inode) {
    error.clear();
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!fd.valid()) {
        if (errno == ELOOP) error = "skipped " + path.string() + ": a symbolic link, not a regular file";
        else if (errno != ENOENT) error = errno_text("cannot open", path);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        error = errno_text("cannot read", path);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "skipped " + path.string() + ": not a regular file";
        return std::nullopt;
    }
    // The inode comes from the opened descriptor, not the path, so it belongs to the bytes
    // actually read even if the path is replaced meanwhile.
    if (inode) *inode = static_cast<std::uint64_t>(st.st_ino);
    // The length comes from the caller, not from st_size. If the file is shorter, for example 60
    // bytes when 100 were asked, pread returns 0 after 60 and the result is trimmed to 60.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::pread(fd.get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno_text("cannot read", path);
            return std::nullopt;
        }
        if (n == 0) break;  // shrank meanwhile; keep what is there
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return out;
}

std::optional<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path, std::string& error) {
    // lstat does not follow a link, and read_range then reports a link as skipped. A missing file
    // leaves error empty. Bytes added after the stamp are not read.
    auto st = stamp(path);
    if (!st) {
        error.clear();
        return std::nullopt;
    }
    return read_range(path, 0, st->size, error);
}

bool try_lock(int fd) {
    // With LOCK_NB a held lock fails at once instead of waiting. Only EINTR is retried.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

Fd open_locked(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    // When the lock is not taken, the opened Fd goes out of scope here and closes the file.
    if (!fd.valid() || !try_lock(fd.get())) return Fd{};
    return fd;
}

std::optional<FileStamp> stamp(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    // The modification time is packed into nanoseconds, so 2 seconds plus 5 nanoseconds becomes
    // 2000000005.
    return FileStamp{static_cast<std::uint64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_ino)};
}

std::string set_aside(const std::filesystem::path& folder, const std::string& name) {
    const std::filesystem::path dir = folder / "damaged";
    // EEXIST is accepted so that every set-aside shares the one folder.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno_text("cannot create", dir);
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    ::gmtime_r(&now, &tm);
    // The format yields 16 characters, for example 20240101T000000Z, which fits in the 32-byte
    // buffer.
    std::strftime(when, sizeof when, "%Y%m%dT%H%M%SZ", &tm);
    std::filesystem::path target = dir / (name + "." + when);
    // Never replace an earlier one set aside under the same name in the same second.
    for (int n = 1; ::link((folder / name).c_str(), target.c_str()) != 0; ++n) {
        if (errno != EEXIST || n > 1000) return errno_text("cannot move aside", folder / name);
        target = dir / (name + "." + when + "-" + std::to_string(n));
    }
    // The link comes before the unlink, so the bytes are never absent from both names. If the
    // unlink fails, the copy stays in damaged.
    if (::unlink((folder / name).c_str()) != 0) return errno_text("cannot move aside", folder / name);
    (void)fsync_dir(dir);
    return fsync_dir(folder);
}

}  // namespace kesu_ui::persist::posix
