#include "SampleBuilder.h"

#include "fileformat/EventSidecar.h"
#include "record/EventNotes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace mirava;
using namespace mirava::test;

namespace {

const DateTime kStart = *encodeDateTime({2020, 10, 20, 9, 5, 7, 0});
const std::int64_t kArrival = toMilliseconds(*encodeDateTime({2020, 10, 20, 9, 5, 9, 250}));

// Two channels at 100 ms; channel 0 loses one packet after sample 9 (so from there a sample's index
// and its file line differ by one), user marks at samples 3, 12 and 20, the first two named.
void fill(MeasurementRecord& rec) {
    startRecord(rec, 2, 1, kStart);
    for (int i = 0; i < 30; ++i) {
        push(rec, 0, static_cast<std::uint8_t>(i < 10 ? i : i + 1));
        push(rec, 1, static_cast<std::uint8_t>(i));
    }
    for (const int e : {3, 12, 20})
        MeasurementRecord::addEventMark(rec.userEvents, e);
    ASSERT_TRUE(addEventNote(rec, {3, "カフ加圧", EventSource::Key, 0}));
    ASSERT_TRUE(addEventNote(rec, {12, "drug A 1 mg", EventSource::Remote, kArrival}));
    rec.finishForSaving();
}

std::string csvOf(MeasurementRecord& rec) { return encodeToString(rec); }

void load(MeasurementRecord& rec, const std::string& csv) {
    ASSERT_EQ(MeasurementFileReader::read(rec, LineReader::fromMemory(csv)), MeasurementFileReader::Result::Loaded);
}

class SidecarTest : public ::testing::Test {
protected:
    void SetUp() override {
        fill(rec);
        csv = csvOf(rec);
        text = sidecar::format(sidecar::labelRows(rec));
        load(loaded, csv);
    }
    MeasurementRecord rec;
    MeasurementRecord loaded;
    std::string csv;
    std::string text;
};

} // namespace

TEST_F(SidecarTest, RowsNameTheFileLinesOfTheMarks) {
    // Sample 12 lies on line 13 (one packet lost before it): its onset is 1.3 s.
    EXPECT_EQ(text, "onset\tduration\ttrial_type\tvalue\tsample\tsource\tarrival_time\n"
                    "0.300\t0.000\tカフ加圧\tn/a\t3\tkey\tn/a\n"
                    "1.300\t0.000\tdrug A 1 mg\tn/a\t13\tremote\t2020-10-20T09:05:09.250\n");
}

TEST_F(SidecarTest, LabelsSurviveSaveOpenSaveByteForByte) {
    const sidecar::Reading r = sidecar::parse(text, loaded);
    ASSERT_EQ(r.status, sidecar::Reading::Status::Valid) << "line " << r.line;
    for (const EventNote& n : r.notes)
        ASSERT_TRUE(addEventNote(loaded, n));
    // The loaded record numbers samples by file line: the named marks are samples 3 and 13 now.
    ASSERT_EQ(loaded.userEventNotes.size(), 2u);
    EXPECT_EQ(loaded.userEventNotes[1].index, 13);
    EXPECT_EQ(loaded.userEventNotes[1].arrivalMs, kArrival);
    loaded.finishForSaving();
    EXPECT_EQ(sidecar::format(sidecar::labelRows(loaded)), text);
    // Saved and opened once more, both files come out byte for byte. (The first reload turns the
    // lost packet into an empty line's sample, so the CSV is compared from the second save on.)
    const std::string csv2 = csvOf(loaded);
    MeasurementRecord again;
    load(again, csv2);
    const sidecar::Reading r2 = sidecar::parse(text, again);
    ASSERT_EQ(r2.status, sidecar::Reading::Status::Valid);
    for (const EventNote& n : r2.notes)
        ASSERT_TRUE(addEventNote(again, n));
    again.finishForSaving();
    EXPECT_EQ(csvOf(again), csv2);
    EXPECT_EQ(sidecar::format(sidecar::labelRows(again)), text);
}

TEST_F(SidecarTest, OtherSourcesRowsArePassedThrough) {
    const std::string withEpisode = text + "2.000\t5.500\tbaseline\t71.5\t20\tmonitor\tn/a\n";
    const sidecar::Reading r = sidecar::parse(withEpisode, loaded);
    ASSERT_EQ(r.status, sidecar::Reading::Status::Valid);
    ASSERT_EQ(r.otherRows.size(), 1u);
    EXPECT_EQ(r.otherRows[0].trialType, "baseline");
    EXPECT_EQ(r.otherRows[0].duration, 5.5);
    for (const EventNote& n : r.notes)
        ASSERT_TRUE(addEventNote(loaded, n));
    // Rows of both sources go into one file, ordered by onset: written back, it is what was read.
    std::vector<SidecarRow> rows = r.otherRows;
    const std::vector<SidecarRow> labels = sidecar::labelRows(loaded);
    rows.insert(rows.end(), labels.begin(), labels.end());
    EXPECT_EQ(sidecar::format(rows), withEpisode);
}

