// Long runs through the whole program on simulated sensors, accelerated: a two-channel real-mode
// measurement at 50 ms until both buffers are full (2 x 576,000 samples) and beyond, with live
// repaints, journaling and the final save; and the readout of a full sensor memory (576,000
// samples) with the upload panel updating. Reports time per sample, the longest stretch the window
// was busy, resident memory, the repaint cost at the end and the saved file's lines. The 8-hour run
// goes an hour at a time: per hour the CPU per sample against the bare intake path's CPU per packet
// measured just before (min and median over the hours, the first and last hour apart: nothing
// should grow with the record), and over all one-second steps the longest and the 99.9th
// percentile, in wall-clock and in the thread's CPU time (on a busy machine the wall clock also
// counts the time other processes had the core).
// LiveViewCpu: the program's CPU in real time while the live view follows a two-channel 50 ms
// measurement, as a ratio against the same program idle, measured in the same run; beside it the
// same with every paint drawing everything, and with the graph's strips left blank (what scrolling
// costs whatever is drawn: Qt's part, the panels, decoding). Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise (xcb under Xvfb: there the X server moves the pixels).
#include "app/CaptionPanel.h"
#include "app/PaintBox.h"
#include "app/Subsystems.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "dialogs/TForm3.h"
#include "display/GraphDisplay.h"
#include "link/DeviceScan.h"
#include "link/ble/SimulatedCentral.h"
#include "link/ble/SimulatedSensor.h"
#include "prompts/Prompts.h"
#include "protocol/PacketDecoder.h"
#include "protocol/PacketEncoder.h"
#include "record/Clock.h"
#include "session/Session.h"
#include "tests/app/Controls.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace mirava;

namespace {

class SavingPrompts final : public Prompts {
public:
    QString file;
    void information(const QString&) override {}
    bool confirm(const QString&) override { return true; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return file; }
    QString openFileName(const QString&, const QString&) override { return {}; }
};

double residentMb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0.0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096.0 / (1024.0 * 1024.0) : 0.0;
}

double peakResidentMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

qint64 countLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    qint64 lines = 0;
    while (!f.atEnd()) {
        const QByteArray block = f.read(1 << 20);
        lines += block.count('\n');
    }
    return lines;
}

struct Program {
    SimulatedCentral central;
    SavingPrompts prompts;
    FixedClock clock{*encodeDateTime({2025, 1, 6, 8, 0, 0, 0})};
    QTemporaryDir home;
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm2> about;
    std::unique_ptr<TForm3> dialog;
    qint64 longestSliceMs = 0;
    std::vector<qint64> stepNs;    ///< wall-clock time of each step of run(), when kept
    std::vector<qint64> stepCpuNs; ///< the thread's CPU time of each step, when kept
    bool keepSteps = false;

    explicit Program(int storedMax) {
        for (int i = 0; i < 2; ++i) {
            SimulatedSensorConfig c;
            c.deviceNumber = QStringLiteral("00020%1-001").arg(i + 1);
            c.seed = 3 + static_cast<std::uint64_t>(i);
            c.storedMaxSamples = storedMax;
            c.readoutFrameIntervalMs = 1;
            central.addSensor(c);
        }
        prompts.file = home.filePath(QStringLiteral("soak.csv"));
        form = std::make_unique<TForm1>(central, prompts, clock, home.filePath(QStringLiteral("mirava")),
                                        TForm1::Options{{}, home.path()});
        about = std::make_unique<TForm2>(TForm1::kVersion, form.get());
        dialog = std::make_unique<TForm3>(form->settings(), prompts, form.get());
        form->attach(*dialog, home.filePath(QStringLiteral("journal")));
        form->show();
    }
    Subsystems& sub() { return *form->subsystems(); }

