#pragma once

#include "protocol/DeviceTable.h"
#include "link/ble/BleCentral.h"

#include <QList>
#include <QObject>

#include <functional>
#include <string>
#include <vector>

class QTimer;

namespace mirava {

/// What the advertising scan needs from the main window. Every hook may be left empty.
struct DeviceScanHooks {
    /// The monitor tab is the active page.
    std::function<bool()> monitorShown;
    /// The connect button disabled itself to wait for this scan's end (a connection scan).
    std::function<bool()> connectPending;
    /// Repaint DrawGrid1 now.
    std::function<void()> repaintGrid;
    /// Repaint DrawGrid1 when the event loop gets to it.
    std::function<void()> invalidateGrid;
    /// Park the monitor selection on the last row with row 1 on top; toColumnZero also moves it to
    /// column 0.
    std::function<void(bool toColumnZero)> parkSelection;
    /// A connection scan ended: restore the cursor, enable the connect button, fill the dialog's
    /// list with these lines (already sorted) and show the dialog.
    std::function<void(const std::vector<std::string>& lines)> offerSensors;
};

/// The advertising scans: owns the device table and the scan device list, drives the central's
/// discovery with Timer2 as its watchdog, repeats the scan while the monitor tab is shown, and
/// carries the monitor's hide buttons. The central and the timer belong to the main window.
class DeviceScan : public QObject {
    Q_OBJECT
public:
    /// Discovery time of one scan, ms.
    static constexpr int kScanMs = 5000;
    /// Timer2 fires this long after the scan start that armed it, ms.
    static constexpr int kWatchdogMs = 6000;

    DeviceScan(BleCentral& central, QTimer& timer2, DeviceScanHooks hooks, QObject* parent = nullptr);

    DeviceTable& table() { return m_table; }
    const DeviceTable& table() const { return m_table; }
    /// The devices delivered at the end of the last connection scan; Start looks sensors up here.
    const QList<BleDeviceInfo>& scanDeviceList() const { return m_scanDeviceList; }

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

private:
    void onDeviceDiscovered(const BleDeviceId& device, const QString& name,
                            const QByteArray& manufacturerData);
    void onDiscoveryEnded(const QList<BleDeviceInfo>& devices);
    bool monitorShown() const;

    BleCentral& m_central;
    QTimer& m_timer2;
    DeviceScanHooks m_hooks;
    DeviceTable m_table;
    QList<BleDeviceInfo> m_scanDeviceList;
};

} // namespace mirava
