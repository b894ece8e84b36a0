/*
 * Answers a central's calls from a list of sensors and a simulated clock. Time moves through
 * runUntil, which jumps from one due moment to the next, lets the sensors make their packets, and
 * turns packets, advertising reports and finished discoveries into signals. Calls change the state
 * of a device at once, but their signals go through post and arrive after the call has returned.
 * The ticker feeds the same path from the wall clock.
 */
#include "link/ble/SimulatedCentral.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace mirava {

namespace {

const QBluetoothUuid kGenericAttribute{QBluetoothUuid::ServiceClassUuid::GenericAttribute};

} // namespace

SimulatedCentral::SimulatedCentral(QObject* parent) : BleCentral(parent) {
    // The target is worked out from the start of the run, not added up tick by tick, so late ticks
    // cause no drift. At speed 10, 250 ms after a start at simulated 1000 ms, the target is 3500
    // ms.
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        const auto wall = m_wallClock.elapsed() - m_wallStartMs;
        const auto target = m_simStartMs + static_cast<qint64>(static_cast<double>(wall) * m_speed);
        if (target > m_nowMs) advance(target - m_nowMs);
    });
}

SimulatedCentral::~SimulatedCentral() = default;

// Queued even within one thread, so a receiver never runs inside the call or the runUntil loop
// that caused its signal. Callers capture ids and values by copy, because a Device may have moved
// in the vector by the time of delivery.
template <typename F> void SimulatedCentral::post(F&& f) {
    QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
}

// The returned reference stays good when more sensors are added, since the vector moves just the
// owning pointer. The id comes from the count: the first sensor ends in 00:01, the 256th in 01:00.
SimulatedSensor& SimulatedCentral::addSensor(const SimulatedSensorConfig& config) {
    Device d;
    d.id = QStringLiteral("5A:C0:00:00:%1:%2")
               .arg((m_devices.size() + 1) >> 8, 2, 16, QLatin1Char('0'))
               .arg((m_devices.size() + 1) & 0xFF, 2, 16, QLatin1Char('0'))
               .toUpper();
    d.sensor = std::make_unique<SimulatedSensor>(config);
    // A new sensor starts at time 0 and has to catch up with the central before it takes part in
    // runUntil.
    d.sensor->advanceTo(m_nowMs);
    m_devices.push_back(std::move(d));
    return *m_devices.back().sensor;
}

