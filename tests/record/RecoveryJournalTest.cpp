#include "record/RecoveryJournal.h"
#include "record/MissingSample.h"

#include "fileformat/EventSidecar.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

using namespace mirava;
namespace fs = std::filesystem;

namespace {

const DateTime kStart = *encodeDateTime({2022, 5, 6, 23, 59, 58, 0});

class JournalTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("mirava-journal-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        path = (dir / "journal.bin").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    // A two-channel measurement journaled as the live path does: settings, then each stored sample
    // and event mark as it is stored.
    // named: every other user mark gets a label, alternately short and of the longest length (three
    // journal entries).
    void measure(int samples, bool named = false) {
        RealModeSettings s;
        s.channelCount = 2;
        s.rateIndex = 1;
        s.accRangeIndex = 2;
        s.gyrRangeIndex = 3;
        s.thickness = {1.5, 2.5};
        src.resetForRealMode(s);
        src.channelDeviceNumber = {"000123-456", "000777-001"};
        ASSERT_TRUE(j.open(path, JournalKind::RealMode, kStart));
        j.writeSettings(src);
        for (int i = 0; i < samples; ++i)
            for (int ch = 0; ch < 2; ++ch) {
                SampleRecord& l = src.latest[ch];
                l.counter = static_cast<std::uint8_t>(i + 7 * ch);
                l.batt = 3.7f;
                l.time = addMilliseconds(kStart, i * 100LL + ch);
                l.StO2 = 0.6f + 0.001f * static_cast<float>(i);
                l.OXHb = static_cast<float>(i) * 0.01f;
                l.flags = static_cast<std::uint16_t>(i % 7 == 0 ? flag::kMeasureError : 0);
                src.append(ch);
                j.writeSample(ch, src.arrival(ch, src.arrivalCount(ch) - 1));
                if (ch == 0 && i % 10 == 3) {
                    src.markUserEvent();
                    j.writeEvent(JournalEventList::User, src.recordLength);
                    if (named && i % 20 == 3) {
                        const EventNote note{src.recordLength,
                                             i % 40 == 3 ? "カフ加圧" : std::string(kMaxEventLabelBytes, 'L'),
                                             i % 40 == 3 ? EventSource::Key : EventSource::Remote,
                                             i % 40 == 3 ? 0 : 1'000'000'000LL + i};
                        ASSERT_TRUE(addEventNote(src, note));
                        j.writeEventLabel(note);
                    }
                }
                if (ch == 1 && i % 25 == 0) {
                    MeasurementRecord::addEventMark(src.sensorEvents[1], i);
                    j.writeEvent(JournalEventList::Sensor1, i);
                }
            }
        j.close();
    }

    std::vector<char> bytes() const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void writeBytes(const std::vector<char>& b) const {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(b.data(), static_cast<std::streamsize>(b.size()));
    }

    fs::path dir;
    std::string path;
    MeasurementRecord src;
    MeasurementRecord dst;
    RecoveryJournal j;
};

void expectSamePrefix(const MeasurementRecord& a, const MeasurementRecord& b, int ch, int n) {
    ASSERT_EQ(b.sampleCount[ch], n);
    for (int i = 0; i < n; ++i) {
        const SampleRecord &x = a.buffer(ch)[i], &y = b.buffer(ch)[i];
        ASSERT_EQ(std::tie(x.time, x.counter, x.StO2, x.OXHb, x.flags), std::tie(y.time, y.counter, y.StO2, y.OXHb, y.flags))
            << "ch " << ch << " sample " << i;
    }
}

} // namespace

TEST_F(JournalTest, RoundTripEqualsTheRecord) {
    measure(300);
    const JournalContents c = readJournal(path, dst);
    ASSERT_EQ(c.status, JournalContents::Status::Ok);
    EXPECT_EQ(c.kind, JournalKind::RealMode);
    EXPECT_EQ(c.created, kStart);
    EXPECT_FALSE(c.damagedTail);
    EXPECT_EQ(dst.channelCount, 2);
    EXPECT_EQ(std::tie(dst.rateIndex, dst.accRangeIndex, dst.gyrRangeIndex), std::make_tuple(1, 2, 3));
    EXPECT_EQ(dst.thickness, src.thickness);
    EXPECT_EQ(dst.recordLength, 300);
    for (int ch = 0; ch < 2; ++ch) {
        expectSamePrefix(src, dst, ch, 300);
        EXPECT_EQ(dst.startTime[ch], src.startTime[ch]);
        EXPECT_EQ(dst.endTime[ch], src.endTime[ch]);
        EXPECT_EQ(dst.sensorEvents[ch], src.sensorEvents[ch]);
        EXPECT_EQ(dst.link[ch].gap, src.link[ch].gap);
    }
    EXPECT_EQ(dst.userEvents, src.userEvents);
    EXPECT_EQ(dst.serialNumber[0], "Lx270-000123-456");
    EXPECT_EQ(dst.serialNumber[1], "Lx270-000777-001");
    EXPECT_FALSE(dst.saved);
}

TEST_F(JournalTest, TruncationAtEveryByteOfTheLastEntriesKeepsTheWholeSamplesBefore) {
    measure(20);
    const std::vector<char> full = bytes();
    const std::size_t entries = (full.size() - journal::kHeaderSize) / journal::kEntrySize;
    // Cut anywhere inside the last five entries: every entry before the cut is recovered, and no
    // sample is invented or damaged.
    for (std::size_t cut = full.size() - 5 * journal::kEntrySize; cut < full.size(); ++cut) {
        writeBytes({full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut)});
        const JournalContents c = readJournal(path, dst);
        ASSERT_EQ(c.status, JournalContents::Status::Ok);
        const std::size_t whole = (cut - journal::kHeaderSize) / journal::kEntrySize;
        EXPECT_EQ(c.entries, whole) << cut;
        EXPECT_EQ(c.damagedTail, (cut - journal::kHeaderSize) % journal::kEntrySize != 0) << cut;
        EXPECT_LT(whole, entries);
        for (int ch = 0; ch < 2; ++ch) expectSamePrefix(src, dst, ch, dst.sampleCount[ch]);
        EXPECT_GE(dst.sampleCount[0] + dst.sampleCount[1], 40 - 5);
    }
}

