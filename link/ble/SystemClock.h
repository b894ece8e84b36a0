#pragma once

#include "record/Clock.h"

namespace mirava {

/// The machine's local clock.
class SystemClock final : public Clock {
public:
    DateTime now() const override;
};

} // namespace mirava
