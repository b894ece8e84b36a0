#pragma once

#include "link/ble/BleCentral.h"

namespace mirava::test {

/// A central with no devices around it; the windows under test never reach the radio.
class NullCentral final : public BleCentral {
public:
    bool discoverDevices(int) override { return false; }
    void cancelDiscovery() override {}
    QList<BleDeviceInfo> deviceList() const override { return {}; }
    bool discoverServices(const BleDeviceId&) override { return false; }
    QList<BleService> services(const BleDeviceId&) const override { return {}; }
    bool connectDevice(const BleDeviceId&) override { return false; }
    void disconnectDevice(const BleDeviceId&) override {}
    bool setNotify(const BleCharacteristic&, bool) override { return false; }
    bool writeValue(const BleCharacteristic&, const QByteArray&) override { return false; }
};

} // namespace mirava::test
