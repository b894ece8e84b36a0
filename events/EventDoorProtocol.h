#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mirava {

class MeasurementRecord;

/// The line protocol of the event door, through which other programs on this computer mark events:
/// each request is one line ending in "\n" (a "\r" before it is dropped), UTF-8, at most
/// kMaxLineBytes bytes without its end.
///   "MARK <label>" -> "OK <sample index> <record time in s>" | "ERR <reason>"
///   "STATUS"       -> "STATUS <state> samples=<n> CH1 ... [CH2 ...]"
///   anything else  -> "ERR <reason>"
namespace door {

inline constexpr std::size_t kMaxLineBytes = 256;
/// Marks admitted per second, from all clients together; more are refused.
inline constexpr int kMaxMarksPerSecond = 50;

struct Request {
    enum class Kind { Mark, Status, Refused };
    Kind kind = Kind::Refused;
    std::string label;      ///< Mark
    std::string_view error; ///< Refused: the reason, for "ERR <reason>"
};

/// What one line asks (without its line end).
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

/// Admits at most kMaxMarksPerSecond marks in any second (a sliding window on a monotonic clock).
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

/// The reply to STATUS: the state's name, the record's length, then for each channel with samples
/// its latest StO2 (%), OXHb, DXHb, TOHb (mM) and battery (V).
std::string statusReply(std::string_view stateName, const MeasurementRecord& record);

} // namespace door
} // namespace mirava
