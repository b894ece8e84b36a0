/*
 * Writes a measurement to disk entry by entry and rebuilds a MeasurementRecord from such a file
 * later. The write methods go through put(), which numbers and checksums each entry in a buffer;
 * flush() hands the buffer to the system, and requestSync() also has a background thread push it
 * to disk. A file lock, held on past close(), marks a journal as belonging to a running program.
 * findLeftJournals() takes that lock on the files it can open, and adopt() passes it on.
 * readJournal() replays entries in file order, so settings must precede samples, events and
 * labels.
 */
#include "record/RecoveryJournal.h"

#include "record/IndexTables.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace mirava {

namespace {

using namespace journal;

// These values are stored in the file, so they must not be renumbered. None is 0, so an entry
// filled with zeros matches no type.
enum EntryType : std::uint8_t { kSettings = 1, kSample = 2, kEvent = 3, kEventLabel = 4 };

// The first version had no event labels; its journals read as they always did.
constexpr std::uint32_t kFirstVersion = 1;

// Entry: crc32 (of bytes 4..79), type, channel, 2 reserved, sequence number, 4 reserved, 64 payload.
constexpr std::size_t kEntryHead = 16;
constexpr std::size_t kPayload = kEntrySize - kEntryHead;
// Samples are copied to and from the file as raw memory, so a change to SampleRecord's size
// changes the file format and must stop the build here.
static_assert(sizeof(SampleRecord) == kPayload);

// Fills a whole payload and is stored byte for byte, so the order and size of its fields are part
// of the file format.
struct SettingsPayload {
    std::uint8_t channelCount, rateIndex, accRangeIndex, gyrRangeIndex;
    std::int32_t storedCount;
    double thickness[kMaxChannels];
    char device[kMaxChannels][kDeviceNumberSize];
};
static_assert(sizeof(SettingsPayload) == kPayload);

// Takes 8 of the 64 payload bytes; put() fills the other 56 with zeros, so the checksum covers
// known values.
struct EventPayload {
    std::uint8_t list;
    std::uint8_t pad[3];
    std::int32_t index;
};

// A remote mark's arrival time the events file can hold: a four-digit year from 1900 on, as its
// "yyyy-MM-ddTHH:mm:ss.zzz" has. A damaged journal may hold any other number.
bool isSidecarArrival(std::int64_t ms) {
    // Both limits are computed once, on the first call. They are dereferenced unchecked, which
    // relies on encodeDateTime() accepting these two constant dates.
    static const std::int64_t first = toMilliseconds(*encodeDateTime({1900, 1, 1, 0, 0, 0, 0}));
    static const std::int64_t last = toMilliseconds(*encodeDateTime({9999, 12, 31, 23, 59, 59, 999}));
    return ms >= first && ms <= last;
}

// One part of an event label (a label takes up to three parts, in order, right after each other).
struct LabelPayload {
    // The mark's index, source and arrival time are repeated in each part; the reader takes source
    // and time from part 0 and uses index and parts to check that later parts belong to the same
    // label.
    std::int32_t index;
    std::uint8_t source, part, parts, length;
    std::int64_t arrivalMs;
    char text[48];
};
static_assert(sizeof(LabelPayload) == kPayload);
// Three parts hold 3 * 48 = 144 bytes. If the longest label grew beyond that, writeEventLabel()
// would produce a part count that the reader refuses.
static_assert(3 * sizeof(LabelPayload::text) >= kMaxEventLabelBytes);

// Header: magic, version, byte order, header size, entry size, kind, 3 pad, created, 20 reserved,
// crc32 of the bytes before it.
struct Header {
    // The fields are laid out so that no hidden padding arises: 8 + 16 + 4 + 4 + 8 + 16 + 4 + 4 =
    // 64 bytes, with created at offset 32. The checksum sits at offset 60 and covers bytes 0 to
    // 59.
    char magic[8];
    std::uint32_t version, byteOrder, headerSize, entrySize;
    std::uint8_t kind, pad[3];
    std::uint32_t reserved0;
    double created;
    std::uint8_t reserved[16];
    std::uint32_t reserved1;
    std::uint32_t crc;
};
static_assert(sizeof(Header) == kHeaderSize);

// Table for the common reflected CRC-32, built at compile time. Each entry is the result of
// shifting one byte value through eight bits: 128 shifts down to 1 in seven steps, and the eighth
// gives t[128] = 0xEDB88320.
struct CrcTable {
    std::uint32_t t[256];
    constexpr CrcTable() : t{} {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
    }
};
constexpr CrcTable kCrc;

// Starts from all ones and inverts the result, so leading zero bytes also change the checksum.
// Writer and reader share this function; changing it makes existing journals unreadable.
std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) c = kCrc.t[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Copies instead of casting the pointer, which would break the aliasing rules. The value is read
// in the machine's own byte order, which readHeader() has already compared with the file's.
std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

// Recomputes the checksums and running numbers of a whole journal image in memory. Data shorter
// than a header is left as it is, and so is an incomplete last entry: 64 + 2 * 80 + 30 = 254 bytes
// get the header and two entries sealed.
void journal::seal(std::uint8_t* data, std::size_t size) {
    if (size >= kHeaderSize) {
        const std::uint32_t crc = crc32(data, offsetof(Header, crc));
        std::memcpy(data + offsetof(Header, crc), &crc, 4);
    }
    for (std::size_t i = 0; kHeaderSize + (i + 1) * kEntrySize <= size; ++i) {
        std::uint8_t* e = data + kHeaderSize + i * kEntrySize;
        const auto seq = static_cast<std::uint32_t>(i);
        // The number goes in before the checksum is taken, because the checksum covers bytes 4 to
        // 79 and the number lies at 8 to 11.
        std::memcpy(e + 8, &seq, 4);
        const std::uint32_t crc = crc32(e + 4, kEntrySize - 4);
        std::memcpy(e, &crc, 4);
    }
}

// The descriptor carries the lock and has exactly one owner: the source is left with -1, so its
// destructor does not close what was moved. The check for self-assignment keeps an object from
// closing its own descriptor. Sorting the list of journals relies on these moves.
LeftJournal& LeftJournal::operator=(LeftJournal&& o) noexcept {
    if (this != &o) {
        if (m_lockFd >= 0) ::close(m_lockFd);
        m_path = std::move(o.m_path);
        m_modifiedNs = o.m_modifiedNs;
        m_error = o.m_error;
        m_lockFd = std::exchange(o.m_lockFd, -1);
    }
    return *this;
}

LeftJournal::~LeftJournal() {
    if (m_lockFd >= 0) ::close(m_lockFd);
}

// Gives the descriptor, and with it the lock, to the caller, who must now close it.
int LeftJournal::releaseLock() { return std::exchange(m_lockFd, -1); }

// Time, process id, a random number and a counter within the process keep names apart, even for
// two journals begun in the same millisecond. The "recovery" start and ".journal" end must match
// the filter in findLeftJournals().
std::string newJournalFileName() {
    static std::atomic<unsigned> serial{0};
    std::random_device rd;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    char buf[96];
    std::snprintf(buf, sizeof buf, "recovery-%lld-%ld-%08x%u.journal", static_cast<long long>(now),
                  static_cast<long>(::getpid()), rd(), serial++);
    return buf;
}

// Returns 0 or an errno value. Errors from creating the parent folders are not looked at, since
// the mkdir() below then fails and reports the reason.
int prepareJournalFolder(const std::string& folder) {
    std::error_code ec;
    const std::filesystem::path p(folder);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    // An existing folder with wider rights, such as 0755, is narrowed to 0700 so that only its
    // owner can enter it.
    if ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return errno;
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return errno;
    return 0;
}

// Returns the journals no running program holds, newest first. Each one opened comes back locked,
// so no other program can take it while the LeftJournal lives. One that could not be opened comes
// back with descriptor -1 and its error, and also counts towards `most`.
std::vector<LeftJournal> findLeftJournals(const std::string& folder, std::size_t most) {
    std::vector<LeftJournal> found;
    // The names first, newest first by their times, without opening anything: a folder with more
    // journals than a process may hold open is gone through up to `most`.
    struct Candidate {
        std::string path;
        std::int64_t modifiedNs;
    };
    std::vector<Candidate> candidates;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string_view name(e->d_name);
            // The end of the name leaves out the ".new" files of open() and the ".damaged" ones of
            // keepJournalAside().
            if (!name.starts_with("recovery") || !name.ends_with(".journal")) continue;
            std::string path = folder + "/" + std::string(name);
            struct stat st{};
            if (::lstat(path.c_str(), &st) != 0) continue;
            candidates.push_back(
                {std::move(path), static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec});
        }
        ::closedir(d);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modifiedNs > b.modifiedNs; });
    // Each journal found holds a descriptor: a quarter of what the process may have open at most.
    rlimit files{};
    // With a limit of 1024 open files at most 256 journals are held; the inner maximum still
    // allows one when the limit is below 4.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
        most = std::min<std::size_t>(most, std::max<std::size_t>(1, files.rlim_cur / 4));
    for (const Candidate& c : candidates) {
        if (found.size() >= most) break;
        const std::string& path = c.path;
        // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a named pipe from blocking the
        // open before fstat() can turn it away.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // A journal that cannot even be opened is reported; a vanished one (its program
            // removed it meanwhile) is not.
            if (errno != ENOENT) found.emplace_back(path, c.modifiedNs, -1, errno);
            continue;
        }
        struct stat st{};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd); // a running program writes or holds it
            continue;
        }
        // Removed (or replaced) by its program between the listing and the lock: not left.
        struct stat now{};
        // The lock belongs to the opened file, not to its name. Comparing device and inode shows
        // whether the name still leads to the file that was locked.
        if (::stat(path.c_str(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
            ::close(fd);
            continue;
        }
        found.emplace_back(path, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                           fd, 0);
    }
    // Sorted again because the times now come from fstat() after the lock, and a journal may have
    // been written to since it was listed.
    std::stable_sort(found.begin(), found.end(), [](const LeftJournal& a, const LeftJournal& b) {
        return a.modifiedNs() > b.modifiedNs();
    });
    return found;
}