void SimulatedCentral::addDemoSensors(int n, std::uint64_t seed, int storedMaxSamples) {
    for (int i = 0; i < n; ++i) {
        SimulatedSensorConfig c;
        c.deviceNumber = QStringLiteral("000101-%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        c.seed = seed + static_cast<std::uint64_t>(i);
        // Start voltages run 3.1, 3.0, 2.9, 2.8 and then begin again at 3.1, so a demo shows
        // batteries of different charge.
        c.batteryStartV = 3.1 - 0.1 * (i % 4);
        c.storedMaxSamples = storedMaxSamples;
        addSensor(c);
    }
}

// The pointer leads into m_devices and is good until the next addSensor, which may move the
// elements.
SimulatedCentral::Device* SimulatedCentral::find(const BleDeviceId& device) {
    for (auto& d : m_devices)
        if (d.id == device) return &d;
    return nullptr;
}

const SimulatedCentral::Device* SimulatedCentral::find(const BleDeviceId& device) const {
    for (const auto& d : m_devices)
        if (d.id == device) return &d;
    return nullptr;
}

SimulatedSensor* SimulatedCentral::sensor(const BleDeviceId& device) {
    Device* d = find(device);
    return d ? d->sensor.get() : nullptr;
}

bool SimulatedCentral::isConnected(const BleDeviceId& device) const {
    const Device* d = find(device);
    return d && d->connected;
}

bool SimulatedCentral::isNotifying(const BleDeviceId& device) const {
    const Device* d = find(device);
    return d && d->connected && d->notifying;
}

BleCharacteristic SimulatedCentral::notifyCharacteristic(const BleDeviceId& device) {
    return {device, kUartService, kUartNotify, kNotifyHandle};
}

BleCharacteristic SimulatedCentral::writeCharacteristic(const BleDeviceId& device) {
    return {device, kUartService, kUartWrite, kWriteHandle};
}

void SimulatedCentral::deliverEvents() {
    // An event delivered here may queue further events (a handler that writes a command, say);
    // a few rounds deliver those too.
    for (int round = 0; round < 8; ++round)
        QCoreApplication::sendPostedEvents();
}

// Both origins are taken afresh, so a call during a run changes the speed without a jump in
// simulated time. A speed of zero or less counts as 1.
void SimulatedCentral::startRealTime(double speed, int tickMs) {
    m_speed = speed > 0.0 ? speed : 1.0;
    m_wallClock.start();
    m_wallStartMs = 0;
    m_simStartMs = m_nowMs;
    m_ticker.start(std::max(1, tickMs));
}

void SimulatedCentral::stopRealTime() {
    m_ticker.stop();
}

void SimulatedCentral::advance(qint64 ms) {
    runUntil(m_nowMs + std::max<qint64>(ms, 0));
}

void SimulatedCentral::runUntil(qint64 tMs) {
    // Discrete events in time order across all sensors, so that two channels interleave as on air.
    for (;;) {
        // With nothing due this stays beyond tMs and ends the loop. Whatever is handled below must
        // clear its flag or move its due time on, under the same conditions as here, or the loop
        // would not end.
        std::int64_t next = SimulatedSensor::kNever;
        for (const auto& d : m_devices) {
            next = std::min(next, d.sensor->nextTransmissionMs());
            if (m_discovering && !d.connected) next = std::min<std::int64_t>(next, d.nextAdvertisingMs);
            if (d.servicesPending) next = std::min<std::int64_t>(next, d.servicesDueMs);
        }
        if (m_discovering) next = std::min<std::int64_t>(next, m_discoveryEndMs);
        if (next > tMs) break;
        // A due time may already lie in the past; the clock must not go back to it.
        m_nowMs = std::max<qint64>(m_nowMs, next);
        for (auto& d : m_devices) {
            d.sensor->advanceTo(m_nowMs);
            deliverNotifications(d);
            if (d.servicesPending && d.servicesDueMs <= m_nowMs) finishServices(d, true);
        }
        // Reports go before the end of discovery, so one that falls due at the very end still
        // makes it into the list.
        if (m_discovering) {
            for (auto& d : m_devices)
                if (!d.connected && d.nextAdvertisingMs <= m_nowMs) advertise(d);
            if (m_discoveryEndMs <= m_nowMs) endDiscovery();
        }
    }
    // Nothing more is due before tMs, but the sensors' own clocks must reach it too, since
    // commands take effect at the sensor's time.
    m_nowMs = tMs;
    for (auto& d : m_devices) {
        d.sensor->advanceTo(m_nowMs);
        deliverNotifications(d);
    }
}

void SimulatedCentral::deliverNotifications(Device& d) {
    // Emptied before the check, so packets sent without a listener are lost and don't turn up
    // after a later setNotify.
    const QList<QByteArray> values = d.sensor->takeNotifications();
    if (!d.connected || !d.notifying) return; // sent into the air, nobody listening
    const BleCharacteristic c = notifyCharacteristic(d.id);
    for (const QByteArray& v : values)
        post([this, c, v] { emit characteristicChanged(c, v, 0); });
}

void SimulatedCentral::advertise(Device& d) {
    d.nextAdvertisingMs = m_nowMs + std::max(1, d.sensor->config().advertisingIntervalMs);
    const BleDeviceInfo info{d.id, d.sensor->name()};
    // The list names a device once, while deviceDiscovered is emitted for each report.
    if (!m_currentList.contains(info)) m_currentList.append(info);
    const QByteArray mfr = d.sensor->manufacturerData();
    post([this, info, mfr] { emit deviceDiscovered(info.id, info.name, mfr); });
}

void SimulatedCentral::endDiscovery() {
    m_discovering = false;
    // Set before the signal is queued, so deviceList already gives the new result.
    m_lastList = m_currentList;
    const QList<BleDeviceInfo> list = m_lastList;
    post([this, list] { emit discoveryEnded(list); });
}

bool SimulatedCentral::discoverDevices(int ms) {
    if (!m_adapterOn || m_discovering) return false;
    m_discovering = true;
    m_discoveryEndMs = m_nowMs + std::max(1, ms);
    m_currentList.clear();
    // Each sensor's first report comes a little after the start, spread over its interval.
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        const int interval = std::max(1, m_devices[i].sensor->config().advertisingIntervalMs);
        // With an interval of 1000 ms the first three sensors report after 10, 107 and 204 ms.
        m_devices[i].nextAdvertisingMs =
            m_nowMs + 10 + static_cast<qint64>((i * 97) % static_cast<std::size_t>(interval));
    }
    return true;
}

