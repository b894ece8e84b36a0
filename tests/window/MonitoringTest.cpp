// Watching a patient on simulated sensors: a baseline, a desaturation of channel 2, its relative
// alarm after the delay, the bell, silencing, the end; what it leaves in the sidecar rows; and a
// measurement file that does not change with any of it.
#include "analysis/SegmentAnalysis.h"
#include "files/SnirfExporter.h"
#include "app/AlarmSettingsDialog.h"
#include "app/EpisodeListDialog.h"
#include "app/FitLabel.h"
#include "app/MonitoringControls.h"
#include "display/GraphDisplay.h"
#include "graph/WholeViewLayout.h"
#include "monitoring/EpisodeList.h"
#include "monitoring/MonitoringOverlay.h"
#include "tests/window/WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QLayout>
#include <QMenu>
#include <QTableWidget>
#include <QToolButton>
#include <QFile>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>

#include <cmath>

namespace mirava {
namespace {

using monitoring::LimitKind;

class MonitoringTest : public test::WindowTest {
protected:
    MonitoringControls& watch() { return *form->monitoring(); }
    const monitoring::ChannelMonitor& channel(int ch) { return watch().monitor().channel(ch); }
    CaptionPanel* panel(const char* name) { return test::control<CaptionPanel>(*form, name); }
    /// Paints the graph as the screen would, which refreshes every panel.
    void paint() { test::control<PaintBox>(*form, "PaintBox1")->grab(); }

    /// The two-channel measurement on sensors 000101 and 000102 with channel 2 desaturated from
    /// 40 s to 70 s and back; `watching` sets a baseline at 40 s and checks the alarm on the way.
    QString measure(const char* file, bool watching, const std::function<void()>& afterBaseline = {});
    int bells = 0;
    /// Both of channel 2's limits were seen crossed at once, with both messages shown.
    bool bothShown = false;
    /// A mark of the user's 5 s into the fall: its "E" is a label of the view the bands lie under.
    bool markDuringFall = false;

    FitLabel* strip() { return test::control<FitLabel>(*form, "AlarmStrip"); }
    static bool isBand(const SceneItem& i) {
        return i.kind == SceneItem::Kind::Line && i.colour == monitoring::kAlarmColour && i.penWidth == monitoring::kBandPen;
    }
    /// The seconds "消音 m:ss" shows, -1 for a plain "消音".
    int silenceShown() {
        const QString text = test::control<QPushButton>(*form, "SilenceButton")->text();
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^消音 (\\d+):(\\d\\d)$")).match(text);
        if (text == QStringLiteral("消音")) return -1;
        EXPECT_TRUE(m.hasMatch()) << text.toStdString();
        return m.captured(1).toInt() * 60 + m.captured(2).toInt();
    }

    /// Runs ms of the measurement by quarter seconds; the moment both of channel 2's limits are
    /// crossed, both messages show.
    void runWatching(qint64 ms) {
        for (qint64 t = 0; t < ms; t += 250) {
            run(250);
            if (channel(1).crossed(LimitKind::Relative) && channel(1).crossed(LimitKind::Low) && !bothShown) {
                bothShown = true;
                checkStrip(QStringLiteral("(2)StO2 下限    (2)ベースライン −20 %"));
            }
        }
    }

    /// The alarm strip shows these messages above the graph, where it covers none of it, and the
    /// message panel over the graph is left to the link.
    void checkStrip(const QString& messages) {
        paint();
        EXPECT_EQ(strip()->text(), messages);
        EXPECT_FALSE(strip()->isHidden());
        EXPECT_TRUE(panel("MsgPanel")->isHidden() || !panel("MsgPanel")->text().contains(QStringLiteral("ベースライン")));
        QWidget* box = test::control<PaintBox>(*form, "PaintBox1");
        box->parentWidget()->layout()->activate();
        EXPECT_FALSE(strip()->geometry().intersects(box->geometry()));
        EXPECT_TRUE(box->parentWidget()->contentsRect().contains(strip()->geometry()));
        for (const QString& line : strip()->lines())
            EXPECT_LE(QFontMetrics(strip()->fittedFont()).horizontalAdvance(line), strip()->contentsRect().width());
    }

