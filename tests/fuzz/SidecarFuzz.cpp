// The events file beside a measurement file. The first byte chooses what the rest is:
//  - parse: a small record (its channel 0 samples' lines, its user events), then arbitrary text as
//    the file. Whatever the text: a file that is taken holds only valid labels, each on one of the
//    record's user events that the measurement file holds (each at most once), with an arrival
//    time for remote marks only that reads back as itself; rows of other sources keep printable
//    fields; what was taken, written again, is taken again as the same notes and rows. read() of
//    the same text from a file gives what parse() gives. A refused file names a line it has.
//  - round trip: a record as a measurement leaves it (lines in order, user events, labels named
//    through addEventNote with any bytes, remote arrival times from the clock's range) and rows of
//    other sources: labelRows -> format -> parse gives every label row back on its mark and the
//    other rows as written.
#include "fileformat/EventSidecar.h"
#include "record/MeasurementRecord.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace mirava;

namespace {

struct Bytes {
    const std::uint8_t* p;
    std::size_t n;
    std::uint8_t byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    std::string_view text(std::size_t k) {
        k = std::min(k, n);
        const std::string_view t(reinterpret_cast<const char*>(p), k);
        p += k;
        n -= k;
        return t;
    }
};

// A record whose channel 0 holds up to 255 samples at rising lines, and up to 31 user events
// (some beyond the samples: the record's later moments, or nothing the file holds).
void makeRecord(MeasurementRecord& r, Bytes& in) {
    const std::uint8_t shape = in.byte();
    r.rateIndex = shape % 6;
    r.channelCount = 1 + (shape >> 3 & 1);
    r.arrivalTimes = (shape & 0x10) != 0;
    const int n = in.byte();
    // A measurement's samples stand at their sequence numbers; a file's may skip lines.
    const int step = r.arrivalTimes ? 1 : 1 + (in.byte() & 3);
    r.sampleCount = {n, r.channelCount > 1 ? n : 0};
    for (int i = 0; i < n; ++i) {
        r.buffer(0)[i] = SampleRecord{};
        r.buffer(0)[i].seq = i * step;
    }
    r.recordLength = n + (shape >> 5);
    r.userEvents.fill(-1);
    r.userEventNotes.clear();
    const int events = in.byte() % 32;
    for (int e = 0; e < events; ++e) r.userEvents[static_cast<std::size_t>(e)] = in.byte() % (n + 8);
}

void same(const sidecar::Reading& a, const sidecar::Reading& b) {
    if (a.status != b.status || a.fault != b.fault || a.line != b.line || a.notes != b.notes ||
        a.otherRows != b.otherRows)
        __builtin_trap();
}

// Every note of a taken file is a label the record can carry, on a mark its file holds.
void checkNotes(const std::vector<EventNote>& notes, const MeasurementRecord& r) {
    std::vector<std::int64_t> lines;
    for (const EventNote& note : notes) {
        if (!isValidEventLabel(note.label) || r.userEventLine(note.index) < 0) __builtin_trap();
        if (std::find(r.userEvents.begin(), r.userEvents.end(), note.index) == r.userEvents.end()) __builtin_trap();
        lines.push_back(r.userEventLine(note.index));
        if (note.source == EventSource::Remote) {
            if (sidecar::parseArrival(sidecar::formatArrival(note.arrivalMs)) != note.arrivalMs) __builtin_trap();
        } else if (note.arrivalMs != 0) {
            __builtin_trap();
        }
    }
    std::sort(lines.begin(), lines.end());
    if (std::adjacent_find(lines.begin(), lines.end()) != lines.end()) __builtin_trap();
}

// The notes as a record of their own names them, and the file written of them.
std::string rewrite(MeasurementRecord& r, const sidecar::Reading& reading) {
    r.userEventNotes.clear();
    for (const EventNote& note : reading.notes)
        if (!addEventNote(r, note)) __builtin_trap();
    std::vector<SidecarRow> rows = sidecar::labelRows(r);
    if (rows.size() != reading.notes.size()) __builtin_trap();
    rows.insert(rows.end(), reading.otherRows.begin(), reading.otherRows.end());
    return sidecar::format(std::move(rows));
}

template <class T>
bool sameSet(std::vector<T> a, std::vector<T> b, bool (*less)(const T&, const T&)) {
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    return a == b;
}

bool noteLess(const EventNote& a, const EventNote& b) { return a.index < b.index; }
bool rowLess(const SidecarRow& a, const SidecarRow& b) {
    return std::tie(a.onset, a.sample, a.trialType, a.value, a.source, a.arrivalTime, a.duration) <
           std::tie(b.onset, b.sample, b.trialType, b.value, b.source, b.arrivalTime, b.duration);
}

std::string scratchPath() {
    return std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/mirava-fuzz-sidecar-" +
           std::to_string(::getpid()) + "_events.tsv";
}

void parseMode(MeasurementRecord& r, Bytes& in, bool viaFile) {
    makeRecord(r, in);
    const std::string_view text = in.text(in.n);
    const sidecar::Reading reading = sidecar::parse(text, r);
    if (viaFile) {
        static const std::string path = scratchPath();
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
            const sidecar::Reading fromFile = sidecar::read(path, r);
            ::unlink(path.c_str());
            same(reading, fromFile);
        }
    }
    if (reading.status != sidecar::Reading::Status::Valid) {
        const auto lines = 1 + std::count(text.begin(), text.end(), '\n');
        if (reading.status != sidecar::Reading::Status::Invalid || reading.line < 1 || reading.line > lines ||
            reading.fault != sidecar::Reading::Fault::Content || !reading.notes.empty() ||
            !reading.otherRows.empty())
            __builtin_trap();
        return;
    }
    if (reading.fault != sidecar::Reading::Fault::None || reading.line != 0) __builtin_trap();
    checkNotes(reading.notes, r);
    for (const SidecarRow& row : reading.otherRows)
        if (eventSourceFromName(row.source) || !isPrintableText(row.trialType) || !isPrintableText(row.value))
            __builtin_trap();
    // Written again and read again: the same notes and rows, and then the same text.
    const std::string again = rewrite(r, reading);
    const sidecar::Reading second = sidecar::parse(again, r);
    if (second.status != sidecar::Reading::Status::Valid || !sameSet(second.notes, reading.notes, noteLess) ||
        !sameSet(second.otherRows, reading.otherRows, rowLess))
        __builtin_trap();
    if (rewrite(r, second) != again) __builtin_trap();
}

