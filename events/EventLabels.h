#pragma once

#include <array>
#include <string>
#include <vector>

namespace mirava {

/// The user's event labels: label k (0..5) is marked with the key F(4 + k) and chosen from the event
/// button's menu. An empty slot has no label.
inline constexpr int kEventLabelSlots = 6;
using EventLabelList = std::array<std::string, kEventLabelSlots>;

/// The list as stored texts give it: each text with the spaces at its ends removed, kept when it is
/// a valid label (see isValidEventLabel) and empty otherwise; missing texts are empty, extra ones
/// dropped.
EventLabelList eventLabelList(const std::vector<std::string>& texts);

} // namespace mirava
