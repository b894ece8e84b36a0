#pragma once

#include "record/MeasurementRecord.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mirava {

/// What kind of acquisition a journal belongs to.
enum class JournalKind : std::uint8_t { RealMode = 1, Readout = 2 };

/// Which event list an event entry belongs to.
enum class JournalEventList : std::uint8_t { User = 0, Sensor0 = 1, Sensor1 = 2 };

/// Layout of the journal file. Native byte order: a journal is read back only on the machine that
/// wrote it; the header's byte-order word refuses any other.
namespace journal {
inline constexpr std::array<char, 8> kMagic = {'M', 'I', 'R', 'A', 'V', 'A', 'J', 'N'};
inline constexpr std::uint32_t kVersion = 2; ///< 2 added event labels; version 1 reads too
inline constexpr std::uint32_t kByteOrder = 0x01020304;
inline constexpr std::size_t kHeaderSize = 64;
inline constexpr std::size_t kEntrySize = 80;
inline constexpr std::size_t kDeviceNumberSize = 20;

/// Makes every checksum and running number of a journal image right again (the header's and
/// those of all whole entries), whatever the bytes hold. For tests and fuzzing, which want to
/// reach the entries behind the checks.
void seal(std::uint8_t* data, std::size_t size);
} // namespace journal

/// A journal in the journal folder whose program is gone: nobody held its lock when it was found.
/// The object holds that lock itself until it is destroyed or handed to RecoveryJournal::adopt, so
/// no other program offers the same journal meanwhile.
class LeftJournal {
public:
    LeftJournal() = default;
    LeftJournal(std::string path, std::int64_t modifiedNs, int lockFd, int error)
        : m_path(std::move(path)), m_modifiedNs(modifiedNs), m_lockFd(lockFd), m_error(error) {}
    LeftJournal(LeftJournal&& o) noexcept { *this = std::move(o); }
    LeftJournal& operator=(LeftJournal&& o) noexcept;
    LeftJournal(const LeftJournal&) = delete;
    LeftJournal& operator=(const LeftJournal&) = delete;
    ~LeftJournal();

    const std::string& path() const { return m_path; }
    std::int64_t modifiedNs() const { return m_modifiedNs; }
    /// errno of the failed open or lock; 0 when the journal can be read.
    int error() const { return m_error; }
    /// Gives up the lock (the caller takes it over).
    int releaseLock();

private:
    std::string m_path;
    std::int64_t m_modifiedNs = 0;
    int m_lockFd = -1;
    int m_error = 0;
};

/// A journal file name of its own for a running program: "recovery-<time>-<pid>-<random>.journal".
std::string newJournalFileName();

/// Creates the journal folder (and its parents) and gives it mode 0700. Returns 0, or the errno of
/// what failed.
int prepareJournalFolder(const std::string& folder);

/// Most journals findLeftJournals holds at once (each holds an open file for its lock).
inline constexpr std::size_t kMostLeftJournals = 100;

/// The journals in a folder ("recovery*.journal") whose programs are gone, newest first, at most
/// `most` of them (the newest; the others are found once these are dealt with). A journal that a
/// running program holds is left out; one that cannot be opened is listed with its error.
std::vector<LeftJournal> findLeftJournals(const std::string& folder, std::size_t most = kMostLeftJournals);

/// Appends what a running acquisition stores (settings, samples, event marks) to a crash-recovery
/// journal: a 64-byte header, then fixed 80-byte entries, each with its own checksum, so a
/// truncated or damaged tail costs only the entries it touches. Entries are collected in a fixed
/// buffer; `flush` hands them to the operating system (call it at least once a second), and
/// `requestSync` asks a background thread to force them to disk so the UI thread never waits on
/// the disk. Nothing here allocates per sample. A write error stops journaling (see failed()) and
/// never disturbs the measurement.
class RecoveryJournal {
public:
    RecoveryJournal();
    ~RecoveryJournal();
    RecoveryJournal(const RecoveryJournal&) = delete;
    RecoveryJournal& operator=(const RecoveryJournal&) = delete;

