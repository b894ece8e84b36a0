/*
 * Collects the user marks first, then each channel's sensor marks, turns each one's line into
 * seconds, and sorts them all by line.
 */
#include "analysis/MarkList.h"

#include "record/EventNotes.h"

#include <algorithm>

namespace mirava::analysis {

std::vector<MarkLine> markList(const MeasurementRecord& record, const AnalysisOptions& options) {
    std::vector<MarkLine> out;
    const double interval = record.intervalMs() / 1000.0;
    // A negative entry ends the list, even when further slots follow it.
    for (std::size_t j = 0; j < record.userEvents.size() && record.userEvents[j] >= 0; ++j) {
        const std::int32_t index = record.userEvents[j];
        const std::int64_t line = record.userEventLine(index);
        // The skipped mark still uses up its position: if the first has no line, the second keeps
        // label 1 and the name "S1#2".
        if (line < 0) continue;
        MarkLine m;
        m.line = line;
        m.seconds = static_cast<double>(line) * interval;
        if (j < options.userEventLabels.size()) m.name = options.userEventLabels[j];
        if (const EventNote* note = findEventNote(record.userEventNotes, index)) {
            // A label from the options wins over the note's; source and duration come from the
            // note either way.
            if (m.name.empty()) m.name = note->label;
            m.source = std::string(eventSourceName(note->source));
            m.durationSeconds = note->durationSeconds;
        }
        if (m.name.empty()) m.name = "S1#" + std::to_string(j + 1);
        out.push_back(std::move(m));
    }
    for (int ch = 0; ch < record.channelCount && ch < kMaxChannels; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        const EventList& list = record.sensorEvents[c];
        for (std::size_t j = 0; j < list.size() && list[j] >= 0; ++j) {
            // Must come before the buffer is read, since such an index has no counted sample
            // behind it.
            if (list[j] >= record.sampleCount[c]) continue;
            MarkLine m;
            m.line = record.buffer(ch)[list[j]].seq;
            m.seconds = static_cast<double>(m.line) * interval;
            m.channel = ch;
            m.name = "S2#" + std::to_string(j + 1);
            m.source = "sensor";
            out.push_back(std::move(m));
        }
    }
    // Stability keeps marks on one line in collection order: user marks, then channel 0, then 1.
    std::stable_sort(out.begin(), out.end(), [](const MarkLine& a, const MarkLine& b) { return a.line < b.line; });
    return out;
}

} // namespace mirava::analysis
