#include "fileformat/SafeFileOutput.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <condition_variable>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirava {

namespace {

// Writeback is started every this many bytes, so the disk works while the rest is formatted and the
// final sync has little left to wait for.
constexpr off_t kWritebackStep = off_t{8} << 20;

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a chain of symbolic links ends at (the path itself when it is none). A link that points
// nowhere yet names the file to create.
std::string followLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0) return path;
        target.resize(static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : folderOf(path) + "/" + target;
    }
    return path;
}

constexpr std::string_view kMarker = ".mirava-";
constexpr std::string_view kTempEnd = ".tmp";

// The owner's process id of a temporary file of ours, or 0 when the name is not one:
// ".NAME.mirava-PID-N.tmp", or "NAME.csv.tmpPID-N" and "NAME.snirf.tmpPID-N" of the earlier
// versions.
long ownerOf(std::string_view name) {
    const auto digits = [](std::string_view t) {
        return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    std::string_view pid, n;
    if (name.starts_with('.') && name.ends_with(kTempEnd)) {
        const std::size_t at = name.rfind(kMarker);
        if (at == std::string_view::npos) return 0;
        const std::string_view tail = name.substr(at + kMarker.size(), name.size() - at - kMarker.size() - kTempEnd.size());
        const std::size_t dash = tail.find('-');
        if (dash == std::string_view::npos) return 0;
        pid = tail.substr(0, dash);
        n = tail.substr(dash + 1);
    } else {
        std::string_view tail;
        for (const std::string_view old : {std::string_view(".csv.tmp"), std::string_view(".snirf.tmp")})
            if (const std::size_t at = name.rfind(old); at != std::string_view::npos) tail = name.substr(at + old.size());
        if (tail.empty()) return 0;
        const std::size_t dash = tail.find('-');
        if (dash == std::string_view::npos) return 0;
        pid = tail.substr(0, dash);
        n = tail.substr(dash + 1);
    }
    if (!digits(pid) || !digits(n) || pid.size() > 9) return 0;
    return std::stol(std::string(pid));
}

// ".NAME.mirava-PID-N.tmp" within the folder's name limit; NAME is cut at a character boundary.
std::string temporaryName(const std::string& folder, const std::string& name, int attempt) {
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = 255;
    const std::string tail = std::string(kMarker) + std::to_string(::getpid()) + "-" + std::to_string(attempt) +
                             std::string(kTempEnd);
    std::size_t keep = name.size();
    const auto room = static_cast<std::size_t>(limit) - 1 - tail.size();
    if (keep > room) {
        keep = room;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    }
    return "." + name.substr(0, keep) + tail;
}

// Files replaced by a save whose last reference is dropped on a thread of their own.
struct Releases {
    std::mutex mutex;
    std::condition_variable done;
    int pending = 0;
};

// Never destroyed: a release may still run while the program exits.
Releases& releases() {
    static auto* r = new Releases;
    return *r;
}

// Closes fd, the last reference to a file replaced by a rename, on another thread: dropping a big
// file's pages and blocks takes about as long as writing them, and the saved file is complete
// without it.
void closeInBackground(int fd) {
    Releases& r = releases();
    {
        const std::lock_guard lock(r.mutex);
        ++r.pending;
    }
    auto release = [fd, &r] {
        ::close(fd);
        const std::lock_guard lock(r.mutex);
        --r.pending;
        r.done.notify_all();
    };
    try {
        std::thread(release).detach();
    } catch (const std::system_error&) {
        release();
    }
}

} // namespace

void SafeFileOutput::waitForReleases() {
    Releases& r = releases();
    std::unique_lock lock(r.mutex);
    r.done.wait(lock, [&] { return r.pending == 0; });
}

void SafeFileOutput::removeStaleTemporaries(const std::string& folder) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const long pid = ownerOf(e->d_name);
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue; // its program lives
        const std::string path = folder + "/" + e->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st{};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(d);
}

