// The report of an 8-hour two-channel record (576,000 samples a channel at 50 ms, with marks that
// cut it into segments) against the whole-record view's first paint of the same record: the
// analysis of every segment, the page laid out and written as PDF, against a fresh whole view
// (its block summaries made from scratch) painted into an image of the design size. Interleaved
// rounds, this thread's CPU time, the report's time divided by the paint's of its round; min and
// median over the rounds.
#include "analysis/SegmentAnalysis.h"
#include "display/AnalysisReport.h"
#include "display/GraphDisplay.h"
#include "record/MeasurementRecord.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace mirava;

namespace {

constexpr int kWidth = 836;
constexpr int kHeight = 399;
constexpr int kMarks = 24;

MeasurementRecord& eightHours() {
    static auto record = std::make_unique<MeasurementRecord>();
    MeasurementRecord& r = *record;
    r.resetInitial();
    r.channelCount = 2;
    r.rateIndex = 0; // 50 ms: 576,000 samples are 8 hours
    r.serialNumber = {"Lx270-0001", "Lx270-0002"};
    r.thickness = {5.0, 10.5};
    for (int ch = 0; ch < 2; ++ch) {
        SampleRecord* b = r.buffer(ch);
        for (int i = 0; i < kBufferCapacity; ++i) {
            const float t = static_cast<float>(i) * 0.001f + static_cast<float>(ch);
            b[i] = SampleRecord{};
            b[i].counter = static_cast<std::uint8_t>(i);
            b[i].StO2 = 0.65f + 0.1f * std::sin(t);
            b[i].OXHb = 0.1f + 0.05f * std::sin(t * 0.7f);
            b[i].DXHb = 0.05f;
            b[i].TOHb = b[i].OXHb + b[i].DXHb;
            b[i].AccZ = -1.0f;
            b[i].batt = 3.0f;
            if (i % 5000 == 17) b[i].flags = flag::kMeasureError;
        }
        r.sampleCount[static_cast<std::size_t>(ch)] = kBufferCapacity;
        r.latest[static_cast<std::size_t>(ch)] = b[kBufferCapacity - 1];
    }
    r.recordLength = kBufferCapacity;
    r.userEvents.fill(-1);
    for (auto& l : r.sensorEvents)
        l.fill(-1);
    for (int k = 0; k < kMarks; ++k)
        r.userEvents[static_cast<std::size_t>(k)] = (k + 1) * (kBufferCapacity / (kMarks + 1));
    return r;
}

struct Window {
    QWidget window;
    DisplayControls c;

    Window() {
        c.PaintBox1 = new QWidget(&window);
        c.PaintBox1->resize(kWidth, kHeight);
        c.ScrollBar1 = new QScrollBar(Qt::Horizontal, &window);
        c.AveComboBox = combo(6, 0);
        c.AmpComboBox = combo(5, 2);
        c.DataComboBox = combo(3, 0);
        c.SensorComboBox = combo(3, 0);
        c.CHselButton = new QPushButton("CH1", &window);
        for (QLabel** l : {&c.Data1NameLabel, &c.Data1Panel, &c.Data12Panel, &c.Data2NameLabel, &c.Data2Panel,
                           &c.Data22Panel, &c.BattPanel1, &c.BattPanel2, &c.MsgPanel, &c.TimeLabel})
            *l = new QLabel(&window);
        c.UploadPanel = new QWidget(&window);
    }
    QComboBox* combo(int items, int index) {
        auto* box = new QComboBox(&window);
        for (int i = 0; i < items; ++i)
            box->addItem(QString::number(i));
        box->setCurrentIndex(index);
        return box;
    }
};

// CPU time of this thread: the machine is shared, and both run on the calling thread.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// The whole view as the program shows it when it is entered: a new display (no summaries yet).
double firstPaint(MeasurementRecord& r) {
    Window w;
    GraphDisplay display(r, w.c, [] { return false; });
    display.panels.SetDataPanel();
    ViewState& view = display.navigation.state();
    view.visibleCount = 398;
    view.wholeView = true;
    view.wholeViewLength = r.recordLength;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    const double t0 = threadSeconds();
    {
        QPainter p(&image);
        p.setFont(font);
        display.graph.PaintBox1Paint(p, image.size());
    }
    return threadSeconds() - t0;
}

/// The report, its analysis part apart (seconds).
double report(const MeasurementRecord& r, std::size_t* bytes, double* analysisPart) {
    const double t0 = threadSeconds();
    AnalysisReport::Content content;
    content.fileName = QStringLiteral("eight-hours.csv");
    content.programVersion = QStringLiteral("bench");
    content.segments = analysis::segmentFigures(r);
    content.occlusion = analysis::occlusionFigures(r, 0, r.userEvents[0], r.userEvents[1]);
    *analysisPart = threadSeconds() - t0;
    const QByteArray pdf = AnalysisReport::pdf(r, content);
    const double t = threadSeconds() - t0;
    *bytes = static_cast<std::size_t>(pdf.size());
    return t;
}

void BM_ReportAgainstWholeViewFirstPaint(benchmark::State& state) {
    MeasurementRecord& r = eightHours();
    std::size_t bytes = 0;
    double analysisPart = 0.0;
    firstPaint(r); // fonts and caches warm for both
    report(r, &bytes, &analysisPart);
    constexpr int kRounds = 9;
    std::vector<double> ratios, reportMs, paintMs, analysisMs;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const double paint = firstPaint(r);
            const double made = report(r, &bytes, &analysisPart);
            ratios.push_back(made / paint);
            analysisMs.push_back(analysisPart * 1e3);
            reportMs.push_back(made * 1e3);
            paintMs.push_back(paint * 1e3);
        }
    }
    for (auto* v : {&ratios, &reportMs, &paintMs, &analysisMs})
        std::sort(v->begin(), v->end());
    std::printf("\nReport of an 8-hour two-channel record (%d marks, %zu PDF bytes) against the whole view's first "
                "paint (%d interleaved rounds):\n",
                kMarks, bytes, kRounds);
    std::printf("%-40s %8s %8s\n", "", "min", "median");
    std::printf("%-40s %8.3f %8.3f\n", "ratio: report / first paint", ratios.front(), ratios[ratios.size() / 2]);
    std::printf("%-40s %8.1f %8.1f\n", "report, ms", reportMs.front(), reportMs[reportMs.size() / 2]);
    std::printf("%-40s %8.1f %8.1f\n", "  of which the analysis, ms", analysisMs.front(), analysisMs[analysisMs.size() / 2]);
    std::printf("%-40s %8.1f %8.1f\n", "whole view first paint, ms", paintMs.front(), paintMs[paintMs.size() / 2]);
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
}

} // namespace

BENCHMARK(BM_ReportAgainstWholeViewFirstPaint)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
