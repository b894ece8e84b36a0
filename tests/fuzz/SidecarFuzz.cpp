// The events file beside a measurement file. The first byte chooses what the rest is:
//  - parse: a small record (its channel 0 samples' lines, its user events), then arbitrary text as
//    the file. Whatever the text: a file refused whole names a line it has and hands out nothing;
//    a file that is taken accounts for every row after its header (taken as a user mark, passed on
//    as another source's row, or skipped with a line it has, in order); every note is one the
//    record can carry, on one of the record's user events that the measurement file holds or on a
//    restored mark (channel 0's sample at a line with no mark), each mark at most once, with an
//    arrival time for remote marks only that reads back as itself; rows of other sources keep
//    printable fields. What was taken, put into the record and written again, is taken again as the
//    same notes and rows without a skipped row or a restored mark, and then gives the same text.
//    read() of the same text from a file gives what parse() gives.
//  - round trip: a record as a measurement leaves it (lines in order, user events, notes added
//    through addEventNote with any label bytes, durations, extra columns' values, remote arrival
//    times from the clock's range) and rows of other sources: labelRows -> format -> parse gives
//    every note back on its mark and the other rows as written.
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
        a.otherRows != b.otherRows || a.restored != b.restored || a.skipped != b.skipped ||
        a.markRows != b.markRows || a.extraColumns != b.extraColumns)
        __builtin_trap();
}

// Every note of a taken file is one the record can carry, on a mark its file holds or on a
// restored one, each mark at most once.
void checkNotes(const sidecar::Reading& reading, const MeasurementRecord& r) {
    std::vector<std::int64_t> lines;
    for (const std::int32_t index : reading.restored) {
        // Channel 0's sample at a line where the record has no mark.
        if (index < 0 || index >= r.sampleCount[0] || r.userEventLine(index) < 0) __builtin_trap();
        for (const std::int32_t e : r.userEvents)
            if (e >= 0 && r.userEventLine(e) == r.userEventLine(index)) __builtin_trap();
        lines.push_back(r.userEventLine(index));
    }
    for (const EventNote& note : reading.notes) {
        if (!isValidEventNote(note) || r.userEventLine(note.index) < 0) __builtin_trap();
        const bool restored =
            std::find(reading.restored.begin(), reading.restored.end(), note.index) != reading.restored.end();
        if (!restored) {
            if (std::find(r.userEvents.begin(), r.userEvents.end(), note.index) == r.userEvents.end()) __builtin_trap();
            lines.push_back(r.userEventLine(note.index));
        }
        if (note.extra.size() > reading.extraColumns.size()) __builtin_trap();
        if (note.source == EventSource::Remote) {
            if (note.arrivalMs != 0 && sidecar::parseArrival(sidecar::formatArrival(note.arrivalMs)) != note.arrivalMs)
                __builtin_trap();
        } else if (note.arrivalMs != 0) {
            __builtin_trap();
        }
    }
    std::sort(lines.begin(), lines.end());
    if (std::adjacent_find(lines.begin(), lines.end()) != lines.end()) __builtin_trap();
}

// The rows after the header: lines that are not blank (a CR before the line end not counted).
std::size_t rowLines(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::size_t rows = 0;
    bool header = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!header && !line.empty()) ++rows;
        header = false;
    }
    return rows;
}

// The reading put into the record (restored marks, notes, extra columns) and the file written of it.
std::string rewrite(MeasurementRecord& r, sidecar::Reading reading) {
    r.userEventNotes.clear();
    const std::size_t notes = reading.notes.size();
    const std::vector<SidecarRow> others = reading.otherRows;
    if (sidecar::apply(reading, r) != static_cast<int>(reading.restored.size())) __builtin_trap();
    if (r.userEventNotes.size() != notes) __builtin_trap();
    std::vector<SidecarRow> rows = sidecar::labelRows(r);
    if (rows.size() != notes) __builtin_trap();
    rows.insert(rows.end(), others.begin(), others.end());
    return sidecar::format(std::move(rows), r.eventColumns);
}

template <class T>
bool sameSet(std::vector<T> a, std::vector<T> b, bool (*less)(const T&, const T&)) {
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    return a == b;
}

