#include "files/MeasurementFileEncoder.h"

#include "files/FixedFormat.h"
#include "record/IndexTables.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace mirava {

namespace {

// Room one data line may take: TIME and SEQ plus, per channel, 11 numbers of the widest kind and
// the texts between them.
constexpr std::size_t kMaxLineChars = 64 + kMaxChannels * (11 * kMaxFixedChars + 16);

constexpr std::string_view kColumnNames = ",BATT[V],EVENT,ERROR,OXHb[mM],DXHb[mM],TOHb[mM],Sto2[%]"
                                          ",AccX[G],AccY[G],AccZ[G],GyrX[deg/s],GyrY[deg/s],GyrZ[deg/s]";

int headerChannels(const MeasurementRecord& rec) {
    return std::clamp(rec.channelCount, 1, kMaxChannels);
}

char* put(char* p, std::string_view s) {
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// printf("%*d"): blanks in front up to the width.
char* putIntWidth(char* p, int v, int width) {
    char tmp[24];
    const auto len = static_cast<int>(formatInt(tmp, v) - tmp);
    for (int i = len; i < width; ++i)
        *p++ = ' ';
    return put(p, {tmp, static_cast<std::size_t>(len)});
}

// A serial number as one field of the 7-bit ASCII file: every character outside printable ASCII
// (one UTF-8 sequence, a control character such as CR or LF) and every comma becomes one "?", so
// the field can neither split nor add a line.
void appendAscii(std::string& out, const std::string& text) {
    int rest = 0; // continuation bytes still due to the current UTF-8 sequence
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) == 0x80 && rest > 0) {
            --rest;
            continue;
        }
        rest = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        out += b >= 0x20 && b < 0x7F && c != ',' ? c : '?';
    }
}

void appendDateTime(std::string& out, std::string_view label, DateTime t) {
    const DateTimeParts d = decodeDateTime(t);
    char buf[64];
    char* p = put(buf, label);
    p = putIntWidth(p, d.year, 4);
    *p++ = '/';
    p = formatInt(p, d.month, 2);
    *p++ = '/';
    p = formatInt(p, d.day, 2);
    *p++ = ' ';
    p = formatInt(p, d.hour, 2);
    *p++ = ':';
    p = formatInt(p, d.minute, 2);
    *p++ = ':';
    p = formatInt(p, d.second, 2);
    out.append(buf, p);
}

void appendDateLine(std::string& out, const MeasurementRecord& rec, std::string_view label,
                    const std::array<DateTime, kMaxChannels>& times) {
    appendDateTime(out, label, times[0]);
    if (headerChannels(rec) == 2) {
        out += ",,,,,,,,,,,,,,,";
        appendDateTime(out, label, times[1]);
    }
    out += "\r\n";
}

// The sequence numbers that carry an event mark of a list, ascending. An entry names a sample of
// the channel; entries at or beyond its sample count name nothing.
std::vector<std::int32_t> markedSequences(const EventList& list, const MeasurementRecord& rec, int ch) {
    std::vector<std::int32_t> seqs;
    const std::span<const SampleRecord> samples = rec.samples(ch);
    for (const std::int32_t e : list) {
        if (e == -1) break;
        if (e >= 0 && static_cast<std::size_t>(e) < samples.size())
            seqs.push_back(samples[static_cast<std::size_t>(e)].seq);
    }
    std::sort(seqs.begin(), seqs.end());
    return seqs;
}

// Whether a sorted list of sequence numbers holds k; `pos` only moves forward since k only grows.
bool marked(const std::vector<std::int32_t>& seqs, std::size_t& pos, std::int64_t k) {
    while (pos < seqs.size() && seqs[pos] < k)
        ++pos;
    return pos < seqs.size() && seqs[pos] == k;
}

char* putSample(char* p, const SampleRecord& s, std::string_view event) {
    *p++ = ',';
    p = detail::formatFixedInline(p, s.batt, 3, 1);
    *p++ = ',';
    p = put(p, event);
    *p++ = ',';
    if ((s.flags & flag::kMeasureError) != 0) *p++ = 'E';
    *p++ = ',';
    p = detail::formatFixedInline(p, s.OXHb, 7, 4);
    *p++ = ',';
    p = detail::formatFixedInline(p, s.DXHb, 7, 4);
    *p++ = ',';
    p = detail::formatFixedInline(p, s.TOHb, 7, 4);
    *p++ = ',';
    // The percentage is the float product, as the expression on the float field gives it.
    p = detail::formatFixedInline(p, s.StO2 * 100.0f, 6, 2);
    for (const float a : {s.AccX, s.AccY, s.AccZ}) {
        *p++ = ',';
        p = detail::formatFixedInline(p, a, 7, 3);
    }
    for (const float g : {s.GyrX, s.GyrY, s.GyrZ}) {
        *p++ = ',';
        p = detail::formatFixedInline(p, g, 7, 1);
    }
    return p;
}

} // namespace

