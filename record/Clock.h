#pragma once

#include "record/DateTime.h"

namespace mirava {

/// The local clock. Injected wherever "now" is read so that tests fix the time.
class Clock {
public:
    virtual ~Clock() = default;
    /// Local time now.
    virtual DateTime now() const = 0;
};

/// A clock that shows a set time until told otherwise; for tests and replays.
class FixedClock final : public Clock {
public:
    explicit FixedClock(DateTime t = 0.0) : m_now(t) {}
    DateTime now() const override { return m_now; }
    void set(DateTime t) { m_now = t; }
    void advanceMs(std::int64_t ms) { m_now = addMilliseconds(m_now, ms); }

private:
    DateTime m_now;
};

} // namespace mirava