bool SafeFileOutput::sameFile(const std::string& a, const std::string& b) {
    struct stat sa{}, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

namespace {

// The place a name ends at: its links followed, its folder without links or "." and "..".
std::string placeOf(const std::string& path) {
    const std::string target = followLinks(path);
    const std::string name = nameOf(target);
    char* folder = ::realpath(folderOf(target).c_str(), nullptr);
    if (!folder) return target;
    std::string place(folder);
    std::free(folder);
    if (name == "." || name == "..") return place + "/" + name;
    return (place == "/" ? place : place + "/") + name;
}

} // namespace

bool SafeFileOutput::replaces(const std::string& out, const std::string& file) {
    if (out.empty() || file.empty()) return false;
    return sameFile(out, file) || placeOf(out) == placeOf(file);
}

SafeFileOutput::SafeFileOutput(std::string path) : m_path(std::move(path)) {}

SafeFileOutput::~SafeFileOutput() {
    discard();
}

bool SafeFileOutput::fail() {
    int none = 0;
    m_error.compare_exchange_strong(none, errno != 0 ? errno : EIO);
    discard();
    return false;
}

bool SafeFileOutput::open() {
    // Saving onto a link replaces the file it points to and keeps the link.
    m_path = followLinks(m_path);
    // Whatever comes of this output, temporaries of outputs killed before are cleared from its folder.
    const std::string folder = folderOf(m_path);
    removeStaleTemporaries(folder);
    struct stat existing {};
    const bool exists = ::stat(m_path.c_str(), &existing) == 0;
    if (exists && (S_ISDIR(existing.st_mode) || !S_ISREG(existing.st_mode) || ::access(m_path.c_str(), W_OK) != 0)) {
        m_error = S_ISDIR(existing.st_mode) ? EISDIR : S_ISREG(existing.st_mode) ? EACCES : EINVAL;
        return false;
    }
    const std::string name = nameOf(m_path);
    // A fresh hidden name beside the final one, private from the start.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_tempPath = folder + "/" + temporaryName(folder, name, attempt);
        m_fd = ::open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0 && errno != EEXIST) break;
    }
    if (m_fd < 0) {
        m_error = errno;
        m_tempPath.clear();
        return false;
    }
    // Locked while it is written, so no other program takes it for a stale one.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    // The replaced file keeps its permissions.
    if (exists) ::fchmod(m_fd, existing.st_mode & 07777);
    return true;
}

bool SafeFileOutput::write(std::string_view bytes) {
    if (m_fd < 0) return false;
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail();
        bytes.remove_prefix(static_cast<std::size_t>(n));
        m_written += n;
    }
    if (m_written - m_writebackFrom >= kWritebackStep) {
        // Only a hint: errors show at the sync in commit.
        ::sync_file_range(m_fd, m_writebackFrom, m_written - m_writebackFrom, SYNC_FILE_RANGE_WRITE);
        m_writebackFrom = m_written;
    }
    return true;
}

bool SafeFileOutput::writeAt(unsigned long long offset, std::string_view bytes) {
    if (m_fd < 0 || m_error.load() != 0) return false;
    const auto end = static_cast<off_t>(offset + bytes.size());
    auto at = static_cast<off_t>(offset);
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(m_fd, bytes.data(), bytes.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Kept for commit, which drops the file: other threads may still be writing to it.
            int none = 0;
            m_error.compare_exchange_strong(none, n < 0 && errno != 0 ? errno : EIO);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    // The write that completes a step of kWritebackStep starts the writeback of that step (only a
    // hint: errors show at the sync in commit).
    if (end / kWritebackStep != static_cast<off_t>(offset) / kWritebackStep)
        ::sync_file_range(m_fd, (end / kWritebackStep - 1) * kWritebackStep, kWritebackStep, SYNC_FILE_RANGE_WRITE);
    return true;
}

bool SafeFileOutput::commit() {
    if (m_fd < 0) return false;
    if (m_error.load() != 0) {
        discard();
        return false;
    }
    // A library that wrote by name must have written into this very file (not a new one it put in
    // its place).
    struct stat held{}, named{};
    if (::fstat(m_fd, &held) != 0 || ::lstat(m_tempPath.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
        held.st_dev != named.st_dev) {
        errno = EIO;
        return fail();
    }
    // A removed drive or a full disk may first show at the sync or the close.
    if (::fsync(m_fd) != 0) return fail();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) return fail();
    // The file replaced is held until the rename is done, so that the rename does not wait for it
    // to be freed; the hold is let go on another thread.
    const int replaced = ::open(m_path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        const int e = errno;
        if (replaced >= 0) ::close(replaced);
        errno = e;
        return fail();
    }
    m_tempPath.clear();
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(folderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    if (replaced >= 0) closeInBackground(replaced);
    return true;
}

void SafeFileOutput::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

} // namespace mirava
