// Saving and opening an 8-hour two-channel record at 50 ms (2 x 576,000 samples) through the real
// Save and O1Click, against a plain writer that formats every field with snprintf and writes each
// line with fwrite. The plain writer's text is checked to be the same bytes before anything is timed.
//
// OpenAgainstCat and SaveAgainstCp print the ratios the file code is held to, each against its floor
// measured in the same run, interleaved round by round: opening against `cat FILE > /dev/null` of the
// same file, saving (with fsync) against `cp` of the saved file plus an fsync of the copy. Each prints
// the min and the median of both sides and of the ratio. ResidentAfterOpen gives the resident memory
// of a fresh process holding the opened file against the same process idle.
#include "app/Subsystems.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "dialogs/TForm3.h"
#include "display/GraphDisplay.h"
#include "display/ScenePainter.h"
#include "fileformat/MeasurementFileEncoder.h"
#include "fileformat/SafeFileOutput.h"
#include "files/MeasurementFileOpener.h"
#include "files/MeasurementFileWriter.h"
#include "link/ble/SimulatedCentral.h"
#include "record/Clock.h"
#include "record/IndexTables.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <thread>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace mirava;

namespace {

class AnswerPrompts final : public Prompts {
public:
    QString file;
    void information(const QString& text) override {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
        std::abort();
    }
    bool confirm(const QString&) override { return true; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return file; }
    QString openFileName(const QString&, const QString&) override { return file; }
};

// Physiological-looking values that change from sample to sample, so every number is formatted.
void fillRecord(MeasurementRecord& rec) {
    RealModeSettings s;
    s.channelCount = 2;
    s.rateIndex = 0;
    s.accRangeIndex = 1;
    s.gyrRangeIndex = 2;
    s.thickness = {5.0, 10.5};
    rec.resetForRealMode(s);
    rec.startTime = {*encodeDateTime({2020, 10, 20, 9, 5, 7, 0}),
                     *encodeDateTime({2020, 10, 20, 9, 5, 7, 0})};
    rec.recordDeviceNumber = {"0001", "0002"};
    rec.buildSerialNumbers();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kBufferCapacity; ++i) {
            SampleRecord& x = rec.latest[static_cast<std::size_t>(ch)];
            const double t = i * 0.05 + ch;
            // Arrival times of a steady link: the record's numbering follows its clock.
            x.time = addMilliseconds(rec.startTime[0], std::int64_t{i} * 50 + ch);
            x.counter = static_cast<std::uint8_t>(i);
            x.batt = 3.9f - static_cast<float>(i) * 1e-6f;
            x.OXHb = static_cast<float>(0.04 + 0.01 * std::sin(t * 0.7));
            x.DXHb = static_cast<float>(0.02 + 0.005 * std::cos(t * 0.3));
            x.TOHb = x.OXHb + x.DXHb;
            x.StO2 = x.OXHb / x.TOHb;
            x.AccX = static_cast<float>(0.01 * std::sin(t * 3.1));
            x.AccY = static_cast<float>(-0.02 * std::cos(t * 1.7));
            x.AccZ = static_cast<float>(0.99 + 0.01 * std::sin(t));
            x.GyrX = static_cast<float>(12.0 * std::sin(t * 0.9));
            x.GyrY = static_cast<float>(-3.0 * std::cos(t * 2.3));
            x.GyrZ = static_cast<float>(0.5 * std::sin(t * 5.1));
            x.flags = i % 997 == 0 ? flag::kMeasureError : 0;
            rec.append(ch);
        }
    for (int i = 0; i < 300; ++i)
        MeasurementRecord::addEventMark(rec.userEvents, 1000 + i * 1900);
    for (int i = 0; i < 200; ++i)
        MeasurementRecord::addEventMark(rec.sensorEvents[1], 500 + i * 2800);
}

MeasurementRecord& benchRecord() {
    static MeasurementRecord rec;
    static const bool filled = (fillRecord(rec), true);
    (void)filled;
    return rec;
}

