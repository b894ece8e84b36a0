#include "SampleBuilder.h"

#include "fileformat/SnirfWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace mirava;
using namespace mirava::test;

namespace {

/// Runs with the process's time zone set to `zone`, then puts the old one back.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (m_had)
            ::setenv("TZ", m_old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

} // namespace

TEST(SnirfWriter, RowsAreTheSequenceNumbersSavingWouldGive) {
    static MeasurementRecord rec;
    startRecord(rec, 1, 1, *encodeDateTime({2020, 10, 20, 9, 5, 7, 0}));
    // A wrap with a hole (250, 255, 3) and a repeated counter (3, 3).
    for (const int c : {250, 255, 3, 3, 4})
        push(rec, 0, static_cast<std::uint8_t>(c));
    EXPECT_EQ(SnirfWriter::sequenceNumbers(rec, 0), (std::vector<std::int32_t>{0, 5, 9, 9, 10}));
    rec.finishForSaving();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(SnirfWriter::sequenceNumbers(rec, 0)[static_cast<std::size_t>(i)], rec.buffer(0)[i].seq) << i;
}

// A real-mode record whose channel 1 was silent for 33 s (660 packets it kept counting) and whose
// packets 700 and 701 arrived swapped: the export's rows are the file's lines before and after the
// record is finished, and each channel's samples sit on the same rows in both.
TEST(SnirfWriter, SequenceNumbersAreTheFilesAfterASilenceAndASwap) {
    static MeasurementRecord rec;
    startRecord(rec, 2, 0, *encodeDateTime({2020, 10, 20, 9, 5, 7, 0}));
    for (int k = 0; k < 1500; ++k) {
        pushArrived(rec, 0, static_cast<std::uint8_t>(k), k * 50 + 30);
        if (k >= 300 && k < 960) continue;
        const int sent = k == 1100 ? 1101 : k == 1101 ? 1100 : k;
        pushArrived(rec, 1, static_cast<std::uint8_t>(sent + 9), sent * 50 + 40 + (k == 1101 ? 40 : 0));
    }
    std::array<std::vector<std::int32_t>, 2> before;
    for (int ch = 0; ch < 2; ++ch) before[ch] = SnirfWriter::sequenceNumbers(rec, ch);
    EXPECT_EQ(before[1][300], 960);
    EXPECT_EQ(before[1][440], 1101);
    EXPECT_EQ(before[1][441], 1100);

    // The lines of the file that hold a block of channel 1 (its BATT column is filled).
    const std::string text = encodeToString(rec);
    std::vector<std::int32_t> fileLines;
    std::size_t at = 0;
    for (int line = 0; line < 5; ++line) at = text.find("\r\n", at) + 2;
    for (std::int32_t k = 0; at < text.size(); ++k) {
        const std::size_t end = text.find("\r\n", at);
        std::size_t field = at;
        for (int c = 0; c < 15; ++c) field = text.find(',', field) + 1;
        if (text[field] != ',') fileLines.push_back(k);
        at = end + 2;
    }
    std::vector<std::int32_t> sorted = before[1];
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(fileLines, sorted);
    ASSERT_EQ(fileLines.size(), 840u);
    EXPECT_EQ(fileLines.back(), 1499);
    for (int ch = 0; ch < 2; ++ch) {
        const auto after = SnirfWriter::sequenceNumbers(rec, ch);
        for (int i = 0; i < rec.sampleCount[ch]; ++i) ASSERT_EQ(after[i], rec.buffer(ch)[i].seq) << ch << " " << i;
    }
    EXPECT_EQ(rec.buffer(1)[440].counter, static_cast<std::uint8_t>(1100 + 9));
}

TEST(SnirfWriter, StartIsChannelZerosInWholeSecondsWrittenAsUtc) {
    static MeasurementRecord rec;
    startRecord(rec, 2, 1, *encodeDateTime({2024, 1, 1, 5, 0, 3, 750}));
    push(rec, 0, 0);
    EXPECT_EQ(SnirfWriter::startOf(rec), *encodeDateTime({2024, 1, 1, 5, 0, 3, 0}));

    std::string date, time;
    {
        const TimeZone tokyo("Asia/Tokyo");
        SnirfWriter::utcDateAndTime(SnirfWriter::startOf(rec), date, time);
    }
    EXPECT_EQ(date, "2023-12-31") << "the UTC date is the day before";
    EXPECT_EQ(time, "20:00:03Z");
    {
        const TimeZone utc("UTC");
        SnirfWriter::utcDateAndTime(SnirfWriter::startOf(rec), date, time);
    }
    EXPECT_EQ(date, "2024-01-01");
    EXPECT_EQ(time, "05:00:03Z");
}

TEST(SnirfWriter, OnlyAnAllZeroSampleStandsForAnEmptyBlock) {
    SampleRecord s{};
    EXPECT_TRUE(SnirfWriter::isEmptyBlock(s));
    s.batt = 3.7f;
    EXPECT_FALSE(SnirfWriter::isEmptyBlock(s));
    s = SampleRecord{};
    s.AccZ = 1.0f;
    EXPECT_FALSE(SnirfWriter::isEmptyBlock(s));
}

TEST(SnirfWriter, RefusesAnEmptyRecordAndAnUnwritableNameAndLeavesTheTargetAlone) {
    static MeasurementRecord rec;
    const auto dir = std::filesystem::temp_directory_path() / ("snirf-writer-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string target = (dir / "out.snirf").string();
    {
        std::ofstream(target) << "old";
    }
    std::string why;
    startRecord(rec, 1, 1, *encodeDateTime({2020, 10, 20, 9, 5, 7, 0}));
    EXPECT_FALSE(SnirfWriter::write(rec, target, &why));
    EXPECT_EQ(why, "the record holds no samples");

    push(rec, 0, 0);
    EXPECT_FALSE(SnirfWriter::write(rec, dir.string(), &why)) << "a folder as the name";
    EXPECT_FALSE(SnirfWriter::write(rec, (dir / "missing" / "x.snirf").string(), &why));
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");

    EXPECT_TRUE(SnirfWriter::write(rec, target, &why)) << why;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1) << "no temporary file left";
    std::filesystem::remove_all(dir);
}
