#pragma once

#include "record/DateTime.h"

#include <cstdint>
#include <string>

namespace mirava {

class MeasurementRecord;

/// Time lines of the scrolling view and the time-line step of the whole-record view.
namespace timegrid {

/// Samples between two time lines of the scrolling view: 100 for 50..200 ms, 120 for 500 ms..5 s.
int gridStepSamples(int rateIndex);
/// The first time line after the view start: the smallest multiple of step greater than
/// viewStart (a line exactly at the view start is skipped).
int firstGridSample(int viewStart, int step);
/// Elapsed whole seconds at sample n: (interval ms x n) div 1000.
std::int64_t elapsedSecondsAt(int rateIndex, std::int64_t n);

/// "HH:MM:SS" of an elapsed time in whole seconds; hours go on past 24 (25:03:07) rather than
/// wrapping like a time of day. Negative times read as 00:00:00.
std::string elapsedText(std::int64_t seconds);
/// "HH:MM:SS", the time of day of a date-time (a clock time wraps at midnight).
std::string clockText(DateTime t);
/// Caption of TimeLabel: the length of the record, from the earliest start to the newest latest
/// sample over the channels that hold samples (the longer channel, whichever is emphasised), or
/// "00:00:00" for an empty record. liveTick (0 for none): the PC time of the last one-second tick
/// of a running measurement, which carries the clock on while no channel sends.
std::string timeLabelText(const MeasurementRecord& record, DateTime liveTick = 0.0);

} // namespace timegrid

/// Time-line step in seconds for a span of tmax seconds drawn across a plot of visibleCount
/// samples (2 pixels each), so that lines are about 100 pixels apart or more: 1, 5, 10, 20, 30 s,
/// then 1, 5, 10, 20, 30 min, then 1, 2, 3, 4, 6, 12, 24 h, at most 24 h.
std::uint32_t CalcTimeGrid(std::uint32_t tmax, int visibleCount);

} // namespace mirava
