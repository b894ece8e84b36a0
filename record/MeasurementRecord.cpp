#include "record/MeasurementRecord.h"

#include "record/IndexTables.h"
#include "record/SequenceUnwrap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <vector>
#include <cstdio>

namespace mirava {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// A sample buffer: anonymous memory on 2 MiB boundaries that the kernel is asked to back with huge
// pages, so a record filled or loaded in full touches a few dozen pages instead of 18,000. Nothing
// of it is touched here: a page costs memory once a sample is stored in it. Where the kernel gives
// no huge pages (or only in another mode) the same memory has ordinary ones.
SampleRecord* mapBuffer() {
    const std::size_t bytes = MeasurementRecord::bufferBytes();
    void* p = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // The mapping trimmed to its aligned part.
    auto* base = static_cast<char*>(p);
    const auto address = reinterpret_cast<std::uintptr_t>(base);
    const std::size_t head = (kHugePage - address % kHugePage) % kHugePage;
    if (head > 0) munmap(base, head);
    if (kHugePage - head > 0) munmap(base + head + bytes, kHugePage - head);
    // A hint: refused, ordinary pages serve. The buffer's tail, short of a whole huge page, keeps
    // ordinary pages: a huge page there would hold memory the buffer never uses.
    (void)madvise(base + head, bytes / kHugePage * kHugePage, MADV_HUGEPAGE);
    return reinterpret_cast<SampleRecord*>(base + head);
}

} // namespace

std::size_t MeasurementRecord::bufferBytes() {
    constexpr std::size_t kPage = 4096;
    const std::size_t bytes = sizeof(SampleRecord) * kBufferCapacity;
    return (bytes + kPage - 1) / kPage * kPage;
}

void MeasurementRecord::BufferRelease::operator()(SampleRecord* p) const {
    if (p) munmap(p, bufferBytes());
}

MeasurementRecord::MeasurementRecord() {
    for (auto& b : m_buffers) b.reset(mapBuffer());
    resetInitial();
}

int MeasurementRecord::intervalMs() const { return mirava::intervalMs(rateIndex); }

void MeasurementRecord::resetInitial() {
    ++generation;
    channelCount = 0;
    emphasised = 0;
    readout = false;
    sensorCheck = false;
    storedCount = 0;
    saved = true;
    arrivalTimes = false;
    recordLength = 0;
    sampleCount.fill(0);
    link.fill(LinkCondition{});
    userEvents.fill(-1);
    userEventNotes.clear();
    for (auto& l : sensorEvents) l.fill(-1);
    for (auto& s : channelDeviceNumber) s.clear();
}

void MeasurementRecord::swapContents(MeasurementRecord& other) {
    using std::swap;
    const std::uint64_t next = std::max(generation, other.generation) + 1;
    swap(channelCount, other.channelCount);
    swap(emphasised, other.emphasised);
    swap(rateIndex, other.rateIndex);
    swap(accRangeIndex, other.accRangeIndex);
    swap(gyrRangeIndex, other.gyrRangeIndex);
    swap(thickness, other.thickness);
    swap(startTime, other.startTime);
    swap(endTime, other.endTime);
    swap(channelDeviceNumber, other.channelDeviceNumber);
    swap(recordDeviceNumber, other.recordDeviceNumber);
    swap(serialNumber, other.serialNumber);
    swap(sampleCount, other.sampleCount);
    swap(recordLength, other.recordLength);
    swap(storedCount, other.storedCount);
    swap(readout, other.readout);
    swap(sensorCheck, other.sensorCheck);
    swap(saved, other.saved);
    swap(arrivalTimes, other.arrivalTimes);
    swap(latest, other.latest);
    swap(userEvents, other.userEvents);
    swap(userEventNotes, other.userEventNotes);
    swap(sensorEvents, other.sensorEvents);
    swap(link, other.link);
    swap(m_buffers, other.m_buffers);
    generation = next;
    other.generation = next + 1;
}