// Returns the new name, or an empty string when the link fails for another reason than a taken
// name or all 1000 names are taken. For "a.journal" the names tried are "a.journal.damaged", then
// "a.journal.damaged-1" and so on.
std::string keepJournalAside(const std::string& path) {
    for (int n = 0; n < 1000; ++n) {
        const std::string aside = path + ".damaged" + (n == 0 ? std::string() : "-" + std::to_string(n));
        // A hard link never replaces a name that exists; the journal's own name goes after it.
        if (::link(path.c_str(), aside.c_str()) == 0) {
            ::unlink(path.c_str());
            return aside;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

RecoveryJournal::RecoveryJournal() = default;

// Leaves the file on disk; only remove() deletes it. Once the lock is gone, findLeftJournals() can
// offer the journal.
RecoveryJournal::~RecoveryJournal() {
    close();
    releaseLock();
}

void RecoveryJournal::releaseLock() {
    if (m_lockFd >= 0) ::close(m_lockFd);
    m_lockFd = -1;
}

// Starts a new journal and its sync thread. On failure m_fd is -1, so later writes do nothing, and
// the lock on the previous journal stays held, because it is released only after the rename has
// succeeded.
bool RecoveryJournal::open(const std::string& path, JournalKind kind, DateTime created) {
    close();
    m_failed = false;
    m_error = 0;
    m_used = 0;
    m_written = 0;
    // Written under a name no reader looks at until it is locked and has its header.
    const std::string fresh = path + ".new";
    ::unlink(fresh.c_str());
    m_fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0 || ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        m_error = errno;
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(fresh.c_str());
        }
        m_fd = -1;
        m_failed = true;
        return false;
    }
    Header h{};
    std::memcpy(h.magic, kMagic.data(), sizeof h.magic);
    h.version = kVersion;
    h.byteOrder = kByteOrder;
    h.headerSize = kHeaderSize;
    h.entrySize = kEntrySize;
    h.kind = static_cast<std::uint8_t>(kind);
    h.created = created;
    h.crc = crc32(reinterpret_cast<const std::uint8_t*>(&h), offsetof(Header, crc));
    // Also brings m_written to the header size, from which put() counts the running numbers.
    writeAll(reinterpret_cast<const std::uint8_t*>(&h), sizeof h);
    if (!m_failed && ::rename(fresh.c_str(), path.c_str()) != 0) {
        m_error = errno;
        m_failed = true;
    }
    if (m_failed) {
        ::close(m_fd);
        ::unlink(fresh.c_str());
        m_fd = -1;
        return false;
    }
    // The journal this program held before (its previous acquisition's, or a recovered one) was
    // replaced or belongs to a record that is gone.
    releaseLock();
    m_path = path;
    // close() left this flag set, and a thread started with it would end at once. The flags and
    // m_syncFd are set before the thread starts, so it sees them without locking.
    m_stop = false;
    m_syncWanted = false;
    m_syncFd = m_fd;
    m_syncThread = std::thread([this] { syncLoop(); });
    return true;
}

// Adds one entry to the buffer. `size` must not exceed kPayload. After a write error entries are
// dropped silently until the next open(); the error stays in m_error.
void RecoveryJournal::put(std::uint8_t type, std::uint8_t channel, const void* payload, std::size_t size) {
    if (m_fd < 0 || m_failed) return;
    if (m_used + kEntrySize > m_buffer.size()) flush();
    std::uint8_t* e = m_buffer.data() + m_used;
    std::memset(e, 0, kEntryHead);
    e[4] = type;
    e[5] = channel;
    // Entries already in the file plus those waiting in the buffer: with 464 bytes written and 160
    // buffered this is (464 - 64) / 80 + 2 = 7. The reader expects exactly this number at that
    // place.
    const auto seq = static_cast<std::uint32_t>((m_written - kHeaderSize) / kEntrySize + m_used / kEntrySize);
    std::memcpy(e + 8, &seq, 4);
    std::memcpy(e + kEntryHead, payload, size);
    if (size < kPayload) std::memset(e + kEntryHead + size, 0, kPayload - size);
    const std::uint32_t crc = crc32(e + 4, kEntrySize - 4);
    std::memcpy(e, &crc, 4);
    m_used += kEntrySize;
}

void RecoveryJournal::writeSettings(const MeasurementRecord& r) {
    SettingsPayload p{};
    p.channelCount = static_cast<std::uint8_t>(r.channelCount);
    p.rateIndex = static_cast<std::uint8_t>(r.rateIndex);
    p.accRangeIndex = static_cast<std::uint8_t>(r.accRangeIndex);
    p.gyrRangeIndex = static_cast<std::uint8_t>(r.gyrRangeIndex);
    p.storedCount = r.storedCount;
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        p.thickness[c] = r.thickness[c];
        const std::string& d = r.channelDeviceNumber[c];
        // At most kDeviceNumberSize - 1 characters are copied into the zeroed array, so a
        // terminating zero remains and a longer number is cut.
        std::memcpy(p.device[c], d.data(), std::min(d.size(), kDeviceNumberSize - 1));
    }
    put(kSettings, 0, &p, sizeof p);
}

