// The reader against a reference written as plainly as the file's reading rules read: random files
// (random values, lost packets, one or two channels), many of them bent out of the writer's layout,
// read from the front and by halves at once, must give the reference's record exactly.
#include "SampleBuilder.h"

#include "fileformat/MeasurementFileReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace mirava;
using namespace mirava::test;
using Result = MeasurementFileReader::Result;

namespace {

// ---- The reference: the reading rules, one step at a time, no care for speed. ----

// Lines as the file is read: LF ends a line, CR is dropped, 511 kept bytes end a line; reading stops
// at the first empty line or the end of the data.
std::vector<std::string> referenceLines(const std::string& data) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t i = 0;
    for (;;) {
        line.clear();
        bool any = false;
        while (i < data.size() && line.size() < 511) {
            const char c = data[i++];
            any = true;
            if (c == '\n') break;
            if (c != '\r') line += c;
        }
        if (!any || line.empty()) return lines;
        lines.push_back(line);
    }
}

std::vector<std::string> referenceFields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c != ',') {
            fields.back() += c;
            continue;
        }
        if (fields.size() == 32) break;
        fields.emplace_back();
    }
    return fields;
}

std::string trim(std::string s) {
    while (!s.empty() && s.front() == ' ')
        s.erase(0, 1);
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

template <typename T> std::optional<T> referenceValue(const std::string& field) {
    const std::string t = trim(field);
    if (t.empty()) return T{};
    T v{};
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc{} || r.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

struct Reference {
    Result result = Result::Loaded;
    int length = 0;
    std::vector<std::vector<SampleRecord>> samples;
    std::vector<std::int32_t> user;
    std::vector<std::vector<std::int32_t>> sensor;
};

Reference formatError() {
    Reference ref;
    ref.result = Result::FormatError;
    return ref;
}

void addMark(std::vector<std::int32_t>& list, std::int32_t i) {
    if (list.size() < 1000 && std::find(list.begin(), list.end(), i) == list.end()) list.push_back(i);
}

// The data lines of a file whose five header lines the reader accepted with `channels` channels.
Reference referenceData(const std::vector<std::string>& lines, int channels, bool full) {
    Reference ref;
    ref.samples.resize(static_cast<std::size_t>(channels));
    ref.sensor.resize(static_cast<std::size_t>(channels));
    for (std::size_t li = 5; li < lines.size(); ++li) {
        const std::vector<std::string> f = referenceFields(lines[li]);
        const auto n = static_cast<int>(f.size());
        const bool shape = full ? (n == 15 || n == 28) : n == 7;
        if (!shape || ref.length == kBufferCapacity) break;
        auto field = [&](int k) { return k < n ? f[static_cast<std::size_t>(k)] : std::string(); };
        const std::string seqText = trim(field(1));
        std::int32_t seq = 0;
        const auto r = std::from_chars(seqText.data(), seqText.data() + seqText.size(), seq);
        if (seqText.empty() || r.ec != std::errc{} || r.ptr != seqText.data() + seqText.size())
            return formatError();
        for (int ch = 0; ch < channels; ++ch) {
            const int b = 2 + 13 * ch;
            SampleRecord s{};
            s.seq = seq;
            s.counter = static_cast<std::uint8_t>(seq);
            const auto batt = referenceValue<float>(field(b));
            const auto stO2 = referenceValue<double>(field(full ? b + 6 : 6));
            if (!batt || !stO2) return formatError();
            s.batt = *batt;
            s.StO2 = static_cast<float>(*stO2 / 100.0);
            const std::string event = field(b + 1);
            if (event.size() >= 2 && event[1] == '1') addMark(ref.user, ref.length);
            if (event.size() >= 2 && event[1] == '2')
                addMark(ref.sensor[static_cast<std::size_t>(ch)], ref.length);
            if (!field(b + 2).empty()) s.flags = flag::kMeasureError;
            float* const values[] = {&s.OXHb, &s.DXHb, &s.TOHb, &s.AccX, &s.AccY,
                                     &s.AccZ, &s.GyrX, &s.GyrY, &s.GyrZ};
            const int columns[] = {3, 4, 5, 7, 8, 9, 10, 11, 12};
            for (int j = 0; j < 9; ++j) {
                if (!full && j != 2) continue;
                const auto v = referenceValue<float>(field(full ? b + columns[j] : 5));
                if (!v) return formatError();
                *values[j] = *v;
            }
            ref.samples[static_cast<std::size_t>(ch)].push_back(s);
        }
        ++ref.length;
    }
    return ref;
}

// ---- Random files. ----

struct FileMaker {
    std::mt19937 gen;

    float pick(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); }
    bool chance(double p) { return std::bernoulli_distribution(p)(gen); }
    int upTo(int n) { return std::uniform_int_distribution<int>(0, n)(gen); }

    // Mostly physiological values, now and then ones that overflow their column's width.
    float value(float typical) {
        if (chance(0.02)) return pick(-2e4f, 2e4f);
        if (chance(0.02)) return 0.0f;
        return pick(-typical, typical);
    }

    std::string writerFile(int channels, int samples) {
        MeasurementRecord rec;
        startRecord(rec, channels, upTo(5), *encodeDateTime({2021, 5, 6, 7, 8, 9, 0}));
        for (int ch = 0; ch < channels; ++ch) {
            int counter = 0;
            const int count = samples - (ch == 1 ? upTo(samples / 3) : 0);
            for (int i = 0; i < count; ++i) {
                if (chance(0.01)) counter += 1 + upTo(20); // lost packets: empty blocks
                Values v{
                    pick(2.5f, 4.2f), value(0.5f),
                    value(0.5f),      0,
                    pick(0.0f, 1.0f), value(8.0f),
                    value(8.0f),      value(8.0f),
                    value(900.0f),    value(900.0f),
                    value(900.0f),    static_cast<std::uint16_t>(chance(0.05) ? flag::kMeasureError : 0)};
                v.TOHb = v.OXHb + v.DXHb;
                push(rec, ch, static_cast<std::uint8_t>(counter++), v);
            }
        }
        for (int k = 0; k < 30; ++k) {
            MeasurementRecord::addEventMark(rec.userEvents, upTo(samples));
            MeasurementRecord::addEventMark(rec.sensorEvents[static_cast<std::size_t>(upTo(channels - 1))],
                                            upTo(samples));
        }
        return encodeToString(rec);
    }

    // One data line bent out of the writer's layout in one of many ways.
    std::string bend(std::string line) {
        std::vector<std::size_t> commas;
        for (std::size_t i = 0; i < line.size(); ++i)
            if (line[i] == ',') commas.push_back(i);
        if (commas.empty()) return line;
        const std::size_t at =
            commas[static_cast<std::size_t>(upTo(static_cast<int>(commas.size()) - 1))] + 1;
        static const char* const inserts[] = {" ",   "  ", "-",  "0", ".",   "+",
                                              "1e3", "x",  "\r", "9", "-0.", ".5"};
        switch (upTo(9)) {
        case 0: // a text in front of a field
            return line.insert(at, inserts[upTo(11)]);
        case 1: // a field dropped (another shape)
            return line.erase(at - 1, 1);
        case 2: // a field added
            return line.insert(at, ",");
        case 3: // a blank after a field
            return line.insert(at - 1, " ");
        case 4: // a stray carriage return anywhere
            return line.insert(static_cast<std::size_t>(upTo(static_cast<int>(line.size()))), "\r");
        case 5: // a long line
            return line.insert(at, std::string(static_cast<std::size_t>(300 + upTo(400)), ' '));
        case 6: // another sequence number
            return line.replace(commas[0] + 1, commas.size() > 1 ? commas[1] - commas[0] - 1 : 0,
                                std::to_string(upTo(1 << 20)));
        case 7: // an empty line after it
            return line + "\n";
        case 8: // a digit changed
            for (std::size_t i = at; i < line.size() && line[i] != ','; ++i)
                if (line[i] >= '0' && line[i] <= '9') {
                    line[i] = static_cast<char>('0' + upTo(9));
                    break;
                }
            return line;
        default: // the line end alone
            return line;
        }
    }

    // The writer's file with its CR LF line ends, some lines bent and some ends made LF alone.
    std::string file(int channels, int samples, double bendRate) {
        const std::string text = writerFile(channels, samples);
        std::string out;
        std::size_t pos = 0;
        for (int index = 0; pos < text.size(); ++index) {
            const std::size_t end = text.find("\r\n", pos);
            std::string line = text.substr(pos, end - pos);
            pos = end + 2;
            if (index >= 5 && chance(bendRate)) line = bend(line);
            out += line + (chance(0.1) ? "\n" : "\r\n");
        }
        if (chance(0.3)) out.erase(out.size() - (out.ends_with("\r\n") ? 2 : 1)); // no end of the last line
        return out;
    }
};

void expectAsReference(const MeasurementRecord& rec, Result result, const Reference& ref, const char* how) {
    SCOPED_TRACE(how);
    ASSERT_EQ(result, ref.result);
    if (ref.result != Result::Loaded) {
        EXPECT_EQ(rec.recordLength, 0);
        EXPECT_EQ(rec.channelCount, 0);
        return;
    }
    ASSERT_EQ(rec.recordLength, ref.length);
    if (ref.length == 0) return;
    for (std::size_t ch = 0; ch < ref.samples.size(); ++ch) {
        for (int i = 0; i < ref.length; ++i) {
            const SampleRecord& a = rec.buffer(static_cast<int>(ch))[i];
            const SampleRecord& b = ref.samples[ch][static_cast<std::size_t>(i)];
            ASSERT_TRUE(a.seq == b.seq && a.counter == b.counter && a.flags == b.flags &&
                        std::memcmp(&a.batt, &b.batt, sizeof(float) * 11) == 0)
                << "channel " << ch << " sample " << i;
        }
        std::vector<std::int32_t> sensor(rec.sensorEvents[ch].begin(), rec.sensorEvents[ch].end());
        std::erase(sensor, -1);
        EXPECT_EQ(sensor, ref.sensor[ch]);
    }
    std::vector<std::int32_t> user(rec.userEvents.begin(), rec.userEvents.end());
    std::erase(user, -1);
    EXPECT_EQ(user, ref.user);
}

} // namespace