// The same text, one snprintf per field group and one fwrite per line. The bench record has no lost
// packets, so sample index and sequence number agree.
bool plainWrite(const MeasurementRecord& rec, const char* path) {
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return false;
    const std::string header = MeasurementFileEncoder::headerLines(rec);
    std::fwrite(header.data(), 1, header.size(), f);
    std::vector<char> s1(kBufferCapacity, 0);
    std::vector<char> s2(kBufferCapacity, 0);
    for (const int e : rec.userEvents)
        if (e >= 0) s1[static_cast<std::size_t>(e)] = 1;
    for (const int e : rec.sensorEvents[1])
        if (e >= 0) s2[static_cast<std::size_t>(e)] = 1;
    const int interval = rec.intervalMs();
    char line[1024];
    for (int k = 0; k < rec.recordLength; ++k) {
        const long long sec = static_cast<long long>(k) * interval / 1000;
        int n = std::snprintf(line, sizeof line, "%.2lld:%.2lld:%.2lld,%d", sec / 3600, sec % 3600 / 60,
                              sec % 60, k);
        for (int ch = 0; ch < 2; ++ch) {
            const SampleRecord& x = rec.buffer(ch)[k];
            const char* event = ch == 0 ? (s1[static_cast<std::size_t>(k)] ? "S1" : "")
                                        : (s2[static_cast<std::size_t>(k)] ? "S2" : "");
            n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), ",%3.1f,%s,%s", x.batt,
                               event, (x.flags & flag::kMeasureError) ? "E" : "");
            n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n),
                               ",%7.4f,%7.4f,%7.4f,%6.2f", x.OXHb, x.DXHb, x.TOHb, x.StO2 * 100.0f);
            n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n),
                               ",%7.3f,%7.3f,%7.3f,%7.1f,%7.1f,%7.1f", x.AccX, x.AccY, x.AccZ, x.GyrX, x.GyrY,
                               x.GyrZ);
        }
        line[n++] = '\r';
        line[n++] = '\n';
        std::fwrite(line, 1, static_cast<std::size_t>(n), f);
    }
    return std::fflush(f) == 0 && ::fsync(fileno(f)) == 0 && std::fclose(f) == 0;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Folder {
    QTemporaryDir dir{QDir::currentPath() + "/filebench-XXXXXX"};
    QString data = dir.path();
    QString file(const char* name) const { return QDir(data).filePath(QString::fromLatin1(name)); }
};

Folder& folder() {
    static Folder f;
    return f;
}

void Save(benchmark::State& state) {
    MeasurementRecord& rec = benchRecord();
    AnswerPrompts prompts;
    prompts.file = folder().file("save.csv");
    MeasurementFileWriter writer(rec, prompts, folder().data);
    writer.setProcessEvents([] {});
    for (auto _ : state) {
        rec.saved = false;
        if (!writer.Save()) state.SkipWithError("not saved");
    }
    const qint64 size = QFileInfo(prompts.file).size();
    state.counters["MB"] = static_cast<double>(size) / 1e6;
    state.SetBytesProcessed(state.iterations() * size);
}

