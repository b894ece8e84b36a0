#include "link/ble/BleCentral.h"

#include <QEventLoop>
#include <QPointer>

namespace mirava {

BleCentral::~BleCentral() {
    // A blocking service discovery waiting when the central goes returns false.
    for (QEventLoop* w : m_serviceWaits)
        w->quit();
}

bool BleCentral::waitForServices(const BleDeviceId& device) {
    QEventLoop loop;
    bool ok = false;
    // The connection ends with the loop.
    connect(this, &BleCentral::servicesDiscovered, &loop, [&](const BleDeviceId& d, bool result) {
        if (d != device) return;
        ok = result;
        loop.quit();
    });
    m_serviceWaits.append(&loop);
    const QPointer<BleCentral> alive(this);
    loop.exec();
    if (!alive) return false; // destroyed by an event handled while waiting
    m_serviceWaits.removeOne(&loop);
    return ok;
}

} // namespace mirava
