// "解析" on the whole program: offered for a finished record only, a sortable table of the
// analysis' figures, the chosen row shown as a band in the graph, the table copied and saved, the
// occlusion test between two marks and the report read back by poppler.
#include "tests/window/WindowFixture.h"

#include "analysis/MarkList.h"
#include "analysis/SegmentAnalysis.h"
#include "display/AnalysisReport.h"
#include "display/AnalysisWindow.h"
#include "display/GraphDisplay.h"
#include "display/QtTextMetrics.h"
#include "app/MonitoringControls.h"
#include "monitoring/EpisodeList.h"
#include "graph/GraphLayout.h"
#include "graph/WholeViewLayout.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>

#include <map>

#include <sys/stat.h>

namespace mirava {
namespace {

using test::WindowTest;

QString runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30'000) || p.exitCode() != 0) return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class AnalysisWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        form->resize(1200, 700);
        form->show();
    }
    void openFileMenu() { emit test::control<QMenu>(*form, "F1")->aboutToShow(); }
    QAction* analysisAction() { return test::control<QAction>(*form, "AnalysisAction"); }
    /// A finished measurement of 70 s with the given sensors and user marks at about 20 s and 45 s,
    /// saved as `name`.
    void measureWithMarks(std::initializer_list<const char*> sensors = {"000101-001"}, const char* name = "run.csv") {
        startMeasuring(sensors);
        run(20'000);
        test::control<QPushButton>(*form, "EventButton")->click();
        run(25'000);
        test::control<QPushButton>(*form, "EventButton")->click();
        run(25'000);
        prompts.saveAnswer = savePath(name);
        test::control<QPushButton>(*form, "ConnectButton")->click();
        SimulatedCentral::deliverEvents();
        ASSERT_TRUE(rec().saved);
    }
    AnalysisWindow& window() { return *sub().analysisWindow; }
    QTableWidget& table() { return *window().findChild<QTableWidget*>(QStringLiteral("SegmentTable")); }
    QImage graph() {
        return test::control<PaintBox>(*form, "PaintBox1")->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(AnalysisWindowTest, OfferedForAFinishedRecordWithASortableTableAndTheChosenSegmentInTheGraph) {
    openFileMenu();
    EXPECT_FALSE(analysisAction()->isEnabled()) << "nothing to analyse";
    startMeasuring({"000101-001"});
    run(5'000);
    openFileMenu();
    EXPECT_FALSE(analysisAction()->isEnabled()) << "measuring";
    prompts.saveAnswer = savePath("short.csv");
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();

    measureWithMarks();
    openFileMenu();
    ASSERT_TRUE(analysisAction()->isEnabled());
    analysisAction()->trigger();
    ASSERT_TRUE(sub().analysisWindow && window().isVisible());
    EXPECT_FALSE(window().isModal());
    const auto figures = analysis::segmentFigures(rec());
    ASSERT_EQ(figures.size(), 4u) << "the whole record and three segments";
    ASSERT_EQ(table().rowCount(), 4);
    EXPECT_EQ(window().segments().size(), figures.size());

    // Sorting by the mean StO2 orders the rows by their numbers.
    const int meanColumn = 12;
    ASSERT_EQ(table().horizontalHeaderItem(meanColumn)->text(), QStringLiteral("StO2_MEAN[%]"));
    table().sortItems(meanColumn, Qt::DescendingOrder);
    for (int r = 1; r < table().rowCount(); ++r)
        EXPECT_GE(table().item(r - 1, meanColumn)->text().toDouble(), table().item(r, meanColumn)->text().toDouble());

    // Choosing segment 2 (between the marks) bands its samples in the graph and nothing else.
    sub().display->navigation.state().wholeView = true;
    sub().display->navigation.state().wholeViewLength = rec().recordLength;
    sub().display->repaint();
    const QImage before = graph();
    int row = -1;
    for (int r = 0; r < table().rowCount(); ++r)
        if (table().item(r, 1)->text() == QStringLiteral("2")) row = r;
    ASSERT_GE(row, 0);
    table().selectRow(row);
    const QImage after = graph();
    const auto& s = figures[2];
    const QSize size = test::control<PaintBox>(*form, "PaintBox1")->size();
    const GraphGeometry g = GraphLayout(QtTextMetrics(test::control<PaintBox>(*form, "PaintBox1")->font()))
                                .geometry(rec(), sub().display->graph.options(), size.width(), size.height());
    const int ms = rec().intervalMs();
    const auto span = WholeViewLayout::timeSpan(rec().recordLength, g.plotWidth, ms);
    const int xa = g.x0 + WholeViewLayout::sampleOffset(s.firstIndex, g.plotWidth, ms, span);
    const int xb = g.x0 + WholeViewLayout::sampleOffset(s.endIndex, g.plotWidth, ms, span);
    int changed = 0, outside = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != before.pixel(x, y)) {
                ++changed;
                if (x < xa || x >= xb || y < g.y0 || y > g.y1) ++outside;
            }
    EXPECT_GT(changed, (xb - xa) * (g.y1 - g.y0) / 2) << "the band covers the segment";
    EXPECT_EQ(outside, 0);

    // A new record drops the band and the window's figures follow it.
    prompts.openAnswer = savePath("short.csv");
    test::control<QAction>(*form, "O1")->trigger();
    EXPECT_EQ(table().rowCount(), 1) << "no marks: the whole record only";
}

TEST_F(AnalysisWindowTest, CopiesAndSavesTheTableComputesTheOcclusionTestAndSavesTheReport) {
    measureWithMarks();
    openFileMenu();
    analysisAction()->trigger();
    window().copyTable();
    const QString text = QApplication::clipboard()->text();
    EXPECT_EQ(text, window().tableText());
    EXPECT_TRUE(text.startsWith(QStringLiteral("CH\tSEGMENT\tFROM\tTO\t"))) << text.toStdString();
    EXPECT_EQ(text.count(QLatin1Char('\n')), 5);

    // The marks are offered for the occlusion test; the first two are chosen.
    auto* inflation = window().findChild<QComboBox*>(QStringLiteral("InflationBox"));
    auto* release = window().findChild<QComboBox*>(QStringLiteral("ReleaseBox"));
    ASSERT_EQ(inflation->count(), 2);
    EXPECT_TRUE(inflation->itemText(0).startsWith(QStringLiteral("S1#1 (")));
    EXPECT_EQ(release->currentIndex(), 1);
    window().findChild<QPushButton*>(QStringLiteral("OcclusionButton"))->click();
    ASSERT_TRUE(window().occlusion());
    EXPECT_EQ(window().occlusion()->release - window().occlusion()->inflation,
              (release->currentData().toInt() - inflation->currentData().toInt()) * rec().intervalMs() / 1000.0);
    EXPECT_FALSE(window().findChild<QLabel*>(QStringLiteral("OcclusionLabel"))->text().isEmpty());
    release->setCurrentIndex(0);
    window().findChild<QPushButton*>(QStringLiteral("OcclusionButton"))->click();
    EXPECT_FALSE(window().occlusion()) << "release must come after inflation";
    release->setCurrentIndex(1);
    window().computeOcclusion();

    // TSV: the table as shown, the occlusion figures below, private.
    prompts.saveAnswer = savePath("figures");
    ASSERT_TRUE(window().saveTable());
    QFile tsv(savePath("figures.tsv"));
    ASSERT_TRUE(tsv.open(QIODevice::ReadOnly)) << "the name gets .tsv";
    const QString saved = QString::fromUtf8(tsv.readAll());
    EXPECT_TRUE(saved.startsWith(text));
    EXPECT_TRUE(saved.contains(QStringLiteral("CH1\tBASELINE[%]\t")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(savePath("figures.tsv")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // An existing name is overwritten only when the user agrees.
    prompts.confirmAnswers = {false};
    prompts.saveAnswer = QString();
    EXPECT_FALSE(window().saveTable());

    // The report: one A4 page with the facts, the table and the occlusion figures.
    prompts.saveAnswer = savePath("report.pdf");
    ASSERT_TRUE(window().saveReport());
    const QString info = runTool(QStringLiteral("pdfinfo"), {savePath("report.pdf")});
    EXPECT_TRUE(info.contains(QStringLiteral("Pages:           1\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
    // CJK fonts map some ideographs to their radicals' code points; NFKC folds them back.
    const QString page = runTool(QStringLiteral("pdftotext"), {savePath("report.pdf"), QStringLiteral("-")})
                             .normalized(QString::NormalizationForm_KC);
    EXPECT_TRUE(page.contains(QStringLiteral("run.csv"))) << "the saved file's name";
    EXPECT_TRUE(page.contains(QString::fromStdString(rec().serialNumber[0])));
    EXPECT_TRUE(page.contains(QStringLiteral("S1#1 → S1#2")));
    EXPECT_TRUE(page.contains(QStringLiteral("阻血テスト CH1"))) << page.toStdString();
}

// A CH2 row bands CH2's segment, not CH1's of the same number, in the whole view, in the scrolling
// view and in the report's picture. CH2 has a sensor mark of its own at 10 s, so its segment 2
// (10..20 s) is not CH1's segment 2 (20..45 s).
TEST_F(AnalysisWindowTest, AChannel2RowShadesChannel2sSegmentInBothViewsAndInTheReport) {
    measureWithMarks({"000101-001", "000102-001"}, "two.csv");
    if (HasFatalFailure()) return;
    const int at10s = 10'000 / rec().intervalMs();
    MeasurementRecord::addEventMark(rec().sensorEvents[1], at10s);
    openFileMenu();
    analysisAction()->trigger();
    window().refresh();

    const auto& segments = window().segments();
    const auto find = [&segments](int ch, int number) -> const analysis::SegmentFigures* {
        for (const auto& s : segments)
            if (s.channel == ch && s.number == number) return &s;
        return nullptr;
    };
    const analysis::SegmentFigures* own = find(1, 2);
    const analysis::SegmentFigures* other = find(0, 2);
    ASSERT_TRUE(own && other);
    ASSERT_EQ(own->firstIndex, at10s);
    ASSERT_GT(other->firstIndex, own->endIndex - 1) << "the two segments 2 do not overlap";
    int row = -1;
    for (int r = 0; r < table().rowCount(); ++r)
        if (table().item(r, 0)->text() == QStringLiteral("CH2") && table().item(r, 1)->text() == QStringLiteral("2"))
            row = r;
    ASSERT_GE(row, 0);

    PaintBox* box = test::control<PaintBox>(*form, "PaintBox1");
    const auto geometry = [&] {
        return GraphLayout(QtTextMetrics(box->font()))
            .geometry(rec(), sub().display->graph.options(), box->width(), box->height());
    };
    // Every changed pixel lies in [xa, xb) of the plot, and most of that band changed.
    const auto expectBand = [](const QImage& before, const QImage& after, const GraphGeometry& g, int xa, int xb,
                               const char* view) {
        ASSERT_EQ(before.size(), after.size());
        int changed = 0, outside = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if (after.pixel(x, y) != before.pixel(x, y)) {
                    ++changed;
                    if (x < xa || x >= xb || y < g.y0 || y > g.y1) ++outside;
                }
        EXPECT_GT(changed, (xb - xa) * (g.y1 - g.y0) / 2) << view << ": the band covers CH2's segment";
        EXPECT_EQ(outside, 0) << view << ": nothing else is banded";
    };

    // The whole view.
    sub().display->navigation.state().wholeView = true;
    sub().display->navigation.state().wholeViewLength = rec().recordLength;
    sub().display->repaint();
    table().clearSelection();
    const QImage wholeBefore = graph();
    table().selectRow(row);
    const QImage wholeAfter = graph();
    {
        const GraphGeometry g = geometry();
        const int ms = rec().intervalMs();
        const auto span = WholeViewLayout::timeSpan(rec().recordLength, g.plotWidth, ms);
        expectBand(wholeBefore, wholeAfter, g, g.x0 + WholeViewLayout::sampleOffset(own->firstIndex, g.plotWidth, ms, span),
                   g.x0 + WholeViewLayout::sampleOffset(own->endIndex, g.plotWidth, ms, span), "whole view");
    }

    // The scrolling view: choosing the row scrolls to the segment and bands it there; clearing the
    // choice at the same place takes the band away.
    sub().display->navigation.state().wholeView = false;
    table().clearSelection();
    sub().display->repaint();
    table().selectRow(row);
    const QImage scrollingAfter = graph();
    const int viewStart = sub().display->graph.scene().viewStart;
    table().clearSelection();
    const QImage scrollingBefore = graph();
    ASSERT_EQ(sub().display->graph.scene().viewStart, viewStart);
    {
        const GraphGeometry g = geometry();
        const int xa = std::max(g.x0, g.sampleX(own->firstIndex - viewStart));
        const int xb = std::min(g.x1, g.sampleX(own->endIndex - viewStart));
        ASSERT_GT(xb, xa) << "the segment is in sight";
        expectBand(scrollingBefore, scrollingAfter, g, xa, xb, "scrolling view");
    }

    // The report: CH2's segments are numbered and shaded, the chosen one in yellow where CH2's
    // segment 2 lies.
    table().selectRow(row);
    const AnalysisReport::Content content = window().reportContent();
    EXPECT_EQ(content.highlightedSegment, 2);
    EXPECT_EQ(content.highlightedChannel, 1);
    QImage page(1200, 500, QImage::Format_RGB32);
    page.fill(Qt::white);
    const GraphGeometry g =
        GraphLayout(QtTextMetrics(QPainter(&page).font())).geometry(rec(), GraphOptions(), page.width(), page.height());
    {
        QPainter p(&page);
        AnalysisReport::drawPicture(p, rec(), content.segments, page.width(), page.height(), content.highlightedSegment,
                                    content.highlightedChannel);
    }
    const int ms = rec().intervalMs();
    const auto span = WholeViewLayout::timeSpan(rec().recordLength, g.plotWidth, ms);
    const int xa = g.x0 + WholeViewLayout::sampleOffset(own->firstIndex, g.plotWidth, ms, span);
    const int xb = g.x0 + WholeViewLayout::sampleOffset(own->endIndex, g.plotWidth, ms, span);
    const QRgb yellow = QColor(255, 236, 150).rgb();
    int inside = 0, outside = 0;
    for (int y = g.y0; y <= g.y1; ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixel(x, y) == yellow) ++(x >= xa && x < xb ? inside : outside);
    EXPECT_GT(inside, (xb - xa) * (g.y1 - g.y0) / 2) << "CH2's segment 2 is the yellow one";
    EXPECT_EQ(outside, 0) << "not CH1's segment 2";
}


// The report of a two-channel record with 40 segments per channel, an occlusion test on CH2 and a
// low limit that is crossed: page 1 holds the record, the legend, the whole-record figures, the
// alarm episodes and the occlusion test; every segment row of both channels and every mark follow
// on further pages; the notes and "n / N" stand on every page, and each page renders.
TEST_F(AnalysisWindowTest, TheReportHoldsEverySegmentOfBothChannelsTheLegendTheEpisodesAndTheNotesOnEveryPage) {
    startMeasuring({"000101-001", "000102-001"});
    monitoring::AlarmSettings alarms;
    alarms.delaySeconds = 0;
    for (auto& c : alarms.channel) {
        c.lowOn = true;
        c.lowPercent = 70.0;
    }
    form->monitoring()->applySettings(alarms);
    for (int k = 0; k < 39; ++k) {
        run(3'000);
        test::control<QPushButton>(*form, "EventButton")->click();
    }
    run(3'000);
    prompts.saveAnswer = savePath("forty.csv");
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    ASSERT_TRUE(rec().saved);
    const std::vector<monitoring::EpisodeLine> episodes = monitoring::episodeLines(form->monitoring()->monitor(), rec());
    ASSERT_FALSE(episodes.empty()) << "the simulated StO2 crosses 70 %";

    openFileMenu();
    analysisAction()->trigger();
    window().refresh();
    ASSERT_GE(window().segments().size(), 2u * 41u) << "40 segments and the whole record per channel, and the sensors' own";
    window().findChild<QComboBox*>(QStringLiteral("OcclusionChannelBox"))->setCurrentIndex(1);
    window().findChild<QComboBox*>(QStringLiteral("InflationBox"))->setCurrentIndex(10);
    window().findChild<QComboBox*>(QStringLiteral("ReleaseBox"))->setCurrentIndex(20);
    window().computeOcclusion();
    ASSERT_TRUE(window().occlusion());
    ASSERT_EQ(window().occlusion()->channel, 1);
    const QString notes = QStringLiteral("Subject S-7 / operator A. Sato");
    window().findChild<QLineEdit*>(QStringLiteral("ReportNotes"))->setText(notes);
    prompts.saveAnswer = savePath("forty-report.pdf");
    ASSERT_TRUE(window().saveReport());
    ASSERT_FALSE(prompts.saveDialogs.empty());
    EXPECT_EQ(prompts.saveDialogs.back().fileName, QStringLiteral("forty_report.pdf")) << "named after the record";

    const QString info = runTool(QStringLiteral("pdfinfo"), {savePath("forty-report.pdf")});
    const QRegularExpressionMatch pagesLine = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    ASSERT_TRUE(pagesLine.hasMatch()) << info.toStdString();
    const int pages = pagesLine.captured(1).toInt();
    EXPECT_GE(pages, 2) << "82 rows do not fit on page 1";
    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), savePath("forty-report.pdf"), QStringLiteral("-")})
                             .normalized(QString::NormalizationForm_KC);

    // Every segment of both channels is a row: "CHn  k  FROM → TO ..." once each.
    std::map<std::pair<int, int>, int> rows;
    const QRegularExpression row(QStringLiteral("^\\s*CH([12])\\s+(\\d+)\\s+(全体|\\S+ → \\S+)"), QRegularExpression::MultilineOption);
    for (auto it = row.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        ++rows[{m.captured(1).toInt() - 1, m.captured(2).toInt()}];
    }
    EXPECT_EQ(rows.size(), window().segments().size());
    for (const auto& seg : window().segments())
        EXPECT_EQ((rows[{seg.channel, seg.number}]), 1) << "CH" << seg.channel + 1 << " segment " << seg.number;
    // The legend, the whole-record figures, the episodes, the occlusion test with the minimum's time.
    for (const char* word : {"CH1 StO2", "CH2 StO2", "CH1 OXHb", "CH2 OXHb", "ベースライン", "アラーム", "記録全体の値", "阻血テスト CH2",
                             "最小値 / 加圧からの時間"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word;
    EXPECT_TRUE(text.contains(QStringLiteral("アラーム(%1 件)").arg(episodes.size()))) << text.toStdString();
    // Each episode is a row with the digits of the window's list.
    for (const monitoring::EpisodeLine& e : episodes) {
        const monitoring::EpisodeTexts t = monitoring::episodeTexts(e);
        const QString row = QStringLiteral("CH%1\\s+下限\\s+%2\\s+%3\\s+%4\\s+%5\\s+%6")
                                .arg(e.channel + 1)
                                .arg(QRegularExpression::escape(QString::fromStdString(t.threshold)),
                                     QRegularExpression::escape(QString::fromStdString(t.start)),
                                     e.open ? QStringLiteral("続いている") : QRegularExpression::escape(QString::fromStdString(t.end)),
                                     QRegularExpression::escape(QString::fromStdString(t.length)),
                                     QRegularExpression::escape(QString::fromStdString(t.lowest)));
        EXPECT_TRUE(text.contains(QRegularExpression(row))) << row.toStdString();
    }
    const std::vector<analysis::MarkLine> marks = analysis::markList(rec(), window().options);
    EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](const auto& m) { return m.channel < 0; }), 39);
    EXPECT_TRUE(text.contains(QStringLiteral("イベント(%1 件)").arg(marks.size()))) << "every mark listed";
    for (const analysis::MarkLine& m : marks)
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\s%1\\s+%2\\s").arg(QString::number(m.seconds, 'f', 1),
                                                                                            QStringLiteral("\\d+:\\d\\d:\\d\\d")))))
            << m.name;
    // The notes and the page number on every page.
    EXPECT_EQ(text.count(QStringLiteral("メモ: ") + notes), pages);
    for (int n = 1; n <= pages; ++n)
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\b%1\\s*/\\s*%2\\s*$").arg(n).arg(pages),
                                                     QRegularExpression::MultilineOption)))
            << n;
    // Every page renders.
    QProcess ppm;
    ppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"),
                                           savePath("forty-report.pdf"), savePath("forty-page")});
    ASSERT_TRUE(ppm.waitForFinished(60'000));
    EXPECT_EQ(ppm.exitCode(), 0);
    for (int n = 1; n <= pages; ++n) {
        const QString name = savePath("forty-page-") + QString::number(n).rightJustified(pages >= 10 ? 2 : 1, QLatin1Char('0')) +
                             QStringLiteral(".png");
        const QImage image(name);
        EXPECT_FALSE(image.isNull()) << name.toStdString();
    }
}

} // namespace
} // namespace mirava
