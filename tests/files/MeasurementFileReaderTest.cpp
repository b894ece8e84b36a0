/*
 * Tests how measurement text is read back into a MeasurementRecord, and what the record holds
 * after a reading that fails. The text comes from a record filled with seeded values and encoded,
 * from a stored sample file edited by string replacement, or from strings built in the test. Each
 * reading goes through load, which reads the text in two ways and demands the same outcome from
 * both. The three outcomes leave different records: Loaded fills it, FormatError empties it, and
 * NotRead leaves its earlier contents alone, so tests of the last two fill the record first.
 */
#include "SampleBuilder.h"

#include "fileformat/MeasurementFileReader.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace mirava;
using namespace mirava::test;
using Result = MeasurementFileReader::Result;

namespace {

// The milliseconds are zero because the file keeps times in whole seconds; a fraction here would
// be lost in a round trip and the start time would no longer compare equal.
const DateTime kStart = *encodeDateTime({2020, 10, 20, 9, 5, 7, 0});

// Binary mode keeps the line ends as stored. A file that cannot be opened gives an empty string,
// which then shows up as NotRead in place of the expected result.
std::string fixture(const char* name) {
    std::ifstream in(std::string(MIRAVA_TEST_DATA) + "/files/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty: it would be found at each position and the loop
// would not end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
        s.replace(p, from.size(), to);
    return s;
}

// A record of the given channels with varied values, events, error marks and a lost packet.
void fillVaried(MeasurementRecord& rec, int channels, int samples, unsigned seed) {
    startRecord(rec, channels, 1, kStart, 7.5, 12.0, 2, 3);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> hb(-0.2f, 0.4f);
    std::uniform_real_distribution<float> frac(0.3f, 0.95f);
    std::uniform_real_distribution<float> acc(-8.0f, 8.0f);
    std::uniform_real_distribution<float> gyr(-500.0f, 500.0f);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i) {
            // Values in a braced list are evaluated from left to right, so the draws keep a fixed
            // order and the same seed gives the same record. The battery runs from 3.0 to 3.8 in
            // steps of 0.1, which fits the one decimal compared after a round trip, and samples 3,
            // 10, 17 and so on carry the error mark.
            Values v{3.0f + static_cast<float>(i % 9) * 0.1f,
                     hb(gen),
                     hb(gen),
                     0,
                     frac(gen),
                     acc(gen),
                     acc(gen),
                     acc(gen),
                     gyr(gen),
                     gyr(gen),
                     gyr(gen),
                     static_cast<std::uint16_t>(i % 7 == 3 ? flag::kMeasureError : 0)};
            // The sum needs both drawn parts, so it replaces the 0 placed in the list above.
            v.TOHb = v.OXHb + v.DXHb;
            // The counter is one byte and wraps: sample 255 has 255, sample 256 has 0.
            push(rec, ch, static_cast<std::uint8_t>(i), v);
        }
    // The marks are sample indexes, so a caller must ask for at least 6 samples for index 5 to
    // exist.
    MeasurementRecord::addEventMark(rec.userEvents, 2);
    MeasurementRecord::addEventMark(rec.userEvents, samples - 1);
    MeasurementRecord::addEventMark(rec.sensorEvents[0], 5);
    if (channels == 2) MeasurementRecord::addEventMark(rec.sensorEvents[1], 4);
}

// Allows the rounding of a printed value, half a unit of its last decimal, plus 1e-6 for float
// error. With 4 decimals the limit is 0.00005 + 0.000001 = 0.000051.
void expectNear(float loaded, float written, int decimals) {
    EXPECT_LE(std::fabs(loaded - written), 0.5 * std::pow(10.0, -decimals) + 1e-6) << written;
}

// Everything a reading fills in, compared between two records.
void expectSameLoad(const MeasurementRecord& a, const MeasurementRecord& b) {
    // These two stop the comparison on a mismatch, since the loops below index both records by a's
    // channel count and length. They leave only this function; the caller goes on.
    ASSERT_EQ(a.channelCount, b.channelCount);
    ASSERT_EQ(a.recordLength, b.recordLength);
    EXPECT_EQ(a.sampleCount, b.sampleCount);
    EXPECT_EQ(a.serialNumber, b.serialNumber);
    EXPECT_EQ(a.recordDeviceNumber, b.recordDeviceNumber);
    EXPECT_EQ(a.rateIndex, b.rateIndex);
    EXPECT_EQ(a.accRangeIndex, b.accRangeIndex);
    EXPECT_EQ(a.gyrRangeIndex, b.gyrRangeIndex);
    using Bits = std::array<std::uint64_t, 2>;
    // Compared as bits, so that a NaN equals itself and 0.0 differs from -0.0.
    EXPECT_EQ(std::bit_cast<Bits>(a.thickness), std::bit_cast<Bits>(b.thickness));
    EXPECT_EQ(a.userEvents, b.userEvents);
    EXPECT_EQ(a.sensorEvents, b.sensorEvents);
    for (int ch = 0; ch < a.channelCount; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        EXPECT_EQ(a.startTime[c], b.startTime[c]);
        EXPECT_EQ(a.endTime[c], b.endTime[c]);
        EXPECT_EQ(a.latest[c].time, b.latest[c].time);
        // Whole samples are compared byte for byte, which also holds for the NaN values the number
        // test loads.
        for (int i = 0; i < a.recordLength; ++i)
            ASSERT_EQ(std::memcmp(&a.buffer(ch)[i], &b.buffer(ch)[i], sizeof(SampleRecord)), 0)
                << "channel " << ch << " sample " << i;
    }
}

// Reads the text from the front and, into a second record, by halves read at once; both must agree.
Result load(MeasurementRecord& rec, const std::string& text, std::size_t chunk = std::size_t{1} << 20) {
    // Static, so this record still holds the previous load when the next one starts. Anything a
    // reading fails to reset can then show up as a difference from the caller's record.
    static MeasurementRecord byHalves;
    const Result halves = readRangesFromString(byHalves, text, chunk);
    const Result front = readFromString(rec, text, chunk);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void. The records are compared only after Loaded: after NotRead each keeps its own earlier
    // contents, which need not match.
    EXPECT_EQ(front, halves);
    if (front == halves && front == Result::Loaded) expectSameLoad(rec, byHalves);
    return front;
}

// The state a FormatError must leave, whatever the record held before.
void expectEmpty(const MeasurementRecord& rec) {
    EXPECT_EQ(rec.channelCount, 0);
    EXPECT_EQ(rec.recordLength, 0);
    EXPECT_EQ(rec.sampleCount[0], 0);
    EXPECT_EQ(rec.sampleCount[1], 0);
    EXPECT_EQ(MeasurementRecord::eventCount(rec.userEvents), 0);
}

} // namespace