TEST(MeasurementFileReaderDifferential, RandomFilesReadAsTheReferenceReadsThem) {
    FileMaker maker{std::mt19937(20240517)};
    MeasurementRecord front;
    MeasurementRecord halves;
    for (int round = 0; round < 60; ++round) {
        const int channels = 1 + round % 2;
        const int samples = 20 + maker.upTo(round % 10 == 9 ? 6000 : 1500);
        // A third of the files as the writer leaves them, the rest bent here and there.
        const double bendRate = round % 3 == 0 ? 0.0 : (round % 3 == 1 ? 0.001 : 0.02);
        const std::string text = maker.file(channels, samples, bendRate);
        SCOPED_TRACE("round " + std::to_string(round));

        const std::vector<std::string> lines = referenceLines(text);
        ASSERT_GE(lines.size(), 5u);
        const Reference ref = referenceData(lines, channels, true);

        expectAsReference(front, readFromString(front, text, 4096), ref, "from the front");
        for (const std::uint64_t parallelFrom : {std::uint64_t{0}, std::uint64_t{1} << 20})
            expectAsReference(halves,
                              readRangesFromString(halves, text, 1 + maker.upTo(1 << 16), parallelFrom), ref,
                              "by halves");
    }
}

TEST(MeasurementFileReaderDifferential, ShortLayout) {
    // The short layout never takes the writer's fast path.
    std::string text =
        "S/N,Lx270-7,RATE,50,TH,1.0\r\nSTART 2020/10/20 09:05:07\r\nEND   2020/10/20 17:05:07\r\n"
        ",,CH1\r\nTIME,SEQ,BATT,EVENT,ERROR,TOHb,StO2\r\n";
    std::mt19937 gen(3);
    std::uniform_int_distribution<int> hundredths(-99999, 99999);
    for (int i = 0; i < 20000; ++i)
        text += "00:00:00," + std::to_string(i) + ",3.7," + (i % 1000 == 7 ? "S2" : "") + ",," +
                std::to_string(hundredths(gen) / 100.0) + "," + std::to_string(hundredths(gen)) + "\r\n";
    const Reference ref = referenceData(referenceLines(text), 1, false);
    ASSERT_EQ(ref.length, 20000);
    MeasurementRecord rec;
    expectAsReference(rec, readRangesFromString(rec, text, 1 << 20, 0), ref, "by halves");
    expectAsReference(rec, readFromString(rec, text), ref, "from the front");
}