TEST_F(SidecarTest, RefusesWhatDoesNotFitTheFile) {
    const std::string header(sidecar::kHeader);
    std::string tenThousand = header;
    for (int i = 0; i < 10'000; ++i)
        tenThousand += "0.300\t0.000\tx\tn/a\t3\tkey\tn/a\n";
    std::string binary = header;
    for (int i = 0; i < 256; ++i)
        binary += static_cast<char>(i);
    binary += '\n';
    struct Case {
        const char* what;
        std::string text;
        int line;
    };
    const Case cases[] = {
        {"no header", "0.300\t0.000\tx\tn/a\t3\tkey\tn/a\n", 1},
        {"another header", "onset\tduration\ttrial_type\n", 1},
        {"truncated", text.substr(0, text.size() - 5), 3},
        {"sample without a mark", header + "0.500\t0.000\tx\tn/a\t5\tkey\tn/a\n", 2},
        {"onset not the sample's", header + "0.400\t0.000\tx\tn/a\t3\tkey\tn/a\n", 2},
        {"mark named twice", header + "0.300\t0.000\tx\tn/a\t3\tkey\tn/a\n0.300\t0.000\ty\tn/a\t3\tkey\tn/a\n", 3},
        {"fault after good rows", header + "0.300\t0.000\tx\tn/a\t3\tkey\tn/a\n1.000\t2.000\tlink_loss\t1\t10\tlink\tn/a\n0.3\t0.000\ty\tn/a\t12\tkey\tn/a\n", 4},
        {"label with a tab", header + "0.300\t0.000\ta\tb\tn/a\t3\tkey\tn/a\n", 2},
        {"label split by a line end", header + "0.300\t0.000\ta\nb\tn/a\t3\tkey\tn/a\n", 2},
        {"label not UTF-8", header + "0.300\t0.000\t\xff\xfe\tn/a\t3\tkey\tn/a\n", 2},
        {"label too long", header + "0.300\t0.000\t" + std::string(121, 'x') + "\tn/a\t3\tkey\tn/a\n", 2},
        {"remote without arrival", header + "0.300\t0.000\tx\tn/a\t3\tremote\tn/a\n", 2},
        {"arrival that does not exist", header + "0.300\t0.000\tx\tn/a\t3\tremote\t2020-02-30T09:00:00.000\n", 2},
        {"arrival beside a key mark", header + "0.300\t0.000\tx\tn/a\t3\tkey\t2020-10-20T09:05:09.250\n", 2},
        {"not a number", header + "0.3\t0.000\tx\tn/a\t3\tkey\tn/a\n", 2},
        {"negative sample", header + "0.300\t0.000\tx\tn/a\t-3\tkey\tn/a\n", 2},
        {"source in capitals", header + "0.300\t0.000\tx\tn/a\t3\tKEY\tn/a\n", 2},
        {"binary", binary, 2},
        {"10,000 rows", tenThousand, static_cast<int>(sidecar::kMaxRows) + 2},
        {"larger than the limit", header + std::string(sidecar::kMaxBytes, 'x') + "\n", 0},
    };
    for (const Case& c : cases) {
        const sidecar::Reading r = sidecar::parse(c.text, loaded);
        EXPECT_EQ(r.status, sidecar::Reading::Status::Invalid) << c.what;
        EXPECT_EQ(r.line, c.line) << c.what;
        // Refused whole: no row before the fault is handed out either.
        EXPECT_TRUE(r.notes.empty() && r.otherRows.empty()) << c.what;
    }
}

TEST_F(SidecarTest, FileIsWrittenPrivatelyAndRemovedWhenNoRowsAreLeft) {
    char dirTemplate[] = "/tmp/sidecar-XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const std::string csvPath = std::string(dirTemplate) + "/run.CSV";
    const std::string path = sidecar::pathFor(csvPath);
    EXPECT_EQ(path, std::string(dirTemplate) + "/run_events.tsv");
    EXPECT_EQ(sidecar::read(path, loaded).status, sidecar::Reading::Status::Absent);

    ASSERT_TRUE(sidecar::write(path, sidecar::labelRows(rec)));
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const sidecar::Reading r = sidecar::read(path, loaded);
    EXPECT_EQ(r.status, sidecar::Reading::Status::Valid);
    EXPECT_EQ(r.notes.size(), 2u);

    ASSERT_TRUE(sidecar::write(path, {}));
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << "no labels: no stale file beside the CSV";
    // A folder in its place is no sidecar.
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(sidecar::read(path, loaded).status, sidecar::Reading::Status::Invalid);
    ::rmdir(path.c_str());
    ::rmdir(dirTemplate);
}

TEST(EventLabelTest, ValidLabels) {
    EXPECT_TRUE(isValidEventLabel("カフ加圧"));
    EXPECT_TRUE(isValidEventLabel("start exercise"));
    EXPECT_TRUE(isValidEventLabel(std::string(kMaxEventLabelBytes, 'a')));
    for (const std::string& bad : {std::string(), std::string(" lead"), std::string("trail "),
                                  std::string(kMaxEventLabelBytes + 1, 'a'), std::string("tab\there"),
                                  std::string("line\nend"), std::string("\xc0\xaf"), std::string("\xed\xa0\x80"),
                                  std::string("\xc2\x85"), std::string("\xe2\x80\xa8"), std::string("cut\xe3\x81")})
        EXPECT_FALSE(isValidEventLabel(bad)) << bad;
}
