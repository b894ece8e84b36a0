// Each stretch below the low limit is its own row of the events file (its onset and duration),
// the totals are keys of the data dictionary beside it, and both read back as a BIDS reader reads
// them (Python's csv and json modules).
#include "fileformat/EventSidecar.h"
#include "monitoring/Monitor.h"
#include "monitoring/WatchingExport.h"

#include "record/MeasurementRecord.h"
#include "tests/common/RunCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace mirava::monitoring {
namespace {

constexpr double kLost = -1.0; ///< a lost moment: the empty block the record holds there

/// A finished one-channel record at 1 s per sample with these StO2 values (percent).
void fillRecord(MeasurementRecord& r, const std::vector<double>& values) {
    RealModeSettings s;
    s.channelCount = 1;
    s.rateIndex = 4; // 1000 ms
    r.resetForRealMode(s);
    for (std::size_t i = 0; i < values.size(); ++i) {
        SampleRecord& x = r.latest[0];
        x = SampleRecord{};
        x.counter = static_cast<std::uint8_t>(i);
        if (values[i] != kLost) {
            x.batt = 3.0f;
            x.OXHb = 0.3f;
            x.DXHb = 0.1f;
            x.TOHb = 0.4f;
            x.StO2 = static_cast<float>(values[i] / 100.0);
        }
        r.append(0);
    }
}

struct EpisodeCase {
    const char* name;
    std::vector<double> values; // StO2 % at 0, 1, 2, ... s; the low limit is 50 %
    std::vector<std::string> rows;  // "onset duration value" as the file holds them
    std::string seconds, area;      // the totals in the dictionary
};

TEST(WatchingSidecar, EachStretchBelowTheLowLimitIsARowAndTheTotalsAreInTheDictionary) {
    const std::vector<EpisodeCase> cases{
        // 60 -> 40 crosses 50 at 1.5 s, 40 -> 60 at 3.5 s: 2 s; area 2.5 + 10 + 2.5 = 15 %·s.
        {"one", {60, 60, 40, 40, 60}, {"ROW\t1.500\t2.000\tbelow_low_ch1\t0.25"}, "2", "0.25"},
        // 0.5..1.5 s and 3.5..4.5 s, 5 %·s each.
        {"two",
         {60, 40, 60, 60, 40, 60},
         {"ROW\t0.500\t1.000\tbelow_low_ch1\t0.083", "ROW\t3.500\t1.000\tbelow_low_ch1\t0.083"},
         "2",
         "0.167"},
        // Still below at the record's last sample (3 s): from 1.5 s to it, 2.5 + 10 %·s.
        {"running at the end", {60, 60, 40, 40}, {"ROW\t1.500\t1.500\tbelow_low_ch1\t0.208"}, "1.5", "0.208"},
        // Two moments lost inside: nothing is known there, so the stretch ends at the last sample
        // before them and another begins at the first after them (2.5 %·s each).
        {"across a lost stretch",
         {60, 40, kLost, kLost, 40, 60},
         {"ROW\t0.500\t0.500\tbelow_low_ch1\t0.042", "ROW\t4.000\t0.500\tbelow_low_ch1\t0.042"},
         "1",
         "0.083"},
    };
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("episodes-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const EpisodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        MeasurementRecord record;
        fillRecord(record, c.values);
        AlarmSettings settings;
        settings.channel[0].lowOn = true;
        settings.channel[0].lowPercent = 50.0;
        settings.delaySeconds = 0;
        Monitor monitor;
        monitor.setSettings(settings, record);

        const std::filesystem::path tsv = dir / "rec_events.tsv";
        ASSERT_TRUE(sidecar::write(tsv.string(), fileRows(monitor, record), monitoringTotals(monitor, record)));
        const std::string command = std::string(MIRAVA_PYTHON) + " " + MIRAVA_READ_BIDS_EVENTS + " '" +
                                    tsv.string() + "' below_low 2>&1";
        const test::CommandOutput run = test::runCommand(command);
        const std::string& out = run.out;
        ASSERT_EQ(run.status, 0) << out;

        std::vector<std::string> rows, totals;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            (line.rfind("ROW\t", 0) == 0 ? rows : totals).push_back(line);
        EXPECT_EQ(rows, c.rows);
        const std::vector<std::string> expectedTotals{"TOTAL\tLowLimitStO2PercentCH1\t50",
                                                      "TOTAL\tTimeBelowLowLimitSecondsCH1\t" + c.seconds,
                                                      "TOTAL\tAreaBelowLowLimitPercentMinutesCH1\t" + c.area};
        EXPECT_EQ(totals, expectedTotals);
    }
    // No rows: neither file stays.
    const std::filesystem::path tsv = dir / "rec_events.tsv";
    ASSERT_TRUE(sidecar::write(tsv.string(), {}, {}));
    EXPECT_FALSE(std::filesystem::exists(tsv));
    EXPECT_FALSE(std::filesystem::exists(dir / "rec_events.json"));
    std::filesystem::remove_all(dir);
}

// The baselines an events file kept go back into watching: each "baseline_chN" row of the source
// "monitor" at the channel's sample on its line, "n/a" for a clearing; anything else is passed over.
TEST(WatchingSidecar, BaselineRowsOfAnEventsFileGoBackIntoWatching) {
    MeasurementRecord record;
    fillRecord(record, {60, 60, 60, 40, 40, 40, 60, 60});
    const auto row = [](std::string trialType, std::string value, std::int64_t sample, std::string source = "monitor") {
        ::mirava::SidecarRow r;
        r.onset = static_cast<double>(sample);
        r.trialType = std::move(trialType);
        r.value = std::move(value);
        r.sample = sample;
        r.source = std::move(source);
        return r;
    };
    const std::vector<::mirava::SidecarRow> rows = {
        row("baseline_ch1", "n/a", 5),     // a clearing, given before the setting it follows
        row("baseline_ch1", "60.25", 2),
        row("baseline_ch1", "50", 6),
        row("baseline_ch2", "55", 2),      // a channel the record lacks
        row("baseline_ch1", "abc", 3),     // no percentage
        row("baseline_ch1", "150", 3),     // not a percentage
        row("baseline_ch1", "55", 99),     // a line the channel has no sample on
        row("baseline_ch1", "55", 4, "key"), // a user's mark named so
        row("baseline_ch12", "55", 4),
        row("alarm_low_ch1", "50", 3),
    };
    const auto marks = baselineMarks(rows, record);
    ASSERT_EQ(marks[0].size(), 3u);
    EXPECT_TRUE(marks[1].empty());
    Monitor monitor;
    EXPECT_EQ(restoreBaselines(monitor, rows, record), 3);
    // In the order of the record, and in force where they were set.
    ASSERT_EQ(monitor.baselineMarks(0).size(), 3u);
    EXPECT_EQ(monitor.baselineMarks(0)[0].sample, 2);
    EXPECT_EQ(monitor.baselineAt(0, 1), std::nullopt);
    EXPECT_EQ(monitor.baselineAt(0, 4), 60.25);
    EXPECT_EQ(monitor.baselineAt(0, 5), std::nullopt);
    EXPECT_EQ(monitor.baselineAt(0, 7), 50.0);
    // Watching ran over the record with them: the baseline at its last sample is in force.
    EXPECT_EQ(monitor.channel(0).baseline(), 50.0);
    // The rows watching writes for them are the rows read.
    std::vector<std::string> written;
    for (const ::mirava::SidecarRow& r : fileRows(monitor, record))
        if (r.trialType == "baseline_ch1") written.push_back(std::to_string(r.sample) + " " + r.value);
    EXPECT_EQ(written, (std::vector<std::string>{"2 60.25", "5 n/a", "6 50"}));
}

} // namespace
} // namespace mirava::monitoring