    /// Simulated time in steps of stepMs; every simulated second the silence watch ticks. Keeps
    /// the longest wall-clock time one step kept the window busy.
    void run(qint64 ms, qint64 stepMs = 1000) {
        qint64 since = 0;
        for (qint64 t = 0; t < ms; t += stepMs) {
            QElapsedTimer slice;
            slice.start();
            const qint64 cpu0 = threadCpuNs();
            central.advance(stepMs);
            clock.advanceMs(stepMs);
            QCoreApplication::processEvents();
            since += stepMs;
            if (since >= 1000) {
                since = 0;
                if (form->measuring()) form->Timer1Timer();
            }
            longestSliceMs = std::max(longestSliceMs, slice.elapsed());
            if (keepSteps) {
                stepNs.push_back(slice.nsecsElapsed());
                stepCpuNs.push_back(threadCpuNs() - cpu0);
            }
        }
    }
    void scanAnd(const std::function<void(TForm3&)>& action) {
        sub().showDialog = [this, action] {
            dialog->FormShow();
            action(*dialog);
        };
        test::control<QPushButton>(*form, "ConnectButton")->click();
        run(6500, 100);
        if (test::control<QTimer>(*form, "Timer2")->isActive()) sub().scan->Timer2Timer();
        test::control<QTimer>(*form, "Timer1")->stop();
    }
    static void selectAll(TForm3& d, int n) {
        // The user's clicks on the first n lines of the sensor list.
        auto* list = d.findChild<QListWidget*>(QStringLiteral("ListBox1"));
        if (!list) qFatal("the connection dialog has no sensor list");
        for (int row = 0; row < n; ++row) {
            list->setCurrentRow(row);
            d.ListBox1Click();
        }
    }
    /// Connects to the first `sensors` sensors found and starts a real-mode measurement.
    void startMeasurement(int sensors) {
        scanAnd([sensors](TForm3& d) {
            selectAll(d, sensors);
            d.OkButtonClick();
        });
    }
    double repaintMs() {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 10; ++i)
            test::control<PaintBox>(*form, "PaintBox1")->repaint();
        return static_cast<double>(t.nsecsElapsed()) / 1e7;
    }
};

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double minOf(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

struct QuietSink : DecoderSink {
    void sampleArrived(int, bool) override {}
    void setInfoLabel(int, const std::string&) override {}
    void hideMessagePanel() override {}
    void checkProgress() override {}
};

// The reference: microseconds per packet of the bare intake path (bytes -> decoder -> record) for
// two channels, without a window, on a record of its own.
double intakeUsPerPacket(MeasurementRecord& rec) {
    static const std::vector<std::vector<std::uint8_t>> notifications = [] {
        std::vector<std::vector<std::uint8_t>> out(256);
        for (int i = 0; i < 256; ++i) {
            RawDataPacket p;
            p.counter = static_cast<std::uint8_t>(i);
            p.battRaw = static_cast<std::uint16_t>(1000 + i);
            p.OXHb = 0.3f + static_cast<float>(i) * 1e-4f;
            p.DXHb = 0.12f;
            p.StO2 = 0.7f;
            appendFramed(out[static_cast<std::size_t>(i)], encodeDataPacket(p));
        }
        return out;
    }();
    FixedClock clock(44000.5);
    QuietSink sink;
    PacketDecoder dec(rec, clock, sink);
    RealModeSettings s;
    s.channelCount = 2;
    rec.resetForRealMode(s);
    dec.measuring = true;
    // Few enough that the reference record's pages stay few (they are touched once, here).
    constexpr int kPackets = 40'000;
    const auto pass = [&] {
        rec.resetForRealMode(s);
        dec.resetReceive();
        dec.measuring = true;
        const qint64 cpu0 = threadCpuNs();
        for (int i = 0; i < kPackets / 2; ++i)
            for (int ch = 0; ch < 2; ++ch)
                dec.onNotification(ch, notifications[static_cast<std::size_t>(i & 255)]);
        return static_cast<double>(threadCpuNs() - cpu0) / 1e3 / kPackets;
    };
    pass();
    return std::min(pass(), pass());
}

void RealModeEightHours(benchmark::State& state) {
    for (auto _ : state) {
        Program p(576'000);
        p.startMeasurement(2);
        MeasurementRecord reference;
        p.keepSteps = true;
        // Eight hours fill both buffers, an hour at a time with the intake reference measured
        // before each; ten minutes more show the capacity message and flat memory.
        std::vector<double> perHour, wallPerHour, ratio;
        qint64 busyNs = 0;
        for (int hour = 0; hour < 8; ++hour) {
            const double ref = intakeUsPerPacket(reference);
            const int before = p.form->record.sampleCount[0] + p.form->record.sampleCount[1];
            QElapsedTimer h;
            h.start();
            const qint64 cpu0 = threadCpuNs();
            p.run(3600LL * 1000 + (hour == 7 ? 2000 : 0));
            busyNs += h.nsecsElapsed();
            const int samples = p.form->record.sampleCount[0] + p.form->record.sampleCount[1] - before;
            wallPerHour.push_back(static_cast<double>(h.nsecsElapsed()) / 1e3 / std::max(1, samples));
            perHour.push_back(static_cast<double>(threadCpuNs() - cpu0) / 1e3 / std::max(1, samples));
            ratio.push_back(perHour.back() / ref);
        }
        const double rssFull = residentMb();
        const qint64 fillMs = busyNs / 1'000'000;
        std::vector<qint64> steps = p.stepNs;
        std::sort(steps.begin(), steps.end());
        std::vector<qint64> cpuSteps = p.stepCpuNs;
        std::sort(cpuSteps.begin(), cpuSteps.end());
        p.keepSteps = false;
        std::printf("\nEight hours, two channels at 50 ms, one-second steps (min / median over the hours):\n");
        std::printf("  us per sample (wall)       %8.2f %8.2f\n",
                    *std::min_element(wallPerHour.begin(), wallPerHour.end()), medianOf(wallPerHour));
        std::printf("  us per sample (CPU)        %8.2f %8.2f   (first hour %.2f, last hour %.2f)\n",
                    *std::min_element(perHour.begin(), perHour.end()), medianOf(perHour), perHour.front(),
                    perHour.back());
        std::printf("  ratio (CPU) to intake per packet %7.1f %8.1f\n", *std::min_element(ratio.begin(), ratio.end()),
                    medianOf(ratio));
        // Nothing should grow with the record: hour by hour, and the last hour against the first.
        std::printf("  per hour, us per sample (CPU):");
        for (double v : perHour)
            std::printf(" %.2f", v);
        std::printf("\n  per hour, ratio to intake:");
        for (double v : ratio)
            std::printf(" %.1f", v);
        std::printf("\n  last hour / first hour: CPU %.3f, ratio to intake %.3f\n", perHour.back() / perHour.front(),
                    ratio.back() / ratio.front());
        const auto stepLine = [](const char* what, const std::vector<qint64>& v) {
            std::printf("  steps %zu, %s: longest %.2f ms, 99.9th percentile %.2f ms, median %.3f ms\n", v.size(),
                        what, static_cast<double>(v.back()) / 1e6, static_cast<double>(v[v.size() * 999 / 1000]) / 1e6,
                        static_cast<double>(v[v.size() / 2]) / 1e6);
        };
        stepLine("wall", steps);
        stepLine("CPU", cpuSteps);
        state.counters["step_cpu_longest_ms"] = static_cast<double>(cpuSteps.back()) / 1e6;
        state.counters["step_cpu_p999_ms"] = static_cast<double>(cpuSteps[cpuSteps.size() * 999 / 1000]) / 1e6;
        state.counters["step_p999_ms"] = static_cast<double>(steps[steps.size() * 999 / 1000]) / 1e6;
        state.counters["ratio_to_intake_median"] = medianOf(ratio);
        state.counters["last_to_first_hour_cpu"] = perHour.back() / perHour.front();
        p.run(10LL * 60 * 1000);
        const double rssLater = residentMb();
        const MeasurementRecord& r = p.form->record;
        state.counters["samples_ch1"] = r.sampleCount[0];
        state.counters["samples_ch2"] = r.sampleCount[1];
        state.counters["capacity_message"] = test::control<CaptionPanel>(*p.form, "MsgPanel")
                                                 ->text()
                                                 .contains(QStringLiteral("記録容量オーバー"));
        state.counters["us_per_sample"] =
            1000.0 * static_cast<double>(fillMs) / (r.sampleCount[0] + r.sampleCount[1]);
        state.counters["longest_busy_ms"] = static_cast<double>(p.longestSliceMs);
        state.counters["rss_full_MB"] = rssFull;
        state.counters["rss_10min_later_MB"] = rssLater;
        state.counters["repaint_ms_at_end"] = p.repaintMs();
        QElapsedTimer save;
        save.start();
        test::control<QPushButton>(*p.form, "ConnectButton")->click();
        QCoreApplication::sendPostedEvents(); // the stop's second step
        state.counters["stop_and_save_ms"] = static_cast<double>(save.elapsed());
        state.counters["file_lines"] = static_cast<double>(countLines(p.prompts.file));
        state.counters["peak_rss_MB"] = peakResidentMb();
    }
}

void ReadoutFullMemory(benchmark::State& state) {
    for (auto _ : state) {
        Program p(576'000);
        p.scanAnd([](TForm3& d) {
            Program::selectAll(d, 1);
            d.SetButtonClick();
        });
        p.run(8LL * 3600 * 1000 + 60'000, 60'000); // the sensor records by itself for eight hours
        p.scanAnd([](TForm3& d) {
            Program::selectAll(d, 1);
            d.UploadButtonClick();
        });
        QElapsedTimer wall;
        wall.start();
        p.run(700'000, 100); // 576,000 frames at the simulated link's pace of 1 ms
        const qint64 ms = wall.elapsed();
        const MeasurementRecord& r = p.form->record;
        state.counters["samples"] = r.recordLength;
        state.counters["us_per_sample"] = 1000.0 * static_cast<double>(ms) / std::max(1, r.recordLength);
        state.counters["longest_busy_ms"] = static_cast<double>(p.longestSliceMs);
        state.counters["file_lines"] = static_cast<double>(countLines(p.prompts.file));
        state.counters["complete"] =
            test::control<QLabel>(*p.form, "UploadLabel2")->text().contains(QStringLiteral("100%"));
        state.counters["peak_rss_MB"] = peakResidentMb();
    }
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs the event loop in real time for the given seconds. Live: every 50 ms the simulated sensors
// move on by 50 ms (each sends its packet, queued for the event loop); their own CPU there is
// added to sensorSeconds. Idle: nothing arrives, the program only waits (its timers run). Returns
// the process's CPU seconds over the stretch.
double stretch(Program& p, bool live, double seconds, double& sensorSeconds) {
    constexpr qint64 kTickMs = 50;
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = processCpuSeconds();
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(static_cast<int>(kTickMs));
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (live) {
            const double s0 = processCpuSeconds();
            p.central.advance(kTickMs);
            p.clock.advanceMs(kTickMs);
            sensorSeconds += processCpuSeconds() - s0;
        }
        if (wall.elapsed() >= static_cast<qint64>(seconds * 1000)) loop.quit();
    });
    tick.start();
    loop.exec();
    return processCpuSeconds() - cpu0;
}

// Stands in for the graph's paint while it is installed on the paint box: the region asked for is
// only filled white, and the panels and TimeLabel are refreshed as every paint of the graph does.
// What is left is what any live view scrolling the box's pixels pays whatever it draws: Qt moving
// the pixels and running its paint pass, the panels' repaint, decoding, the event loop.
class BlankStrips final : public QObject {
public:
    BlankStrips(GraphDisplay& display, QWidget& box) : m_display(display), m_box(box) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &m_box || event->type() != QEvent::Paint) return false;
        QPainter painter(&m_box);
        for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
            painter.fillRect(r, Qt::white);
        m_display.graph.refreshPanels();
        return true;
    }

private:
    GraphDisplay& m_display;
    QWidget& m_box;
};


// The live view of a two-channel 50 ms measurement in real time, the window following the newest
// samples: rounds of an idle stretch, a live stretch with the incremental view, one with every
// paint drawing everything and one with the strips left blank, interleaved. The simulated sensors' CPU is measured and taken off the
// live figures. Prints per stretch kind the share of one core, and the ratios against idle and
// against the full paint, min and median over the rounds.
void LiveViewCpu(benchmark::State& state) {
    for (auto _ : state) {
        Program p(576'000);
        p.startMeasurement(2);
        p.run(60'000, 50); // a minute of data: the view is full and scrolls
        GraphDisplay& display = *p.sub().display;
        constexpr int kRounds = 7;
        constexpr double kSeconds = 3.0;
        std::vector<double> idle, incremental, full, blank, sensors, toIdle, fullToIdle, toFull, overBlank;
        auto* box = test::control<QWidget>(*p.form, "PaintBox1");
        BlankStrips blankStrips(display, *box);
        const int scrolledBefore = display.graph.incrementalPaints();
        for (int round = 0; round < kRounds; ++round) {
            double sensor = 0.0;
            const double i = stretch(p, false, kSeconds, sensor) / kSeconds;
            display.graph.setIncremental(true);
            sensor = 0.0;
            const double a = (stretch(p, true, kSeconds, sensor) - sensor) / kSeconds;
            sensors.push_back(sensor / kSeconds);
            display.graph.setIncremental(false);
            sensor = 0.0;
            const double f = (stretch(p, true, kSeconds, sensor) - sensor) / kSeconds;
            display.graph.setIncremental(true);
            box->update();
            box->installEventFilter(&blankStrips);
            sensor = 0.0;
            const double b = (stretch(p, true, kSeconds, sensor) - sensor) / kSeconds;
            box->removeEventFilter(&blankStrips);
            // The box's pixels are no longer what the graph drew: the next paint covers the whole
            // box, and such a paint draws everything.
            box->update();
            idle.push_back(i);
            blank.push_back(b);
            overBlank.push_back(a / b);
            incremental.push_back(a);
            full.push_back(f);
            toIdle.push_back(a / i);
            fullToIdle.push_back(f / i);
            toFull.push_back(a / f);
        }
        std::printf("\nLive view, two channels at 50 ms, %d rounds of %.0f s each (share of one core; the "
                    "simulated sensors' own CPU taken off the live figures):\n",
                    kRounds, kSeconds);
        std::printf("%-44s %8s %8s\n", "", "min", "median");
        const auto line = [](const char* name, const std::vector<double>& v, double scale) {
            std::printf("%-44s %8.3f %8.3f\n", name, minOf(v) * scale, medianOf(v) * scale);
        };
        line("idle program, % of a core", idle, 100.0);
        line("live view, scrolling the picture, % of a core", incremental, 100.0);
        line("live view, full repaints, % of a core", full, 100.0);
        line("live view, strips left blank, % of a core", blank, 100.0);
        line("simulated sensors (taken off), % of a core", sensors, 100.0);
        line("ratio: live (scrolling) / idle", toIdle, 1.0);
        line("ratio: live (full repaints) / idle", fullToIdle, 1.0);
        line("ratio: live scrolling / live full repaints", toFull, 1.0);
        // What the graph's own drawing adds to what scrolling costs whatever is drawn.
        line("ratio: live scrolling / strips left blank", overBlank, 1.0);
        state.counters["live_pct_core_median"] = medianOf(incremental) * 100.0;
        state.counters["full_pct_core_median"] = medianOf(full) * 100.0;
        state.counters["idle_pct_core_median"] = medianOf(idle) * 100.0;
        state.counters["blank_pct_core_median"] = medianOf(blank) * 100.0;
        state.counters["live_over_blank_median"] = medianOf(overBlank);
        state.counters["scrolled_paints"] = display.graph.incrementalPaints() - scrolledBefore;
        state.counters["samples_ch1"] = p.form->record.sampleCount[0];
        test::control<QPushButton>(*p.form, "ConnectButton")
            ->click(); // stop and save, as at the end of a measurement
    }
}

} // namespace

BENCHMARK(LiveViewCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(RealModeEightHours)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(ReadoutFullMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