TEST_F(JournalTest, EventLabelsAreRecovered) {
    measure(300, true);
    const JournalContents c = readJournal(path, dst);
    ASSERT_EQ(c.status, JournalContents::Status::Ok);
    EXPECT_FALSE(c.damagedTail);
    ASSERT_EQ(src.userEventNotes.size(), 15u);
    EXPECT_EQ(dst.userEventNotes, src.userEventNotes);
    EXPECT_EQ(dst.userEvents, src.userEvents);
}

TEST_F(JournalTest, LabelCutBetweenItsPartsIsDropped) {
    measure(30, true);
    // Entries: settings, then per sample i two samples, a user mark after channel 0 when i % 10 == 3,
    // a label after it when i % 20 == 3 (one part at i = 3, three at i = 23).
    std::vector<char> b = bytes();
    std::size_t labelStart = 0;
    int parts = 0;
    for (std::size_t at = journal::kHeaderSize; at + journal::kEntrySize <= b.size(); at += journal::kEntrySize)
        if (b[at + 4] == 4 && b[at + 16 + 5] == 0 && b[at + 16 + 6] == 3) {
            labelStart = at;
            parts = 3;
        }
    ASSERT_EQ(parts, 3);
    // Only its first two parts reach the disk.
    b.resize(labelStart + 2 * journal::kEntrySize);
    writeBytes(b);
    JournalContents c = readJournal(path, dst);
    EXPECT_EQ(c.status, JournalContents::Status::Ok);
    ASSERT_EQ(dst.userEventNotes.size(), 1u) << "the short label before it stays";
    EXPECT_EQ(dst.userEventNotes[0].label, "カフ加圧");

    // A sample between the parts: the label is incomplete and dropped, the entries after it are read.
    measure(30, true);
    b = bytes();
    std::swap_ranges(b.begin() + static_cast<std::ptrdiff_t>(labelStart + 2 * journal::kEntrySize),
                     b.begin() + static_cast<std::ptrdiff_t>(labelStart + 3 * journal::kEntrySize),
                     b.begin() + static_cast<std::ptrdiff_t>(labelStart + 3 * journal::kEntrySize));
    journal::seal(reinterpret_cast<std::uint8_t*>(b.data()), b.size());
    writeBytes(b);
    c = readJournal(path, dst);
    EXPECT_FALSE(c.damagedTail);
    EXPECT_GT(c.lostEntries, 0u);
    EXPECT_EQ(dst.userEventNotes.size(), 1u);
    EXPECT_GE(dst.sampleCount[0] + dst.sampleCount[1], 59) << "the samples after the cut label come back";
}

