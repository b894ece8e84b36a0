#include "record/MeasurementRecord.h"

#include "record/IndexTables.h"
#include "record/MissingSample.h"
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
    eventColumns.clear();
    for (auto& l : sensorEvents) l.fill(-1);
    for (auto& s : channelDeviceNumber) s.clear();
    resetIntake();
}

void MeasurementRecord::resetIntake() {
    m_arrivals.fill(0);
    m_received.fill(0);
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
    swap(eventColumns, other.eventColumns);
    swap(sensorEvents, other.sensorEvents);
    swap(link, other.link);
    swap(m_buffers, other.m_buffers);
    swap(m_unwrap, other.m_unwrap);
    swap(m_firstCounter, other.m_firstCounter);
    swap(m_arrivals, other.m_arrivals);
    swap(m_received, other.m_received);
    swap(m_recent, other.m_recent);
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
    eventColumns.clear();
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
    resetIntake();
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
    eventColumns.clear();
    for (auto& l : sensorEvents) l.fill(-1);
    readout = true;
    resetIntake();
}

int MeasurementRecord::append(int ch) {
    const auto c = static_cast<std::size_t>(ch);
    int& count = sampleCount[c];
    const SampleRecord& s = latest[c];
    const std::uint64_t n = m_arrivals[c]++;
    m_recent[c][static_cast<std::size_t>(n % kArrivalsKept)] = s;
    if (timeIndexed()) {
        if (n == 0) {
            // The interval is known by the first packet (a recovery sets it after the reset).
            m_unwrap[c] = SequenceUnwrapper(intervalMs(), true);
            m_firstCounter[c] = s.counter;
        }
        const std::int32_t number = m_unwrap[c].next(s.counter, toMilliseconds(s.time));
        const auto changed = m_unwrap[c].renumbered();
        if (!changed.empty()) renumber(ch, changed);
        return place(ch, s, number);
    }
    if (count >= kBufferCapacity) return -1;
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
    return count - 1;
}

int MeasurementRecord::place(int ch, const SampleRecord& s, std::int32_t number) {
    const auto c = static_cast<std::size_t>(ch);
    int& count = sampleCount[c];
    SampleRecord* buf = m_buffers[c].get();
    if (number >= kBufferCapacity) {
        // The moments the buffer holds are over: the channel is full.
        link[c].capacity = true;
        return -1;
    }
    if (number < count) {
        // Its place is behind the newest: a packet that came out of order fills it; a repeated
        // counter finds it taken and the first sample of the number stays.
        if (!isEmptyBlock(buf[number])) return -1;
        buf[number] = s;
        buf[number].seq = number;
        if (!isEmptyBlock(s)) ++m_received[c];
        ++generation; // a sample behind the newest changed: what was kept about them is stale
        return number;
    }
    if (count == 0) startTime[c] = s.time;
    // The moments a loss skipped: empty blocks, numbered like the lines a file gives them.
    if (number > count) link[c].gap = true;
    for (int i = count; i < number; ++i) {
        SampleRecord& e = buf[i];
        e = SampleRecord{};
        e.seq = i;
        e.counter = static_cast<std::uint8_t>(m_firstCounter[c] + static_cast<unsigned>(i));
    }
    buf[number] = s;
    buf[number].seq = number;
    if (!isEmptyBlock(s)) ++m_received[c];
    count = number + 1;
    endTime[c] = s.time;
    if (count == kBufferCapacity) link[c].capacity = true;
    if (count > recordLength) recordLength = count;
    return number;
}

void MeasurementRecord::renumber(int ch, std::span<const SequenceUnwrapper::Renumbered> changed) {
    const auto c = static_cast<std::size_t>(ch);
    SampleRecord* buf = m_buffers[c].get();
    int& count = sampleCount[c];
    // Each number's sample (the first of a repeated counter) is taken out of its place...
    std::vector<std::pair<std::int32_t, SampleRecord>> moved;
    moved.reserve(changed.size());
    std::int32_t previous = -1;
    for (const auto& r : changed) {
        if (r.from == previous || r.from >= count) continue;
        previous = r.from;
        if (isEmptyBlock(buf[r.from])) continue;
        moved.emplace_back(r.to, buf[r.from]);
        --m_received[c];
        buf[r.from] = SampleRecord{};
        buf[r.from].seq = r.from;
        buf[r.from].counter = static_cast<std::uint8_t>(m_firstCounter[c] + static_cast<unsigned>(r.from));
    }
    // ...the channel ends at its newest sample that stays...
    while (count > 0 && isEmptyBlock(buf[count - 1])) --count;
    // ...and the taken samples go to their new places, with the sensor marks that named them.
    for (const auto& [to, sample] : moved) {
        const std::int32_t from = sample.seq;
        place(ch, sample, to);
        for (std::int32_t& e : sensorEvents[c])
            if (e == from) e = to;
    }
    int longest = 0;
    for (int k = 0; k < channelCount && k < kMaxChannels; ++k) longest = std::max(longest, sampleCount[static_cast<std::size_t>(k)]);
    recordLength = longest;
    ++generation; // samples moved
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
    // A time-indexed record was numbered as its samples arrived.
    const bool numbered = arrivalTimes;
    if (!numbered && channelCount == 2 && sampleCount[0] >= kWorthAThread && sampleCount[1] >= kWorthAThread) {
        try {
            second = std::thread([&number, &rising] { rising[1] = number(1); });
        } catch (const std::system_error&) {
        }
    }
    // The channels not given to the thread.
    const int here = numbered ? 0 : second.joinable() ? 1 : channelCount;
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
    if (arrivalTimes) {
        // Numbered as they arrived: every sample stands at its number.
        std::vector<std::int32_t> numbers(static_cast<std::size_t>(sampleCount[static_cast<std::size_t>(ch)]));
        for (std::size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<std::int32_t>(i);
        return numbers;
    }
    return unwrapSequenceNumbers(samples(ch), intervalMs(), false);
}

std::int64_t MeasurementRecord::userEventLine(std::int32_t index) const {
    if (index < 0 || channelCount < 1) return -1;
    if (index < sampleCount[0]) return buffer(0)[index].seq;
    if (arrivalTimes && index < recordLength) return index;
    return -1;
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
