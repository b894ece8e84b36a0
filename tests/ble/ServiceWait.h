#pragma once

#include "link/ble/BleCentral.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>

namespace mirava {

/// A test's wait for service discovery: asks for the device's services and runs events until the
/// answer. False when the request is refused, the answer is a failure, or the central is destroyed
/// by an event handled meanwhile.
inline bool requestServicesAndWait(BleCentral& central, const BleDeviceId& device) {
    if (!central.requestServices(device)) return false;
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&central, &BleCentral::servicesDiscovered, &loop, [&](const BleDeviceId& d, bool result) {
        if (d != device) return;
        ok = result;
        loop.quit();
    });
    QObject::connect(&central, &QObject::destroyed, &loop, &QEventLoop::quit);
    const QPointer<BleCentral> alive(&central);
    loop.exec();
    return alive && ok;
}

} // namespace mirava
