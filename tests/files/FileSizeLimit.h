#pragma once

#include <csignal>
#include <sys/resource.h>

namespace mirava::test {

/// While it lives, every write beyond `bytes` of a file fails with EFBIG, the way a full disk fails
/// with ENOSPC: a real failing write on a real file system, without a mount.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // The kernel signals the process as well as failing the write; the write's error is enough.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace mirava::test