void MeasurementRecord::resetForRealMode(const RealModeSettings& s) {
    ++generation;
    channelCount = s.channelCount;
    emphasised = 0;
    sensorCheck = s.sensorCheck;
    rateIndex = s.rateIndex;
    accRangeIndex = s.accRangeIndex;
    gyrRangeIndex = s.gyrRangeIndex;
    thickness = s.thickness;
    saved = true;
    arrivalTimes = true;
    userEvents.fill(-1);
    userEventNotes.clear();
    for (auto& l : sensorEvents) l.fill(-1);
    recordLength = 0;
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        auto& c = link[static_cast<std::size_t>(ch)];
        c.capacity = false;
        c.started = false;
        c.idleTicks = 0;
        sampleCount[static_cast<std::size_t>(ch)] = 0;
        recordDeviceNumber[static_cast<std::size_t>(ch)].clear();
    }
}

void MeasurementRecord::resetForReadout() {
    ++generation;
    channelCount = 1;
    emphasised = 0;
    sensorCheck = false;
    saved = true;
    arrivalTimes = false;
    storedCount = 0;
    recordLength = 0;
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        link[static_cast<std::size_t>(ch)].capacity = false;
        sampleCount[static_cast<std::size_t>(ch)] = 0;
        recordDeviceNumber[static_cast<std::size_t>(ch)].clear();
    }
    userEvents.fill(-1);
    userEventNotes.clear();
    for (auto& l : sensorEvents) l.fill(-1);
    readout = true;
}

bool MeasurementRecord::append(int ch) {
    const auto c = static_cast<std::size_t>(ch);
    int& count = sampleCount[c];
    if (count >= kBufferCapacity) return false;
    const SampleRecord& s = latest[c];
    SampleRecord* buf = m_buffers[c].get();
    if (count == 0) startTime[c] = s.time;
    endTime[c] = s.time;
    if (count > 0 && !sensorCheck) {
        const auto d = static_cast<std::uint8_t>(s.counter - buf[count - 1].counter);
        if (d > 1) link[c].gap = true;
    }
    buf[count] = s;
    ++count;
    if (count == kBufferCapacity) link[c].capacity = true;
    if (count > recordLength) recordLength = count;
    return true;
}

DateTime MeasurementRecord::readoutSampleTime(int ch, int n) const {
    return addMilliseconds(startTime[static_cast<std::size_t>(ch)],
                           static_cast<std::int64_t>(n) * intervalMs());
}

void MeasurementRecord::addEventMark(EventList& list, std::int32_t v) {
    for (auto& e : list) {
        if (e == -1) {
            e = v;
            return;
        }
        if (e == v) return;
    }
}

void MeasurementRecord::markUserEvent() {
    if (recordLength == 0) return;
    addEventMark(userEvents, recordLength);
}

void MeasurementRecord::finishForSaving() {
    // Each channel's samples take their numbers; whether they are in order comes back.
    const auto number = [this](int ch) {
        const auto c = static_cast<std::size_t>(ch);
        const std::vector<std::int32_t> numbers = sequenceNumbers(ch);
        SampleRecord* buf = m_buffers[c].get();
        bool rising = true;
        for (int i = 0; i < sampleCount[c]; ++i) {
            buf[i].seq = numbers[static_cast<std::size_t>(i)];
            rising = rising && (i == 0 || numbers[static_cast<std::size_t>(i)] >= numbers[static_cast<std::size_t>(i) - 1]);
        }
        return rising;
    };
    // Two long channels are numbered at once, each on a core (a full buffer takes tens of
    // milliseconds); where a thread cannot start, the second waits for the first.
    std::array<bool, kMaxChannels> rising{true, true};
    std::thread second;
    constexpr int kWorthAThread = 20'000;
    if (channelCount == 2 && sampleCount[0] >= kWorthAThread && sampleCount[1] >= kWorthAThread) {
        try {
            second = std::thread([&number, &rising] { rising[1] = number(1); });
        } catch (const std::system_error&) {
        }
    }
    // The channels not given to the thread.
    const int here = second.joinable() ? 1 : channelCount;
    for (int ch = 0; ch < here; ++ch)
        if (sampleCount[static_cast<std::size_t>(ch)] > 0) rising[static_cast<std::size_t>(ch)] = number(ch);
    if (second.joinable()) second.join();

    for (int ch = 0; ch < channelCount; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        const int n = sampleCount[c];
        if (n == 0) {
            // Nothing was stored (the sensor stopped right after the other channel's first sample):
            // the channel spans no time. Its start may be stale from an earlier measurement, so it
            // takes the start of a channel that has samples, and ends where it starts.
            for (int o = 0; o < channelCount; ++o)
                if (sampleCount[static_cast<std::size_t>(o)] > 0) {
                    startTime[c] = startTime[static_cast<std::size_t>(o)];
                    break;
                }
            endTime[c] = startTime[c];
            continue;
        }
        // Out-of-order samples move, and the event marks with them: one channel after the other.
        if (!rising[c]) placeInOrder(ch);
        endTime[c] = addMilliseconds(startTime[c], static_cast<std::int64_t>(m_buffers[c][static_cast<std::size_t>(n - 1)].seq) *
                                                        intervalMs());
    }
}