// A remote label's arrival time from a damaged journal that the events file cannot hold (a year
// before 1900 or after 9999) would make the saved events file unreadable, losing every label: such
// a label is lost when the journal is read, each of its entries counted as lost.
TEST_F(JournalTest, RemoteLabelsArrivingAtTimesTheEventsFileCannotHoldAreLost) {
    const std::int64_t first = toMilliseconds(*encodeDateTime({1900, 1, 1, 0, 0, 0, 0}));
    const std::int64_t last = toMilliseconds(*encodeDateTime({9999, 12, 31, 23, 59, 59, 999}));
    const struct {
        const char* name;
        std::int64_t arrival;
        bool kept;
    } cases[] = {
        {"1899-12-31 23:59:59.999", first - 1, false},
        {"1900-01-01", first, true},
        {"2025", toMilliseconds(*encodeDateTime({2025, 3, 4, 9, 0, 1, 250})), true},
        {"9999-12-31 23:59:59.999", last, true},
        {"10000-01-01", last + 1, false},
        {"negative", -1, false},
        {"lowest", std::numeric_limits<std::int64_t>::min(), false},
        {"highest", std::numeric_limits<std::int64_t>::max(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The events file's own reading agrees on which times it holds.
        EXPECT_EQ(sidecar::parseArrival(sidecar::formatArrival(c.arrival)).has_value(), c.kept);
        measure(30, true); // a key label at sample 3, a remote one of three entries at sample 23
        std::vector<char> b = bytes();
        int patched = 0;
        for (std::size_t at = journal::kHeaderSize; at + journal::kEntrySize <= b.size(); at += journal::kEntrySize)
            if (b[at + 4] == 4 && b[at + 16 + 6] == 3) {
                std::memcpy(b.data() + at + 16 + 8, &c.arrival, sizeof c.arrival);
                ++patched;
            }
        ASSERT_EQ(patched, 3);
        journal::seal(reinterpret_cast<std::uint8_t*>(b.data()), b.size());
        writeBytes(b);
        const JournalContents r = readJournal(path, dst);
        ASSERT_EQ(r.status, JournalContents::Status::Ok);
        EXPECT_EQ(r.lostEntries, c.kept ? 0u : 3u);
        ASSERT_EQ(dst.userEventNotes.size(), c.kept ? 2u : 1u);
        EXPECT_EQ(dst.userEventNotes[0].label, "カフ加圧") << "the key's label stays";
        if (c.kept) EXPECT_EQ(dst.userEventNotes[1].arrivalMs, c.arrival);
        EXPECT_EQ(dst.userEvents, src.userEvents) << "the marks themselves stay";
    }
}

TEST_F(JournalTest, JournalsOfTheFirstVersionStillRead) {
    measure(40);
    std::vector<char> b = bytes();
    b[8] = 1; // the version word follows the magic
    journal::seal(reinterpret_cast<std::uint8_t*>(b.data()), b.size());
    writeBytes(b);
    const JournalContents c = readJournal(path, dst);
    EXPECT_EQ(c.status, JournalContents::Status::Ok);
    EXPECT_FALSE(c.damagedTail);
    EXPECT_EQ(dst.recordLength, 40);
}

// A flipped bit costs the entry it is in, nothing after it: every sample outside the damaged
// entries comes back, and the count of lost entries says what did not.
TEST_F(JournalTest, ADamagedEntryCostsOnlyItself) {
    measure(483);
    const std::vector<char> good = bytes();
    const std::size_t total = (good.size() - journal::kHeaderSize) / journal::kEntrySize;
    // Which sample each entry holds (channel and index), from the entries' own type bytes.
    std::vector<std::pair<int, int>> sampleOf(total, {-1, -1});
    std::array<int, 2> next{};
    for (std::size_t e = 0; e < total; ++e) {
        const char* entry = good.data() + journal::kHeaderSize + e * journal::kEntrySize;
        if (entry[4] == 2) sampleOf[e] = {entry[5], next[static_cast<std::size_t>(entry[5])]++};
    }
    ASSERT_EQ(next, (std::array<int, 2>{483, 483}));
    const struct {
        const char* what;
        std::vector<std::size_t> damaged;
    } cases[] = {
        {"the 5th entry", {4}},
        {"a user mark", {9}},
        {"entries far apart", {4, 700, total - 1}},
        {"two in a row", {100, 101}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> b = good;
        for (const std::size_t e : c.damaged) b[journal::kHeaderSize + e * journal::kEntrySize + 30] ^= 0x10;
        writeBytes(b);
        const JournalContents r = readJournal(path, dst);
        ASSERT_EQ(r.status, JournalContents::Status::Ok);
        EXPECT_EQ(r.lostEntries, c.damaged.size());
        EXPECT_EQ(r.entries, total - c.damaged.size());
        EXPECT_FALSE(r.damagedTail);
        for (int ch = 0; ch < 2; ++ch) {
            std::vector<int> kept; // the source samples that must come back, in order
            for (int i = 0; i < 483; ++i) {
                bool lost = false;
                for (const std::size_t e : c.damaged) lost = lost || sampleOf[e] == std::make_pair(ch, i);
                if (!lost) kept.push_back(i);
            }
            // The samples that came back stand at their own moments; a lost one leaves an empty
            // block (the channel ends at its last sample that came back).
            ASSERT_EQ(dst.sampleCount[ch], kept.back() + 1) << "ch " << ch;
            EXPECT_EQ(r.samples[static_cast<std::size_t>(ch)], kept.size());
            std::size_t k = 0;
            for (int i = 0; i < dst.sampleCount[ch]; ++i) {
                const SampleRecord &x = src.buffer(ch)[i], &y = dst.buffer(ch)[i];
                if (k < kept.size() && kept[k] == i) {
                    ++k;
                    ASSERT_EQ(std::tie(x.time, x.counter, x.StO2, x.OXHb, x.flags),
                              std::tie(y.time, y.counter, y.StO2, y.OXHb, y.flags))
                        << "ch " << ch << " sample " << i;
                } else {
                    EXPECT_TRUE(isEmptyBlock(y)) << "ch " << ch << " sample " << i;
                }
            }
        }
    }
}

// What the list of left journals shows (created, samples per channel), and a damaged journal put
// aside where no recovery looks, never over another file.
TEST_F(JournalTest, SummaryAndPuttingAside) {
    measure(20);
    const JournalContents s = summarizeJournal(path);
    ASSERT_EQ(s.status, JournalContents::Status::Ok);
    EXPECT_EQ(s.created, kStart);
    EXPECT_EQ(s.samples, (std::array<std::uint64_t, 2>{20, 20}));
    EXPECT_EQ(summarizeJournal((dir / "none").string()).status, JournalContents::Status::Missing);

    const std::vector<char> b = bytes();
    EXPECT_EQ(keepJournalAside(path), path + ".damaged");
    writeBytes(b);
    EXPECT_EQ(keepJournalAside(path), path + ".damaged-1");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(fs::file_size(path + ".damaged"), b.size());
    EXPECT_EQ(fs::file_size(path + ".damaged-1"), b.size());
    EXPECT_EQ(keepJournalAside(path), "") << "nothing to put aside";
}

// A folder of more journals than the process may hold open: the newest are listed, each held, and
// none is reported as unreadable for want of descriptors.
TEST_F(JournalTest, ManyLeftJournalsListTheNewestWithoutRunningOutOfFiles) {
    measure(2);
    const std::vector<char> b = bytes();
    const fs::path folder = dir / "many";
    fs::create_directories(folder);
    const int count = 300;
    for (int k = 0; k < count; ++k) {
        const fs::path p = folder / ("recovery-" + std::to_string(k) + ".journal");
        std::ofstream(p, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::minutes(count - k));
    }
    rlimit old{};
    ::getrlimit(RLIMIT_NOFILE, &old);
    rlimit low = old;
    low.rlim_cur = 128;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<LeftJournal> left = findLeftJournals(folder.string());
    ::setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_FALSE(left.empty());
    EXPECT_LT(left.size(), 128u);
    for (std::size_t i = 0; i < left.size(); ++i) {
        EXPECT_EQ(left[i].error(), 0) << left[i].path();
        EXPECT_EQ(left[i].path(), (folder / ("recovery-" + std::to_string(count - 1 - static_cast<int>(i)) + ".journal")).string());
    }
    EXPECT_EQ(findLeftJournals(folder.string(), 5).size(), 5u) << "the ones still held are not offered twice";
}

TEST_F(JournalTest, ForeignFilesAndOtherVersionsAreRefused) {
    measure(3);
    std::vector<char> b = bytes();
    std::vector<char> other = b;
    other[8] = static_cast<char>(journal::kVersion + 1); // version word follows the magic
    writeBytes(other);
    EXPECT_EQ(probeJournal(path).status, JournalContents::Status::OtherVersion);
    dst.sampleCount[0] = 5;
    EXPECT_EQ(readJournal(path, dst).status, JournalContents::Status::OtherVersion);
    EXPECT_EQ(dst.sampleCount[0], 5); // the record is left alone

    writeBytes({'T', 'I', 'M', 'E', ','});
    EXPECT_EQ(readJournal(path, dst).status, JournalContents::Status::NotAJournal);
    EXPECT_EQ(readJournal((dir / "none").string(), dst).status, JournalContents::Status::Missing);
}

TEST_F(JournalTest, FlushHandsEntriesToTheSystemAndRemoveDeletes) {
    RealModeSettings s;
    src.resetForRealMode(s);
    ASSERT_TRUE(j.open(path, JournalKind::Readout, kStart));
    j.writeSettings(src);
    EXPECT_EQ(fs::file_size(path), journal::kHeaderSize);
    j.flush();
    EXPECT_EQ(fs::file_size(path), journal::kHeaderSize + journal::kEntrySize);
    j.requestSync();
    j.remove();
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(JournalTest, UnwritableFolderFailsCleanly) {
    EXPECT_FALSE(j.open((dir / "missing" / "j.bin").string(), JournalKind::RealMode, kStart));
    EXPECT_TRUE(j.failed());
    SampleRecord s{};
    j.writeSample(0, s); // ignored, no crash
    j.flush();
    j.close();
}

// Entries with right checksums but values no acquisition stores: each is skipped and counted as
// lost (without its settings entry no sample can be placed), and no record comes out that cannot be
// saved or shown.
TEST_F(JournalTest, CraftedEntriesWithValidChecksumsAreRecoveredSafely) {
    // Entry order of measure(): 0 settings; per sample i: ch 0, (user mark when i % 10 == 3),
    // ch 1, (sensor mark of ch 1 when i % 25 == 0). So entry 6 is sample 2 of ch 0, entry 9 the
    // first user mark.
    const auto at = [](std::size_t entry, std::size_t offset) {
        return journal::kHeaderSize + entry * journal::kEntrySize + 16 + offset;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::size_t offset;
        std::vector<char> bytes;
        int samples0, samples1;
    };
    const auto raw = [](auto v) {
        std::vector<char> b(sizeof v);
        std::memcpy(b.data(), &v, sizeof v);
        return b;
    };
    const std::vector<Case> cases = {
        {"zero-channel settings", at(0, 0), {0}, 0, 0},
        {"three-channel settings", at(0, 0), {3}, 0, 0},
        {"NaN thickness", at(0, 8), raw(nan), 0, 0},
        {"NaN sample time", at(6, 0), raw(nan), 8, 8},
        {"huge sample time", at(6, 0), raw(1e300), 8, 8},
        {"negative infinite sample time", at(6, 0), raw(-inf), 8, 8},
        {"NaN haemoglobin", at(6, 36), raw(std::numeric_limits<float>::quiet_NaN()), 8, 8},
        {"INT_MIN event index", at(9, 4), raw(std::numeric_limits<std::int32_t>::min()), 8, 8},
        {"event index beyond the buffer", at(9, 4), raw(std::int32_t{kBufferCapacity + 1}), 8, 8},
        {"negative stored count", at(0, 4), raw(std::int32_t{-5}), 0, 0},
    };
    measure(8);
    const std::vector<char> good = bytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> b = good;
        std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(c.offset));
        journal::seal(reinterpret_cast<std::uint8_t*>(b.data()), b.size());
        writeBytes(b);
        const JournalContents r = readJournal(path, dst);
        ASSERT_EQ(r.status, JournalContents::Status::Ok);
        EXPECT_GT(r.lostEntries, 0u);
        EXPECT_EQ(dst.sampleCount[0], c.samples0);
        EXPECT_EQ(dst.sampleCount[1], c.samples1);
        for (int ch = 0; ch < 2; ++ch) {
            // In the sample cases sample 2 of channel 0 is gone: an empty block at its moment.
            for (int i = 0; i < dst.sampleCount[ch]; ++i)
                if (!isEmptyBlock(dst.buffer(ch)[i]))
                    EXPECT_EQ(src.buffer(ch)[i].time, dst.buffer(ch)[i].time) << ch << " " << i;
            for (std::int32_t e : dst.sensorEvents[ch]) EXPECT_TRUE(e == -1 || (e >= 0 && e <= dst.recordLength));
        }
        for (std::int32_t e : dst.userEvents) EXPECT_TRUE(e == -1 || (e >= 0 && e <= dst.recordLength));
        EXPECT_EQ(dst.saved, dst.recordLength == 0);
        if (dst.recordLength > 0) EXPECT_GE(dst.channelCount, 1);
    }
    // A later settings entry that shrinks the channel count (a readout header never does) would
    // leave samples in a channel the record no longer has.
    {
        std::vector<char> b = good;
        std::copy_n(good.begin() + static_cast<std::ptrdiff_t>(journal::kHeaderSize), journal::kEntrySize,
                    b.begin() + static_cast<std::ptrdiff_t>(at(9, 0) - 16));
        b[at(9, 0)] = 1;
        journal::seal(reinterpret_cast<std::uint8_t*>(b.data()), b.size());
        writeBytes(b);
        const JournalContents r = readJournal(path, dst);
        EXPECT_EQ(r.lostEntries, 1u);
        EXPECT_EQ(dst.channelCount, 2);
        EXPECT_EQ(dst.sampleCount[0], 8);
        EXPECT_EQ(dst.sampleCount[1], 8);
    }
    // The untouched image, sealed the same way, still reads whole: sealing changes nothing else.
    std::vector<char> b = good;
    journal::seal(reinterpret_cast<std::uint8_t*>(b.data()), b.size());
    EXPECT_EQ(b, good);
}

TEST_F(JournalTest, SymbolicLinksAreNeverFollowed) {
    const fs::path target = dir / "precious.txt";
    { std::ofstream(target) << "patient data"; }
    fs::create_symlink(target, path);
    EXPECT_EQ(readJournal(path, dst).status, JournalContents::Status::Unreadable);
    measure(3); // opens the journal at the link's place
    EXPECT_FALSE(fs::is_symlink(path)) << "the link itself was replaced";
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "patient data");
    EXPECT_EQ(readJournal(path, dst).status, JournalContents::Status::Ok);

    // A link among the left journals is reported, not read.
    const fs::path folder = dir / "journals";
    fs::create_directories(folder);
    fs::create_symlink(target, folder / "recovery-1-2-3.journal");
    const std::vector<LeftJournal> left = findLeftJournals(folder.string());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left.front().error(), 0);
}