    /// Creates (or replaces) the journal file and writes its header. False when it cannot (errno
    /// in error()). The file is created under a temporary name, locked and only then given its
    /// name, so another program never sees it unlocked; it is never reached through a symbolic
    /// link. The lock is held until remove(), another open or adopt, or the end of the program.
    bool open(const std::string& path, JournalKind kind, DateTime created);
    bool isOpen() const { return m_fd >= 0; }
    bool failed() const { return m_failed; }
    /// errno of the failure that stopped journaling.
    int error() const { return m_error; }
    const std::string& path() const { return m_path; }

    /// Records the record's settings (channel count, indexes, thickness, device numbers, stored
    /// count). Written at the start and whenever they change (a readout header).
    void writeSettings(const MeasurementRecord& r);
    /// Records one stored sample of a channel.
    void writeSample(int ch, const SampleRecord& s);
    /// Records one event mark.
    void writeEvent(JournalEventList list, std::int32_t index);
    /// Records the label of a user event mark (after its writeEvent); an invalid label is not written.
    void writeEventLabel(const EventNote& note);

    /// Writes the buffered entries to the operating system.
    void flush();
    /// Flushes, then lets the background thread force the file to disk.
    void requestSync();
    /// Flushes, forces to disk and stops writing; the file stays (a crash or a kill leaves it too)
    /// and stays locked while this program runs.
    void close();
    /// Closes and deletes the file: the record was saved or given up.
    void remove();
    /// Takes charge of a left journal without writing to it (a recovered record), keeping its
    /// lock, so that remove() deletes it once the record is saved.
    void adopt(LeftJournal&& left);

    /// Bytes of entries written to the operating system so far, header included.
    std::uint64_t bytesWritten() const { return m_written; }

private:
    void put(std::uint8_t type, std::uint8_t channel, const void* payload, std::size_t size);
    void writeAll(const std::uint8_t* p, std::size_t n);
    void syncLoop();
    void releaseLock();

    int m_fd = -1;
    int m_lockFd = -1; ///< the file of m_path, held open for its lock once writing stopped
    bool m_failed = false;
    int m_error = 0;
    std::string m_path;
    std::uint64_t m_written = 0;
    static constexpr std::size_t kBufferEntries = 512;
    std::array<std::uint8_t, kBufferEntries * journal::kEntrySize> m_buffer{};
    std::size_t m_used = 0;

    std::thread m_syncThread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_syncWanted = false;
    bool m_stop = false;
    int m_syncFd = -1;
};

/// What reading a journal found.
struct JournalContents {
    enum class Status { Ok, Missing, NotAJournal, OtherVersion, Unreadable };
    Status status = Status::Missing;
    JournalKind kind = JournalKind::RealMode;
    DateTime created = 0.0;
    /// Whole entries recovered; whole entries that were damaged (or held what no acquisition
    /// stores) and were skipped; whether the file ended in a partial entry (a write cut short).
    std::uint64_t entries = 0;
    std::uint64_t lostEntries = 0;
    bool damagedTail = false;
    /// Samples recovered per channel (kept even where the record's buffer was full).
    std::array<std::uint64_t, kMaxChannels> samples{};
    /// errno when the file could not be opened or read.
    int error = 0;
};

/// Rebuilds the record from a journal: settings, samples in order (through the record's own
/// append, so counts, times, gap and capacity flags come out as during the acquisition) and event
/// marks. An entry that fails its checksum or its running number, or holds a value the acquisition
/// cannot have stored (a channel count other than 1 or 2, a time or value that is not finite or out
/// of range, an index outside the buffer) is skipped and counted as lost; reading goes on at the
/// next entry, so one damaged entry costs only itself. A partial entry at the end is dropped. A
/// symbolic link is not followed. The record is left finished and unsaved when any sample was recovered.
JournalContents readJournal(const std::string& path, MeasurementRecord& record);

/// Only looks at the header: is there a journal of this version at path?
JournalContents probeJournal(const std::string& path);

/// What a list of journals shows of one: its header (status, kind, created) and the samples per
/// channel its entries hold (counted from their type, without checking them).
JournalContents summarizeJournal(const std::string& path);

/// Puts a journal aside under "<path>.damaged" (a free name "<path>.damaged-N" when taken), where no
/// recovery looks: its damaged entries may still be rescued by hand. Returns the new name, empty when
/// it could not be renamed.
std::string keepJournalAside(const std::string& path);

} // namespace mirava