void RecoveryJournal::writeSample(int ch, const SampleRecord& s) {
    put(kSample, static_cast<std::uint8_t>(ch), &s, sizeof s);
}

void RecoveryJournal::writeEvent(JournalEventList list, std::int32_t index) {
    EventPayload p{};
    p.list = static_cast<std::uint8_t>(list);
    p.index = index;
    put(kEvent, 0, &p, sizeof p);
}

void RecoveryJournal::writeEventLabel(const EventNote& note) {
    if (!isValidEventLabel(note.label)) return;
    constexpr std::size_t kPart = sizeof(LabelPayload::text);
    // Rounds up: a label of 100 bytes gives (100 + 47) / 48 = 3 parts, of 48, 48 and 4 bytes.
    const std::size_t parts = (note.label.size() + kPart - 1) / kPart;
    for (std::size_t k = 0; k < parts; ++k) {
        LabelPayload p{};
        p.index = note.index;
        p.source = static_cast<std::uint8_t>(note.source);
        p.part = static_cast<std::uint8_t>(k);
        p.parts = static_cast<std::uint8_t>(parts);
        const std::size_t n = std::min(kPart, note.label.size() - k * kPart);
        p.length = static_cast<std::uint8_t>(n);
        p.arrivalMs = note.arrivalMs;
        std::memcpy(p.text, note.label.data() + k * kPart, n);
        put(kEventLabel, 0, &p, sizeof p);
    }
}

