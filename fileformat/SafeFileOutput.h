#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace mirava {

/// A file written beside its final name and put in its place only once it is complete and on disk:
/// a file of that name stays untouched until then, and a write that fails (full disk, removed drive)
/// leaves nothing behind. Every write, the sync and the rename are checked. POSIX file system.
///
/// The data are private: a new file gets mode 0600, a file saved over keeps its mode. A final name
/// that is a symbolic link keeps the link: the file it points to is the one replaced (atomically,
/// in its own folder). The temporary file is hidden, locked while written and named
/// ".NAME.mirava-PID-N.tmp" with NAME shortened so that it never exceeds the folder's name limit;
/// such files left by a program that is gone (killed during a save or an export) are removed at the
/// next save into the folder.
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
    /// Writes all of `bytes` at `offset` of the temporary file; false on any error, after which
    /// nothing more is written and commit fails. Several threads may write different ranges at the
    /// same time (not together with `write`).
    bool writeAt(unsigned long long offset, std::string_view bytes);
    /// Syncs the temporary file to disk and renames it over the final name. False on any error; the
    /// temporary file is then removed and the final name keeps what it had.
    bool commit();
    /// Drops the temporary file.
    void discard();

    /// The temporary file, once open() succeeded (empty otherwise). A library that writes files only
    /// by name (HDF5, a printer's PDF) writes there, truncating it but keeping the file itself (its
    /// mode and lock); commit() then syncs it and gives it the final name.
    const std::string& temporaryPath() const { return m_tempPath; }
    /// The final name, symbolic links followed once open() ran.
    const std::string& path() const { return m_path; }

    /// True when both names reach the same existing file (links followed; a hard link is the same
    /// file too): device and inode compared.
    static bool sameFile(const std::string& a, const std::string& b);

    /// True when a file written to `out` would take the place of `file`: both reach the same
    /// existing file (sameFile), or both name the same place in the same folder once symbolic links
    /// are followed (a file not made yet). The one test of every writer that must spare its inputs.
    static bool replaces(const std::string& out, const std::string& file);

    /// The errno of the first failure, 0 when none.
    int error() const { return m_error.load(); }

    /// Removes the temporary files of saves whose program is gone from a folder (those of this
    /// program's earlier versions, "NAME.csv.tmpPID-N" and "NAME.snirf.tmpPID-N", too). Only regular files of this user whose
    /// process no longer exists and that nobody holds locked go.
    static void removeStaleTemporaries(const std::string& folder);

    /// Waits until the files replaced by commits so far are let go. A replaced file is freed on
    /// another thread after the rename (freeing a big file takes about as long as writing it);
    /// callers that time or count what the system does can wait for it.
    static void waitForReleases();

private:
    bool fail();

    std::string m_path;
    std::string m_tempPath;
    int m_fd = -1;
    std::atomic<int> m_error{0};
    long long m_written = 0;       ///< bytes in the temporary file
    long long m_writebackFrom = 0; ///< start of the bytes whose writeback has not been started
};

} // namespace mirava