TEST(MeasurementFileReader, RoundTripOfOneAndTwoChannels) {
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        MeasurementRecord written;
        fillVaried(written, channels, 300, 5u + static_cast<unsigned>(channels));
        const std::string text = encodeToString(written);

        MeasurementRecord loaded;
        loaded.saved = false;
        // Chunks of 4096 bytes are smaller than the text of 300 samples, so the reader has to join
        // lines that straddle two chunks.
        ASSERT_EQ(load(loaded, text, 4096), Result::Loaded);
        EXPECT_FALSE(loaded.saved) << "the saved flag keeps its value";
        EXPECT_EQ(loaded.channelCount, channels);
        EXPECT_EQ(loaded.recordLength, 300);
        EXPECT_EQ(loaded.rateIndex, 1);
        EXPECT_EQ(loaded.accRangeIndex, 2);
        EXPECT_EQ(loaded.gyrRangeIndex, 3);
        for (int ch = 0; ch < channels; ++ch) {
            const auto c = static_cast<std::size_t>(ch);
            EXPECT_EQ(loaded.serialNumber[c], written.serialNumber[c]);
            EXPECT_EQ(loaded.recordDeviceNumber[c], written.recordDeviceNumber[c]);
            EXPECT_DOUBLE_EQ(loaded.thickness[c], written.thickness[c]);
            EXPECT_EQ(toMilliseconds(loaded.startTime[c]), toMilliseconds(kStart));
            // The last of 300 samples lies 299 intervals after the start. At 100 ms that is 29.9
            // s, and the file keeps 29.
            EXPECT_EQ(toMilliseconds(loaded.endTime[c]), toMilliseconds(kStart) + 29'000) << "whole seconds";
            EXPECT_EQ(loaded.latest[c].time, loaded.endTime[c]);
            EXPECT_EQ(loaded.sampleCount[c], 300);
            EXPECT_EQ(loaded.sensorEvents[c], written.sensorEvents[c]);
            for (int i = 0; i < 300; ++i) {
                const SampleRecord& a = loaded.buffer(ch)[i];
                const SampleRecord& b = written.buffer(ch)[i];
                EXPECT_EQ(a.seq, b.seq);
                EXPECT_EQ(a.counter, b.counter);
                // Of the flags only the error mark travels through the file, so the other bits of
                // the written sample are masked out.
                EXPECT_EQ(a.flags, b.flags & flag::kMeasureError);
                expectNear(a.batt, b.batt, 1);
                expectNear(a.OXHb, b.OXHb, 4);
                expectNear(a.DXHb, b.DXHb, 4);
                expectNear(a.TOHb, b.TOHb, 4);
                // The file holds StO2 as a percentage with two decimals while the record holds a
                // fraction, so the tolerance applies to the value times 100.
                expectNear(a.StO2 * 100.0f, b.StO2 * 100.0f, 2);
                expectNear(a.AccY, b.AccY, 3);
                expectNear(a.GyrZ, b.GyrZ, 1);
            }
        }
        EXPECT_EQ(loaded.userEvents, written.userEvents);
        // Loaded and written again, the file is the same text.
        EXPECT_EQ(encodeToString(loaded), text);
    }
}

