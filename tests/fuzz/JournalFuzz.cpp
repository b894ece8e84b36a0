// Bytes as a recovery journal whose checksums and running numbers are made right first, so that
// the entries themselves are read (without that, almost every input ends at the first checksum).
// The first byte chooses whether the input's own header is used or a valid one is put before it.
// Whatever the entries hold, the recovered record must be one the program can show and save: the
// record's invariants, plausible times and values, event marks on stored samples, and a file of
// bounded size. Every label recovered is a valid label on one of its user marks, a remote mark's
// arrival time one the events file holds; and the events file of the saved record gives every
// label back on its mark (labelRows -> format -> parse).
#include "fileformat/EventSidecar.h"
#include "fileformat/MeasurementFileEncoder.h"
#include "record/RecoveryJournal.h"
#include "record/SequenceUnwrap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using namespace mirava;

namespace {

std::string scratchPath(const char* what) {
    return std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/mirava-fuzz-" + what + "-" +
           std::to_string(::getpid());
}

// The header a real journal starts with.
std::vector<std::uint8_t> validHeader() {
    const std::string path = scratchPath("journal-header");
    std::vector<std::uint8_t> h(journal::kHeaderSize);
    {
        RecoveryJournal j;
        if (j.open(path, JournalKind::RealMode, 45000.25)) {
            j.close();
            if (FILE* f = std::fopen(path.c_str(), "rb")) {
                if (std::fread(h.data(), 1, h.size(), f) != h.size()) h.clear();
                std::fclose(f);
            }
        }
        j.remove();
    }
    return h;
}

bool eventsOnSamples(const EventList& list, int length) {
    bool free = false;
    for (const std::int32_t v : list) {
        if (v == -1)
            free = true;
        else if (free || v < 0 || v > length)
            return false;
    }
    return true;
}

bool plausible(const SampleRecord& s) {
    for (float v : {s.batt, s.AccX, s.AccY, s.AccZ, s.GyrX, s.GyrY, s.GyrZ, s.OXHb, s.DXHb, s.TOHb, s.StO2})
        if (!std::isfinite(v)) return false;
    return std::isfinite(s.time) && s.time >= 0.0 && s.time < 2958466.0;
}

// Labels as the journal gives them back: valid, each on a user mark of its own, remote arrival
// times the events file writes and reads back as themselves.
bool labelsSound(const MeasurementRecord& r) {
    std::vector<std::int32_t> named;
    for (const EventNote& note : r.userEventNotes) {
        if (!isValidEventLabel(note.label) || note.index < 0) return false;
        if (std::find(r.userEvents.begin(), r.userEvents.end(), note.index) == r.userEvents.end()) return false;
        if (note.source == EventSource::Remote &&
            sidecar::parseArrival(sidecar::formatArrival(note.arrivalMs)) != note.arrivalMs)
            return false;
        named.push_back(note.index);
    }
    std::sort(named.begin(), named.end());
    return std::adjacent_find(named.begin(), named.end()) == named.end();
}

// The saved record's events file read back against the record: every label on its mark.
bool sidecarRoundTrip(const MeasurementRecord& r) {
    const sidecar::Reading back = sidecar::parse(sidecar::format(sidecar::labelRows(r)), r);
    if (back.status != sidecar::Reading::Status::Valid || !back.otherRows.empty()) return false;
    std::size_t held = 0;
    for (const EventNote& note : r.userEventNotes) {
        if (r.userEventLine(note.index) < 0) continue;
        ++held;
        const EventNote* got = findEventNote(back.notes, note.index);
        if (!got || got->label != note.label || got->source != note.source ||
            (note.source == EventSource::Remote && got->arrivalMs != note.arrivalMs))
            return false;
    }
    return held == back.notes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static MeasurementRecord r;
    static const std::vector<std::uint8_t> header = validHeader();
    static const std::string path = scratchPath("journal");
    std::vector<std::uint8_t> image;
    if ((data[0] & 1) == 0) image = header;
    image.insert(image.end(), data + 1, data + size);
    journal::seal(image.data(), image.size());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    const JournalContents c = readJournal(path, r);
    ::unlink(path.c_str());
    if (c.status != JournalContents::Status::Ok) return 0;

    if (r.channelCount < 0 || r.channelCount > kMaxChannels) __builtin_trap();
    if (r.recordLength > 0 && r.channelCount < 1) __builtin_trap();
    if (r.saved != (r.recordLength == 0)) __builtin_trap();
    int longest = 0;
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        const int n = r.sampleCount[static_cast<std::size_t>(ch)];
        if (n < 0 || n > kBufferCapacity || (ch >= r.channelCount && n != 0)) __builtin_trap();
        longest = std::max(longest, n);
        for (int i = 0; i < n; ++i)
            if (!plausible(r.buffer(ch)[i])) __builtin_trap();
        if (!eventsOnSamples(r.sensorEvents[static_cast<std::size_t>(ch)], kBufferCapacity)) __builtin_trap();
    }
    if (longest != r.recordLength || !eventsOnSamples(r.userEvents, kBufferCapacity)) __builtin_trap();
    if (!labelsSound(r)) __builtin_trap();
    if (r.recordLength == 0) return 0;

    // Saved as the program saves it: at most one line per sequence number, and a channel's numbers
    // step by at most 255 per sample, or by the longest silence the arrival clock may measure.
    r.finishForSaving();
    std::size_t reach = 1;
    for (int ch = 0; ch < r.channelCount; ++ch) {
        const auto n = static_cast<std::size_t>(r.sampleCount[static_cast<std::size_t>(ch)]);
        if (n == 0) continue;
        const auto step = static_cast<std::size_t>(
            r.arrivalTimes ? SequenceUnwrapper::maxStep(r.intervalMs()) : 255);
        reach = std::max(reach, 1 + (n - 1) * step);
        const SampleRecord* s = r.buffer(ch);
        for (std::size_t i = 1; i < n; ++i)
            if (s[i].seq < s[i - 1].seq) __builtin_trap(); // the numbers never fall along a channel
        if (s[n - 1].seq > SequenceUnwrapper::kMaxSequence) __builtin_trap();
    }
    std::size_t lines = 0;
    MeasurementFileEncoder::encode(r, [&lines](std::string_view block) {
        for (const char ch : block) lines += ch == '\n';
        return true;
    });
    if (lines > 5 + reach) __builtin_trap();
    if (!labelsSound(r) || !sidecarRoundTrip(r)) __builtin_trap();
    return 0;
}
