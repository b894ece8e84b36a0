#pragma once

#include "link/ble/BleCentral.h"

#include <vector>

namespace mirava::test {

/// A central that only records what it is asked; the test raises its events itself, as the event
/// loop would after the call returned.
class FakeCentral : public BleCentral {
public:
    bool discoverResult = true;
    std::vector<int> discoveries; ///< ms of every discovery asked for, also refused ones
    int cancels = 0;

    bool discoverDevices(int ms) override {
        discoveries.push_back(ms);
        return discoverResult;
    }
    void cancelDiscovery() override { ++cancels; }
    QList<BleDeviceInfo> deviceList() const override { return {}; }
    bool requestServices(const BleDeviceId&) override { return false; }
    QList<BleService> services(const BleDeviceId&) const override { return {}; }
    bool connectDevice(const BleDeviceId&) override { return false; }
    void disconnectDevice(const BleDeviceId&) override {}
    bool setNotify(const BleCharacteristic&, bool) override { return false; }
    bool writeValue(const BleCharacteristic&, const QByteArray&) override { return false; }
};

} // namespace mirava::test
