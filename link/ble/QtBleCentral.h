#pragma once

#include "link/ble/BleCentral.h"

#include <QBluetoothDeviceInfo>
#include <QHash>
#include <QLowEnergyCharacteristic>

#include <map>
#include <memory>

class QBluetoothDeviceDiscoveryAgent;

class QLowEnergyService;

namespace mirava {

/// The Bluetooth LE central of a Linux machine: Qt Bluetooth on BlueZ (over the system D-Bus).
///
/// Every operation ends: platform errors (no adapter, adapter off, device gone, connection refused,
/// services never resolved) make the call return false or end the operation with its ended event,
/// never an exception and never a wait without a deadline. `lastError` tells what happened.
class QtBleCentral final : public BleCentral {
    Q_OBJECT
public:
    /// Deadline of a connection with its service discovery. BlueZ never gives up by itself on a
    /// device that connects but does not resolve its services.
    static constexpr int kDefaultOperationTimeoutMs = 10'000;

    explicit QtBleCentral(QObject* parent = nullptr);
    ~QtBleCentral() override;

    void setOperationTimeout(int ms) { m_timeoutMs = ms; }
    int operationTimeout() const { return m_timeoutMs; }
    /// What the last failure was, in English, for the log and a message box.
    QString lastError() const { return m_lastError; }
    /// True when the machine has a Bluetooth adapter and it is powered on.
    bool adapterReady();

    bool discoverDevices(int ms) override;
    void cancelDiscovery() override;
    QList<BleDeviceInfo> deviceList() const override { return m_lastList; }
    bool requestServices(const BleDeviceId& device) override;
    QList<BleService> services(const BleDeviceId& device) const override;
    bool connectDevice(const BleDeviceId& device) override;
    void disconnectDevice(const BleDeviceId& device) override;
    bool setNotify(const BleCharacteristic& c, bool on) override;
    bool writeValue(const BleCharacteristic& c, const QByteArray& value) override;

    /// The advertising field's bytes of a report: company identifier (little-endian), then the
    /// data. Qt hands each company's data out without the identifier. Empty when there is none; of
    /// several companies the lowest identifier is taken.
    static QByteArray manufacturerField(const QBluetoothDeviceInfo& info);

private:
    struct Link;

    /// The UART service of a ready link and, in out, its characteristic c; null when there is none.
    QLowEnergyService* uartOf(const BleCharacteristic& c, QLowEnergyCharacteristic& out);

    void onReport(const QBluetoothDeviceInfo& info);
    void finishDiscovery();
    Link* linkOf(const BleDeviceId& device);
    bool startLink(Link& l);
    void findAgain(Link& l);
    void dropFinder(Link& l);
    void onControllerConnected(Link& l);
    void onServicesDiscovered(Link& l);
    void onDetailsDiscovered(Link& l);
    void linkReady(Link& l);
    void failLink(Link& l, const QString& why);
    void teardown(Link& l);
    void settle(Link& l);
    template <typename F> void post(F&& f);

    int m_timeoutMs = kDefaultOperationTimeoutMs;
    QString m_lastError;
    QBluetoothDeviceDiscoveryAgent* m_agent = nullptr;
    bool m_discovering = false;
    bool m_starting = false;
    QList<BleDeviceInfo> m_current;
    QList<BleDeviceInfo> m_lastList;
    QHash<BleDeviceId, QBluetoothDeviceInfo> m_known; // every device heard since start
    std::map<BleDeviceId, std::unique_ptr<Link>> m_links;
};

} // namespace mirava
