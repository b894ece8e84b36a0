#pragma once

#include "tests/link/FakeCentral.h"

namespace mirava::test {

/// A central with no devices around it; the windows under test never reach the radio.
class NullCentral final : public FakeCentral {
public:
    NullCentral() { discoverResult = false; }
};

} // namespace mirava::test
