/*
 * Feeds Bluetooth discovery reports into the device table and chains one scan to the next while
 * the monitor is shown. startScan arms a watchdog around the discovery, and the central's end
 * signal decides what follows: another monitor scan or, with a connection scan pending, the offer
 * of the sensors found.
 */
#include "link/DeviceScan.h"

#include "protocol/MonitorGrid.h"

#include <QTimer>

#include <span>

namespace mirava {

DeviceScan::DeviceScan(BleCentral& central, QTimer& timer2, QObject* parent)
    : QObject(parent), m_central(central), m_timer2(timer2) {
    connect(&m_central, &BleCentral::deviceDiscovered, this, &DeviceScan::onDeviceDiscovered);
    connect(&m_central, &BleCentral::discoveryEnded, this, &DeviceScan::onDiscoveryEnded);
    connect(&m_timer2, &QTimer::timeout, this, &DeviceScan::Timer2Timer);
}

bool DeviceScan::isRunning() const {
    return m_timer2.isActive();
}

bool DeviceScan::startScan() {
    m_table.clearHeard();
    // A refused discovery leaves the timer as it was, so isRunning does not turn true for it.
    if (!m_central.discoverDevices(kScanMs)) return false;
    // QTimer::start restarts a running timer; the watchdog keeps the deadline of the scan start
    // that armed it, so a restart from the end of a monitor round is cut short by it.
    if (!m_timer2.isActive()) m_timer2.start(kWatchdogMs);
    return true;
}

void DeviceScan::Timer2Timer() {
    // Stopped before the cancel: a scan end reported from within it may call startScan, which arms
    // the timer only when idle.
    m_timer2.stop();
    m_central.cancelDiscovery();
}

void DeviceScan::PageControl1Change() {
    if (!m_monitorShown) return;
    emit selectionParked(true);
    if (isRunning()) return;
    startScan();
}

void DeviceScan::HideButtonClick(int selectedRow) {
    switch (hideSelectedRow(m_table, selectedRow)) {
    case HideOutcome::Ignored:
        return;
    case HideOutcome::Hidden:
        emit gridChanged();
        emit selectionParked(false);
        return;
    case HideOutcome::NoSensor:
        emit selectionParked(true);
        return;
    }
}

void DeviceScan::HideCancelButtonClick() {
    m_table.showAll();
    emit selectionParked(true);
    emit gridChanged();
}

void DeviceScan::onDeviceDiscovered(const BleDeviceId&, const QString& name,
                                    const QByteArray& manufacturerData) {
    const std::span data(reinterpret_cast<const std::uint8_t*>(manufacturerData.constData()),
                         static_cast<std::size_t>(manufacturerData.size()));
    if (m_table.addReport(name.toStdString(), data) < 0) return;
    if (m_monitorShown) emit sensorHeard();
}

void DeviceScan::onDiscoveryEnded(const QList<BleDeviceInfo>& devices) {
    m_table.purge();
    if (m_monitorShown) {
        emit gridChanged();
        startScan();
        return;
    }
    if (!m_connectionScanPending) return;
    // Stored before the signal goes out, because a directly connected receiver may run the dialog
    // and Start inside the emit, and Start reads this list.
    m_scanDeviceList = devices;
    emit sensorsOffered(m_table.connectionList());
}

} // namespace mirava
