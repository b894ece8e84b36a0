#include "files/SafeFileOutput.h"

#include <cerrno>
#include <fcntl.h>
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

} // namespace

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
    struct stat existing {};
    const bool exists = ::stat(m_path.c_str(), &existing) == 0;
    if (exists && (S_ISDIR(existing.st_mode) || ::access(m_path.c_str(), W_OK) != 0)) {
        m_error = S_ISDIR(existing.st_mode) ? EISDIR : EACCES;
        return false;
    }
    // A fresh name beside the final one; 0666 lets the umask decide, as for any new file.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_tempPath = m_path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        m_fd = ::open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST) break;
    }
    if (m_fd < 0) {
        m_error = errno;
        m_tempPath.clear();
        return false;
    }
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