// Carries on after a partial write or an interrupting signal. m_written grows by what the system
// accepted, and the first real error sets m_failed, which ends all writing to this journal.
void RecoveryJournal::writeAll(const std::uint8_t* p, std::size_t n) {
    while (n > 0 && !m_failed) {
        const ssize_t w = ::write(m_fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            m_error = errno;
            m_failed = true;
            return;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
        m_written += static_cast<std::uint64_t>(w);
    }
}

void RecoveryJournal::flush() {
    if (m_fd < 0 || m_used == 0) return;
    writeAll(m_buffer.data(), m_used);
    // Emptied even when the write failed, so put() has room in the buffer in either case.
    m_used = 0;
}

// The caller pays only for the write; waiting for the disk is left to syncLoop(). The flush comes
// first so that the sync covers the newest entries.
void RecoveryJournal::requestSync() {
    flush();
    if (m_fd < 0) return;
    {
        std::lock_guard lock(m_mutex);
        m_syncWanted = true;
    }
    m_wake.notify_one();
}

void RecoveryJournal::syncLoop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_syncWanted || m_stop; });
        // Stopping goes before a waiting sync request, which loses nothing: close() syncs the file
        // itself after joining the thread.
        if (m_stop) return;
        m_syncWanted = false;
        // The mutex is released during the slow disk sync so that requestSync() need not wait for
        // it. Requests arriving meanwhile merge into one further round.
        const int fd = m_syncFd;
        lock.unlock();
        ::fdatasync(fd);
        lock.lock();
    }
}

