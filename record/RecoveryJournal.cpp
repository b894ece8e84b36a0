#include "record/RecoveryJournal.h"

#include "record/IndexTables.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace mirava {

namespace {

using namespace journal;

enum EntryType : std::uint8_t { kSettings = 1, kSample = 2, kEvent = 3 };

// Entry: crc32 (of bytes 4..79), type, channel, 2 reserved, sequence number, 4 reserved, 64 payload.
constexpr std::size_t kEntryHead = 16;
constexpr std::size_t kPayload = kEntrySize - kEntryHead;
static_assert(sizeof(SampleRecord) == kPayload);

struct SettingsPayload {
    std::uint8_t channelCount, rateIndex, accRangeIndex, gyrRangeIndex;
    std::int32_t storedCount;
    double thickness[kMaxChannels];
    char device[kMaxChannels][kDeviceNumberSize];
};
static_assert(sizeof(SettingsPayload) == kPayload);

struct EventPayload {
    std::uint8_t list;
    std::uint8_t pad[3];
    std::int32_t index;
};

// Header: magic, version, byte order, header size, entry size, kind, 3 pad, created, 20 reserved,
// crc32 of the bytes before it.
struct Header {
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

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) c = kCrc.t[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

RecoveryJournal::RecoveryJournal() = default;

RecoveryJournal::~RecoveryJournal() { close(); }

bool RecoveryJournal::open(const std::string& path, JournalKind kind, DateTime created) {
    close();
    m_failed = false;
    m_used = 0;
    m_written = 0;
    m_path = path;
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (m_fd < 0) {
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
    writeAll(reinterpret_cast<const std::uint8_t*>(&h), sizeof h);
    if (m_failed) return false;
    m_stop = false;
    m_syncWanted = false;
    m_syncFd = m_fd;
    m_syncThread = std::thread([this] { syncLoop(); });
    return true;
}

void RecoveryJournal::put(std::uint8_t type, std::uint8_t channel, const void* payload, std::size_t size) {
    if (m_fd < 0 || m_failed) return;
    if (m_used + kEntrySize > m_buffer.size()) flush();
    std::uint8_t* e = m_buffer.data() + m_used;
    std::memset(e, 0, kEntryHead);
    e[4] = type;
    e[5] = channel;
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

void RecoveryJournal::writeAll(const std::uint8_t* p, std::size_t n) {
    while (n > 0 && !m_failed) {
        const ssize_t w = ::write(m_fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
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
    m_used = 0;
}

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
        if (m_stop) return;
        m_syncWanted = false;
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
    if (m_syncThread.joinable()) m_syncThread.join();
    ::fdatasync(m_fd);
    ::close(m_fd);
    m_fd = -1;
    m_syncFd = -1;
}

void RecoveryJournal::remove() {
    close();
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_path.clear();
}

void RecoveryJournal::adopt(const std::string& path) {
    close();
    m_path = path;
}

namespace {

struct FileReader {
    int fd = -1;
    ~FileReader() {
        if (fd >= 0) ::close(fd);
    }
    // Reads up to n bytes; returns how many arrived.
    std::size_t read(std::uint8_t* p, std::size_t n) const {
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

JournalContents readHeader(const FileReader& f) {
    JournalContents c;
    Header h{};
    if (f.read(reinterpret_cast<std::uint8_t*>(&h), sizeof h) != sizeof h ||
        std::memcmp(h.magic, kMagic.data(), sizeof h.magic) != 0) {
        c.status = JournalContents::Status::NotAJournal;
        return c;
    }
    if (h.version != kVersion || h.byteOrder != kByteOrder || h.headerSize != kHeaderSize ||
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

} // namespace

JournalContents probeJournal(const std::string& path) {
    FileReader f;
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.fd < 0) return {};
    return readHeader(f);
}

JournalContents readJournal(const std::string& path, MeasurementRecord& r) {
    FileReader f;
    f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.fd < 0) return {};
    JournalContents c = readHeader(f);
    if (c.status != JournalContents::Status::Ok) return c;

    r.resetInitial();
    bool settingsSeen = false;
    std::array<std::uint8_t, kEntrySize * 256> block;
    for (;;) {
        const std::size_t got = f.read(block.data(), block.size());
        const std::size_t whole = got / kEntrySize;
        for (std::size_t i = 0; i < whole; ++i) {
            const std::uint8_t* e = block.data() + i * kEntrySize;
            if (load32(e) != crc32(e + 4, kEntrySize - 4) || load32(e + 8) != c.entries) {
                c.damagedTail = true;
                break;
            }
            const std::uint8_t* payload = e + kEntryHead;
            const int ch = e[5];
            if (e[4] == kSettings) {
                SettingsPayload p;
                std::memcpy(&p, payload, sizeof p);
                if (p.channelCount > kMaxChannels || !validRateIndex(p.rateIndex) ||
                    !validAccRangeIndex(p.accRangeIndex) || !validGyrRangeIndex(p.gyrRangeIndex)) {
                    c.damagedTail = true;
                    break;
                }
                if (!settingsSeen) {
                    RealModeSettings s;
                    s.channelCount = p.channelCount;
                    r.resetForRealMode(s);
                }
                settingsSeen = true;
                r.channelCount = p.channelCount;
                r.rateIndex = p.rateIndex;
                r.accRangeIndex = p.accRangeIndex;
                r.gyrRangeIndex = p.gyrRangeIndex;
                r.storedCount = p.storedCount;
                for (std::size_t k = 0; k < kMaxChannels; ++k) {
                    r.thickness[k] = p.thickness[k];
                    p.device[k][kDeviceNumberSize - 1] = '\0';
                    r.channelDeviceNumber[k] = p.device[k];
                }
            } else if (e[4] == kSample && settingsSeen && ch < r.channelCount) {
                std::memcpy(&r.latest[static_cast<std::size_t>(ch)], payload, sizeof(SampleRecord));
                r.append(ch);
            } else if (e[4] == kEvent && settingsSeen) {
                EventPayload p;
                std::memcpy(&p, payload, sizeof p);
                if (p.list == static_cast<std::uint8_t>(JournalEventList::User))
                    MeasurementRecord::addEventMark(r.userEvents, p.index);
                else if (p.list <= static_cast<std::uint8_t>(JournalEventList::Sensor1))
                    MeasurementRecord::addEventMark(r.sensorEvents[p.list - 1u], p.index);
            } else {
                c.damagedTail = true;
                break;
            }
            ++c.entries;
        }
        if (c.damagedTail) break;
        if (got != block.size()) {
            c.damagedTail = got % kEntrySize != 0;
            break;
        }
    }

    for (int ch = 0; ch < kMaxChannels; ++ch) {
        const auto k = static_cast<std::size_t>(ch);
        if (r.sampleCount[k] > 0) r.recordDeviceNumber[k] = r.channelDeviceNumber[k];
    }
    r.readout = false;
    r.sensorCheck = false;
    r.buildSerialNumbers();
    r.saved = r.recordLength == 0;
    return c;
}

} // namespace mirava