TEST_F(JournalTest, JournalFolderIsPrivateAndJournalsOfLiveProgramsAreNotLeft) {
    const fs::path folder = dir / "a" / "journals";
    ASSERT_EQ(prepareJournalFolder(folder.string()), 0);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_exec);
    ASSERT_EQ(prepareJournalFolder(folder.string()), 0);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << "an existing folder too";
    { std::ofstream(dir / "file") << "x"; }
    EXPECT_NE(prepareJournalFolder((dir / "file").string()), 0);

    const std::string mine = (folder / newJournalFileName()).string();
    EXPECT_NE(mine, (folder / newJournalFileName()).string());
    RealModeSettings s;
    s.channelCount = 1;
    src.resetForRealMode(s);
    auto live = std::make_unique<RecoveryJournal>();
    ASSERT_TRUE(live->open(mine, JournalKind::RealMode, kStart));
    EXPECT_EQ(fs::status(mine).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(findLeftJournals(folder.string()).empty()) << "being written";
    live->close();
    EXPECT_TRUE(findLeftJournals(folder.string()).empty()) << "kept by its running program";
    live.reset(); // the program ends without removing it
    const std::vector<LeftJournal> left = findLeftJournals(folder.string());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().path(), mine);
    EXPECT_EQ(left.front().error(), 0);
    EXPECT_TRUE(findLeftJournals(folder.string()).empty()) << "held while one program deals with it";
}