TEST(MeasurementFileReader, EmptyBlocksLoadAsZeroSamples) {
    MeasurementRecord rec;
    ASSERT_EQ(load(rec, fixture("two_channel_head.csv")), Result::Loaded);
    EXPECT_EQ(rec.channelCount, 2);
    EXPECT_EQ(rec.recordLength, 2);
    EXPECT_EQ(rec.sampleCount[0], 2);
    EXPECT_EQ(rec.sampleCount[1], 2);
    // The two END times differ by a second, 09:35:07 and 09:35:06, which shows that the second
    // channel gets its own.
    EXPECT_EQ(toMilliseconds(rec.endTime[1]), toMilliseconds(*encodeDateTime({2020, 10, 20, 9, 35, 6, 0})));
    // A row whose block is blank for this channel still counts as a sample: it keeps its sequence
    // number 1 and its values are zero.
    const SampleRecord& hole = rec.buffer(0)[1];
    EXPECT_EQ(hole.seq, 1);
    EXPECT_EQ(hole.batt, 0.0f);
    EXPECT_EQ(hole.StO2, 0.0f);
    EXPECT_EQ(hole.GyrX, 0.0f);
    EXPECT_EQ(rec.buffer(1)[0].flags, flag::kMeasureError);
    EXPECT_FLOAT_EQ(rec.buffer(1)[1].StO2, 0.6599f);
    EXPECT_FLOAT_EQ(rec.buffer(0)[0].AccX, -0.012f);
    // Event lists hold sample indexes and end with -1, so 0 followed by -1 is one event, at the
    // first sample.
    EXPECT_EQ(rec.userEvents[0], 0);
    EXPECT_EQ(rec.userEvents[1], -1);
    // The label prints the hour without a leading zero, 9:05:07, where the file has 09:05:07.
    EXPECT_EQ(rec.infoLabelText(1), "(2)S/N:0002 @2020/10/20 9:05:07,100[ms],10.5[mm]");
}

