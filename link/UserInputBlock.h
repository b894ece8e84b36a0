#pragma once

namespace mirava {

/// Lets pending window messages run (repaints, timers and Bluetooth events); user input that
/// arrives meanwhile is dropped (see UserInputBlock).
void processPendingEvents();

/// While one is alive, user input to the program's windows (mouse, keys, wheel, shortcuts, touch,
/// the window system's close requests) is dropped, not queued: a step that waits for the platform
/// while events run (service discovery, a stop, a readout's save) cannot be entered a second time
/// or mixed with another. Blocks nest. Message boxes and file dialogs must not be shown inside one.
class UserInputBlock {
public:
    UserInputBlock();
    ~UserInputBlock();
    UserInputBlock(const UserInputBlock&) = delete;
    UserInputBlock& operator=(const UserInputBlock&) = delete;

    /// True while any block is alive.
    static bool active();
};

} // namespace mirava
