#include "record/RecoveryJournal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    void measure(int samples) {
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
                l.counter = static_cast<std::uint8_t>(i * (ch + 1));
                l.time = addMilliseconds(kStart, i * 100LL + ch);
                l.StO2 = 0.6f + 0.001f * static_cast<float>(i);
                l.OXHb = static_cast<float>(i) * 0.01f;
                l.flags = static_cast<std::uint16_t>(i % 7 == 0 ? flag::kMeasureError : 0);
                src.append(ch);
                j.writeSample(ch, src.buffer(ch)[src.sampleCount[ch] - 1]);
                if (ch == 0 && i % 10 == 3) {
                    src.markUserEvent();
                    j.writeEvent(JournalEventList::User, src.recordLength);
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

TEST_F(JournalTest, DamagedEntryEndsRecoveryThere) {
    measure(20);
    std::vector<char> b = bytes();
    // Flip one bit in the payload of the 11th entry: entries 0..9 survive.
    b[journal::kHeaderSize + 10 * journal::kEntrySize + 30] ^= 0x10;
    writeBytes(b);
    const JournalContents c = readJournal(path, dst);
    EXPECT_TRUE(c.damagedTail);
    EXPECT_EQ(c.entries, 10u);
    for (int ch = 0; ch < 2; ++ch) expectSamePrefix(src, dst, ch, dst.sampleCount[ch]);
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