// Found by fuzzing: a thickness of hundreds of digits overran the label and header buffers.
TEST(MeasurementFileReader, ThicknessOfAnyWidthIsLabelledAndWrittenInFull) {
    for (const char* thick : {"1e300", "-1.7976931348623157e308", "inf", "123456789012345678901234567890"}) {
        SCOPED_TRACE(thick);
        MeasurementRecord rec;
        ASSERT_EQ(load(rec, replaceAll(fixture("short_layout.csv"), "TH,12.5", std::string("TH,") + thick)),
                  Result::Loaded);
        // Room for the longest case: -1.7976931348623157e308 prints as a sign, 309 digits, a point
        // and one decimal, 312 characters. The short case is padded to four, so inf becomes " inf"
        // with a leading blank, and both label and header must show that blank.
        std::vector<char> printed(400);
        std::snprintf(printed.data(), printed.size(), "%4.1f", rec.thickness[0]);
        const std::string width(printed.data());
        EXPECT_EQ(rec.infoLabelText(0), "(1)S/N:0042 @2021/03/04 23:59:58,1000[ms]," + width + "[mm]");
        const std::string saved = encodeToString(rec);
        EXPECT_EQ(saved.substr(0, saved.find("\r\n")),
                  "S/N,Lx270-0042,RATE,1000,TH," + width + ",RANGE,2,125");
    }
}

TEST(MeasurementFileReader, ShortLayout) {
    MeasurementRecord rec;
    // A leftover from an earlier file. The load has to set the index to 0 and not leave the 3
    // standing.
    rec.accRangeIndex = 3;
    ASSERT_EQ(load(rec, fixture("short_layout.csv")), Result::Loaded);
    EXPECT_EQ(rec.channelCount, 1);
    EXPECT_EQ(rec.recordLength, 4);
    EXPECT_EQ(rec.rateIndex, 4);
    EXPECT_EQ(rec.accRangeIndex, 0);
    EXPECT_EQ(rec.gyrRangeIndex, 0);
    EXPECT_DOUBLE_EQ(rec.thickness[0], 12.5);
    EXPECT_EQ(rec.recordDeviceNumber[0], "0042");
    EXPECT_EQ(rec.serialNumber[1], "");
    EXPECT_EQ(toMilliseconds(rec.startTime[0]), toMilliseconds(*encodeDateTime({2021, 3, 4, 23, 59, 58, 0})));
    // The end falls on the next day: four samples one second apart from 23:59:58 finish at
    // 00:00:01.
    EXPECT_EQ(toMilliseconds(rec.endTime[0]), toMilliseconds(*encodeDateTime({2021, 3, 5, 0, 0, 1, 0})));
    const SampleRecord& s = rec.buffer(0)[1];
    EXPECT_FLOAT_EQ(s.TOHb, 0.061f);
    EXPECT_FLOAT_EQ(s.StO2, 0.705f);
    // Fields with no value in this layout read as zero, although TOHb and StO2 of the same sample
    // are filled.
    EXPECT_EQ(s.OXHb, 0.0f);
    EXPECT_EQ(s.AccZ, 0.0f);
    EXPECT_EQ(s.flags, flag::kMeasureError);
    // The two kinds of event go to separate lists: sample 1 is in the user list, sample 2 in the
    // list of the first channel's sensor.
    EXPECT_EQ(rec.userEvents[0], 1);
    EXPECT_EQ(rec.sensorEvents[0][0], 2);
}

TEST(MeasurementFileReader, LineEndsAndChunksReadTheSame) {
    MeasurementRecord written;
    fillVaried(written, 2, 50, 9);
    const std::string crlf = encodeToString(written);
    const std::string lf = replaceAll(crlf, "\r\n", "\n");
    MeasurementRecord a;
    MeasurementRecord b;
    // One byte at a time puts CR and LF into different reads, 100 bytes cuts lines in the middle
    // of a field, and 1 MiB takes the whole text at once.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{100}, std::size_t{1} << 20}) {
        ASSERT_EQ(load(a, crlf, chunk), Result::Loaded);
        ASSERT_EQ(load(b, lf, chunk), Result::Loaded);
        EXPECT_EQ(encodeToString(a), crlf);
        // Saving writes CRLF, whichever line end was loaded.
        EXPECT_EQ(encodeToString(b), crlf);
    }
}