// CPU time of this process (all threads) in ms.
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The text alone, without the file system: where the writer's time goes.
void EncodeOnly(benchmark::State& state) {
    MeasurementRecord& rec = benchRecord();
    rec.finishForSaving();
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        MeasurementFileEncoder::encode(rec, [&](std::string_view b) {
            bytes += b.size();
            benchmark::DoNotOptimize(b.data());
            return true;
        });
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// The numbering before a save (both channels unwrapped on the arrival clock): where the writer's
// time goes before the text.
void FinishOnly(benchmark::State& state) {
    MeasurementRecord& rec = benchRecord();
    for (auto _ : state)
        rec.finishForSaving();
}

// The text alone as the writer makes it, formatted on every core and placed by offset.
void EncodePlacedOnly(benchmark::State& state) {
    MeasurementRecord& rec = benchRecord();
    rec.finishForSaving();
    std::atomic<std::size_t> bytes = 0;
    const int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    double cpu = 0;
    for (auto _ : state) {
        bytes = 0;
        const double cpu0 = cpuMs();
        MeasurementFileEncoder::encodeAt(
            rec,
            [&](std::uint64_t, std::string_view b) {
                bytes += b.size();
                benchmark::DoNotOptimize(b.data());
                return true;
            },
            {}, threads);
        cpu += cpuMs() - cpu0;
    }
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void PlainSnprintfWriter(benchmark::State& state) {
    MeasurementRecord& rec = benchRecord();
    const QString path = folder().file("plain.csv");
    for (auto _ : state)
        if (!plainWrite(rec, QFile::encodeName(path).constData())) state.SkipWithError("not written");
    const qint64 size = QFileInfo(path).size();
    state.SetBytesProcessed(state.iterations() * size);
    // The comparison is only fair on the same text.
    rec.saved = false;
    AnswerPrompts prompts;
    prompts.file = folder().file("check.csv");
    MeasurementFileWriter writer(rec, prompts, folder().data);
    writer.setProcessEvents([] {});
    if (!writer.Save() || contents(prompts.file) != contents(path)) state.SkipWithError("texts differ");
    QFile::remove(prompts.file);
}

void Open(benchmark::State& state) {
    MeasurementRecord& rec = benchRecord();
    AnswerPrompts prompts;
    prompts.file = folder().file("save.csv");
    if (!QFile::exists(prompts.file)) {
        rec.saved = false;
        MeasurementFileWriter(rec, prompts, folder().data).Save();
    }
    static MeasurementRecord loaded;
    MeasurementFileOpener opener(loaded, prompts, folder().data);
    opener.setProcessEvents([] {});
    for (auto _ : state) {
        opener.O1Click();
        if (loaded.recordLength != kBufferCapacity || loaded.channelCount != 2)
            state.SkipWithError("not loaded");
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(prompts.file).size());
}


// CPU time of the last child waited for, in ms.
double childCpuMs = 0;

// Wall time of a child program, its output to /dev/null.
double runMs(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = 0;
    rusage u{};
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 ||
        wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::abort();
    }
    posix_spawn_file_actions_destroy(&actions);
    childCpuMs =
        (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

template <typename F> double timeMs(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Min and median of the measured side, of its floor and of their ratio round by round.
void report(benchmark::State& state, const char* name, const char* floorName, const std::vector<double>& ms,
            const std::vector<double>& floorMs, const std::string& unit = "ms") {
    std::vector<double> ratio;
    for (std::size_t i = 0; i < ms.size(); ++i)
        ratio.push_back(ms[i] / floorMs[i]);
    state.counters[std::string(name) + "_min_" + unit] = *std::min_element(ms.begin(), ms.end());
    state.counters[std::string(name) + "_med_" + unit] = median(ms);
    state.counters[std::string(floorName) + "_min_" + unit] = *std::min_element(floorMs.begin(), floorMs.end());
    state.counters[std::string(floorName) + "_med_" + unit] = median(floorMs);
    state.counters["ratio_min"] = *std::min_element(ratio.begin(), ratio.end());
    state.counters["ratio_med"] = median(ratio);
}

constexpr int kRounds = 9;

void OpenAgainstCat(benchmark::State& state) {
    MeasurementRecord& rec = benchRecord();
    AnswerPrompts prompts;
    prompts.file = folder().file("save.csv");
    if (!QFile::exists(prompts.file)) {
        rec.saved = false;
        MeasurementFileWriter(rec, prompts, folder().data).Save();
    }
    static MeasurementRecord loaded;
    MeasurementFileOpener opener(loaded, prompts, folder().data);
    opener.setProcessEvents([] {});
    const std::string path = QFile::encodeName(prompts.file).toStdString();
    opener.O1Click(); // the file in the page cache, the record's pages touched
    for (auto _ : state) {
        std::vector<double> open;
        std::vector<double> cat;
        std::vector<double> openCpu;
        std::vector<double> catCpu;
        for (int round = 0; round < kRounds; ++round) {
            cat.push_back(runMs({"cat", path}));
            catCpu.push_back(childCpuMs);
            const double cpu0 = cpuMs();
            open.push_back(timeMs([&] { opener.O1Click(); }));
            openCpu.push_back(cpuMs() - cpu0);
            if (loaded.recordLength != kBufferCapacity || loaded.channelCount != 2)
                state.SkipWithError("not loaded");
        }
        report(state, "open", "cat", open, cat);
        // On a busy machine wall times stretch; the CPU both spend (all threads) shows the work.
        state.counters["open_cpu_med_ms"] = median(openCpu);
        state.counters["cat_cpu_med_ms"] = median(catCpu);
    }
}

void SaveAgainstCp(benchmark::State& state) {
    MeasurementRecord& rec = benchRecord();
    AnswerPrompts prompts;
    prompts.file = folder().file("save.csv");
    MeasurementFileWriter writer(rec, prompts, folder().data);
    writer.setProcessEvents([] {});
    const std::string path = QFile::encodeName(prompts.file).toStdString();
    const std::string copy = QFile::encodeName(folder().file("copy.csv")).toStdString();
    for (auto _ : state) {
        std::vector<double> save;
        std::vector<double> cp;
        std::vector<double> release;
        std::vector<double> saveCpu;
        std::vector<double> cpCpu;
        for (int round = 0; round < kRounds; ++round) {
            rec.saved = false;
            const double cpu0 = cpuMs();
            save.push_back(timeMs([&] {
                if (!writer.Save()) state.SkipWithError("not saved");
            }));
            saveCpu.push_back(cpuMs() - cpu0);
            // The file the save replaced is freed on another thread after Save returns; the floor is
            // timed once it is gone.
            release.push_back(timeMs([] { SafeFileOutput::waitForReleases(); }));
            ::unlink(copy.c_str());
            cp.push_back(timeMs([&] {
                runMs({"cp", path, copy});
                cpCpu.push_back(childCpuMs);
                const int fd = ::open(copy.c_str(), O_WRONLY);
                if (fd < 0 || ::fsync(fd) != 0) state.SkipWithError("copy not synced");
                ::close(fd);
            }));
        }
        ::unlink(copy.c_str());
        report(state, "save", "cp_sync", save, cp);
        state.counters["old_file_freed_after_med_ms"] = median(release);
        // On a busy machine wall times stretch; the CPU both spend (all threads) shows the work.
        state.counters["save_cpu_med_ms"] = median(saveCpu);
        state.counters["cp_cpu_med_ms"] = median(cpCpu);
    }
}

// Resident and peak memory of this process in MiB, from /proc/self/status.
std::pair<double, double> residentAndPeakMiB() {
    double resident = 0;
    double peak = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            long kib = 0;
            if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1) resident = kib / 1024.0;
            if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) peak = kib / 1024.0;
        }
        std::fclose(f);
    }
    return {resident, peak};
}

