#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirava {

class MeasurementRecord;

/// Who placed a user event mark: the event keys, the event button (or its label menu), or another
/// program through the event door.
enum class EventSource : std::uint8_t { Key = 0, Button = 1, Remote = 2 };

/// What is known of one user event mark beyond its place: its label, where it came from, how long
/// what it marks lasted, and what a researcher added to its row of the events file. The mark itself
/// is an ordinary entry of the record's user event list (an "S1" in the measurement file); the note
/// only describes it. A mark without a note is an unnamed instant.
struct EventNote {
    std::int32_t index = -1;   ///< the user event entry it names (a sample index of the record)
    std::string label;         ///< UTF-8, see isValidEventLabel; empty: a mark with no label
    EventSource source = EventSource::Button;
    /// Remote marks: local time the line arrived (ms, see DateTime); 0 when it is not known (a row
    /// of the events file without one). Other marks: 0.
    std::int64_t arrivalMs = 0;
    double durationSeconds = 0.0; ///< how long what it marks lasted, whole ms; 0 = an instant
    std::string value{};          ///< the events file's `value` of its row; empty = "n/a"
    /// The values of the events file's further columns (MeasurementRecord::eventColumns) on its
    /// row, in their order; empty when every one was "n/a".
    std::vector<std::string> extra{};

    friend bool operator==(const EventNote&, const EventNote&) = default;
};

/// Longest duration of a mark, in seconds (the events file's numbers stay below a billion).
inline constexpr double kMaxEventDurationSeconds = 1e8;

/// Longest label, in UTF-8 bytes.
inline constexpr std::size_t kMaxEventLabelBytes = 120;

/// A label fit for the sidecar, the journal and the screen: 1 to 120 bytes of valid UTF-8 (no
/// overlong forms, no surrogates), no control character (C0, DEL, C1, line or paragraph separator),
/// not starting or ending in a space, not "n/a" in any case (the events file's "no value").
bool isValidEventLabel(std::string_view label);

/// A note the record can carry: no label or a valid one, a duration of whole milliseconds from 0 up
/// to kMaxEventDurationSeconds, a value and extra values of printable text (at most 1024 bytes
/// each, none "n/a"), and something to tell (a label, a duration, a value or an extra value).
bool isValidEventNote(const EventNote& note);

/// Well-formed UTF-8 (no overlong forms, no surrogates).
bool isUtf8(std::string_view text);
/// Well-formed UTF-8 without any of those control characters (any length).
bool isPrintableText(std::string_view text);

/// The source's name in the sidecar ("key", "button", "remote").
std::string_view eventSourceName(EventSource s);
std::optional<EventSource> eventSourceFromName(std::string_view name);

/// The note naming user event entry `index`, or nullptr.
const EventNote* findEventNote(const std::vector<EventNote>& notes, std::int32_t index);

/// Describes the user event at `note.index`: false (nothing changes) when the record holds no user
/// event there, that event has a note already, or the note is not valid (isValidEventNote). Extra
/// values that are all empty are dropped.
bool addEventNote(MeasurementRecord& record, EventNote note);

} // namespace mirava