bool noteLess(const EventNote& a, const EventNote& b) { return a.index < b.index; }
bool rowLess(const SidecarRow& a, const SidecarRow& b) {
    return std::tie(a.onset, a.sample, a.trialType, a.value, a.source, a.arrivalTime, a.duration, a.extra) <
           std::tie(b.onset, b.sample, b.trialType, b.value, b.source, b.arrivalTime, b.duration, b.extra);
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
            !reading.otherRows.empty() || !reading.restored.empty() || !reading.skipped.empty() ||
            reading.markRows != 0)
            __builtin_trap();
        return;
    }
    if (reading.fault != sidecar::Reading::Fault::None || reading.line != 0) __builtin_trap();
    // Every row is accounted for: a mark, another source's row, or skipped at a line it has.
    if (reading.markRows + reading.otherRows.size() + reading.skipped.size() != rowLines(text) ||
        reading.notes.size() > reading.markRows || reading.restored.size() > reading.markRows)
        __builtin_trap();
    const auto lines = 1 + std::count(text.begin(), text.end(), '\n');
    for (std::size_t k = 0; k < reading.skipped.size(); ++k)
        if (reading.skipped[k].line < 2 || reading.skipped[k].line > lines ||
            (k > 0 && reading.skipped[k].line <= reading.skipped[k - 1].line))
            __builtin_trap();
    checkNotes(reading, r);
    for (const SidecarRow& row : reading.otherRows)
        if (eventSourceFromName(row.source) || !isPrintableText(row.trialType) || !isPrintableText(row.value) ||
            row.extra.size() != reading.extraColumns.size())
            __builtin_trap();
    // Put into the record, written again and read again: the same notes and rows, nothing skipped
    // or restored, and then the same text.
    const std::string again = rewrite(r, reading);
    const sidecar::Reading second = sidecar::parse(again, r);
    if (second.status != sidecar::Reading::Status::Valid || !second.skipped.empty() || !second.restored.empty() ||
        !sameSet(second.notes, reading.notes, noteLess) || !sameSet(second.otherRows, reading.otherRows, rowLess) ||
        second.extraColumns != reading.extraColumns)
        __builtin_trap();
    if (rewrite(r, second) != again) __builtin_trap();
}

void roundTripMode(MeasurementRecord& r, Bytes& in) {
    makeRecord(r, in);
    r.eventColumns.clear();
    for (int k = in.byte() % 3; k > 0; --k) r.eventColumns.push_back("extra_" + std::to_string(k));
    // The arrival clock's range: the events file's four-digit years.
    constexpr std::int64_t kFirst = 172'800'000; // 1900-01-01 on the record's clock (from 1899-12-30)
    for (std::size_t e = 0; e < r.userEvents.size() && r.userEvents[e] >= 0 && in.n > 0; ++e) {
        const std::uint8_t how = in.byte();
        if (how & 1) continue;
        EventNote note{r.userEvents[e], std::string(in.text(how >> 2 & 0x3f)), static_cast<EventSource>((how >> 1 & 1) * 2), 0};
        if (how & 0x80) note.source = EventSource::Key;
        // A duration in whole milliseconds, and values of the extra columns.
        const std::uint8_t more = in.byte();
        note.durationSeconds = (more & 0x0f) * 0.125 + (more >> 4) * 1000.0;
        for (std::size_t k = 0; k < r.eventColumns.size(); ++k)
            note.extra.emplace_back(in.text(in.byte() & 7));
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
        o.extra.assign(r.eventColumns.size(), "n/a");
        others.push_back(o);
    }
    rows.insert(rows.end(), others.begin(), others.end());
    const sidecar::Reading reading = sidecar::parse(sidecar::format(rows, r.eventColumns), r);
    if (reading.status != sidecar::Reading::Status::Valid || !reading.skipped.empty() || !reading.restored.empty())
        __builtin_trap();
    std::vector<EventNote> expected;
    for (const EventNote& note : r.userEventNotes)
        if (r.userEventLine(note.index) >= 0) expected.push_back(note);
    if (!sameSet(reading.notes, expected, noteLess) || !sameSet(reading.otherRows, others, rowLess)) __builtin_trap();
    checkNotes(reading, r);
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