// The child side of ResidentAfterOpen: this program started again with "--resident FILE OUT" starts
// the whole program's window (offscreen, simulated sensors), opens FILE as a file named on the
// command line is opened, lets the window draw it, and writes its resident and peak memory to OUT;
// with "--resident - OUT" it opens nothing, as the program idles after its start.
int residentChild(int argc, char** argv) {
    // "--resident-small-pages": the same with transparent huge pages switched off for this process.
    if (std::strcmp(argv[1], "--resident-small-pages") == 0) ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    // "--resident-whole": the same, then the graph turned to the whole record (a double click on it).
    const bool whole = std::strcmp(argv[1], "--resident-whole") == 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString file = QString::fromLocal8Bit(argv[2]);
    const char* out = argv[3];
    QApplication app(argc, argv);
    QTemporaryDir home;
    SimulatedCentral central;
    AnswerPrompts prompts;
    FixedClock clock{*encodeDateTime({2025, 1, 6, 8, 0, 0, 0})};
    TForm1 form(central, prompts, clock, home.filePath(QStringLiteral("mirava")), TForm1::Options{{}, home.path()});
    TForm2 about(TForm1::kVersion, &form);
    TForm3 dialog(form.settings(), prompts, &form);
    form.attach(dialog, home.filePath(QStringLiteral("journal")));
    form.show();
    QCoreApplication::processEvents();
    double openMs = 0.0;
    if (file != QStringLiteral("-")) {
        QElapsedTimer t;
        t.start();
        if (!form.openMeasurementFile(file) || form.record.recordLength != kBufferCapacity) {
            std::fprintf(stderr, "the file did not open whole: %d samples\n", form.record.recordLength);
            return 1;
        }
        openMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    }
    // The window's event loop for a while, as after an open: the paints run.
    const auto settle = [](qint64 ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QCoreApplication::processEvents();
            ::usleep(10'000);
        }
    };
    settle(100);
    if (whole) {
        form.subsystems()->display->navigation.PaintBox1DblClick();
        settle(100);
    }
    const auto [resident, peak] = residentAndPeakMiB();
    // Then as it stays while the window shows the record and waits: what painting holds only while
    // paints follow each other has been given back.
    settle(ScenePainter::kKeepLayerMs + 500);
    const double waiting = residentAndPeakMiB().first;
    FILE* f = std::fopen(out, "w");
    if (f == nullptr) return 1;
    std::fprintf(f, "%f %f %f %f\n", resident, peak, openMs, waiting);
    return std::fclose(f) == 0 ? 0 : 1;
}

std::string selfPath;

struct ChildFigures {
    double resident = 0; ///< MiB
    double peak = 0;     ///< MiB
    double openMs = 0;   ///< the open itself, in the child
    double waiting = 0;  ///< MiB, after the window waited a while
};

