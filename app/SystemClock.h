#pragma once

#include "record/Clock.h"

namespace mirava {

/// The computer's local clock.
class SystemClock final : public Clock {
public:
    DateTime now() const override;
};

} // namespace mirava
