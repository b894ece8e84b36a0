#include "monitoring/WatchingExport.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace mirava::monitoring {

// The watching rows at the lines of the measurement file: a channel's sample index becomes its
// sequence number.
std::vector<::mirava::SidecarRow> fileRows(const Monitor& monitor, const MeasurementRecord& r) {
    std::vector<::mirava::SidecarRow> rows;
    const double interval = r.intervalMs() / 1000.0;
    // The record's numbering, as the file has it (also before the record is finished for saving).
    std::array<std::vector<std::int32_t>, kMaxChannels> numbers;
    for (int ch = 0; ch < std::min(r.channelCount, kMaxChannels); ++ch)
        numbers[static_cast<std::size_t>(ch)] = r.sequenceNumbers(ch);
    const auto line = [&numbers](int ch, int index) -> std::int64_t {
        const auto& seq = numbers[static_cast<std::size_t>(std::clamp(ch, 0, kMaxChannels - 1))];
        if (seq.empty()) return 0;
        return seq[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(seq.size()) - 1))];
    };
    for (const SidecarRow& w : monitoringSidecarRows(monitor, r)) {
        ::mirava::SidecarRow row;
        row.sample = line(w.channel, w.sample);
        // A stretch below the limit starts and ends between samples (where the trace crosses it):
        // it keeps its place relative to its first sample, and its length.
        const bool between = w.trialType.rfind("below_", 0) == 0;
        row.onset = static_cast<double>(row.sample) * interval +
                    (between ? w.onset - static_cast<double>(w.sample) * interval : 0.0);
        row.duration = w.duration;
        if (!between && w.duration > 0.0) {
            const int endIndex = w.sample + static_cast<int>(std::lround(w.duration / interval));
            row.duration = static_cast<double>(line(w.channel, endIndex) - row.sample) * interval;
        }
        row.trialType = w.trialType;
        row.value = w.value;
        row.source = w.source;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::array<std::vector<BaselineMark>, kMaxChannels> baselineMarks(const std::vector<::mirava::SidecarRow>& rows,
                                                                 const MeasurementRecord& r) {
    std::array<std::vector<BaselineMark>, kMaxChannels> marks;
    std::array<std::vector<std::int32_t>, kMaxChannels> numbers; // each channel's, once needed
    for (const ::mirava::SidecarRow& row : rows) {
        if (row.source != "monitor" || row.trialType.size() != 12 || row.trialType.rfind("baseline_ch", 0) != 0) continue;
        const int ch = row.trialType[11] - '1';
        if (ch < 0 || ch >= std::min(r.channelCount, kMaxChannels)) continue;
        std::optional<double> percent;
        if (row.value != "n/a") {
            double v = 0;
            const char* end = row.value.data() + row.value.size();
            const auto [at, ec] = std::from_chars(row.value.data(), end, v);
            if (ec != std::errc() || at != end || !std::isfinite(v) || v < 0.0 || v > 100.0) continue;
            percent = v;
        }
        // The channel's sample on the row's line (its numbers rise along the channel).
        std::vector<std::int32_t>& seq = numbers[static_cast<std::size_t>(ch)];
        if (seq.empty()) seq = r.sequenceNumbers(ch);
        const auto it = std::lower_bound(seq.begin(), seq.end(), row.sample);
        if (it == seq.end() || *it != row.sample) continue;
        marks[static_cast<std::size_t>(ch)].push_back({static_cast<int>(it - seq.begin()), percent});
    }
    return marks;
}

int restoreBaselines(Monitor& monitor, const std::vector<::mirava::SidecarRow>& rows, const MeasurementRecord& r) {
    auto marks = baselineMarks(rows, r);
    int n = 0;
    for (const auto& m : marks) n += static_cast<int>(m.size());
    monitor.restoreBaselines(r, std::move(marks));
    return n;
}

// What watching the record found, as SNIRF metaDataTags: per channel the low limit with the time
// and area below it, the baselines set and the alarm episodes (onset s, duration s, kind).
ExportTags exportTags(const Monitor& monitor, const MeasurementRecord& r) {
    ExportTags tags;
    std::array<std::string, kMaxChannels> baselines, episodes;
    for (const ::mirava::SidecarRow& w : fileRows(monitor, r)) {
        const std::size_t at = w.trialType.rfind("_ch");
        if (at == std::string::npos || at + 3 >= w.trialType.size()) continue;
        const std::string n = "CH" + w.trialType.substr(at + 3);
        const auto c = static_cast<std::size_t>(std::clamp(w.trialType[at + 3] - '1', 0, kMaxChannels - 1));
        const std::string kind = w.trialType.substr(0, at);
        if (kind == "below_low") {
            continue; // the totals below
        } else if (kind == "baseline") {
            if (!baselines[c].empty()) baselines[c] += "; ";
            baselines[c] += std::to_string(w.onset) + " s: " + w.value;
        } else if (kind.rfind("alarm_", 0) == 0) {
            if (!episodes[c].empty()) episodes[c] += "; ";
            episodes[c] += std::to_string(w.onset) + " s +" + std::to_string(w.duration) + " s " + kind.substr(6) +
                           " " + w.value + " %";
        }
    }
    for (const ::mirava::sidecar::Total& t : monitoringTotals(monitor, r))
        if (t.key.rfind("LowLimit", 0) != 0) tags.emplace_back(t.key, t.value);
    for (std::size_t c = 0; c < kMaxChannels; ++c) {
        const std::string n = "CH" + std::to_string(c + 1);
        if (!baselines[c].empty()) tags.emplace_back("BaselinesStO2" + n, baselines[c]);
        if (!episodes[c].empty()) tags.emplace_back("AlarmEpisodes" + n, episodes[c]);
    }
    return tags;
}

} // namespace mirava::monitoring