ChildFigures residentOfChild(const std::string& file, const std::string& out, const char* mode = "--resident") {
    runMs({selfPath, mode, file, out});
    ChildFigures c;
    FILE* f = std::fopen(out.c_str(), "r");
    if (f == nullptr || std::fscanf(f, "%lf %lf %lf %lf", &c.resident, &c.peak, &c.openMs, &c.waiting) != 4) std::abort();
    std::fclose(f);
    return c;
}

// The memory the program holds with an 8-hour two-channel file open, in a fresh process each round,
// against the program idle after its start, interleaved.
void ResidentAfterOpen(benchmark::State& state) {
    AnswerPrompts prompts;
    prompts.file = folder().file("save.csv");
    if (!QFile::exists(prompts.file)) {
        MeasurementRecord& rec = benchRecord();
        rec.saved = false;
        MeasurementFileWriter(rec, prompts, folder().data).Save();
    }
    const std::string path = QFile::encodeName(prompts.file).toStdString();
    const std::string out = QFile::encodeName(folder().file("resident.txt")).toStdString();
    for (auto _ : state) {
        std::vector<double> open;
        std::vector<double> peak;
        std::vector<double> idle;
        std::vector<double> whole;
        std::vector<double> openWaiting;
        std::vector<double> wholeWaiting;
        for (int round = 0; round < kRounds; ++round) {
            idle.push_back(residentOfChild("-", out).waiting);
            const ChildFigures c = residentOfChild(path, out);
            open.push_back(c.resident);
            openWaiting.push_back(c.waiting);
            peak.push_back(c.peak);
            const ChildFigures w = residentOfChild(path, out, "--resident-whole");
            whole.push_back(w.resident);
            wholeWaiting.push_back(w.waiting);
        }
        // Just after the paint, and once the window waited (both against the idle program).
        report(state, "open", "idle", open, idle, "MiB");
        const auto figures = [&state](const char* name, const std::vector<double>& v) {
            state.counters[std::string(name) + "_MiB_med"] = median(v);
            state.counters[std::string(name) + "_MiB_max"] = *std::max_element(v.begin(), v.end());
        };
        figures("open_waiting", openWaiting);
        figures("whole_view", whole);
        figures("whole_view_waiting", wholeWaiting);
        state.counters["open_peak_MiB_med"] = median(peak);
        state.counters["samples_MiB"] = 2.0 * kBufferCapacity * sizeof(SampleRecord) / (1 << 20);
    }
}

// The open of an 8-hour two-channel file in a fresh process (the program's window started, the
// record's memory never touched before), as timed in that process, against `cat` of the same file,
// interleaved.
void FreshOpenAgainstCat(benchmark::State& state) {
    AnswerPrompts prompts;
    prompts.file = folder().file("save.csv");
    if (!QFile::exists(prompts.file)) {
        MeasurementRecord& rec = benchRecord();
        rec.saved = false;
        MeasurementFileWriter(rec, prompts, folder().data).Save();
    }
    const std::string path = QFile::encodeName(prompts.file).toStdString();
    const std::string out = QFile::encodeName(folder().file("fresh.txt")).toStdString();
    for (auto _ : state) {
        std::vector<double> open;
        std::vector<double> cat;
        std::vector<double> small;
        std::vector<double> smallRatio;
        for (int round = 0; round < kRounds; ++round) {
            cat.push_back(runMs({"cat", path}));
            open.push_back(residentOfChild(path, out).openMs);
            small.push_back(residentOfChild(path, out, "--resident-small-pages").openMs);
            smallRatio.push_back(small.back() / cat.back());
        }
        report(state, "fresh_open", "cat", open, cat);
        // The same with the kernel's huge pages switched off for the child: what they save.
        state.counters["small_pages_open_med_ms"] = median(small);
        state.counters["small_pages_ratio_med"] = median(smallRatio);
        state.counters["small_pages_ratio_min"] = *std::min_element(smallRatio.begin(), smallRatio.end());
    }
}

} // namespace

BENCHMARK(FreshOpenAgainstCat)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(ResidentAfterOpen)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(OpenAgainstCat)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(SaveAgainstCp)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(Save)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(FinishOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(EncodeOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(EncodePlacedOnly)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(PlainSnprintfWriter)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(Open)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]).starts_with("--resident"))
        return residentChild(argc, argv);
    selfPath = ::realpath("/proc/self/exe", nullptr);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