void SimulatedCentral::cancelDiscovery() {
    if (m_discovering) {
        endDiscovery();
        return;
    }
    // With no discovery running the last list is sent again, so a caller waiting for
    // discoveryEnded still gets its answer.
    const QList<BleDeviceInfo> list = m_lastList;
    post([this, list] { emit discoveryEnded(list); });
}

// A failure leaves servicesKnown as it was: services found earlier outlast a lost link.
void SimulatedCentral::finishServices(Device& d, bool ok) {
    d.servicesPending = false;
    if (ok) d.servicesKnown = true;
    const BleDeviceId id = d.id;
    post([this, id, ok] { emit servicesDiscovered(id, ok); });
}

// Opens the link itself when needed, without a connected signal. A refusing sensor still makes
// this return true and answers with a failed servicesDiscovered, unlike connectDevice, which
// returns false.
bool SimulatedCentral::requestServices(const BleDeviceId& device) {
    Device* d = find(device);
    if (!d || !m_adapterOn) return false;
    if (d->servicesPending) return true; // joins the running discovery
    if (d->sensor->faults().refuseConnect) {
        post([this, device] { emit servicesDiscovered(device, false); });
        return true;
    }
    if (d->connected && d->servicesKnown) {
        post([this, device] { emit servicesDiscovered(device, true); });
        return true;
    }
    d->connected = true;
    d->servicesPending = true;
    d->servicesDueMs = m_nowMs + m_serviceDiscoveryMs;
    if (m_serviceDiscoveryMs <= 0) {
        // Done at once: on the next event delivery (or the next step of time, whichever comes
        // first), unless the link went meanwhile.
        const quint64 run = ++d->servicesRun;
        // Looks the device up again and compares the run. After request, disconnect and a second
        // request, the first answer finds run 1 against 2 and leaves the reply to the second.
        post([this, device, run] {
            Device* dev = find(device);
            if (dev && dev->servicesPending && dev->servicesRun == run) {
                dev->servicesPending = false;
                dev->servicesKnown = true;
                emit servicesDiscovered(device, true);
            }
        });
    }
    return true;
}

QList<BleService> SimulatedCentral::services(const BleDeviceId& device) const {
    const Device* d = find(device);
    if (!d || !d->servicesKnown) return {};
    QList<BleService> out{BleService{kGenericAttribute, {}}};
    if (!d->sensor->faults().noUartService)
        out.append(BleService{kUartService, {writeCharacteristic(device), notifyCharacteristic(device)}});
    return out;
}

bool SimulatedCentral::connectDevice(const BleDeviceId& device) {
    Device* d = find(device);
    if (!d || !m_adapterOn || d->sensor->faults().refuseConnect) return false;
    d->connected = true;
    post([this, device] { emit connected(device); });
    return true;
}

// The disconnected signal is queued before the failed answer to a pending service discovery.
// Notifications must be switched on again after reconnecting.
void SimulatedCentral::disconnectLink(Device& d) {
    d.connected = false;
    d.notifying = false;
    d.sensor->linkLost();
    const BleDeviceId id = d.id;
    post([this, id] { emit disconnected(id); });
    if (d.servicesPending) finishServices(d, false);
}

void SimulatedCentral::disconnectDevice(const BleDeviceId& device) {
    Device* d = find(device);
    if (d && d->connected) disconnectLink(*d);
}

void SimulatedCentral::dropLink(const BleDeviceId& device) {
    disconnectDevice(device);
}

bool SimulatedCentral::setNotify(const BleCharacteristic& c, bool on) {
    Device* d = find(c.device);
    if (!d || !d->connected || d->sensor->faults().noUartService || c != notifyCharacteristic(c.device))
        return false;
    d->notifying = on;
    return true;
}

// True means the bytes reached the sensor, not that it understood a command in them.
bool SimulatedCentral::writeValue(const BleCharacteristic& c, const QByteArray& value) {
    Device* d = find(c.device);
    if (!d || !d->connected || d->sensor->faults().noUartService || c != writeCharacteristic(c.device))
        return false;
    d->sensor->receive(value);
    return true;
}

} // namespace mirava
