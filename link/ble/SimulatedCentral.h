#pragma once

#include "link/ble/BleCentral.h"
#include "link/ble/SimulatedSensor.h"

#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <vector>

namespace mirava {

/// A Bluetooth LE central with in-process simulated sensors, for `mirava-demo` and for every test
/// above the platform. Simulated time only moves through `advance` (tests: step by step, no timers,
/// no waiting) or, after `startRealTime`, on a timer (the demo). Either way every event is queued and
/// reaches its receivers from the event loop, in order of simulated time, like the real central.
class SimulatedCentral final : public BleCentral {
    Q_OBJECT
public:
    /// Handles of the UART characteristics of every simulated sensor.
    static constexpr int kWriteHandle = 0x000E;
    static constexpr int kNotifyHandle = 0x0010;

    explicit SimulatedCentral(QObject* parent = nullptr);
    ~SimulatedCentral() override;

    /// Adds a sensor; the central owns it. Its id is a made-up random static address.
    SimulatedSensor& addSensor(const SimulatedSensorConfig& config);
    /// Adds n sensors numbered "000101-001", "000101-002", ..., seeds seed, seed + 1, ...
    void addDemoSensors(int n, std::uint64_t seed = 1,
                        int storedMaxSamples = SimulatedSensorConfig{}.storedMaxSamples);
    int sensorCount() const { return static_cast<int>(m_devices.size()); }
    SimulatedSensor& sensor(int index) { return *m_devices[static_cast<std::size_t>(index)].sensor; }
    /// The sensor of a device id, or null.
    SimulatedSensor* sensor(const BleDeviceId& device);
    BleDeviceId deviceId(int index) const { return m_devices[static_cast<std::size_t>(index)].id; }

    /// False: the platform has no usable adapter (missing or powered off); every operation that
    /// needs the radio fails as the real central does.
    void setAdapterAvailable(bool on) { m_adapterOn = on; }
    /// Service discovery takes this long in simulated time: requestServices is answered once
    /// simulated time has moved on that far; 0 (the default): the answer comes on the next event
    /// delivery.
    void setServiceDiscoveryMs(int ms) { m_serviceDiscoveryMs = ms; }
    /// The sensor drops the link (out of range, switched off): disconnected follows.
    void dropLink(const BleDeviceId& device);
    bool isConnected(const BleDeviceId& device) const;
    bool isNotifying(const BleDeviceId& device) const;

    /// Moves simulated time on by ms and queues every event that falls due on the way.
    void advance(qint64 ms);
    /// Simulated time in ms since the central was made.
    qint64 nowMs() const { return m_nowMs; }
    /// Delivers every queued event (and whatever those events queue in turn) before returning.
    static void deliverEvents();

    /// Runs simulated time along with the wall clock, speed times faster, on a timer.
    void startRealTime(double speed = 1.0, int tickMs = 20);
    void stopRealTime();

    bool discoverDevices(int ms) override;
    void cancelDiscovery() override;
    QList<BleDeviceInfo> deviceList() const override { return m_lastList; }
    bool requestServices(const BleDeviceId& device) override;
    QList<BleService> services(const BleDeviceId& device) const override;
    bool connectDevice(const BleDeviceId& device) override;
    void disconnectDevice(const BleDeviceId& device) override;
    bool setNotify(const BleCharacteristic& c, bool on) override;
    bool writeValue(const BleCharacteristic& c, const QByteArray& value) override;

    /// The characteristic objects of a simulated sensor's UART service.
    static BleCharacteristic notifyCharacteristic(const BleDeviceId& device);
    static BleCharacteristic writeCharacteristic(const BleDeviceId& device);

private:
    struct Device {
        BleDeviceId id;
        std::unique_ptr<SimulatedSensor> sensor;
        bool connected = false;
        bool notifying = false;
        bool servicesKnown = false;
        /// A service discovery runs; it ends at servicesDueMs of simulated time.
        bool servicesPending = false;
        qint64 servicesDueMs = 0;
        /// Counts the service discoveries, so an answer queued for an ended one is dropped.
        quint64 servicesRun = 0;
        qint64 nextAdvertisingMs = 0;
    };

    Device* find(const BleDeviceId& device);
    const Device* find(const BleDeviceId& device) const;
    void runUntil(qint64 tMs);
    void deliverNotifications(Device& d);
    void advertise(Device& d);
    void endDiscovery();
    void finishServices(Device& d, bool ok);
    void disconnectLink(Device& d);
    template <typename F> void post(F&& f);

    std::vector<Device> m_devices;
    bool m_adapterOn = true;
    qint64 m_nowMs = 0;
    bool m_discovering = false;
    qint64 m_discoveryEndMs = 0;
    QList<BleDeviceInfo> m_currentList;
    QList<BleDeviceInfo> m_lastList;
    QTimer m_ticker;
    QElapsedTimer m_wallClock;
    qint64 m_wallStartMs = 0;
    qint64 m_simStartMs = 0;
    double m_speed = 1.0;
    int m_serviceDiscoveryMs = 0;
};

} // namespace mirava
