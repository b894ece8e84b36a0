#pragma once

namespace mirava {

/// The hourglass cursor for as long as it lives, or until restored. Does nothing without a GUI
/// application (tools and benchmarks).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    void restore();

private:
    bool m_active = false;
};

} // namespace mirava
