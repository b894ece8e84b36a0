// One repaint of the scrolling trend graph into an image of the design size (836 x 399), both
// channels filled to the given length, motion plot on, averaging over 11 points, full event lists
// with eight marks in view.
// The repaint visits only the visible samples, so its cost must not grow with the record length:
// compare the 1,000 and 576,000 sample runs. Layout alone and the whole paint (layout, QPainter
// pass and panel refresh) are measured apart; the whole-record view is measured beside them.
#include "display/GraphDisplay.h"
#include "graph/GraphLayout.h"
#include "display/QtTextMetrics.h"
#include "graph/WholeViewLayout.h"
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
#include <array>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include <memory>

using namespace mirava;

namespace {

constexpr int kWidth = 836;
constexpr int kHeight = 399;

MeasurementRecord& filledRecord(int length) {
    static auto record = std::make_unique<MeasurementRecord>();
    MeasurementRecord& r = *record;
    r.resetInitial();
    r.channelCount = 2;
    r.rateIndex = 0;
    for (int ch = 0; ch < 2; ++ch) {
        SampleRecord* b = r.buffer(ch);
        for (int i = 0; i < length; ++i) {
            const float t = static_cast<float>(i) * 0.01f + static_cast<float>(ch);
            b[i] = SampleRecord{};
            b[i].StO2 = 0.65f + 0.1f * std::sin(t);
            b[i].OXHb = 0.1f + 0.05f * std::sin(t * 0.7f);
            b[i].DXHb = 0.05f;
            b[i].TOHb = b[i].OXHb + b[i].DXHb;
            b[i].AccX = std::sin(t * 3.0f);
            b[i].AccY = std::cos(t * 3.0f);
            b[i].AccZ = -1.0f;
            b[i].batt = 3.0f;
        }
        r.sampleCount[static_cast<std::size_t>(ch)] = length;
        r.latest[static_cast<std::size_t>(ch)] = b[length - 1];
    }
    r.recordLength = length;
    r.userEvents.fill(-1);
    for (auto& l : r.sensorEvents)
        l.fill(-1);
    // Full event lists: most entries lie before the view (the scan passes them), the last eight
    // inside it, so every length draws the same marks.
    const int viewStart = length > 398 ? length - 398 : 0;
    constexpr int kInView = 8;
    for (int k = 0; k < kEventListSize; ++k) {
        const int j = k - (kEventListSize - kInView);
        const auto e = static_cast<std::int32_t>(
            j < 0 ? static_cast<long long>(k) * viewStart / kEventListSize : viewStart + 25 + 50 * j);
        r.userEvents[static_cast<std::size_t>(k)] = e;
        r.sensorEvents[0][static_cast<std::size_t>(k)] = e;
    }
    return r;
}

GraphOptions benchOptions() {
    GraphOptions o;
    o.aveIndex = 5;    // 11 points
    o.ampIndex = 2;    // x1
    o.sensorIndex = 1; // acceleration
    return o;
}

void BM_LayoutScrollingView(benchmark::State& state) {
    MeasurementRecord& r = filledRecord(static_cast<int>(state.range(0)));
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    const QtTextMetrics metrics(font);
    const GraphLayout layout(metrics);
    const GraphOptions options = benchOptions();
    GraphView view;
    view.scrollBarVisible = true;
    view.scrollBarPosition = r.recordLength > 398 ? r.recordLength - 398 : 0;
    GraphScene scene;
    for (auto _ : state) {
        layout.layoutScrollingView(r, options, view, kWidth, kHeight, scene);
        benchmark::DoNotOptimize(scene.points.data());
    }
    state.counters["points"] = static_cast<double>(scene.points.size());
}

void BM_LayoutWholeView(benchmark::State& state) {
    MeasurementRecord& r = filledRecord(static_cast<int>(state.range(0)));
    ViewState view;
    view.visibleCount = 398;
    view.wholeViewLength = r.recordLength;
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    const QtTextMetrics metrics(font);
    const WholeViewLayout layout(metrics);
    const GraphOptions options = benchOptions();
    WholeViewSummary summary;
    GraphScene scene;
    for (auto _ : state) {
        layout.layout(r, view, options, kWidth, kHeight, summary, scene);
        benchmark::DoNotOptimize(scene.points.data());
    }
    state.counters["points"] = static_cast<double>(scene.points.size());
}

struct Window {
    QWidget window;
    DisplayControls c;

