#pragma once

#include "fileformat/EventSidecar.h"
#include "monitoring/Monitor.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace mirava::monitoring {

/// What watching left in the record (baselines, alarm episodes, time below the low limit) as rows
/// of the events file beside the CSV, placed at the file's lines: a channel's sample index becomes
/// its sequence number, as the record numbers it (also before it is finished for saving).
std::vector<::mirava::SidecarRow> fileRows(const Monitor& monitor, const MeasurementRecord& r);

/// The baselines an events file kept ("baseline_chN" rows of the source "monitor": value StO2 %,
/// or "n/a" for one cleared), each at the sample of channel N-1 on the row's line. Rows of another
/// kind, of a channel the record lacks, at a line the channel has no sample on, or with a value
/// that is not a percentage are passed over.
std::array<std::vector<BaselineMark>, kMaxChannels> baselineMarks(const std::vector<::mirava::SidecarRow>& rows,
                                                                 const MeasurementRecord& r);
/// Gives the monitor those baselines (see Monitor::restoreBaselines); returns how many it took.
int restoreBaselines(Monitor& monitor, const std::vector<::mirava::SidecarRow>& rows, const MeasurementRecord& r);

/// Further SNIRF metaDataTags (name, text).
using ExportTags = std::vector<std::pair<std::string, std::string>>;
/// The same figures as SNIRF metaDataTags: per channel `TimeBelowLowLimitSecondsCHn`,
/// `AreaBelowLowLimitPercentMinutesCHn`, `BaselinesStO2CHn` and `AlarmEpisodesCHn`.
ExportTags exportTags(const Monitor& monitor, const MeasurementRecord& r);

} // namespace mirava::monitoring
