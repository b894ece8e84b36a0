#include "SampleBuilder.h"

#include "fileformat/EventSidecar.h"
#include "record/EventNotes.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST_F(SidecarTest, RefusesWholeOnlyWhatIsNoEventsFileOrTooMuch) {
    const std::string header(sidecar::kHeader);
    std::string tenThousand = header;
    for (int i = 0; i < 10'000; ++i)
        tenThousand += "0.300\t0.000\tx\tn/a\t3\tkey\tn/a\n";
    struct Case {
        const char* what;
        std::string text;
        int line;
    };
    const Case cases[] = {
        {"empty", "", 1},
        {"no header", "0.300\t0.000\tx\tn/a\t3\tkey\tn/a\n", 1},
        {"onset not first", "duration\tonset\ttrial_type\n0.000\t0.300\tx\n", 1},
        {"no duration", "onset\ttrial_type\n0.300\tx\n", 1},
        {"a column named twice", "onset\tduration\ttrial_type\ttrial_type\n0.300\t0.000\tx\ty\n", 1},
        {"a column without a name", "onset\tduration\t\ttrial_type\n0.300\t0.000\t\tx\n", 1},
        {"binary header", std::string("\x00\x01\xff\t\x80", 5) + "\n", 1},
        {"10,000 rows", tenThousand, static_cast<int>(sidecar::kMaxRows) + 2},
        {"larger than the limit", header + std::string(sidecar::kMaxBytes, 'x') + "\n", 0},
    };
    for (const Case& c : cases) {
        const sidecar::Reading r = sidecar::parse(c.text, loaded);
        EXPECT_EQ(r.status, sidecar::Reading::Status::Invalid) << c.what;
        EXPECT_EQ(r.line, c.line) << c.what;
        // Refused whole: no row before the fault is handed out either.
        EXPECT_TRUE(r.notes.empty() && r.otherRows.empty() && r.restored.empty() && r.skipped.empty()) << c.what;
    }
}

