#pragma once

#include "fileformat/EventSidecar.h"
#include "monitoring/Monitor.h"

#include <string>
#include <utility>
#include <vector>

namespace mirava::monitoring {

/// What watching left in the record (baselines, alarm episodes, time below the low limit) as rows
/// of the events file beside the CSV, placed at the file's lines: a channel's sample index becomes
/// its sequence number, as the record numbers it (also before it is finished for saving).
std::vector<::mirava::SidecarRow> fileRows(const Monitor& monitor, const MeasurementRecord& r);

/// Further SNIRF metaDataTags (name, text).
using ExportTags = std::vector<std::pair<std::string, std::string>>;
/// The same figures as SNIRF metaDataTags: per channel `TimeBelowLowLimitSecondsCHn`,
/// `AreaBelowLowLimitPercentMinutesCHn`, `BaselinesStO2CHn` and `AlarmEpisodesCHn`.
ExportTags exportTags(const Monitor& monitor, const MeasurementRecord& r);

} // namespace mirava::monitoring
