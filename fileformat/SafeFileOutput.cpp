#include "fileformat/SafeFileOutput.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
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
// ".NAME.mirava-PID-N.tmp", or "NAME.csv.tmpPID-N" of the earlier versions.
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
        const std::size_t at = name.rfind(".csv.tmp");
        if (at == std::string_view::npos) return 0;
        const std::string_view tail = name.substr(at + 8);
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

} // namespace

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

SafeFileOutput::SafeFileOutput(std::string path) : m_path(std::move(path)) {}

SafeFileOutput::~SafeFileOutput() {
    discard();
}

bool SafeFileOutput::fail() {
    if (m_error == 0) m_error = errno != 0 ? errno : EIO;
    discard();
    return false;
}

bool SafeFileOutput::open() {
    // Saving onto a link replaces the file it points to and keeps the link.
    m_path = followLinks(m_path);
    struct stat existing {};
    const bool exists = ::stat(m_path.c_str(), &existing) == 0;
    if (exists && (S_ISDIR(existing.st_mode) || !S_ISREG(existing.st_mode) || ::access(m_path.c_str(), W_OK) != 0)) {
        m_error = S_ISDIR(existing.st_mode) ? EISDIR : S_ISREG(existing.st_mode) ? EACCES : EINVAL;
        return false;
    }
    const std::string folder = folderOf(m_path);
    removeStaleTemporaries(folder);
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

bool SafeFileOutput::commit() {
    if (m_fd < 0) return false;
    // A removed drive or a full disk may first show at the sync or the close.
    if (::fsync(m_fd) != 0) return fail();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) return fail();
    if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0) return fail();
    m_tempPath.clear();
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(folderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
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