// Each row that does not fit is skipped and told with its line; the rows around it are taken.
TEST_F(SidecarTest, SkipsEachRowThatDoesNotFitAndTakesTheOthers) {
    const std::string header(sidecar::kHeader);
    const std::string good = "0.300\t0.000\tカフ加圧\tn/a\t3\tkey\tn/a\n"; // line 2
    std::string binary;
    for (int i = 0; i < 256; ++i)
        binary += static_cast<char>(i); // a tab at 9, a line end at 10: lines 3 and 4
    binary += '\n';
    using F = sidecar::RowFault;
    struct Case {
        const char* what;
        std::string rows; // after the good row
        std::vector<sidecar::SkippedRow> skipped;
        std::vector<std::int32_t> named = {3}; // marks with a note afterwards
    };
    const std::vector<Case> cases = {
        {"onset not a number", "0.3s\t0.000\tx\tn/a\t13\tkey\tn/a\n", {{3, F::Onset}}},
        {"negative onset", "-1.300\t0.000\tx\tn/a\t13\tkey\tn/a\n", {{3, F::Onset}}},
        {"duration not a number", "1.300\tlong\tx\tn/a\t13\tkey\tn/a\n", {{3, F::Duration}}},
        {"negative sample", "1.300\t0.000\tx\tn/a\t-13\tkey\tn/a\n", {{3, F::Sample}}},
        {"sample not whole", "1.300\t0.000\tx\tn/a\t13.5\tkey\tn/a\n", {{3, F::Sample}}},
        {"onset not the sample's", "0.400\t0.000\tx\tn/a\t13\tkey\tn/a\n", {{3, F::Disagree}}},
        {"mark named twice", "0.300\t0.000\ty\tn/a\t3\tkey\tn/a\n", {{3, F::Duplicate}}},
        {"label with a tab (a field too many)", "1.300\t0.000\ta\tb\tn/a\t13\tkey\tn/a\n", {{3, F::Fields}}},
        {"label not UTF-8", "1.300\t0.000\t\xff\xfe\tn/a\t13\tkey\tn/a\n", {{3, F::Text}}},
        {"label too long", "1.300\t0.000\t" + std::string(121, 'x') + "\tn/a\t13\tkey\tn/a\n", {{3, F::Label}}},
        {"label with a space at its end", "1.300\t0.000\tx \tn/a\t13\tkey\tn/a\n", {{3, F::Label}}},
        {"arrival that does not exist", "1.300\t0.000\tx\tn/a\t13\tremote\t2020-02-30T09:00:00.000\n", {{3, F::Arrival}}},
        {"arrival beside a key mark", "1.300\t0.000\tx\tn/a\t13\tkey\t2020-10-20T09:05:09.250\n", {{3, F::Arrival}}},
        {"source not a name", "1.300\t0.000\tx\tn/a\t13\tkey 2\tn/a\n", {{3, F::Source}}},
        {"line of a lost sample", "1.000\t0.000\tx\tn/a\t10\tkey\tn/a\n", {{3, F::NoMark}}},
        {"line past the record", "9.000\t0.000\tx\tn/a\t90\tkey\tn/a\n", {{3, F::NoMark}}},
        {"cut short", "1.300\t0.000\tdrug A 1 mg\tn/a\t13\tremote\t2020-10-20T09:05", {{3, F::Arrival}}},
        // A line end inside a label: the first half is a row of its own (its last cells empty).
        {"label split by a line end", "1.300\t0.000\ta\nb\tn/a\t13\tkey\tn/a\n", {{4, F::Onset}}, {3, 13}},
        {"bad rows among good ones",
         "1.x\t0.000\tx\tn/a\t13\tkey\tn/a\n1.300\t0.000\tdrug\tn/a\t13\tkey\tn/a\n2.100\t0.000\ty\tn/a\t21\tkey\tn/a\tz\n",
         {{3, F::Onset}, {5, F::Fields}},
         {3, 13}},
        {"binary", binary, {{3, F::Text}, {4, F::Text}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const sidecar::Reading r = sidecar::parse(header + good + c.rows, loaded);
        ASSERT_EQ(r.status, sidecar::Reading::Status::Valid);
        EXPECT_EQ(r.skipped, c.skipped);
        std::vector<std::int32_t> named;
        for (const EventNote& n : r.notes) named.push_back(n.index);
        EXPECT_EQ(named, c.named);
        EXPECT_TRUE(r.restored.empty());
    }
}

namespace {

// A note as a hand-edited file should give it, on the loaded record (its samples are its lines).
EventNote note(std::int32_t line, std::string label, EventSource source = EventSource::Key, double duration = 0.0,
               std::int64_t arrival = 0, std::vector<std::string> extra = {}) {
    EventNote n{line, std::move(label), source, arrival};
    n.durationSeconds = duration;
    n.extra = std::move(extra);
    return n;
}

} // namespace

// Events files as a researcher leaves them after editing them by hand or in a spreadsheet: what
// each gives the record (its user marks, their notes), what is told, and that the record writes it
// back as a file that reads as the same.
TEST_F(SidecarTest, HandEditedFilesGiveTheirMarksLabelsAndDurations) {
    const std::string header(sidecar::kHeader);
    const std::string crlf = [this] {
        std::string t;
        for (const char c : text) t += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return t;
    }();
    const EventNote cuff = note(3, "カフ加圧");
    const EventNote drug = note(13, "drug A 1 mg", EventSource::Remote, 0.0, kArrival);
    using F = sidecar::RowFault;
    struct Case {
        const char* what;
        std::string text;
        std::vector<EventNote> notes;
        std::vector<std::int32_t> marks; // the record's user marks afterwards
        std::vector<sidecar::SkippedRow> skipped = {};
        std::vector<std::string> columns = {};
    };
    const std::vector<Case> cases = {
        {"as written", text, {cuff, drug}, {3, 13, 21}},
        {"CRLF line ends", crlf, {cuff, drug}, {3, 13, 21}},
        {"a byte order mark", "\xEF\xBB\xBF" + text, {cuff, drug}, {3, 13, 21}},
        {"columns reordered",
         "onset\tduration\tsource\tsample\tarrival_time\tvalue\ttrial_type\n"
         "1.300\t0.000\tremote\t13\t2020-10-20T09:05:09.250\tn/a\tdrug A 1 mg\n"
         "0.300\t0.000\tkey\t3\tn/a\tn/a\tカフ加圧\n",
         {drug, cuff},
         {3, 13, 21}},
        {"arrival_time dropped",
         "onset\tduration\ttrial_type\tvalue\tsample\tsource\n0.300\t0.000\tカフ加圧\tn/a\t3\tkey\n"
         "1.300\t0.000\tdrug A 1 mg\tn/a\t13\tremote\n",
         {cuff, note(13, "drug A 1 mg", EventSource::Remote)},
         {3, 13, 21}},
        {"extra columns, kept per row",
         "onset\tduration\ttrial_type\tresponse_time\tsample\tsource\tcomment\n"
         "0.300\t0.000\tカフ加圧\t0.45\t3\tkey\tn/a\n2.100\t0.000\tn/a\tn/a\t21\tkey\tlate\n",
         {note(3, "カフ加圧", EventSource::Key, 0.0, 0, {"0.45", ""}), note(21, "", EventSource::Key, 0.0, 0, {"", "late"})},
         {3, 13, 21},
         {},
         {"response_time", "comment"}},
        // Without a sample column a row lands on the line its onset falls on: 2 s is line 20, where
        // the CSV has no mark (it is restored); "2.100" and "2.1e0" are line 21.
        {"onsets in any decimal form, no sample column",
         "onset\tduration\ttrial_type\n.3\t0\tカフ加圧\n2\t0\trest\n2.100\t0.0\tend\n2.1e0\t0\tagain\n",
         {note(3, "カフ加圧", EventSource::Button), note(20, "rest", EventSource::Button), note(21, "end", EventSource::Button)},
         {3, 13, 20, 21},
         {{5, F::Duplicate}}},
        {"onset within half a sample",
         "onset\tduration\ttrial_type\tsample\n1.34\t0\tnear\tn/a\n1.36\t0\tnext\t\n",
         {note(13, "near", EventSource::Button), note(14, "next", EventSource::Button)},
         {3, 13, 14, 21}},
        // As LibreOffice Calc saves it again: numbers as shown, a label with quotes quoted, the arrival
        // time as a date cell, CRLF.
        {"saved again by a spreadsheet",
         "onset\tduration\ttrial_type\tvalue\tsample\tsource\tarrival_time\r\n"
         "0.3\t0\t\"say \"\"go\"\"\"\tn/a\t3\tkey\tn/a\r\n"
         "1.3\t0\tdrug A 1 mg\tn/a\t13\tremote\t2020-10-20 09:05:09.25\r\n",
         {note(3, "say \"go\""), drug},
         {3, 13, 21}},
        {"one bad row among good ones",
         header + "0.300\t0.000\tカフ加圧\tn/a\t3\tkey\tn/a\n1.300\t0,5\tx\tn/a\t13\tkey\tn/a\n2.100\t0.000\tend\tn/a\t21\tKey\tn/a\n",
         {cuff, note(21, "end")},
         {3, 13, 21},
         {{3, F::Duration}}},
        {"rows for marks the CSV lacks",
         header + "0.500\t0.000\tghost\tn/a\t5\tbutton\tn/a\n0.700\t0.000\tn/a\tn/a\t7\tkey\tn/a\n"
                  "1.000\t0.000\tlost\tn/a\t10\tkey\tn/a\n",
         {note(5, "ghost", EventSource::Button)},
         {3, 5, 7, 13, 21},
         {{4, F::NoMark}}},
        {"durations, one without a label",
         header + "0.300\t300.000\tカフ加圧\tn/a\t3\tkey\tn/a\n2.100\t5.5\tn/a\tn/a\t21\tbutton\tn/a\n",
         {note(3, "カフ加圧", EventSource::Key, 300.0), note(21, "", EventSource::Button, 5.5)},
         {3, 13, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(loaded, csv);
        sidecar::Reading r = sidecar::parse(c.text, loaded);
        ASSERT_EQ(r.status, sidecar::Reading::Status::Valid);
        EXPECT_EQ(r.skipped, c.skipped);
        EXPECT_EQ(r.extraColumns, c.columns);
        const std::size_t restoring = r.restored.size();
        EXPECT_EQ(sidecar::apply(r, loaded), static_cast<int>(restoring));
        EXPECT_EQ(loaded.userEventNotes, c.notes);
        std::vector<std::int32_t> marks;
        for (const std::int32_t e : loaded.userEvents)
            if (e >= 0) marks.push_back(e);
        EXPECT_EQ(marks, c.marks);
        // Saved again, the file gives the same notes without a word (extra columns included).
        const std::string again = sidecar::format(sidecar::labelRows(loaded), loaded.eventColumns);
        const sidecar::Reading second = sidecar::parse(again, loaded);
        EXPECT_TRUE(second.skipped.empty() && second.restored.empty()) << again;
        const auto byMark = [](std::vector<EventNote> v) {
            std::sort(v.begin(), v.end(), [](const EventNote& a, const EventNote& b) { return a.index < b.index; });
            return v;
        };
        EXPECT_EQ(byMark(second.notes), byMark(c.notes)) << again;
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
                                  std::string("\xc2\x85"), std::string("\xe2\x80\xa8"), std::string("cut\xe3\x81"),
                                  std::string("n/a"), std::string("N/A")})
        EXPECT_FALSE(isValidEventLabel(bad)) << bad;
}
