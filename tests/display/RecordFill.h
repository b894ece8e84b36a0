#pragma once

#include "record/MeasurementRecord.h"

#include <functional>

namespace mirava::test {

/// Appends n samples to channel ch of the record, each made by make(index).
inline void fill(MeasurementRecord& r, int ch, int n, const std::function<SampleRecord(int)>& make) {
    if (r.channelCount < ch + 1) r.channelCount = ch + 1;
    const int base = r.sampleCount[static_cast<std::size_t>(ch)];
    for (int i = 0; i < n; ++i) {
        r.latest[static_cast<std::size_t>(ch)] = make(base + i);
        // One packet after the other, as a sensor counts them.
        r.latest[static_cast<std::size_t>(ch)].counter = static_cast<std::uint8_t>(base + i);
        r.append(ch);
    }
}

/// A sample with the given StO2 fraction and OXHb (mM); DXHb 0.1, TOHb their sum.
inline SampleRecord sample(float sto2, float oxhb) {
    SampleRecord s{};
    s.StO2 = sto2;
    s.OXHb = oxhb;
    s.DXHb = 0.1f;
    s.TOHb = oxhb + 0.1f;
    s.batt = 3.0f;
    return s;
}

} // namespace mirava::test
