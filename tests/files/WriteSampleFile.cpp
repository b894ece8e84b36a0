// Writes a two-channel measurement file through the program's own encoder, so that the file can be
// opened in other tools (scripts/check-csv). The record has what those tools must cope with: a lost
// packet, a channel that ends early (empty blocks), user and sensor events, error marks, negative
// and wide values. Prints what it put in, as JSON, for the checks to compare with.
//
// With a third argument the same record, as it is in memory, is also exported as a SNIRF file
// (tests/files/check_snirf.py compares the two).
//
// Usage: mirava_sample_file OUTPUT.csv [SAMPLES [OUTPUT.snirf]]

#include "SampleBuilder.h"

#include "fileformat/MeasurementFileEncoder.h"
#include "fileformat/SafeFileOutput.h"
#include "fileformat/SnirfWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace mirava;
using namespace mirava::test;

namespace {

constexpr int kRateIndex = 1; // 100 ms
constexpr int kLostSeq = 3;   // channel 0 misses this packet
constexpr int kChannel1Shorter = 25;

Values valuesAt(int ch, int seq) {
    const double t = seq + 37.0 * ch;
    Values v;
    v.batt = static_cast<float>(3.95 - 0.0002 * seq - 0.05 * ch);
    v.OXHb = static_cast<float>(0.045 + 0.012 * std::sin(t / 40.0));
    v.DXHb = static_cast<float>(0.021 - 0.006 * std::cos(t / 65.0));
    v.TOHb = v.OXHb + v.DXHb;
    v.StO2 = v.OXHb / v.TOHb;
    v.AccX = static_cast<float>(0.05 * std::sin(t / 7.0));
    v.AccY = static_cast<float>(-0.03 * std::cos(t / 11.0));
    v.AccZ = static_cast<float>(0.99 + 0.02 * std::sin(t / 13.0));
    v.GyrX = static_cast<float>(2.5 * std::sin(t / 5.0));
    // Now and then a fast turn fills the whole field width.
    v.GyrY = seq % 97 == 0 ? -1234.5f : static_cast<float>(-1.5 * std::cos(t / 9.0));
    v.GyrZ = static_cast<float>(0.4 * std::sin(t / 3.0));
    return v;
}

std::string jsonList(const std::vector<int>& v) {
    std::string s = "[";
    for (std::size_t i = 0; i < v.size(); ++i)
        s += (i ? "," : "") + std::to_string(v[i]);
    return s + "]";
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s OUTPUT.csv [SAMPLES [OUTPUT.snirf]]\n", argv[0]);
        return 2;
    }
    const int samples = argc >= 3 ? std::atoi(argv[2]) : 3000;
    if (samples < 200 || samples > kBufferCapacity) {
        std::fprintf(stderr, "SAMPLES must lie in 200..%d\n", kBufferCapacity);
        return 2;
    }

    static MeasurementRecord rec; // two 36 MB buffers: not on the stack
    startRecord(rec, 2, kRateIndex, *encodeDateTime({2024, 3, 18, 14, 2, 9, 500}), 12.5, 8.0);

    const std::vector<int> errorSeqs0 = {100, 101};
    const std::vector<int> errorSeqs1 = {7, 8, 9};
    std::vector<int> seqs0;
    std::vector<int> seqs1;
    for (int seq = 0; seq < samples; ++seq) {
        if (seq != kLostSeq) seqs0.push_back(seq);
        if (seq < samples - kChannel1Shorter) seqs1.push_back(seq);
    }
    const auto fill = [](int ch, const std::vector<int>& seqs, const std::vector<int>& errors) {
        for (const int seq : seqs) {
            Values v = valuesAt(ch, seq);
            for (const int e : errors)
                if (e == seq) v.flags = flag::kMeasureError;
            push(rec, ch, static_cast<std::uint8_t>(seq & 0xff), v);
        }
    };
    fill(0, seqs0, errorSeqs0);
    fill(1, seqs1, errorSeqs1);

    // Events name samples by index; the file shows them on the line of that sample's sequence number.
    const std::vector<int> userIdx = {10, samples / 2};
    const std::vector<int> sensorIdx0 = {40, samples - 10};
    const std::vector<int> sensorIdx1 = {41, 150};
    for (const int i : userIdx)
        MeasurementRecord::addEventMark(rec.userEvents, i);
    for (const int i : sensorIdx0)
        MeasurementRecord::addEventMark(rec.sensorEvents[0], i);
    for (const int i : sensorIdx1)
        MeasurementRecord::addEventMark(rec.sensorEvents[1], i);
    rec.finishForSaving();

    SafeFileOutput out(argv[1]);
    bool ok = out.open();
    ok = ok && MeasurementFileEncoder::encode(rec, [&](std::string_view block) { return out.write(block); });
    ok = ok && out.commit();
    if (!ok) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[1], std::strerror(out.error()));
        return 1;
    }

    if (argc == 4) {
        std::string why;
        if (!SnirfWriter::write(rec, argv[3], &why)) {
            std::fprintf(stderr, "cannot write %s: %s\n", argv[3], why.c_str());
            return 1;
        }
    }

    const auto seqsOf = [](const std::vector<int>& seqs, const std::vector<int>& idx) {
        std::vector<int> r;
        for (const int i : idx)
            r.push_back(seqs[static_cast<std::size_t>(i)]);
        return r;
    };
    std::printf("{\"intervalMs\":%d,\"lines\":%d,\"seqs\":[%s,%s],\"userEvents\":%s,"
                "\"sensorEvents\":[%s,%s],\"errors\":[%s,%s],\"serials\":[\"%s\",\"%s\"]}\n",
                rec.intervalMs(), samples, jsonList(seqs0).c_str(), jsonList(seqs1).c_str(),
                jsonList(seqsOf(seqs0, userIdx)).c_str(), jsonList(seqsOf(seqs0, sensorIdx0)).c_str(),
                jsonList(seqsOf(seqs1, sensorIdx1)).c_str(), jsonList(errorSeqs0).c_str(),
                jsonList(errorSeqs1).c_str(), rec.serialNumber[0].c_str(), rec.serialNumber[1].c_str());
    return 0;
}