void RecoveryJournal::close() {
    if (m_fd < 0) return;
    flush();
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    // The thread must have ended before the descriptor changes its role below, since it may still
    // be syncing it.
    if (m_syncThread.joinable()) m_syncThread.join();
    ::fdatasync(m_fd);
    // The descriptor stays open for its lock: the file is this program's while it runs.
    releaseLock();
    m_lockFd = m_fd;
    m_fd = -1;
    m_syncFd = -1;
}

// The name is deleted while the lock is still held, so no other program can pick the journal up in
// between.
void RecoveryJournal::remove() {
    close();
    if (!m_path.empty()) ::unlink(m_path.c_str());
    releaseLock();
    m_path.clear();
}

// Takes over a left journal's file and lock without opening it for writing; a later remove()
// deletes it, and a successful open() lets its lock go.
void RecoveryJournal::adopt(LeftJournal&& left) {
    close();
    releaseLock();
    m_path = left.path();
    m_lockFd = left.releaseLock();
}

namespace {

struct FileReader {
    int fd = -1;
    ~FileReader() {
        if (fd >= 0) ::close(fd);
    }
    // Reads up to n bytes; returns how many arrived.
    std::size_t read(std::uint8_t* p, std::size_t n) const {
        // Goes on until n bytes have arrived, so a short count means the end of the file or a read
        // error. The loops below stop on it.
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(fd, p + got, n - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<std::size_t>(r);
        }
        return got;
    }
};

// Leaves the file position at the first entry. Version and sizes are checked before the checksum,
// because the checksum's place is known only for this layout.
JournalContents readHeader(const FileReader& f) {
    JournalContents c;
    Header h{};
    if (f.read(reinterpret_cast<std::uint8_t*>(&h), sizeof h) != sizeof h ||
        std::memcmp(h.magic, kMagic.data(), sizeof h.magic) != 0) {
        c.status = JournalContents::Status::NotAJournal;
        return c;
    }
    if ((h.version != kVersion && h.version != kFirstVersion) || h.byteOrder != kByteOrder || h.headerSize != kHeaderSize ||
        h.entrySize != kEntrySize) {
        c.status = JournalContents::Status::OtherVersion;
        return c;
    }
    if (h.crc != crc32(reinterpret_cast<const std::uint8_t*>(&h), offsetof(Header, crc)) ||
        (h.kind != static_cast<std::uint8_t>(JournalKind::RealMode) &&
         h.kind != static_cast<std::uint8_t>(JournalKind::Readout))) {
        c.status = JournalContents::Status::NotAJournal;
        return c;
    }
    c.status = JournalContents::Status::Ok;
    c.kind = static_cast<JournalKind>(h.kind);
    c.created = h.created;
    return c;
}

// Opens a journal for reading: never through a symbolic link, never anything but a plain file.
bool openForReading(const std::string& path, FileReader& f, JournalContents& c) {
    f.fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st{};
    if (f.fd >= 0 && ::fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode)) return true;
    c.error = f.fd < 0 ? errno : EINVAL;
    c.status = c.error == ENOENT ? JournalContents::Status::Missing : JournalContents::Status::Unreadable;
    return false;
}