std::vector<std::int32_t> MeasurementRecord::sequenceNumbers(int ch) const {
    return unwrapSequenceNumbers(samples(ch), intervalMs(), arrivalTimes);
}

void MeasurementRecord::placeInOrder(int ch) {
    const auto c = static_cast<std::size_t>(ch);
    const int n = sampleCount[c];
    SampleRecord* buf = m_buffers[c].get();
    // from[j]: the sample that goes to slot j. A stable order keeps a repeated counter's samples in
    // their order of arrival (the file writes the first).
    std::vector<std::int32_t> from(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) from[static_cast<std::size_t>(i)] = i;
    std::stable_sort(from.begin(), from.end(), [buf](std::int32_t a, std::int32_t b) { return buf[a].seq < buf[b].seq; });
    std::vector<std::int32_t> to(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j) to[static_cast<std::size_t>(from[static_cast<std::size_t>(j)])] = j;
    // Each cycle of the permutation is walked once, moving one sample at a time.
    std::vector<bool> done(static_cast<std::size_t>(n), false);
    for (int start = 0; start < n; ++start) {
        if (done[static_cast<std::size_t>(start)] || from[static_cast<std::size_t>(start)] == start) continue;
        const SampleRecord first = buf[start];
        int j = start;
        for (;;) {
            done[static_cast<std::size_t>(j)] = true;
            const int src = from[static_cast<std::size_t>(j)];
            if (src == start) {
                buf[j] = first;
                break;
            }
            buf[j] = buf[src];
            j = src;
        }
    }
    // Event marks name samples by index: they follow their samples. Marks at or beyond the sample
    // count name no stored sample and stay.
    auto remap = [&](EventList& list) {
        const int used = eventCount(list);
        for (int k = 0; k < used; ++k) {
            std::int32_t& e = list[static_cast<std::size_t>(k)];
            if (e >= 0 && e < n) e = to[static_cast<std::size_t>(e)];
        }
        std::sort(list.begin(), list.begin() + used);
    };
    remap(sensorEvents[c]);
    if (ch == 0) remap(userEvents);
    ++generation; // samples moved: whatever was kept about them is stale
}

void MeasurementRecord::buildSerialNumbers() {
    for (int ch = 0; ch < kMaxChannels; ++ch)
        serialNumber[static_cast<std::size_t>(ch)] = kNamePrefix + recordDeviceNumber[static_cast<std::size_t>(ch)];
}

std::string MeasurementRecord::infoLabelText(int ch) const {
    const auto c = static_cast<std::size_t>(ch);
    // A thickness read from a file may be any double: %4.1f of the largest runs to 310 digits.
    char tail[400];
    std::snprintf(tail, sizeof tail, ",%d[ms],%4.1f[mm]", intervalMs(), thickness[c]);
    std::string text = ch == 0 ? "(1)S/N:" : "(2)S/N:";
    text += recordDeviceNumber[c];
    text += " @";
    text += formatDateTime(startTime[c]);
    text += tail;
    return text;
}

int MeasurementRecord::eventCount(const EventList& list) {
    return static_cast<int>(std::find(list.begin(), list.end(), -1) - list.begin());
}

} // namespace mirava
