#pragma once

#include "link/ble/SimulatedCentral.h"
#include "link/ble/SimulatedSensor.h"
#include "record/Clock.h"

#include <cstdint>

namespace mirava::test {

/// The sensors within reach in the session and window tests: `count` simulated sensors numbered
/// "000101-001", "000102-001", ... with their own signals (seeds 7, 8, ...), each storing up to
/// `storedMaxSamples` samples when it records by itself.
inline void addSimulatedSensors(SimulatedCentral& central, int count, int storedMaxSamples) {
    for (int i = 0; i < count; ++i) {
        SimulatedSensorConfig c;
        c.deviceNumber = QStringLiteral("00010%1-001").arg(i + 1);
        c.seed = 7 + static_cast<std::uint64_t>(i);
        c.storedMaxSamples = storedMaxSamples;
        central.addSensor(c);
    }
}

/// Runs simulated time and the program's clock together in steps, delivering the events each step
/// raises as they come.
inline void runSimulated(SimulatedCentral& central, FixedClock& clock, qint64 ms, qint64 step = 50) {
    for (qint64 t = 0; t < ms; t += step) {
        central.advance(step);
        clock.advanceMs(step);
        SimulatedCentral::deliverEvents();
    }
}

} // namespace mirava::test