// A time an acquisition can have stored: finite and within the years 1900 to 9999.
bool plausibleTime(DateTime t) { return std::isfinite(t) && t >= 0.0 && t < 2958466.0; }

// The checksum shows only that an entry is as it was written; this keeps values that are not
// finite out of the record.
bool plausibleSample(const SampleRecord& s) {
    for (float v : {s.batt, s.AccX, s.AccY, s.AccZ, s.GyrX, s.GyrY, s.GyrZ, s.OXHb, s.DXHb, s.TOHb, s.StO2})
        if (!std::isfinite(v)) return false;
    return plausibleTime(s.time);
}

// These values choose table entries and bound array indexes later, so they are checked before any
// of them reaches the record.
bool plausibleSettings(const SettingsPayload& p) {
    if (p.channelCount < 1 || p.channelCount > kMaxChannels || !validRateIndex(p.rateIndex) ||
        !validAccRangeIndex(p.accRangeIndex) || !validGyrRangeIndex(p.gyrRangeIndex) || p.storedCount < 0 ||
        p.storedCount > kBufferCapacity)
        return false;
    for (double t : p.thickness)
        if (!std::isfinite(t) || std::fabs(t) > 1e6) return false;
    return true;
}

} // namespace

JournalContents probeJournal(const std::string& path) {
    FileReader f;
    JournalContents c;
    if (!openForReading(path, f, c)) return c;
    return readHeader(f);
}

// Counts entries and samples per channel without checking checksums, numbers or values, so the
// totals can be higher than what readJournal() accepts.
JournalContents summarizeJournal(const std::string& path) {
    FileReader f;
    JournalContents c;
    if (!openForReading(path, f, c)) return c;
    c = readHeader(f);
    if (c.status != JournalContents::Status::Ok) return c;
    // A whole number of entries, so none is split between two blocks.
    std::array<std::uint8_t, kEntrySize * 1024> block;
    for (;;) {
        const std::size_t got = f.read(block.data(), block.size());
        for (std::size_t i = 0; i + kEntrySize <= got; i += kEntrySize) {
            const std::uint8_t* e = block.data() + i;
            if (e[4] == kSample && e[5] < kMaxChannels) ++c.samples[e[5]];
            ++c.entries;
        }
        if (got != block.size()) break;
    }
    return c;
}

