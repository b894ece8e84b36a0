#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace mirava {

/// The user's event labels: label k (0..5) is marked with the key F(4 + k) and chosen from the event
/// button's menu. An empty slot has no label.
inline constexpr int kEventLabelSlots = 6;
using EventLabelList = std::array<std::string, kEventLabelSlots>;

/// Why a text cannot be an event label. Beyond what the files and the journal can hold at all
/// (isValidEventLabel), a label must read back as itself wherever the events file goes: a field that
/// begins with '"' is a quoted field to CSV readers (Python's csv, pandas) and swallows the rows
/// after it; one that begins with '=', '+', '-' or '@' is a formula to a spreadsheet; "n/a" is "no
/// value" to BIDS and pandas.
enum class EventLabelFault {
    None,
    Empty,
    TooLong,    ///< over kMaxEventLabelBytes bytes of UTF-8
    NotText,    ///< not UTF-8, or a control character (tab, line end, ...)
    SpaceAtEnd, ///< a space at the start or the end
    Quote,      ///< begins with '"'
    Formula,    ///< begins with '=', '+', '-' or '@'
    NoValue,    ///< "n/a" (any case)
};

/// The one judge of a label that is set: the settings dialog, the settings file and the event door
/// ask it, so they always agree.
EventLabelFault eventLabelFault(std::string_view label);
inline bool isAcceptedEventLabel(std::string_view label) { return eventLabelFault(label) == EventLabelFault::None; }

/// The reason in the user's words (UTF-8, the Japanese source text; translated in context
/// "EventLabels"); empty for None.
const char* eventLabelFaultText(EventLabelFault fault);

/// The list as stored texts give it: each text with the spaces at its ends removed, kept when it is
/// an accepted label (see eventLabelFault) and empty otherwise; missing texts are empty, extra ones
/// dropped.
EventLabelList eventLabelList(const std::vector<std::string>& texts);

/// The text with the spaces at its ends removed (as a stored label is read).
std::string trimmedLabelText(std::string_view text);

} // namespace mirava
