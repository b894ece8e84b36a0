#pragma once

namespace mirava {

/// The hourglass of long operations. The window shows at most one: set twice, it is still one,
/// and one call restores the normal cursor.
void showBusyCursor();
void showNormalCursor();
/// Lets pending window messages run (repaints, timers and Bluetooth events).
void processPendingEvents();

} // namespace mirava