std::string MeasurementFileEncoder::headerLines(const MeasurementRecord& rec) {
    const int channels = headerChannels(rec);
    std::string out;
    out.reserve(1024);
    // A thickness read from a file may be any double, hundreds of digits wide.
    char buf[64 + kMaxFixedDoubleChars];

    out += "S/N,";
    appendAscii(out, rec.serialNumber[0]);
    char* p = put(buf, ",RATE,");
    p = formatInt(p, rec.intervalMs());
    p = put(p, ",TH,");
    p = formatFixed(p, rec.thickness[0], 4, 1);
    p = put(p, ",RANGE,");
    p = formatInt(p,
                  kAccRangeG[static_cast<std::size_t>(std::clamp(rec.accRangeIndex, 0, kAccRangeCount - 1))]);
    *p++ = ',';
    p = formatInt(
        p, kGyrRangeDps[static_cast<std::size_t>(std::clamp(rec.gyrRangeIndex, 0, kGyrRangeCount - 1))]);
    out.append(buf, p);
    if (channels == 2) {
        out += ",,,,,,,S/N,";
        appendAscii(out, rec.serialNumber[1]);
        p = put(buf, ",TH,");
        p = formatFixed(p, rec.thickness[1], 4, 1);
        out.append(buf, p);
    }
    out += "\r\n";

    appendDateLine(out, rec, "START ", rec.startTime);
    appendDateLine(out, rec, "END   ", rec.endTime);

    out += channels == 2 ? ",,CH1,,,,,,,,,,,,,CH2\r\n" : ",,CH1\r\n";

    out += "TIME,SEQ";
    for (int ch = 0; ch < channels; ++ch)
        out += kColumnNames;
    out += "\r\n";
    return out;
}

bool MeasurementFileEncoder::encode(const MeasurementRecord& rec, const BlockSink& sink,
                                    const std::function<void()>& afterBlock) {
    const int channels = headerChannels(rec);
    const std::string header = headerLines(rec);

    const std::size_t capacity = std::max(kBlockSize, header.size()) + kMaxLineChars;
    const auto buffer = std::make_unique_for_overwrite<char[]>(capacity);
    char* const begin = buffer.get();
    char* p = put(begin, header);

    auto flush = [&]() {
        const bool ok = sink({begin, static_cast<std::size_t>(p - begin)});
        p = begin;
        if (ok && afterBlock) afterBlock();
        return ok;
    };

    // K: the largest sequence number among the last samples of the channels that hold samples.
    std::int64_t last = -1;
    for (int ch = 0; ch < channels; ++ch) {
        const auto samples = rec.samples(ch);
        if (!samples.empty()) last = std::max<std::int64_t>(last, samples.back().seq);
    }

    std::array<std::vector<std::int32_t>, kMaxChannels> s1Seqs;
    std::array<std::vector<std::int32_t>, kMaxChannels> s2Seqs;
    s1Seqs[0] = markedSequences(rec.userEvents, rec, 0);
    for (int ch = 0; ch < channels; ++ch)
        s2Seqs[static_cast<std::size_t>(ch)] =
            markedSequences(rec.sensorEvents[static_cast<std::size_t>(ch)], rec, ch);
    std::array<std::size_t, kMaxChannels> s1Pos{};
    std::array<std::size_t, kMaxChannels> s2Pos{};
    std::array<std::size_t, kMaxChannels> cursor{};

    const std::int64_t interval = rec.intervalMs();
    for (std::int64_t k = 0; k <= last; ++k) {
        const std::int64_t s = k * interval / 1000;
        p = formatInt(p, s / 3600, 2);
        *p++ = ':';
        p = formatInt(p, s % 3600 / 60, 2);
        *p++ = ':';
        p = formatInt(p, s % 60, 2);
        *p++ = ',';
        p = formatInt(p, k);

        for (int ch = 0; ch < channels; ++ch) {
            const auto c = static_cast<std::size_t>(ch);
            const auto samples = rec.samples(ch);
            std::size_t& i = cursor[c];
            while (i < samples.size() && samples[i].seq < k)
                ++i;
            // A repeated counter gives two samples one sequence number; the first of them is written.
            if (i >= samples.size() || samples[i].seq > k) {
                p = put(p, ",,,,,,,,,,,,,");
                continue;
            }
            std::string_view event;
            if (marked(s1Seqs[c], s1Pos[c], k))
                event = "S1";
            else if (marked(s2Seqs[c], s2Pos[c], k))
                event = "S2";
            p = putSample(p, samples[i], event);
        }
        *p++ = '\r';
        *p++ = '\n';
        if (static_cast<std::size_t>(p - begin) >= kBlockSize && !flush()) return false;
    }
    return p == begin || flush();
}

} // namespace mirava