TEST(MeasurementFileReader, HeaderRejections) {
    const std::string good = fixture("two_channel_head.csv");
    // Each case swaps one piece of a good file for a bad one. In the 18-field case the two-channel
    // header has 19 fields; with one comma gone it is taken for a single channel, and the START
    // line, still 16 fields wide, no longer fits. The impossible date is February 29 in 2021, not
    // a leap year.
    struct Case {
        const char* name;
        std::string from;
        std::string to;
    } const cases[] = {
        {"not S/N", "S/N,Lx270-0001", "SN,Lx270-0001"},
        {"serial without prefix", "S/N,Lx270-0001", "S/N,Lx271-0001"},
        {"no RATE", ",RATE,", ",RAT,"},
        {"no TH", "100,TH,", "100,TK,"},
        {"interval not a number", "RATE,100,", "RATE,1o0,"},
        {"thickness not a number", "TH, 5.0,", "TH, 5.x,"},
        {"no RANGE", ",RANGE,", ",RANGEX,"},
        {"range not a number", "RANGE,4,500", "RANGE,4,5 0"},
        {"second S/N", ",,S/N,Lx270-0002", ",,SN,Lx270-0002"},
        {"second serial without prefix", ",,S/N,Lx270-0002", ",,S/N,0002"},
        {"18 fields: one channel, then START has 16", ",,,,,,,S/N", ",,,,,,S/N"},
        {"five fields", "S/N,Lx270-0001,RATE,100,TH, 5.0,RANGE,4,500,,,,,,,S/N,Lx270-0002,TH,10.5",
         "S/N,Lx270-0001,RATE,100,TH"},
        {"serial longer than a line", "Lx270-0001", "Lx270-" + std::string(600, '1')},
        {"START misspelt", "START 2020/10/20 09:05:07,", "STRAT 2020/10/20 09:05:07,"},
        {"second START short", ",START 2020/10/20 09:05:07\r\n", ",START 20/10/20 9:5:7\r\n"},
        {"impossible date", "START 2020/10/20 09:05:07,", "START 2021/02/29 09:05:07,"},
        {"hour 24", "START 2020/10/20 09:05:07,", "START 2020/10/20 24:05:07,"},
        {"date part not a number", "START 2020/10/20 09:05:07,", "START 2020/1O/20 09:05:07,"},
        {"END line of one field", "END   2020/10/20 09:35:07,,,,,,,,,,,,,,,END   2020/10/20 09:35:06",
         "END   2020/10/20 09:35:07"},
        {"END misspelt", "END   2020/10/20 09:35:06", "ENDE  2020/10/20 09:35:06"},
        {"one label", ",,CH1,,,,,,,,,,,,,CH2", ",,CH1,,,,,,,,,,,,,C2"},
        {"column names not TIME", "TIME,SEQ,", "ZEIT,SEQ,"},
        {"column names short", "GyrZ[deg/s],BATT[V],", "GyrZ[deg/s]BATT[V],"},
        {"value not a number", "3.8,,E, 0.0388", "3.8,,E, 0.03x8"},
        {"SEQ not a number", "00:00:00,1,", "00:00:00,one,"},
    };
    MeasurementRecord rec;
    for (const auto& c : cases) {
        const std::string text = replaceAll(good, c.from, c.to);
        // Guards the table itself: a pattern that does not occur in the sample file would leave
        // the text good and the case would test nothing.
        ASSERT_NE(text, good) << c.name;
        // Filled anew for each case, so that expectEmpty proves the failed load cleared the
        // record.
        fillVaried(rec, 2, 10, 1);
        EXPECT_EQ(load(rec, text), Result::FormatError) << c.name;
        expectEmpty(rec);
    }
}