    Window() {
        c.PaintBox1 = new QWidget(&window);
        c.PaintBox1->resize(kWidth, kHeight);
        c.ScrollBar1 = new QScrollBar(Qt::Horizontal, &window);
        c.AveComboBox = combo(6, 5);
        c.AmpComboBox = combo(5, 2);
        c.DataComboBox = combo(3, 0);
        c.SensorComboBox = combo(3, 1);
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

void BM_PaintScrollingView(benchmark::State& state) {
    MeasurementRecord& r = filledRecord(static_cast<int>(state.range(0)));
    const bool live = state.range(1) != 0;
    Window w;
    GraphDisplay display(r, w.c, [live] { return live; });
    display.panels.SetDataPanel();
    display.navigation.state().visibleCount = 398;
    display.navigation.setUpScrollBar();
    const int ratio = static_cast<int>(state.range(2));
    QImage image(kWidth * ratio, kHeight * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    display.graph.setPainterMode(state.range(3) != 0 ? ScenePainter::Mode::Layered : ScenePainter::Mode::Stroked);
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    for (auto _ : state) {
        QPainter p(&image);
        p.setFont(font);
        display.graph.PaintBox1Paint(p, QSize(kWidth, kHeight));
    }
    benchmark::DoNotOptimize(image.constBits());
}

// The whole-record view draws at most four points per pixel column and takes each column's
// extremes from block summaries kept between paints, reading raw samples only at the columns'
// edges: after the first paint (which summarizes the record) its cost follows the plot width, not
// the record length, and must stay within three scrolling-view repaints. The view is frozen, so a
// repaint of an unchanged view puts back the picture it kept (BM_PaintWholeView); a view whose
// picture changed between paints (a new event mark, say) is drawn in full
// (BM_PaintChangedWholeView: every paint moves the last event mark). Both start timing after a
// first paint.
void paintWholeView(benchmark::State& state, bool change) {
    MeasurementRecord& r = filledRecord(static_cast<int>(state.range(0)));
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
    const auto paint = [&] {
        QPainter p(&image);
        p.setFont(font);
        display.graph.PaintBox1Paint(p, image.size());
    };
    paint();
    std::int32_t& lastMark = r.userEvents[kEventListSize - 1];
    bool later = true;
    for (auto _ : state) {
        if (change) {
            lastMark += later ? 1000 : -1000;
            later = !later;
        }
        paint();
    }
    view.wholeView = false;
    state.counters["points"] = static_cast<double>(display.wholeView.scene().points.size());
    state.counters["kept"] = static_cast<double>(display.wholeView.keptPicturePaints());
}

void BM_PaintWholeView(benchmark::State& state) { paintWholeView(state, false); }
void BM_PaintChangedWholeView(benchmark::State& state) { paintWholeView(state, true); }

// The figures that matter, as ratios against a scrolling-view repaint of the same record measured
// in the same run: rounds of short batches of every case in turn (interleaved), each batch's CPU
// time per paint divided by the scrolling view's of its round; min and median over the rounds. Each
// case runs as the program paints it (the stroke layer where it pays), always through the stroke
// layer, and with every line stroked by QPainter, at the device pixel ratios 1 and 2.
struct RatioCase {
    RatioCase(std::string n, std::function<void()> p) : name(std::move(n)), paint(std::move(p)) {}
    std::string name;
    std::function<void()> paint;
    double perPaint = 0.0;
    std::vector<double> ratios;
};

// CPU time of this thread: the machine is shared, and painting runs on the calling thread.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double secondsPerPaint(const std::function<void()>& paint, int n) {
    const double t0 = threadSeconds();
    for (int i = 0; i < n; ++i)
        paint();
    return (threadSeconds() - t0) / n;
}

void BM_Ratios(benchmark::State& state) {
    const qreal ratio = static_cast<qreal>(state.range(0));
    // Room for the samples that arrive while the whole view is frozen.
    constexpr int kLength = kBufferCapacity - 6'000;
    MeasurementRecord& r = filledRecord(kLength);
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    struct Painting {
        Window w;
        std::unique_ptr<GraphDisplay> display;
        QImage image;
    };
    std::vector<std::unique_ptr<Painting>> paintings;
    auto painting = [&](ScenePainter::Mode mode) {
        auto p = std::make_unique<Painting>();
        p->display = std::make_unique<GraphDisplay>(r, p->w.c, [] { return false; });
        p->display->panels.SetDataPanel();
        p->display->navigation.state().visibleCount = 398;
        p->display->navigation.state().wholeViewLength = r.recordLength;
        p->display->navigation.setUpScrollBar();
        p->display->graph.setPainterMode(mode);
        p->display->wholeView.setPainterMode(mode);
        p->image = QImage(static_cast<int>(kWidth * ratio), static_cast<int>(kHeight * ratio), QImage::Format_RGB32);
        p->image.setDevicePixelRatio(ratio);
        paintings.push_back(std::move(p));
        return paintings.back().get();
    };
    auto paintOf = [&](Painting* p, bool whole) {
        p->display->navigation.state().wholeView = whole;
        QPainter painter(&p->image);
        painter.setFont(font);
        p->display->graph.PaintBox1Paint(painter, QSize(kWidth, kHeight));
    };
    std::int32_t& lastMark = r.userEvents[kEventListSize - 1];
    std::vector<RatioCase> cases;
    std::vector<int> paintsPerCall;
    using Mode = ScenePainter::Mode;
    for (auto [mode, tag] : {std::pair{Mode::Automatic, ", chosen"}, {Mode::Layered, ", layer"}, {Mode::Stroked, ", QPainter"}}) {
        const std::string t = tag;
        Painting* scroll = painting(mode);
        Painting* changed = painting(mode);
        Painting* grown = painting(mode);
        Painting* unchanged = painting(mode);
        Painting* rescaled = painting(mode);
        cases.emplace_back("scrolling view" + t, [=] { paintOf(scroll, false); });
        paintsPerCall.push_back(1);
        // A new event mark at every paint (moved there and back).
        cases.emplace_back("whole view, new mark" + t, [=, &lastMark] {
            lastMark += 1000;
            paintOf(changed, true);
            lastMark -= 1000;
            paintOf(changed, true);
        });
        paintsPerCall.push_back(2);
        // A new sample of each channel at every paint, beyond the frozen length (moved down again
        // after the batch), as during a measurement.
        cases.emplace_back("whole view, new samples" + t, [=, &r] {
            for (std::size_t ch = 0; ch < 2; ++ch)
                ++r.sampleCount[ch];
            ++r.recordLength;
            paintOf(grown, true);
        });
        paintsPerCall.push_back(1);
        cases.emplace_back("whole view, unchanged" + t, [=] { paintOf(unchanged, true); });
        paintsPerCall.push_back(1);
        // Another scale at every paint: the data picture is drawn anew.
        cases.emplace_back("whole view, new scale" + t, [=] {
            for (int amp : {3, 2}) {
                rescaled->w.c.AmpComboBox->setCurrentIndex(amp);
                paintOf(rescaled, true);
            }
        });
        paintsPerCall.push_back(2);
    }
    for (RatioCase& c : cases)
        c.paint(); // first paints: summaries made, pictures drawn
    constexpr int kRounds = 11;
    constexpr int kBatch = 20;
    for (auto _ : state) {
        for (RatioCase& c : cases)
            c.ratios.clear();
        for (int round = 0; round < kRounds; ++round) {
            for (std::size_t i = 0; i < cases.size(); ++i)
                cases[i].perPaint = secondsPerPaint(cases[i].paint, kBatch) / paintsPerCall[i];
            for (std::size_t ch = 0; ch < 2; ++ch)
                r.sampleCount[ch] = kLength;
            r.recordLength = kLength;
            for (RatioCase& c : cases)
                c.ratios.push_back(c.perPaint / cases[0].perPaint);
        }
    }
    std::printf("\nDevice pixel ratio %g; ratios against the scrolling view as the program paints it (%d rounds of %d):\n",
                ratio, kRounds, kBatch);
    std::printf("%-36s %8s %8s\n", "", "min", "median");
    for (RatioCase& c : cases) {
        std::sort(c.ratios.begin(), c.ratios.end());
        std::printf("%-36s %8.3f %8.3f\n", c.name.c_str(), c.ratios.front(), c.ratios[c.ratios.size() / 2]);
    }
    std::printf("%-36s %8.3f ms (last round)\n", "scrolling view, chosen, per paint", cases[0].perPaint * 1e3);
}

} // namespace

// The live view following a two-channel measurement in a shown window, one sample per channel and
// an arrival at a time, painted by the window's own paint events as the program paints it: with the
// box's pixels scrolled and only the new strips painted, against every arrival repainting the whole
// box, interleaved rounds of batches; CPU per arrival and paint as a ratio, min and median, and the
// full paint's time for scale.
void BM_LiveAppend(benchmark::State& state) {
    MeasurementRecord& r = filledRecord(100'000);
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    struct Painting {
        Window w;
        std::unique_ptr<GraphDisplay> display;
    };
    std::array<Painting, 2> paintings;
    for (std::size_t k = 0; k < 2; ++k) {
        Painting& p = paintings[k];
        p.w.c.PaintBox1->setFont(font);
        // Below the other controls, uncovered, so that the window keeps the box's pixels.
        p.w.window.resize(kWidth + 20, kHeight + 240);
        p.w.c.PaintBox1->move(0, 220);
        p.w.c.UploadPanel->hide();
        p.w.c.MsgPanel->hide();
        p.w.c.ScrollBar1->hide();
        p.display = std::make_unique<GraphDisplay>(r, p.w.c, [] { return true; });
        p.display->install();
        p.display->panels.SetDataPanel();
        p.display->graph.setIncremental(k == 0);
        p.w.window.show();
    }
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    int next = r.recordLength;
    const auto appendAndPaint = [&](Painting& p) {
        for (int ch = 0; ch < 2; ++ch) {
            const float t = static_cast<float>(next) * 0.01f + static_cast<float>(ch);
            SampleRecord& s = r.latest[static_cast<std::size_t>(ch)];
            s.StO2 = 0.65f + 0.1f * std::sin(t * 7.0f);
            s.OXHb = 0.1f + 0.05f * std::sin(t * 5.0f);
            s.TOHb = s.OXHb + s.DXHb;
            r.append(ch);
            p.display->sampleArrived(ch, true);
        }
        ++next;
        QCoreApplication::processEvents();
    };
    constexpr int kRounds = 15;
    constexpr int kBatch = 40;
    std::vector<double> ratios, fullMs;
    const int scrolledBefore = paintings[0].display->graph.incrementalPaints();
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            appendAndPaint(paintings[0]); // the first paint after the other's batch
            const double scrolled = secondsPerPaint([&] { appendAndPaint(paintings[0]); }, kBatch);
            appendAndPaint(paintings[1]);
            const double full = secondsPerPaint([&] { appendAndPaint(paintings[1]); }, kBatch);
            ratios.push_back(scrolled / full);
            fullMs.push_back(full * 1000.0);
        }
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(fullMs.begin(), fullMs.end());
    std::printf("\nLive view, one sample per channel per arrival (%d rounds of %d arrivals each way):\n", kRounds,
                kBatch);
    std::printf("%-44s %8s %8s\n", "", "min", "median");
    std::printf("%-44s %8.3f %8.3f\n", "ratio: scrolled pixels / full paint", ratios.front(), ratios[ratios.size() / 2]);
    std::printf("%-44s %8.3f %8.3f\n", "full paint, ms (for scale)", fullMs.front(), fullMs[fullMs.size() / 2]);
    state.counters["scrolled_paints"] = paintings[0].display->graph.incrementalPaints() - scrolledBefore;
}

BENCHMARK(BM_Ratios)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveAppend)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintWholeView)->Arg(1'000)->Arg(576'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintChangedWholeView)->Arg(1'000)->Arg(576'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutWholeView)->Arg(1'000)->Arg(576'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutScrollingView)->Arg(1'000)->Arg(576'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintScrollingView)
    ->ArgsProduct({{1'000, 576'000}, {0, 1}, {1, 2}, {1, 0}})
    ->ArgNames({"samples", "live", "ratio", "layer"})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
