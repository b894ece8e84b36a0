#pragma once

#include "fileformat/MeasurementFileEncoder.h"
#include "fileformat/MeasurementFileReader.h"
#include "record/MeasurementRecord.h"

#include <algorithm>
#include <cstring>

#include <cstdint>
#include <optional>
#include <string>

namespace mirava::test {

/// The values of one sample as the tests write them: haemoglobin in mM, StO2 as a fraction.
struct Values {
    float batt = 3.7f;
    float OXHb = 0.0412f, DXHb = 0.0203f, TOHb = 0.0615f, StO2 = 0.6701f;
    float AccX = -0.012f, AccY = 0.004f, AccZ = 0.998f;
    float GyrX = 1.3f, GyrY = -0.6f, GyrZ = 0.1f;
    std::uint16_t flags = 0;
};

/// Appends a sample with the given counter to channel ch the way decoding does, timed `at`, or
/// start + (sample count) x interval without it.
inline void push(MeasurementRecord& rec, int ch, std::uint8_t counter, const Values& v = {},
                 std::optional<DateTime> at = std::nullopt) {
    const auto c = static_cast<std::size_t>(ch);
    SampleRecord& s = rec.latest[c];
    s = SampleRecord{};
    s.time = at                      ? *at
             : rec.sampleCount[c] == 0 ? rec.startTime[c]
                                       : addMilliseconds(rec.startTime[c], std::int64_t{rec.sampleCount[c]} * rec.intervalMs());
    s.counter = counter;
    s.batt = v.batt;
    s.OXHb = v.OXHb;
    s.DXHb = v.DXHb;
    s.TOHb = v.TOHb;
    s.StO2 = v.StO2;
    s.AccX = v.AccX;
    s.AccY = v.AccY;
    s.AccZ = v.AccZ;
    s.GyrX = v.GyrX;
    s.GyrY = v.GyrY;
    s.GyrZ = v.GyrZ;
    s.flags = v.flags;
    rec.append(ch);
}

/// Appends a sample with the given counter to channel ch that arrived `ms` after the channel's
/// start: a real-mode record numbers it by the arrival clock as it arrives.
inline void pushArrived(MeasurementRecord& rec, int ch, std::uint8_t counter, std::int64_t ms, const Values& v = {}) {
    rec.arrivalTimes = true;
    const DateTime start = rec.startTime[static_cast<std::size_t>(ch)];
    push(rec, ch, counter, v, addMilliseconds(start, ms));
    rec.startTime[static_cast<std::size_t>(ch)] = start;
}

/// A real-mode record of `channels` channels at rate index `rate`, both starting at `start`, with
/// serial numbers "Lx270-0001" and "Lx270-0002" and no samples yet.
inline void startRecord(MeasurementRecord& rec, int channels, int rate, DateTime start, double thick0 = 5.0,
                        double thick1 = 10.5, int acc = 1, int gyr = 2) {
    RealModeSettings s;
    s.channelCount = channels;
    s.rateIndex = rate;
    s.accRangeIndex = acc;
    s.gyrRangeIndex = gyr;
    s.thickness = {thick0, thick1};
    rec.resetForRealMode(s);
    // push() times samples by their count, not by when a packet arrived: the counters alone number
    // such a record, as a readout's. pushArrived() gives real arrival times.
    rec.arrivalTimes = false;
    rec.startTime = {start, start};
    rec.recordDeviceNumber = {"0001", "0002"};
    rec.buildSerialNumbers();
    rec.saved = false;
}

/// Encodes the record (finished for saving first) into one string.
inline std::string encodeToString(MeasurementRecord& rec) {
    rec.finishForSaving();
    std::string out;
    MeasurementFileEncoder::encode(rec, [&](std::string_view b) {
        out += b;
        return true;
    });
    return out;
}

/// Reads a file text into the record, handing it to the reader in chunks of `chunk` bytes.
inline MeasurementFileReader::Result readFromString(MeasurementRecord& rec, const std::string& text,
                                                    std::size_t chunk = std::size_t{1} << 20) {
    return MeasurementFileReader::read(rec, LineReader::fromMemory(text, chunk));
}

/// The same through the reader that reads a file at any offset, `chunk` bytes at most per call; the
/// data lines are split in two halves from `parallelFrom` bytes on.
inline MeasurementFileReader::Result readRangesFromString(MeasurementRecord& rec, const std::string& text,
                                                          std::size_t chunk = std::size_t{1} << 20,
                                                          std::uint64_t parallelFrom = 0) {
    return MeasurementFileReader::read(
        rec,
        [&text, chunk](char* buf, std::size_t n, std::uint64_t offset) -> std::ptrdiff_t {
            if (offset >= text.size()) return 0;
            const std::size_t k = std::min({n, chunk, text.size() - static_cast<std::size_t>(offset)});
            std::memcpy(buf, text.data() + offset, k);
            return static_cast<std::ptrdiff_t>(k);
        },
        text.size(), {}, parallelFrom);
}

} // namespace mirava::test
