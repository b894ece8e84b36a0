#pragma once

#include <QBluetoothUuid>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>


namespace mirava {

/// Identifies a device for the lifetime of the central: its address (real) or a made-up one
/// (simulated).
using BleDeviceId = QString;

/// A device as the last discovery delivered it.
struct BleDeviceInfo {
    BleDeviceId id;
    QString name;
    friend bool operator==(const BleDeviceInfo&, const BleDeviceInfo&) = default;
};

/// One characteristic of a device's service. Two values are the same characteristic object when
/// device, service and characteristic UUID and handle agree.
struct BleCharacteristic {
    BleDeviceId device;
    QBluetoothUuid service;
    QBluetoothUuid uuid;
    int handle = 0;
    friend bool operator==(const BleCharacteristic&, const BleCharacteristic&) = default;
};

struct BleService {
    QBluetoothUuid uuid;
    QList<BleCharacteristic> characteristics;
};

/// The Nordic UART Service and its two characteristics.
inline const QBluetoothUuid kUartService{QStringLiteral("6E400001-B5A3-F393-E0A9-E50E24DCCA9E")};
inline const QBluetoothUuid kUartWrite{QStringLiteral("6E400002-B5A3-F393-E0A9-E50E24DCCA9E")};
inline const QBluetoothUuid kUartNotify{QStringLiteral("6E400003-B5A3-F393-E0A9-E50E24DCCA9E")};

/// The Bluetooth LE central the sensor link works through. Every event is delivered on the thread
/// the central lives on (the UI thread), in order of arrival, and never synchronously inside the
/// call that caused it. No operation throws.
class BleCentral : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BleCentral() override = default;

    /// Starts an LE discovery that ends by itself after ms milliseconds. False on a platform
    /// error (no adapter, powered off); then no ended event follows.
    virtual bool discoverDevices(int ms) = 0;
    /// Ends a running discovery; always followed by discoveryEnded (with the last list when none ran).
    virtual void cancelDiscovery() = 0;
    /// The devices of the last discovery, in the order they were first heard.
    virtual QList<BleDeviceInfo> deviceList() const = 0;

    /// Connects if needed and starts discovering the device's services and their characteristics.
    /// False on a platform error (no adapter, powered off; lastError says which): then no event follows.
    /// Otherwise servicesDiscovered follows once, from the event loop and never from inside this call,
    /// with ok false on any failure or when the link's deadline passes.
    /// A request while one runs for the same device joins it: true, and the one event answers both.
    /// The connection a discovery makes is not reported as connected; connectDevice reports.
    virtual bool requestServices(const BleDeviceId& device) = 0;
    /// The services found by the last successful service discovery of the device.
    virtual QList<BleService> services(const BleDeviceId& device) const = 0;

    /// Asks for a connection; the connected event follows from the event loop (also when the
    /// device is already connected). False on a platform error.
    virtual bool connectDevice(const BleDeviceId& device) = 0;
    virtual void disconnectDevice(const BleDeviceId& device) = 0;
    /// Switches notifications of a characteristic on or off (its CCCD).
    virtual bool setNotify(const BleCharacteristic& c, bool on) = 0;
    /// Writes the whole value in one operation.
    virtual bool writeValue(const BleCharacteristic& c, const QByteArray& value) = 0;

signals:
    /// An advertising report. manufacturerData holds the bytes of the advertising field of type
    /// 0xFF after the type byte: company identifier first (little-endian), then the data; empty
    /// when the report carried none.
    void deviceDiscovered(const mirava::BleDeviceId& device, const QString& name,
                          const QByteArray& manufacturerData);
    void discoveryEnded(const QList<mirava::BleDeviceInfo>& devices);
    /// The connection asked for by connectDevice is up (with its services known).
    void connected(const mirava::BleDeviceId& device);
    /// A connection that was reported ended (either side), or one asked for could not be made.
    void disconnected(const mirava::BleDeviceId& device);
    /// A notification; status 0 is success.
    void characteristicChanged(const mirava::BleCharacteristic& c, const QByteArray& value, int status);
    /// The answer to requestServices: ok when the services are known (services() has them).
    void servicesDiscovered(const mirava::BleDeviceId& device, bool ok);
};

} // namespace mirava

Q_DECLARE_METATYPE(mirava::BleDeviceInfo)
Q_DECLARE_METATYPE(mirava::BleCharacteristic)
