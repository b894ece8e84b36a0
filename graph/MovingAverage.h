#pragma once

#include "record/SampleRecord.h"

#include <span>

namespace mirava {

/// Trailing moving average of one float field of a channel's samples: the value at sample j is the
/// mean of samples j - N + 1 .. j that exist, so fewer are averaged near the start of the record.
/// Each value is summed over its own window in the same order (N is at most 11 points), so the
/// value at a sample does not depend on where the view starts: a graph that scrolls the pixels it
/// drew and draws only the new samples gets the points a full layout gives. Values that are not
/// finite are counted apart from the sum: a window holding a not-a-number gives not-a-number, and
/// once it has left the window the means are ordinary again. Missing samples (isMissingSample: an
/// empty block, a measurement error) are skipped: the mean is that of the window's other samples,
/// and a window that holds no valid sample has no value (present() is false).
class MovingAverage {
public:
    /// samples: the channel's stored samples (not owned, must outlive this); field: the quantity;
    /// window: N >= 1 points.
    MovingAverage(std::span<const SampleRecord> samples, float SampleRecord::*field, int window);

    /// Value at sample j (0 <= j < samples.size()); sums the window in full.
    double start(int j);
    /// Value at the sample after the last one asked for (the same as start of it).
    double next();
    /// Whether the value last asked for exists: its window holds a sample that is not missing.
    /// Without one the value is not-a-number and must not be drawn.
    bool present() const { return m_count > 0; }

private:
    void add(const SampleRecord& s, int sign);
    double mean() const;

    std::span<const SampleRecord> m_samples;
    float SampleRecord::*m_field;
    int m_window;
    int m_j = -1;
    int m_count = 0;
    int m_nan = 0;
    int m_posInf = 0;
    int m_negInf = 0;
    double m_sum = 0.0;
};

} // namespace mirava
