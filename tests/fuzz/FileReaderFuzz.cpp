// Arbitrary bytes as a measurement file. The line reader must cut them exactly as a plain
// byte-by-byte reading of its rules does, however the source splits the data into reads; the file
// reader must end in one of its three described states and the record must keep its invariants;
// reading the file by halves at once must give the same record as reading it from the front.
// The first byte chooses the read sizes of the source and where it fails.
#include "fileformat/LineReader.h"
#include "fileformat/MeasurementFileReader.h"
#include "record/IndexTables.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace mirava;

namespace {

// The line rules one byte at a time: LF ends a line, CR is dropped, 511 kept bytes end a line.
std::vector<std::string> referenceLines(std::string_view data) {
    std::vector<std::string> lines;
    std::string line;
    bool open = false;
    for (const char c : data) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            continue;
        }
        open = true;
        if (c == '\r') continue;
        line += c;
        if (line.size() == LineReader::kMaxLine) {
            lines.push_back(line);
            line.clear();
            open = false;
        }
    }
    if (open) lines.push_back(line);
    return lines;
}

// Hands out data in reads of `step` bytes (at most what is asked), then ends with an error when
// `fail` is set.
LineReader::ByteSource chunkedSource(std::string_view data, std::size_t step, bool fail) {
    return [inner = LineReader::fromMemory(data, step), fail](char* buf, std::size_t n) mutable -> std::ptrdiff_t {
        const std::ptrdiff_t k = inner(buf, n);
        return k == 0 && fail ? -1 : k;
    };
}

void checkLines(std::string_view data, std::size_t step, bool fail) {
    const std::vector<std::string> expected = referenceLines(data);
    LineReader reader(chunkedSource(data, step, fail));
    for (const std::string& line : expected)
        if (reader.next() != line) __builtin_trap();
    // Past the end every line is empty.
    if (!reader.next().empty() || !reader.next().empty()) __builtin_trap();
}

// What a read must leave behind when the first line is empty: the record as it was.
void setPrevious(MeasurementRecord& r) {
    r.channelCount = 1;
    r.recordLength = 1;
    r.sampleCount = {1, 0};
    r.serialNumber = {"Lx270-000001-001", ""};
    r.rateIndex = 1;
}

// The bytes at any offset, at most `step` at a time; an error instead of the end when `fail` is set.
MeasurementFileReader::RangeSource rangeSource(std::string_view data, std::size_t step, bool fail) {
    return [data, step, fail](char* buf, std::size_t n, std::uint64_t offset) -> std::ptrdiff_t {
        if (offset >= data.size()) return fail ? -1 : 0;
        const std::size_t k = std::min({step, n, data.size() - static_cast<std::size_t>(offset)});
        std::copy_n(data.data() + offset, k, buf);
        return static_cast<std::ptrdiff_t>(k);
    };
}

// Everything a reading that loaded the file fills in.
bool sameLoad(const MeasurementRecord& a, const MeasurementRecord& b) {
    if (a.channelCount != b.channelCount || a.recordLength != b.recordLength ||
        a.sampleCount != b.sampleCount || a.serialNumber != b.serialNumber || a.rateIndex != b.rateIndex ||
        a.accRangeIndex != b.accRangeIndex || a.gyrRangeIndex != b.gyrRangeIndex ||
        a.userEvents != b.userEvents || a.sensorEvents != b.sensorEvents)
        return false;
    for (int c = 0; c < a.channelCount; ++c) {
        const auto ch = static_cast<std::size_t>(c);
        if (a.startTime[ch] != b.startTime[ch] || a.endTime[ch] != b.endTime[ch]) return false;
        if (std::memcmp(a.buffer(c), b.buffer(c),
                        sizeof(SampleRecord) * static_cast<std::size_t>(a.recordLength)) != 0)
            return false;
    }
    return true;
}

bool eventsWithin(const EventList& list, int length) {
    bool free = false;
    for (const std::int32_t v : list) {
        if (v == -1) {
            free = true;
        } else if (free || v < 0 || v >= length) {
            return false; // filled from the front, and every mark on a stored sample
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static MeasurementRecord r;
    const std::size_t step = 1 + (data[0] & 0x3F) * 17;
    const bool fail = (data[0] & 0x40) != 0;
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);

    checkLines(file, step, fail);

    setPrevious(r);
    const std::uint64_t generation = r.generation;
    const auto result = MeasurementFileReader::read(r, chunkedSource(file, step, fail));
    static MeasurementRecord halves;
    setPrevious(halves);
    if (MeasurementFileReader::read(halves, rangeSource(file, step, fail), file.size(), {}, 0) != result)
        __builtin_trap();
    if (result == MeasurementFileReader::Result::Loaded && !sameLoad(r, halves)) __builtin_trap();
    switch (result) {
    case MeasurementFileReader::Result::NotRead:
        if (r.channelCount != 1 || r.recordLength != 1 || r.sampleCount[0] != 1 ||
            r.serialNumber[0] != "Lx270-000001-001" || r.rateIndex != 1)
            __builtin_trap();
        break;
    case MeasurementFileReader::Result::FormatError:
        if (r.channelCount != 0 || r.recordLength != 0 || r.sampleCount[0] != 0 || r.sampleCount[1] != 0 ||
            !r.serialNumber[0].empty() || !r.serialNumber[1].empty())
            __builtin_trap();
        break;
    case MeasurementFileReader::Result::Loaded:
        if (r.recordLength < 0 || r.recordLength > kBufferCapacity) __builtin_trap();
        if ((r.recordLength == 0) != (r.channelCount == 0) || r.channelCount > kMaxChannels) __builtin_trap();
        for (int c = 0; c < kMaxChannels; ++c)
            if (r.sampleCount[static_cast<std::size_t>(c)] != (c < r.channelCount ? r.recordLength : 0))
                __builtin_trap();
        if (!validRateIndex(r.rateIndex) || !validAccRangeIndex(r.accRangeIndex) ||
            !validGyrRangeIndex(r.gyrRangeIndex))
            __builtin_trap();
        // A new generation: the opener tells the display, which leaves live scroll-back and the
        // whole view.
        if (r.generation == generation || r.sensorCheck || r.emphasised != 0) __builtin_trap();
        if (!eventsWithin(r.userEvents, r.recordLength) || !eventsWithin(r.sensorEvents[0], r.recordLength) ||
            !eventsWithin(r.sensorEvents[1], r.recordLength))
            __builtin_trap();
        for (int c = 0; c < r.channelCount; ++c) {
            const std::string label = r.infoLabelText(c);
            if (!label.starts_with("(" + std::to_string(c + 1) + ")S/N:") || !label.ends_with("[mm]"))
                __builtin_trap();
        }
        break;
    }
    return 0;
}
