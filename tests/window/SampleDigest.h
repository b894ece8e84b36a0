#pragma once

#include "record/MeasurementRecord.h"

#include <cstdint>
#include <cstring>

namespace mirava::test {

/// A digest of the first n samples of a channel over the fields decoding fills (not the padding).
inline std::uint64_t sampleDigest(const MeasurementRecord& r, int ch, int n) {
    std::uint64_t h = 1469598103934665603ULL;
    auto mix = [&h](const void* p, std::size_t size) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < size; ++i) h = (h ^ b[i]) * 1099511628211ULL;
    };
    for (int i = 0; i < n; ++i) {
        const SampleRecord& s = r.buffer(ch)[i];
        mix(&s.time, sizeof s.time);
        mix(&s.counter, sizeof s.counter);
        mix(&s.batt, sizeof s.batt);
        mix(&s.flags, sizeof s.flags);
        for (const float* f : {&s.OXHb, &s.DXHb, &s.TOHb, &s.StO2, &s.AccX, &s.AccY, &s.AccZ, &s.GyrX, &s.GyrY, &s.GyrZ})
            mix(f, sizeof *f);
    }
    return h;
}

} // namespace mirava::test
