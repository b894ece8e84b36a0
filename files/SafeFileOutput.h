#pragma once

#include <string>
#include <string_view>

namespace mirava {

/// A file written beside its final name and put in its place only once it is complete and on disk:
/// a file of that name stays untouched until then, and a write that fails (full disk, removed drive)
/// leaves nothing behind. Every write, the sync and the rename are checked. POSIX file system.
class SafeFileOutput {
public:
    /// `path` is the final name (file system encoding).
    explicit SafeFileOutput(std::string path);
    /// Discards a file that was not committed.
    ~SafeFileOutput();
    SafeFileOutput(const SafeFileOutput&) = delete;
    SafeFileOutput& operator=(const SafeFileOutput&) = delete;

    /// Creates the temporary file in the folder of the final name. False when it cannot be created,
    /// or when the final name is a folder or a file that may not be written.
    bool open();
    /// Appends all of `bytes`; false on any error, after which nothing more is written.
    bool write(std::string_view bytes);
    /// Syncs the temporary file to disk and renames it over the final name. False on any error; the
    /// temporary file is then removed and the final name keeps what it had.
    bool commit();
    /// Drops the temporary file.
    void discard();

    /// The errno of the first failure, 0 when none.
    int error() const { return m_error; }

private:
    bool fail();

    std::string m_path;
    std::string m_tempPath;
    int m_fd = -1;
    int m_error = 0;
    long long m_written = 0;       ///< bytes in the temporary file
    long long m_writebackFrom = 0; ///< start of the bytes whose writeback has not been started
};

} // namespace mirava
