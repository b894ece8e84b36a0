#include "events/EventDoorProtocol.h"

#include "record/EventNotes.h"
#include "record/MeasurementRecord.h"

#include <cstdio>

namespace mirava::door {

Request parseLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Request r;
    if (!isUtf8(line)) {
        r.error = "not UTF-8";
        return r;
    }
    if (line == "STATUS") {
        r.kind = Request::Kind::Status;
        return r;
    }
    constexpr std::string_view kMark = "MARK ";
    if (!line.starts_with(kMark)) {
        r.error = line == "MARK" ? "missing label" : "unknown request";
        return r;
    }
    const std::string_view label = line.substr(kMark.size());
    if (!isValidEventLabel(label)) {
        r.error = "bad label";
        return r;
    }
    r.kind = Request::Kind::Mark;
    r.label = std::string(label);
    return r;
}

bool FloodGate::admit(std::int64_t nowMs) {
    // m_times is a ring of the last admissions; the oldest is at m_next once it is full.
    if (m_count == kMaxMarksPerSecond && nowMs - m_times[m_next] < 1000) return false;
    m_times[m_next] = nowMs;
    m_next = (m_next + 1) % m_times.size();
    if (m_count < kMaxMarksPerSecond) ++m_count;
    return true;
}

std::string okReply(std::int32_t index, int intervalMs) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "OK %d %.3f", index, static_cast<double>(index) * intervalMs / 1000.0);
    return buf;
}

std::string statusReply(std::string_view stateName, const MeasurementRecord& r) {
    std::string out = "STATUS ";
    out += stateName;
    out += " samples=" + std::to_string(r.recordLength);
    for (int ch = 0; ch < r.channelCount && ch < kMaxChannels; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        out += ch == 0 ? " CH1" : " CH2";
        if (r.sampleCount[c] == 0) {
            out += " -";
            continue;
        }
        const SampleRecord& s = r.buffer(ch)[r.sampleCount[c] - 1];
        char buf[160];
        std::snprintf(buf, sizeof buf, " StO2=%.1f OXHb=%.3f DXHb=%.3f TOHb=%.3f batt=%.1f", s.StO2 * 100.0f, s.OXHb,
                      s.DXHb, s.TOHb, s.batt);
        out += buf;
    }
    return out;
}

} // namespace mirava::door
