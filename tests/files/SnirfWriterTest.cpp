#include "SampleBuilder.h"

#include "fileformat/SnirfWriter.h"

#include <gtest/gtest.h>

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
