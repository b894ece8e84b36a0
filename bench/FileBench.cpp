// Saving and opening an 8-hour two-channel record at 50 ms (2 x 576,000 samples) through the real
// Save and O1Click, against a plain writer that formats every field with snprintf and writes each
// line with fwrite. The plain writer's text is checked to be the same bytes before anything is timed.
#include "files/MeasurementFileEncoder.h"
#include "files/MeasurementFileOpener.h"
#include "files/MeasurementFileWriter.h"
#include "record/IndexTables.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
            x.time = rec.startTime[0];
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

} // namespace

BENCHMARK(Save)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(EncodeOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(PlainSnprintfWriter)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(Open)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
