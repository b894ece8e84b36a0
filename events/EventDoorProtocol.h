#pragma once

#include "record/DateTime.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirava {

class MeasurementRecord;

/// The line protocol of the event door, through which other programs on this computer mark events:
/// each request is one line ending in "\n" (a "\r" before it is dropped), UTF-8, at most
/// kMaxLineBytes bytes without its end. Every complete line gets exactly one reply line, in order.
///   "MARK <label>" -> "OK <sample index> <record time in s>" | "ERR <reason>"
///   "STATUS"       -> "STATUS <state> samples=<n> CH1 ... link=<link> age=<s> [CH2 ...]"
///   anything else  -> "ERR <reason>"
namespace door {

inline constexpr std::size_t kMaxLineBytes = 256;
/// Mark requests one client may make in any second; beyond them its marks are refused.
inline constexpr int kMaxMarksPerSecond = 50;

struct Request {
    enum class Kind { Mark, Status, Refused };
    Kind kind = Kind::Refused;
    std::string label;      ///< Mark
    std::string_view error; ///< Refused: the reason, for "ERR <reason>"
};

/// What one line asks (without its line end). A label must be accepted by eventLabelFault.
Request parseLine(std::string_view line);

/// Cuts a client's bytes into lines. A line longer than kMaxLineBytes is refused once and skipped up
/// to its end, so its tail is never taken for a request. Holds at most kMaxLineBytes + 1 bytes.
class LineAssembler {
public:
    /// Calls onLine(line) for each whole line and onTooLong() for each line that was too long.
    template <class OnLine, class OnTooLong>
    void feed(std::string_view bytes, OnLine&& onLine, OnTooLong&& onTooLong) {
        for (const char c : bytes) {
            if (c == '\n') {
                if (m_skipping)
                    m_skipping = false;
                else
                    onLine(std::string_view(m_line));
                m_line.clear();
            } else if (!m_skipping) {
                m_line += c;
                if (m_line.size() > kMaxLineBytes + 1 ||
                    (m_line.size() == kMaxLineBytes + 1 && m_line.back() != '\r')) {
                    m_line.clear();
                    m_skipping = true;
                    onTooLong();
                }
            }
        }
    }

private:
    std::string m_line;
    bool m_skipping = false;
};

/// One client's mark budget: a mark request is admitted when the client asked fewer than
/// kMaxMarksPerSecond marks in the second before it (a sliding window on a monotonic clock). Every
/// request counts, admitted or not, so a client that asks without pause stays refused until it
/// pauses, and cannot take every new sample from the clients that mark now and then.
class FloodGate {
public:
    bool admit(std::int64_t nowMs);

private:
    std::array<std::int64_t, kMaxMarksPerSecond> m_times{};
    std::size_t m_next = 0;
    int m_count = 0;
};

/// "OK <index> <seconds>": the mark's sample index and its time from the record's start (index x
/// interval, "%.3f").
std::string okReply(std::int32_t index, int intervalMs);

/// The state of a channel's link in a STATUS reply.
enum class LinkState {
    Off,        ///< no measurement runs: no value is current
    Measuring,  ///< samples arrive
    Silent,     ///< nothing arrived for more than two seconds (beyond the interval): not current
    Lost,       ///< silent for more than ten seconds: taken as lost
    Error,      ///< the latest sample says its haemoglobin values are not valid
    LowBattery, ///< the latest sample's battery is below 2.5 V; values are current
};
std::string_view linkStateName(LinkState s);

/// The state of channel ch's link from the record: the silence watch's ticks and lost flag and the
/// latest sample's flags and battery. `live`: a measurement (or sensor check) runs.
LinkState linkState(const MeasurementRecord& record, int ch, bool live);

/// The reply to STATUS: the state's name and the record's length, then for each channel its values
/// when they are current ("StO2=<%> OXHb=<mM> DXHb=<mM> TOHb=<mM> batt=<V>", else "-"; a value
/// that is not a number or beyond 9999 is "-" too, so that the reply stays within kMaxLineBytes),
/// its link state and the age of its latest sample in seconds ("-" without one). `now`: the clock
/// the samples' times were taken on.
std::string statusReply(std::string_view stateName, bool live, const MeasurementRecord& record, DateTime now);

} // namespace door
} // namespace mirava