void roundTripMode(MeasurementRecord& r, Bytes& in) {
    makeRecord(r, in);
    // The arrival clock's range: the events file's four-digit years.
    constexpr std::int64_t kFirst = 172'800'000; // 1900-01-01 on the record's clock (from 1899-12-30)
    for (std::size_t e = 0; e < r.userEvents.size() && r.userEvents[e] >= 0 && in.n > 0; ++e) {
        const std::uint8_t how = in.byte();
        if (how & 1) continue;
        EventNote note{r.userEvents[e], std::string(in.text(how >> 2 & 0x3f)), static_cast<EventSource>((how >> 1 & 1) * 2), 0};
        if (how & 0x80) note.source = EventSource::Key;
        if (note.source == EventSource::Remote) {
            std::uint64_t v = 0;
            const std::string_view b = in.text(8);
            std::memcpy(&v, b.data(), b.size());
            note.arrivalMs = kFirst + static_cast<std::int64_t>(v % 255'000'000'000'000ull);
            if (!sidecar::parseArrival(sidecar::formatArrival(note.arrivalMs))) continue; // beyond year 9999
        }
        addEventNote(r, std::move(note));
    }
    std::vector<SidecarRow> rows = sidecar::labelRows(r);
    const std::vector<SidecarRow> labels = rows;
    // The record's own marks: a note on a mark the file holds is a row, any other is none.
    std::size_t held = 0;
    for (const EventNote& note : r.userEventNotes) held += r.userEventLine(note.index) >= 0;
    if (labels.size() != held) __builtin_trap();
    std::vector<SidecarRow> others;
    for (int k = in.byte() % 4; k > 0; --k) {
        SidecarRow o;
        o.onset = in.byte() * 0.25;
        o.duration = in.byte() * 0.5;
        o.trialType = "link_loss";
        o.value = std::to_string(1 + (in.byte() & 1));
        o.sample = in.byte();
        o.source = "link";
        others.push_back(o);
    }
    rows.insert(rows.end(), others.begin(), others.end());
    const sidecar::Reading reading = sidecar::parse(sidecar::format(rows), r);
    if (reading.status != sidecar::Reading::Status::Valid) __builtin_trap();
    std::vector<EventNote> expected;
    for (const EventNote& note : r.userEventNotes)
        if (r.userEventLine(note.index) >= 0) expected.push_back(note);
    if (!sameSet(reading.notes, expected, noteLess) || !sameSet(reading.otherRows, others, rowLess)) __builtin_trap();
    checkNotes(reading.notes, r);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static MeasurementRecord r;
    Bytes in{data + 1, size - 1};
    if (data[0] & 1)
        roundTripMode(r, in);
    else
        parseMode(r, in, (data[0] & 2) != 0);
    return 0;
}
