#include "events/EventDoorProtocol.h"

#include "events/EventLabels.h"
#include "record/EventNotes.h"
#include "record/LinkLoss.h"
#include "record/MeasurementRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mirava::door {

namespace {
// The battery panel turns red and the message panel says "電池電圧下限" below this.
constexpr float kLowBatteryV = 2.5f;
// The silence watch marks a channel lost after more than this many silent ticks.
constexpr int kLostTicks = 10;
// A packet's value no sensor gives (not a number, or beyond four digits before the point) has no
// place in a reply of at most kMaxLineBytes: it is written "-", as a value that is not current.
constexpr double kLargestValue = 9999.0;

void putValue(std::string& out, const char* name, double v, int decimals) {
    out += name;
    if (!std::isfinite(v) || std::fabs(v) > kLargestValue) {
        out += '-';
        return;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    out += buf;
}
} // namespace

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
    if (!isAcceptedEventLabel(label)) {
        r.error = "bad label";
        return r;
    }
    r.kind = Request::Kind::Mark;
    r.label = std::string(label);
    return r;
}

bool FloodGate::admit(std::int64_t nowMs) {
    // m_times is a ring of the last requests; the oldest is at m_next once it is full.
    const bool admitted = m_count < kMaxMarksPerSecond || nowMs - m_times[m_next] >= 1000;
    m_times[m_next] = nowMs;
    m_next = (m_next + 1) % m_times.size();
    if (m_count < kMaxMarksPerSecond) ++m_count;
    return admitted;
}

std::string okReply(std::int32_t index, int intervalMs) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "OK %d %.3f", index, static_cast<double>(index) * intervalMs / 1000.0);
    return buf;
}

std::string_view linkStateName(LinkState s) {
    switch (s) {
    case LinkState::Off: return "off";
    case LinkState::Measuring: return "measuring";
    case LinkState::Silent: return "silent";
    case LinkState::Lost: return "lost";
    case LinkState::Error: return "error";
    case LinkState::LowBattery: return "low_battery";
    }
    return "off";
}

LinkState linkState(const MeasurementRecord& r, int ch, bool live) {
    if (!live || ch < 0 || ch >= std::min(r.channelCount, kMaxChannels)) return LinkState::Off;
    const auto c = static_cast<std::size_t>(ch);
    const LinkCondition& l = r.link[c];
    // The lost flag stands until the next tick of the watch; a packet since then ends it.
    if (l.lost && l.idleTicks > kLostTicks) return LinkState::Lost;
    if (!latestValuesCurrent(r, ch)) return LinkState::Silent;
    const SampleRecord& s = r.latest[c];
    if (!r.sensorCheck && (s.flags & flag::kMeasureError)) return LinkState::Error;
    if (s.batt < kLowBatteryV) return LinkState::LowBattery;
    return LinkState::Measuring;
}

std::string statusReply(std::string_view stateName, bool live, const MeasurementRecord& r, DateTime now) {
    std::string out = "STATUS ";
    out += stateName;
    out += " samples=" + std::to_string(r.recordLength);
    for (int ch = 0; ch < r.channelCount && ch < kMaxChannels; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        out += ch == 0 ? " CH1" : " CH2";
        const LinkState state = linkState(r, ch, live);
        const SampleRecord& s = r.latest[c];
        char buf[160];
        if (state == LinkState::Measuring || state == LinkState::LowBattery) {
            putValue(out, " StO2=", s.StO2 * 100.0f, 1);
            putValue(out, " OXHb=", s.OXHb, 3);
            putValue(out, " DXHb=", s.DXHb, 3);
            putValue(out, " TOHb=", s.TOHb, 3);
            putValue(out, " batt=", s.batt, 1);
        } else {
            out += " -";
        }
        out += " link=";
        out += linkStateName(state);
        if (live && r.sampleCount[c] > 0) {
            const std::int64_t ageMs = std::max<std::int64_t>(0, toMilliseconds(now) - toMilliseconds(s.time));
            std::snprintf(buf, sizeof buf, " age=%.3f", static_cast<double>(ageMs) / 1000.0);
            out += buf;
        } else {
            out += " age=-";
        }
    }
    return out;
}

} // namespace mirava::door
