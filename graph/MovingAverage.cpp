/*
 * Averages a window by tallying its samples in add() into a finite sum and separate counts of
 * not-a-numbers and infinities, from which mean() then picks the result.
 */
#include "graph/MovingAverage.h"

#include "record/MissingSample.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirava {

MovingAverage::MovingAverage(std::span<const SampleRecord> samples, float SampleRecord::*field, int window)
    : m_samples(samples), m_field(field), m_window(std::max(1, window)) {}

void MovingAverage::add(const SampleRecord& s, int sign) {
    if (isMissingSample(s)) return;
    const float v = s.*m_field;
    m_count += sign;
    if (std::isnan(v))
        m_nan += sign;
    else if (std::isinf(v))
        (v > 0 ? m_posInf : m_negInf) += sign;
    else
        m_sum += sign * static_cast<double>(v);
}

double MovingAverage::mean() const {
    if (m_count == 0) return std::numeric_limits<double>::quiet_NaN();
    // Infinities of opposite sign have no defined sum, so they give not-a-number as well.
    if (m_nan > 0 || (m_posInf > 0 && m_negInf > 0)) return std::numeric_limits<double>::quiet_NaN();
    if (m_posInf > 0) return std::numeric_limits<double>::infinity();
    if (m_negInf > 0) return -std::numeric_limits<double>::infinity();
    return m_sum / m_count;
}

double MovingAverage::start(int j) {
    m_j = j;
    m_count = m_nan = m_posInf = m_negInf = 0;
    m_sum = 0.0;
    // With a window of 5, j = 2 sums samples 0 to 2 and j = 9 sums 5 to 9.
    for (int k = std::max(0, j - m_window + 1); k <= j; ++k)
        add(m_samples[static_cast<std::size_t>(k)], 1);
    return mean();
}

// Without an earlier start() m_j is -1, so the first call gives sample 0.
double MovingAverage::next() {
    // Summed afresh rather than slid: a running sum would carry rounding from where it started.
    return start(m_j + 1);
}

} // namespace mirava