    /// While channel 2's relative limit is crossed (and nothing else): what the window shows.
    void checkAlarmShown() {
        EXPECT_FALSE(channel(0).anyCrossed());
        EXPECT_EQ(channel(1).firstCrossed(), LimitKind::Relative);
        EXPECT_EQ(bells, 1) << "the bell once for the episode";
        paint();
        checkStrip(QStringLiteral("(2)ベースライン −20 %"));
        EXPECT_EQ(panel("Data12Panel")->fontColor(), QColor(Qt::red));
        EXPECT_EQ(panel("Data1Panel")->fontColor(), QColor(0xFF, 0x00, 0xFF)) << "channel 1 is not alarmed";
        EXPECT_TRUE(test::control<QLabel>(*form, "Delta2Label")->text().startsWith(QStringLiteral("Δ −")));
        // The episode is a band on the graph's time axis, drawn before (under) every label and
        // trace of the view: only the fixed frame comes before it.
        paint();
        const GraphScene& scene = sub().display->graph.scene();
        const auto band = std::find_if(scene.items.begin(), scene.items.end(), isBand);
        ASSERT_NE(band, scene.items.end());
        EXPECT_GE(static_cast<std::size_t>(band - scene.items.begin()), scene.frameItems);
        const auto lastBand = std::find_if(scene.items.rbegin(), scene.items.rend(), isBand).base();
        EXPECT_TRUE(std::none_of(scene.items.begin() + static_cast<std::ptrdiff_t>(scene.frameItems), lastBand,
                                 [](const SceneItem& i) { return i.kind == SceneItem::Kind::Text; }))
            << "no label of the view under a band";
        if (markDuringFall) {
            EXPECT_TRUE(std::any_of(lastBand, scene.items.end(), [](const SceneItem& i) { return i.kind == SceneItem::Kind::Text; }))
                << "the mark's label, laid out with the view, comes after the bands";
        }
    }
};

QString MonitoringTest::measure(const char* file, bool watching, const std::function<void()>& afterBaseline) {
    watch().bell = [this] { ++bells; };
    prompts.saveAnswer = savePath(file);
    startMeasuring({"000101-001", "000102-001"});
    run(40'000);
    const int samplesPerSecond = 1000 / rec().intervalMs();
    if (watching) {
        // F3 wherever the focus is: both channels get the mean of their last 30 s.
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), MonitoringControls::kBaselineKey);
        for (int ch = 0; ch < 2; ++ch) {
            const auto expected = monitoring::baselineEndingAt(rec().samples(ch), rec().sampleCount[static_cast<std::size_t>(ch)] - 1,
                                                               30 * samplesPerSecond);
            EXPECT_TRUE(channel(ch).baseline().has_value());
            EXPECT_NEAR(*channel(ch).baseline(), *expected, 1e-9);
        }
        paint();
        const auto change = monitoring::relativeChange(monitoring::usableSto2Percent(rec().latest[1]),
                                                       channel(1).baseline());
        EXPECT_EQ(test::control<QLabel>(*form, "Delta2Label")->text().remove(QStringLiteral("−")).remove(u'+'),
                  QStringLiteral("Δ %1 %").arg(std::abs(std::lround(*change))));
        if (afterBaseline) afterBaseline();
    }
    sensor(1).setDesaturating(true);
    // 30 s down, polled every quarter second until the relative limit is crossed.
    bool seen = false;
    for (int step = 0; step < 30 * 4; ++step) {
        run(250);
        if (step == 20 && markDuringFall) test::control<QPushButton>(*form, "EventButton")->click();
        if (!watching || seen) continue;
        if (watching && channel(1).crossed(LimitKind::Relative) && channel(1).crossed(LimitKind::Low) && !bothShown) {
            // Both limits at once: both messages, the more urgent first.
            bothShown = true;
            checkStrip(QStringLiteral("(2)StO2 下限    (2)ベースライン −20 %"));
        }
        if (seen) continue;
        seen = channel(1).crossed(LimitKind::Relative);
        const auto& episodes = channel(1).episodes();
        if (seen) {
            // Not before the value had stayed below for the delay, and not much later.
            const int held = channel(1).lastSample() - episodes.back().onsetSample;
            EXPECT_GE(held, 5 * samplesPerSecond);
            EXPECT_LE(held, 5 * samplesPerSecond + samplesPerSecond / 4 + 1);
            const double threshold = *channel(1).baseline() * 0.8;
            const auto onset = monitoring::usableSto2Percent(
                rec().samples(1)[static_cast<std::size_t>(episodes.back().onsetSample)]);
            EXPECT_LT(*onset, threshold);
            checkAlarmShown();
        }
    }
    if (watching) {
        EXPECT_TRUE(seen);
        // "消音": quiet for two minutes, the time left counting down on the button; the alarm still shows.
        EXPECT_EQ(silenceShown(), -1);
        test::control<QPushButton>(*form, "SilenceButton")->click();
        EXPECT_TRUE(watch().silenced());
        EXPECT_TRUE(test::control<QPushButton>(*form, "SilenceButton")->isChecked());
        EXPECT_EQ(silenceShown(), MonitoringControls::kSilenceSeconds);
        runWatching(15'000);
        paint();
        EXPECT_GE(silenceShown(), MonitoringControls::kSilenceSeconds - 15);
        EXPECT_LE(silenceShown(), MonitoringControls::kSilenceSeconds - 14) << "1:45 or one sample short of it";
        EXPECT_FALSE(strip()->isHidden());
    }
    const int bellsBeforeSilence = bells;
    if (watching)
        runWatching(15'000); // down for 60 s in all
    else
        run(30'000);
    sensor(1).setDesaturating(false);
    run(40'000);
    if (watching) {
        EXPECT_FALSE(channel(1).anyCrossed()) << "back inside for the delay: ended";
        EXPECT_TRUE(!channel(1).episodes().empty() && !channel(1).episodes().back().open);
        paint();
        EXPECT_TRUE(panel("MsgPanel")->isHidden());
        EXPECT_TRUE(strip()->isHidden()) << "nothing crossed";
        EXPECT_EQ(panel("Data12Panel")->fontColor(), QColor(0x80, 0x00, 0x80));
        // Down again while silenced: a new episode, no bell.
        const std::size_t episodes = channel(1).episodes().size();
        sensor(1).setDesaturating(true);
        run(30'000);
        EXPECT_TRUE(channel(1).crossed(LimitKind::Relative));
        EXPECT_GT(channel(1).episodes().size(), episodes);
        EXPECT_TRUE(watch().silenced());
        EXPECT_EQ(bells, bellsBeforeSilence);
        paint();
        const int left = silenceShown(); // 100 s after the click
        EXPECT_GE(left, MonitoringControls::kSilenceSeconds - 101);
        EXPECT_LE(left, MonitoringControls::kSilenceSeconds - 99);
    } else {
        sensor(1).setDesaturating(true);
        run(30'000);
    }
    sensor(1).setDesaturating(false);
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    EXPECT_TRUE(rec().saved);
    QFile f(prompts.saveAnswer);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromLatin1(f.readAll());
}

TEST_F(MonitoringTest, BaselineRelativeAlarmOnTheDesaturatedChannelSilencedAndEnded) {
    // Channel 2: a fall of 20 % from the baseline, 5 s delay, and a low limit for the area.
    watch().alarmSettingsClick();
    AlarmSettingsDialog* dialog = watch().dialog();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QCheckBox*>(QStringLiteral("AlarmOn2_1"))->setChecked(true);
    dialog->findChild<QSpinBox*>(QStringLiteral("AlarmValue2_1"))->setValue(20);
    dialog->findChild<QSpinBox*>(QStringLiteral("AlarmDelay"))->setValue(5);
    dialog->accept();
    EXPECT_TRUE(form->settings().readAlarms().channel[1].relativeOn) << "remembered";
    EXPECT_FALSE(form->settings().readAlarms().channel[0].relativeOn);

    measure("watched.csv", true, [this] {
        // A low limit 17 points under the baseline: crossed after the relative one (14 to 16 points).
        monitoring::AlarmSettings s = watch().monitor().settings();
        s.channel[1].lowOn = true;
        s.channel[1].lowPercent = std::round(*channel(1).baseline() - 17.0);
        watch().applySettings(s);
        EXPECT_TRUE(channel(1).baseline().has_value()) << "new settings keep the baseline";
        markDuringFall = true;
    });
    EXPECT_TRUE(bothShown) << "the low and the relative limit crossed together";

    // The whole view bands every episode of channel 2 at its row, over the traces and clear of the
    // frame, and a pixel of the first band is in the alarm colour.
    ViewState& view = sub().display->navigation.state();
    view.wholeView = true;
    view.wholeViewLength = rec().recordLength;
    const QImage shot = test::control<PaintBox>(*form, "PaintBox1")->grab().toImage();
    const GraphScene& whole = sub().display->wholeView.scene();
    QWidget* box = test::control<PaintBox>(*form, "PaintBox1");
    const GraphGeometry g(box->width(), box->height(), QFontMetrics(box->font()).height(), false);
    std::vector<SceneItem> bands;
    std::copy_if(whole.items.begin(), whole.items.end(), std::back_inserter(bands), isBand);
    ASSERT_EQ(bands.size(), channel(1).episodes().size());
    const std::uint32_t span = WholeViewLayout::timeSpan(rec().recordLength, g.plotWidth, rec().intervalMs());
    for (std::size_t k = 0; k < bands.size(); ++k) {
        const monitoring::Episode& e = channel(1).episodes()[k];
        EXPECT_EQ(bands[k].a.y, monitoring::bandY(g, 1));
        EXPECT_EQ(bands[k].a.x, g.x0 + WholeViewLayout::sampleOffset(e.onsetSample, g.plotWidth, rec().intervalMs(), span));
        EXPECT_GT(bands[k].b.x, bands[k].a.x);
        EXPECT_LT(bands[k].b.x, g.x1);
    }
    const qreal ratio = shot.devicePixelRatio();
    EXPECT_EQ(shot.pixelColor(QPoint(qRound((bands[0].a.x + 2) * ratio), qRound(bands[0].a.y * ratio))), QColor(Qt::red));
    view.wholeView = false;

    // The episode list: opened from the alarm button's menu, a row for each episode as the list of
    // the record gives it.
    auto* menu = test::control<QToolButton>(*form, "AlarmMenuButton")->menu();
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>(QStringLiteral("EpisodeListAction"))->trigger();
    ASSERT_NE(watch().episodeList(), nullptr);
    const auto rowsOf = [](QTableWidget* t) {
        std::vector<QStringList> rows;
        for (int r = 0; r < t->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < t->columnCount(); ++c) cells << t->item(r, c)->text();
            rows.push_back(cells);
        }
        return rows;
    };
    const auto expectedRows = [this] {
        std::vector<QStringList> rows;
        for (const auto& l : monitoring::episodeLines(watch().monitor(), rec())) rows.push_back(EpisodeListDialog::rowTexts(l));
        return rows;
    };
    const std::vector<QStringList> finishedRows = rowsOf(watch().episodeList()->table());
    EXPECT_EQ(finishedRows, expectedRows());
    ASSERT_EQ(finishedRows.size(), channel(1).episodes().size());
    for (const QStringList& row : finishedRows) {
        EXPECT_EQ(row[0], QStringLiteral("(2)"));
        EXPECT_TRUE(row[1] == QStringLiteral("低下率") || row[1] == QStringLiteral("下限")) << row[1].toStdString();
    }
    // The last fall lasted to the record's end: its episodes are open there.
    EXPECT_EQ(finishedRows.back()[3], QStringLiteral("継続中"));
    EXPECT_NE(finishedRows.front()[3], QStringLiteral("継続中"));
    std::vector<QStringList> lowRows;
    std::copy_if(finishedRows.begin(), finishedRows.end(), std::back_inserter(lowRows),
                 [](const QStringList& row) { return row[1] == QStringLiteral("下限"); });
    EXPECT_FALSE(lowRows.empty());

    // What the events sidecar gets: the baselines, the episodes and the figures below the limit.
    const auto rows = watch().sidecarRows();
    int baselines = 0, relative = 0, below = 0;
    for (const auto& r : rows) {
        EXPECT_EQ(r.source, "monitor");
        if (r.trialType.rfind("baseline_ch", 0) == 0) ++baselines;
        if (r.trialType == "alarm_relative_ch2") {
            ++relative;
            EXPECT_GT(r.duration, 5.0);
        }
        if (r.trialType == "below_low_ch2") {
            // One row per stretch below, where it lay; together they make the total.
            ASSERT_LT(static_cast<std::size_t>(below), channel(1).belowLow().spans().size());
            const auto& span = channel(1).belowLow().spans()[static_cast<std::size_t>(below)];
            EXPECT_NEAR(r.onset, span.onsetSeconds, 1e-9);
            EXPECT_NEAR(r.duration, span.seconds(), 1e-9);
            EXPECT_GT(r.onset, 0.0);
            ++below;
        }
        EXPECT_NE(r.trialType, "alarm_relative_ch1");
    }
    EXPECT_EQ(baselines, 2);
    EXPECT_EQ(relative, 2);
    EXPECT_EQ(below, static_cast<int>(channel(1).belowLow().spans().size()));
    EXPECT_GE(below, 1);
    // The saved measurement's events file holds them, and the SNIRF export gets the figures as
    // metaDataTags.
    QFile events(QString(prompts.saveAnswer).replace(QStringLiteral(".csv"), QStringLiteral("_events.tsv")));
    ASSERT_TRUE(events.open(QIODevice::ReadOnly));
    const QString tsv = QString::fromUtf8(events.readAll());
    EXPECT_EQ(tsv.count(QStringLiteral("\talarm_relative_ch2\t")), 2) << tsv.toStdString();
    EXPECT_EQ(tsv.count(QStringLiteral("\tbaseline_ch")), 2);
    EXPECT_EQ(tsv.count(QStringLiteral("\tbelow_low_ch2\t")), below);
    // The totals are in the data dictionary beside it, the summary line's figures.
    QFile dictionary(QString(prompts.saveAnswer).replace(QStringLiteral(".csv"), QStringLiteral("_events.json")));
    ASSERT_TRUE(dictionary.open(QIODevice::ReadOnly));
    const QString json = QString::fromUtf8(dictionary.readAll());
    EXPECT_TRUE(json.contains(QStringLiteral("\"TimeBelowLowLimitSecondsCH2\": {\"Description\": ")));
    EXPECT_TRUE(json.contains(QStringLiteral("\"Value\": %1}").arg(QString::fromStdString(
        monitoring::decimalText(channel(1).belowLow().percentMinutes(), 3)))))
        << json.toStdString();
    EXPECT_EQ(tsv.count(QStringLiteral("\tmonitor\t")), static_cast<int>(rows.size()));
    const SnirfWriter::Tags tags = sub().exporter->extraTags();
    const auto tag = [&tags](const std::string& name) {
        for (const auto& [n, text] : tags)
            if (n == name) return text;
        return std::string();
    };
    EXPECT_EQ(tag("AreaBelowLowLimitPercentMinutesCH2"),
              monitoring::decimalText(channel(1).belowLow().percentMinutes(), 3));
    EXPECT_NE(tag("AlarmEpisodesCH2").find("relative"), std::string::npos);
    EXPECT_FALSE(tag("BaselinesStO2CH1").empty());
    EXPECT_TRUE(tag("AlarmEpisodesCH1").empty());
    EXPECT_GT(channel(1).belowLow().seconds(), 0.0);
    EXPECT_GT(channel(1).belowLow().percentMinutes(), 0.0);
    // The summary line shows the same figures.
    EXPECT_TRUE(test::control<QLabel>(*form, "MonitorSummaryLabel")->text().startsWith(QStringLiteral("(2)下限以下 ")));

    // The same record watched over whole (as for an opened file) finds the same episodes.
    monitoring::Monitor again;
    again.setSettings(watch().monitor().settings(), rec());
    for (const auto& m : watch().monitor().baselineMarks(1))
        if (m.percent) again.setBaselines(rec(), m.sample, false);
    ASSERT_EQ(again.channel(1).episodes().size(), channel(1).episodes().size());
    for (std::size_t k = 0; k < channel(1).episodes().size(); ++k)
        EXPECT_EQ(again.channel(1).episodes()[k].onsetSample, channel(1).episodes()[k].onsetSample);

    // Time and area below are one figure: the analysis of the finished record gives watching's, and
    // the reopened file gives the same to the last printed digit, in watching and in the analysis.
    analysis::AnalysisOptions options;
    options.channelLowSto2Limit[1] = watch().monitor().settings().channel[1].lowPercent;
    const auto wholeOf = [](const std::vector<analysis::SegmentFigures>& figures, int ch) {
        for (const auto& f : figures)
            if (f.channel == ch && f.number == 0) return f;
        return analysis::SegmentFigures{};
    };
    const analysis::SegmentFigures finished = wholeOf(analysis::segmentFigures(rec(), options), 1);
    ASSERT_TRUE(finished.timeBelow && finished.areaBelow);
    EXPECT_EQ(*finished.timeBelow, channel(1).belowLow().seconds());
    EXPECT_EQ(*finished.areaBelow, channel(1).belowLow().percentMinutes());
    const std::string seconds = monitoring::decimalText(channel(1).belowLow().seconds(), 3);
    const std::string area = monitoring::decimalText(channel(1).belowLow().percentMinutes(), 3);
    prompts.openAnswer = prompts.saveAnswer;
    test::control<QAction>(*form, "O1")->trigger();
    ASSERT_GT(rec().sampleCount[1], 0) << "the file opened";
    EXPECT_EQ(monitoring::decimalText(channel(1).belowLow().seconds(), 3), seconds);
    EXPECT_EQ(monitoring::decimalText(channel(1).belowLow().percentMinutes(), 3), area);
    // The list, still open, now lists the opened file's episodes, nothing kept from before: the
    // events file gave back the baselines, so the relative episodes come back with the low ones,
    // every row as the finished record listed it.
    ASSERT_NE(watch().episodeList(), nullptr);
    EXPECT_EQ(rowsOf(watch().episodeList()->table()), expectedRows());
    EXPECT_EQ(rowsOf(watch().episodeList()->table()), finishedRows);
    const analysis::SegmentFigures reopened = wholeOf(analysis::segmentFigures(rec(), options), 1);
    ASSERT_TRUE(reopened.timeBelow && reopened.areaBelow);
    EXPECT_EQ(monitoring::decimalText(*reopened.timeBelow, 3), seconds);
    EXPECT_EQ(monitoring::decimalText(*reopened.areaBelow, 3), area);
}

TEST_F(MonitoringTest, TheMeasurementFileIsTheSameWithOrWithoutWatching) {
    AlarmSettingsDialog* dialog = nullptr;
    watch().alarmSettingsClick();
    dialog = watch().dialog();
    dialog->findChild<QCheckBox*>(QStringLiteral("AlarmOn2_1"))->setChecked(true);
    dialog->findChild<QCheckBox*>(QStringLiteral("AlarmOn1_0"))->setChecked(true);
    dialog->accept();
    const QString watched = measure("with.csv", true);
    // The same measurement again, nothing watched.
    watch().applySettings(monitoring::AlarmSettings{});
    const QString plain = measure("without.csv", false);

    // Line for line the same text but for the figures (the start time, battery wear and the
    // sensors' clocks moved on): every digit stands for any digit.
    const QRegularExpression digit(QStringLiteral("[0-9]"));
    const QStringList a = watched.split(u'\n'), b = plain.split(u'\n');
    ASSERT_EQ(a.size(), b.size());
    int same = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        EXPECT_EQ(QString(a[i]).replace(digit, QStringLiteral("0")).toStdString(),
                  QString(b[i]).replace(digit, QStringLiteral("0")).toStdString())
            << "line " << i;
        same += a[i] == b[i] ? 1 : 0;
    }
    // The values themselves come from the same signals at the same offsets.
    EXPECT_GT(same, a.size() / 2);
}

} // namespace
} // namespace mirava
