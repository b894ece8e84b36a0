#pragma once

#include "monitoring/Monitor.h"

#include <optional>
#include <string>
#include <vector>

namespace mirava::monitoring {

/// One line of the alarm episode list, as the monitoring controls and the report show it.
struct EpisodeLine {
    int channel = 0;
    LimitKind kind = LimitKind::Low;
    double onsetSeconds = 0.0;
    double endSeconds = 0.0;        ///< the first sample back inside; the last sample while open
    bool open = false;              ///< the crossing still lasts
    double limitPercent = 0.0;      ///< the threshold when it began
    std::optional<double> lowestPercent; ///< the lowest usable StO2 from its onset to its end
    double seconds() const { return endSeconds - onsetSeconds; }
};

/// Every alarm episode of the channels watched, in order of onset (a channel's before the other's
/// at the same moment). The lowest value is taken over the samples from the onset up to the end (the
/// first sample back inside is not part of the episode; an open one reaches the last sample), read
/// as the measurement file gives them back.
std::vector<EpisodeLine> episodeLines(const Monitor& monitor, const MeasurementRecord& record);

/// A line's figures as every list of episodes prints them (the monitoring controls' list and the
/// report): start and end from the record's start as "m:ss.s" ("h:mm:ss.s" from an hour on), the
/// length in seconds and the lowest StO2 and the threshold in percent, each to a tenth; "--" for no
/// lowest value; the end empty while the episode lasts.
struct EpisodeTexts {
    std::string start, end, length, lowest, threshold;
};
EpisodeTexts episodeTexts(const EpisodeLine& line);

/// The kind of a limit as the list names it: "下限" / "低下率" / "上限" (translated where shown).
const char* limitKindCaption(LimitKind kind);

} // namespace mirava::monitoring
