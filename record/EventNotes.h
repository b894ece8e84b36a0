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

/// The label of one user event mark. The mark itself is an ordinary entry of the record's user
/// event list (an "S1" in the measurement file); the note only names it.
struct EventNote {
    std::int32_t index = -1;   ///< the user event entry it names (a sample index of the record)
    std::string label;         ///< UTF-8, see isValidEventLabel
    EventSource source = EventSource::Button;
    std::int64_t arrivalMs = 0; ///< remote marks: local time the line arrived (ms, see DateTime); else 0

    friend bool operator==(const EventNote&, const EventNote&) = default;
};

/// Longest label, in UTF-8 bytes.
inline constexpr std::size_t kMaxEventLabelBytes = 120;

/// A label fit for the sidecar, the journal and the screen: 1 to 120 bytes of valid UTF-8 (no
/// overlong forms, no surrogates), no control character (C0, DEL, C1, line or paragraph separator),
/// not starting or ending in a space.
bool isValidEventLabel(std::string_view label);

/// Well-formed UTF-8 (no overlong forms, no surrogates).
bool isUtf8(std::string_view text);
/// Well-formed UTF-8 without any of those control characters (any length).
bool isPrintableText(std::string_view text);

/// The source's name in the sidecar ("key", "button", "remote").
std::string_view eventSourceName(EventSource s);
std::optional<EventSource> eventSourceFromName(std::string_view name);

/// The note naming user event entry `index`, or nullptr.
const EventNote* findEventNote(const std::vector<EventNote>& notes, std::int32_t index);

/// Names the user event at `note.index`: false (nothing changes) when the record holds no user
/// event there, that event is named already, or the label is not valid.
bool addEventNote(MeasurementRecord& record, EventNote note);

} // namespace mirava