TEST(MeasurementFileReader, DataEndsQuietly) {
    const std::string good = fixture("two_channel_head.csv");
    // After valid headers, a line that does not fit ends the data without an error, and the rows
    // before it stay; length is how many. In the 511-byte case "00:00:00,1," is 11 bytes and the
    // 500 blanks bring it to exactly 511, so the cut removes the commas that follow and the row
    // loses its shape.
    struct Case {
        const char* name;
        std::string text;
        int length;
    } const cases[] = {
        {"blank line after the column names",
         good.substr(0, good.find("00:00:00,0")) + "\r\n" + good.substr(good.find("00:00:00,0")), 0},
        {"a line of another shape", replaceAll(good, "00:00:00,1,,,", "00:00:00,1,,"), 1},
        {"a line cut at 511 bytes", replaceAll(good, "00:00:00,1,", "00:00:00,1," + std::string(500, ' ')),
         1},
        {"nothing after the column names", good.substr(0, good.find("00:00:00,0")), 0},
    };
    MeasurementRecord rec;
    for (const auto& c : cases) {
        EXPECT_EQ(load(rec, c.text), Result::Loaded) << c.name;
        EXPECT_EQ(rec.recordLength, c.length) << c.name;
        // Without a single row the result is still Loaded, but the record has no channels, even
        // though the headers named two.
        EXPECT_EQ(rec.channelCount, c.length == 0 ? 0 : 2) << c.name;
    }
}

TEST(MeasurementFileReader, EmptyFileLeavesTheRecord) {
    MeasurementRecord rec;
    // A blank first line counts as nothing to read, even with a valid header after it.
    for (const std::string text : {"", "\r\nS/N,Lx270-1,RATE,50,TH,1.0\r\n"}) {
        fillVaried(rec, 2, 10, 1);
        EXPECT_EQ(load(rec, text), Result::NotRead);
        // The contrast with a FormatError: the two channels and ten samples from before are still
        // there.
        EXPECT_EQ(rec.channelCount, 2);
        EXPECT_EQ(rec.recordLength, 10);
    }
}

TEST(MeasurementFileReader, SettingsAndEventsAsTheFileGivesThem) {
    // An interval of 300 is accepted and loads as index 0; it is not a format error.
    std::string text = replaceAll(fixture("short_layout.csv"), "RATE,1000", "RATE,300");
    // "S1" in any channel's EVENT column marks the user event list; other digits mark nothing.
    text = replaceAll(text, "3.5,S2,", "3.5,S9,");
    // Sample 0 of this file is already a user event, so the added S1 marks the same sample twice
    // and the list must hold it once.
    const std::string two = replaceAll(fixture("two_channel_head.csv"), "3.8,,E,", "3.8,S1,E,");
    MeasurementRecord rec;
    ASSERT_EQ(load(rec, text), Result::Loaded);
    EXPECT_EQ(rec.rateIndex, 0);
    EXPECT_EQ(MeasurementRecord::eventCount(rec.sensorEvents[0]), 0);
    ASSERT_EQ(load(rec, two), Result::Loaded);
    EXPECT_EQ(rec.userEvents[0], 0);
    EXPECT_EQ(rec.userEvents[1], -1) << "no duplicate";
    EXPECT_EQ(rec.emphasised, 0);
}

TEST(MeasurementFileReader, CapacityEndsTheData) {
    std::string text =
        "S/N,Lx270-7,RATE,50,TH,1.0\r\nSTART 2020/10/20 09:05:07\r\nEND   2020/10/20 17:05:07\r\n"
        ",,CH1\r\nTIME,SEQ,BATT,EVENT,ERROR,TOHb,StO2\r\n";
    // A row is a comma, the number, five commas and CRLF, so 8 bytes plus the digits; 16 bytes a
    // row cover numbers of up to 8 digits.
    text.reserve(text.size() + 16 * (kBufferCapacity + 2));
    // The loop includes kBufferCapacity itself, one row more than fits. That last row must be
    // dropped and the load still succeed.
    for (int i = 0; i <= kBufferCapacity; ++i)
        text += ',' + std::to_string(i) + ",,,,,\r\n";
    MeasurementRecord rec;
    ASSERT_EQ(load(rec, text), Result::Loaded);
    EXPECT_EQ(rec.recordLength, kBufferCapacity);
    EXPECT_EQ(rec.buffer(0)[kBufferCapacity - 1].seq, kBufferCapacity - 1);
    // The counter is the sequence number cut to its low 8 bits.
    EXPECT_EQ(rec.buffer(0)[kBufferCapacity - 1].counter, static_cast<std::uint8_t>(kBufferCapacity - 1));
}

