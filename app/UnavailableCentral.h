#pragma once

#include "link/ble/BleCentral.h"

namespace mirava {

/// A central without Bluetooth: every operation fails as a platform error would. It keeps the
/// program usable for opening and printing files until a real central is chosen in main.
class UnavailableCentral final : public BleCentral {
    Q_OBJECT
public:
    using BleCentral::BleCentral;

    bool discoverDevices(int) override { return false; }
    void cancelDiscovery() override;
    QList<BleDeviceInfo> deviceList() const override { return {}; }
    bool discoverServices(const BleDeviceId&) override { return false; }
    QList<BleService> services(const BleDeviceId&) const override { return {}; }
    bool connectDevice(const BleDeviceId&) override { return false; }
    void disconnectDevice(const BleDeviceId&) override {}
    bool setNotify(const BleCharacteristic&, bool) override { return false; }
    bool writeValue(const BleCharacteristic&, const QByteArray&) override { return false; }
};

} // namespace mirava