// Each sample's arrival time survives the journal, so a recovered real-mode record is numbered as
// the measurement itself would have been: a silence of many counter turns keeps its length and a
// swapped pair its places. A readout's journal keeps the counters' own rule.
TEST_F(JournalTest, RecoveredRecordIsNumberedLikeTheMeasurement) {
    for (const JournalKind kind : {JournalKind::RealMode, JournalKind::Readout}) {
        RealModeSettings s;
        s.channelCount = 1;
        s.rateIndex = 0;
        src.resetForRealMode(s);
        if (kind == JournalKind::Readout) src.arrivalTimes = false;
        ASSERT_TRUE(j.open(path, kind, kStart));
        j.writeSettings(src);
        for (int k = 0; k < 1500; ++k) {
            if (k >= 300 && k < 1000) continue; // 35 s of silence
            const int sent = k == 1100 ? 1101 : k == 1101 ? 1100 : k;
            SampleRecord& l = src.latest[0];
            l.counter = static_cast<std::uint8_t>(sent);
            l.batt = 3.7f;
            l.time = addMilliseconds(kStart, sent * 50LL + 30 + (k == 1101 ? 60 : 0));
            src.append(0);
            j.writeSample(0, src.arrival(0, src.arrivalCount(0) - 1));
        }
        j.close();
        ASSERT_EQ(readJournal(path, dst).status, JournalContents::Status::Ok);
        EXPECT_EQ(dst.arrivalTimes, kind == JournalKind::RealMode);
        src.finishForSaving();
        dst.finishForSaving();
        ASSERT_EQ(dst.sampleCount[0], src.sampleCount[0]);
        for (int i = 0; i < src.sampleCount[0]; ++i) {
            ASSERT_EQ(dst.buffer(0)[i].seq, src.buffer(0)[i].seq) << i;
            ASSERT_EQ(dst.buffer(0)[i].time, src.buffer(0)[i].time) << i;
        }
        EXPECT_EQ(dst.endTime[0], src.endTime[0]);
        if (kind == JournalKind::RealMode) {
            // The samples stand at their moments, as during the measurement.
            EXPECT_TRUE(isEmptyBlock(dst.buffer(0)[300]));
            EXPECT_EQ(dst.buffer(0)[1000].seq, 1000);
            EXPECT_EQ(dst.buffer(0)[1000].counter, static_cast<std::uint8_t>(1000));
            EXPECT_EQ(dst.buffer(0)[1100].counter, static_cast<std::uint8_t>(1100));
            EXPECT_EQ(dst.buffer(0)[1100].seq, 1100);
        } else {
            EXPECT_EQ(dst.buffer(0)[300].seq, 300 + (700 - 512));
        }
        j.remove();
    }
}