// Rebuilds the record in `r`. If the file cannot be opened or its header is refused, `r` is left
// untouched; otherwise its former content is replaced, even when no entry can be used.
JournalContents readJournal(const std::string& path, MeasurementRecord& r) {
    FileReader f;
    JournalContents c;
    if (!openForReading(path, f, c)) return c;
    c = readHeader(f);
    if (c.status != JournalContents::Status::Ok) return c;

    r.resetInitial();
    bool settingsSeen = false;
    // The label being put together from its parts; parts of one label follow each other.
    EventNote label;
    int labelParts = 0;
    int labelNext = 0;
    const auto dropLabel = [&] {
        label = {};
        labelParts = 0;
        labelNext = 0;
    };
    std::uint64_t position = 0; // of the entry in the file, which its running number must be
    // One entry; false when it is damaged or holds what no acquisition stores (it is skipped).
    const auto take = [&](const std::uint8_t* e) {
        // The running number catches an entry that is intact but lies in the wrong place.
        // `position` also advances past damaged entries, so those after them still match.
        if (load32(e) != crc32(e + 4, kEntrySize - 4) || load32(e + 8) != static_cast<std::uint32_t>(position))
            return false;
        // Another entry between a label's parts: the label is incomplete and is dropped.
        if (labelNext != 0 && e[4] != kEventLabel) dropLabel();
        const std::uint8_t* payload = e + kEntryHead;
        const int ch = e[5];
        if (e[4] == kSettings) {
            SettingsPayload p;
            std::memcpy(&p, payload, sizeof p);
            // A later settings entry (a readout header) never changes the channel count.
            if (!plausibleSettings(p) || (settingsSeen && p.channelCount != r.channelCount)) return false;
            // Only the first settings entry resets the record; doing so again would throw away the
            // samples already replayed.
            if (!settingsSeen) {
                RealModeSettings s;
                s.channelCount = p.channelCount;
                r.resetForRealMode(s);
                // A real-mode journal's samples take their places as they did when they arrived.
                r.arrivalTimes = c.kind == JournalKind::RealMode;
            }
            settingsSeen = true;
            r.channelCount = p.channelCount;
            r.rateIndex = p.rateIndex;
            r.accRangeIndex = p.accRangeIndex;
            r.gyrRangeIndex = p.gyrRangeIndex;
            r.storedCount = p.storedCount;
            for (std::size_t k = 0; k < kMaxChannels; ++k) {
                r.thickness[k] = p.thickness[k];
                // Ends the text by force, since the assignment below reads up to a zero and the
                // bytes come from a file.
                p.device[k][kDeviceNumberSize - 1] = '\0';
                r.channelDeviceNumber[k] = p.device[k];
            }
            return true;
        }
        // The channel must lie below the count from the settings, as it indexes the arrays. A
        // sample that comes before any settings is counted as lost.
        if (e[4] == kSample && settingsSeen && ch < r.channelCount) {
            SampleRecord s;
            std::memcpy(&s, payload, sizeof s);
            if (!plausibleSample(s)) return false;
            // append() is given only the channel, so the sample has to be in `latest` first.
            r.latest[static_cast<std::size_t>(ch)] = s;
            r.append(ch);
            ++c.samples[static_cast<std::size_t>(ch)];
            return true;
        }
        if (e[4] == kEvent && settingsSeen) {
            EventPayload p;
            std::memcpy(&p, payload, sizeof p);
            if (p.index < 0 || p.index > kBufferCapacity || p.list > 2) return false;
            if (p.list == static_cast<std::uint8_t>(JournalEventList::User))
                MeasurementRecord::addEventMark(r.userEvents, p.index);
            else
                MeasurementRecord::addEventMark(r.sensorEvents[p.list - 1u], p.index);
            return true;
        }
        if (e[4] == kEventLabel && settingsSeen) {
            LabelPayload p;
            std::memcpy(&p, payload, sizeof p);
            const bool first = p.part == 0;
            if (p.source > static_cast<std::uint8_t>(EventSource::Remote) || p.parts < 1 || p.parts > 3 ||
                (p.source == static_cast<std::uint8_t>(EventSource::Remote) && !isSidecarArrival(p.arrivalMs)) ||
                p.length > sizeof p.text || p.part >= p.parts || (first ? labelNext != 0 : labelNext != p.part) ||
                (!first && (p.parts != labelParts || p.index != label.index))) {
                dropLabel();
                return false;
            }
            if (first) {
                label = EventNote{p.index, {}, static_cast<EventSource>(p.source), p.arrivalMs};
                labelParts = p.parts;
            }
            label.label.append(p.text, p.length);
            // For a label of three parts this goes 1, 2, 3; at 3 it equals labelParts and the
            // label is complete.
            labelNext = p.part + 1;
            if (labelNext == labelParts) {
                // A label the program would not have written, or one for no mark, is passed over.
                addEventNote(r, std::move(label));
                dropLabel();
            }
            return true;
        }
        return false;
    };
    std::array<std::uint8_t, kEntrySize * 256> block;
    for (;;) {
        const std::size_t got = f.read(block.data(), block.size());
        const std::size_t whole = got / kEntrySize;
        for (std::size_t i = 0; i < whole; ++i, ++position) {
            // Entries have fixed places: a damaged one costs itself, the next is read where it lies.
            if (take(block.data() + i * kEntrySize))
                ++c.entries;
            else
                ++c.lostEntries;
        }
        if (got != block.size()) {
            // Bytes left after the last whole entry, as when writing was cut off: 200 bytes give
            // two entries and 40 left over.
            c.damagedTail = got % kEntrySize != 0;
            break;
        }
    }

    for (int ch = 0; ch < kMaxChannels; ++ch) {
        const auto k = static_cast<std::size_t>(ch);
        // Only channels that received samples get a device number in the record.
        if (r.sampleCount[k] > 0) r.recordDeviceNumber[k] = r.channelDeviceNumber[k];
    }
    r.readout = false;
    r.sensorCheck = false;
    // A real-mode journal keeps each sample's arrival time, which numbering the samples needs; a
    // readout's times are computed from its header.
    r.arrivalTimes = c.kind == JournalKind::RealMode;
    r.buildSerialNumbers();
    // A recovered record with content counts as unsaved; an empty one has nothing to save.
    r.saved = r.recordLength == 0;
    return c;
}

} // namespace mirava
