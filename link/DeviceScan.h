#pragma once

#include "link/ble/BleCentral.h"
#include "protocol/DeviceTable.h"

#include <QList>
#include <QObject>

#include <string>
#include <vector>

class QTimer;

namespace mirava {

/// The advertising scans: owns the device table and the scan device list, drives the central's
/// discovery with Timer2 as its watchdog, repeats the scan while the monitor tab is shown, and
/// carries the monitor's hide buttons. The central and the timer belong to the main window; what the
/// monitor grid should show is told by signals.
class DeviceScan : public QObject {
    Q_OBJECT
public:
    /// Discovery time of one scan, ms.
    static constexpr int kScanMs = 5000;
    /// Timer2 fires this long after the scan start that armed it, ms.
    static constexpr int kWatchdogMs = 6000;

    DeviceScan(BleCentral& central, QTimer& timer2, QObject* parent = nullptr);

    DeviceTable& table() { return m_table; }
    const DeviceTable& table() const { return m_table; }
    /// The devices delivered at the end of the last connection scan; Start looks sensors up here.
    const QList<BleDeviceInfo>& scanDeviceList() const { return m_scanDeviceList; }

    /// The monitor tab is the active page: scans repeat and the grid follows them.
    void setMonitorShown(bool shown) { m_monitorShown = shown; }
    /// A connection scan waits for the end of the running scan: that end offers the sensors.
    void setConnectionScanPending(bool pending) { m_connectionScanPending = pending; }

    /// A scan counts as running while Timer2 is enabled.
    bool isRunning() const;
    /// Starts a scan of kScanMs. False when the platform cannot start a discovery; the caller
    /// decides what the user sees.
    bool startScan();

    /// Watchdog: ends the discovery; the central then reports a scan end in every case.
    void Timer2Timer();
    /// The page control switched pages.
    void PageControl1Change();
    /// "非表示" with the given grid row selected.
    void HideButtonClick(int selectedRow);
    /// "非表示解除".
    void HideCancelButtonClick();

signals:
    /// A sensor was heard while the monitor is shown: the grid is to be repainted now.
    void sensorHeard();
    /// The table changed: the grid is to be repainted when the event loop gets to it.
    void gridChanged();
    /// The monitor selection is to be parked on the last row with row 1 on top; toColumnZero also
    /// moves it to column 0.
    void selectionParked(bool toColumnZero);
    /// A connection scan ended with these lines (already sorted): the user picks from them.
    void sensorsOffered(const std::vector<std::string>& lines);

private:
    void onDeviceDiscovered(const BleDeviceId& device, const QString& name,
                            const QByteArray& manufacturerData);
    void onDiscoveryEnded(const QList<BleDeviceInfo>& devices);

    BleCentral& m_central;
    QTimer& m_timer2;
    bool m_monitorShown = false;
    bool m_connectionScanPending = false;
    DeviceTable m_table;
    QList<BleDeviceInfo> m_scanDeviceList;
};

} // namespace mirava