TEST(MeasurementFileReaderNumbers, ConvertLikeFromChars) {
    // Texts of every shape a value column may hold, each loaded and compared with std::from_chars.
    std::mt19937 gen(17);
    std::uniform_int_distribution<long long> mantissa(-99'999'999, 99'999'999);
    std::uniform_int_distribution<int> decimals(0, 8);
    // Edge cases first: 16777217 is 2^24 + 1, the first whole number a float cannot hold;
    // 3.4028235e38 is the largest float; 1e-45 lies at the smallest subnormal; the last two lack
    // digits on one side of the point.
    std::vector<std::string> texts = {"0",     "-0.000", "   1.5", "16777217", "3.4028235e38",
                                      "1e-45", "-nan",   "inf",    "0.1",      "123456789012345678901",
                                      ".5",    "7."};
    // The random texts fill the list up to 5200, which makes 400 rows of 13 columns with none left
    // over.
    while (texts.size() < 13 * 400) {
        std::string t = std::to_string(mantissa(gen));
        const int d = decimals(gen);
        const bool negative = t[0] == '-';
        std::string digits = negative ? t.substr(1) : t;
        if (d > 0) {
            // Pads with zeros so that at least one digit stays before the point. For -42 with 3
            // decimals, "42" gets 3 + 1 - 2 = 2 zeros and becomes "0042", the point goes in at 4 -
            // 3 = 1, and the text is "-0.042".
            digits.insert(0, static_cast<std::size_t>(std::max(0, d + 1 - static_cast<int>(digits.size()))),
                          '0');
            digits.insert(digits.size() - static_cast<std::size_t>(d), ".");
        }
        texts.push_back((negative ? "-" : "") + digits);
    }
    std::string file = "S/N,Lx270-1,RATE,50,TH,1.0,RANGE,2,125\r\nSTART 2020/10/20 09:05:07\r\n"
                       "END   2020/10/20 09:05:27\r\n,,CH1\r\nTIME,SEQ" +
                       std::string(13, ',') + "\r\n";
    for (std::size_t line = 0; line * 13 < texts.size(); ++line) {
        file += "00:00:00," + std::to_string(line);
        // Columns 1 and 2 are EVENT and ERROR, which hold marks and not numbers, so they stay
        // empty.
        for (std::size_t j = 0; j < 13; ++j)
            file += "," + (j == 1 || j == 2 ? std::string() : texts[line * 13 + j]);
        file += "\r\n";
    }
    MeasurementRecord rec;
    ASSERT_EQ(load(rec, file), Result::Loaded);
    ASSERT_EQ(rec.recordLength, static_cast<int>(texts.size() / 13));
    // std::from_chars does not skip leading blanks, so they are removed here first. The text must
    // hold something other than blanks, or front() would be called on an empty view.
    auto expected = [](std::string_view t) {
        while (t.front() == ' ')
            t.remove_prefix(1);
        float v = 0;
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    };
    for (int i = 0; i < rec.recordLength; ++i) {
        const SampleRecord& s = rec.buffer(0)[i];
        const float* const loaded[] = {&s.OXHb, &s.DXHb, &s.TOHb, &s.AccX, &s.AccY,
                                       &s.AccZ, &s.GyrX, &s.GyrY, &s.GyrZ};
        // Where the nine fields above stand among the 13 columns of a row. Column 6 is StO2, which
        // is scaled from a percentage and so is not a plain conversion of its text.
        const std::size_t columns[] = {3, 4, 5, 7, 8, 9, 10, 11, 12};
        for (std::size_t j = 0; j < 9; ++j) {
            const std::string& text = texts[static_cast<std::size_t>(i) * 13 + columns[j]];
            const float want = expected(text);
            // A NaN may come in several bit patterns, so only its being NaN is checked. Other
            // values must match bit for bit, which tells -0 from 0.
            if (std::isnan(want))
                EXPECT_TRUE(std::isnan(*loaded[j])) << text;
            else
                EXPECT_EQ(std::bit_cast<std::uint32_t>(*loaded[j]), std::bit_cast<std::uint32_t>(want))
                    << text;
        }
    }
}
