#pragma once

#include "record/SampleRecord.h"

namespace mirava {

/// True for a sample that stands for no data at all: the empty block of a measurement file (a
/// counter the sensor skipped, a lost stretch) loads as a sample whose every value, battery
/// included, is 0 and whose flags are clear. No sensor sends that: its battery is never 0 V.
inline bool isEmptyBlock(const SampleRecord& s) {
    return s.batt == 0.0f && s.OXHb == 0.0f && s.DXHb == 0.0f && s.TOHb == 0.0f && s.StO2 == 0.0f &&
           s.AccX == 0.0f && s.AccY == 0.0f && s.AccZ == 0.0f && s.GyrX == 0.0f && s.GyrY == 0.0f &&
           s.GyrZ == 0.0f && s.flags == 0;
}

/// True when a sample has no saturation and haemoglobin values to show or average: an empty block,
/// or a sample the sensor marked with the measurement-error bit (its values are stored but not
/// valid). The graph breaks its traces there and the panels show dashes.
inline bool isMissingSample(const SampleRecord& s) {
    return (s.flags & flag::kMeasureError) != 0 || isEmptyBlock(s);
}

/// True when a sample has no motion values: only an empty block (a measurement error concerns
/// the optical values, the acceleration and angular rate stay valid).
inline bool isMissingMotion(const SampleRecord& s) {
    return isEmptyBlock(s);
}

} // namespace mirava
