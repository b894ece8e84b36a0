#include "link/ble/QtBleCentral.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothLocalDevice>
#include <QLoggingCategory>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace mirava {

namespace {
Q_LOGGING_CATEGORY(lcBle, "mirava.ble")
}

/// One device's connection: the controller, the UART service object and where the link stands.
struct QtBleCentral::Link {
    enum class State { Down, Finding, Connecting, Services, Details, Ready };

    BleDeviceId id;
    State state = State::Down;
    QLowEnergyController* controller = nullptr;
    QLowEnergyService* uart = nullptr;
    /// Looks for the device again when BlueZ has forgotten it.
    QBluetoothDeviceDiscoveryAgent* finder = nullptr;
    bool searched = false;
    QTimer deadline;
    /// A connectDevice waits for this link: report connected when it is ready.
    bool reportConnect = false;
    /// connected was reported and disconnected not yet.
    bool reported = false;
    /// A requestServices waits for this link: answer servicesDiscovered when it is ready or down.
    bool requested = false;
    /// What the last successful discovery found.
    QList<BleService> services;
    /// What the running discovery has found so far.
    QList<BleService> found;
    QList<BleCharacteristic> uartCharacteristics;
};

QtBleCentral::QtBleCentral(QObject* parent) : BleCentral(parent) {}

QtBleCentral::~QtBleCentral() {
    // Controllers go first, without their signals: their slots refer to the links.
    for (auto& [id, l] : m_links) {
        dropFinder(*l);
        if (l->controller) {
            l->controller->disconnect();
            l->controller->disconnectFromDevice();
            delete l->controller;
            l->controller = nullptr;
        }
    }
    if (m_agent) {
        m_agent->disconnect();
        m_agent->stop();
    }
}

template <typename F> void QtBleCentral::post(F&& f) {
    QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::QueuedConnection);
}

bool QtBleCentral::adapterReady() {
    QBluetoothLocalDevice local;
    if (!local.isValid()) {
        m_lastError = QStringLiteral("No Bluetooth adapter found");
        return false;
    }
    if (local.hostMode() == QBluetoothLocalDevice::HostPoweredOff) {
        m_lastError = QStringLiteral("The Bluetooth adapter is powered off");
        return false;
    }
    return true;
}

QByteArray QtBleCentral::manufacturerField(const QBluetoothDeviceInfo& info) {
    const QList<quint16> ids = info.manufacturerIds();
    if (ids.isEmpty()) return {};
    const quint16 id = *std::min_element(ids.cbegin(), ids.cend());
    QByteArray field;
    field.append(static_cast<char>(id & 0xFF));
    field.append(static_cast<char>(id >> 8));
    field.append(info.manufacturerData(id));
    return field;
}

// ---------------------------------------------------------------- discovery

bool QtBleCentral::discoverDevices(int ms) {
    if (m_discovering) {
        m_lastError = QStringLiteral("A discovery is already running");
        return false;
    }
    if (!adapterReady()) return false;
    if (m_agent) {
        m_agent->disconnect();
        m_agent->deleteLater();
    }
    // A fresh agent each time: an adapter plugged in or switched on since the last scan is used.
    m_agent = new QBluetoothDeviceDiscoveryAgent(this);
    m_agent->setLowEnergyDiscoveryTimeout(std::max(1, ms));
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, &QtBleCentral::onReport);
    // BlueZ reports a device once and then only its changes; a new signal strength or new
    // manufacturer data means the device advertised again.
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this,
            [this](const QBluetoothDeviceInfo& info, QBluetoothDeviceInfo::Fields fields) {
                if (fields.testFlag(QBluetoothDeviceInfo::Field::RSSI) ||
                    fields.testFlag(QBluetoothDeviceInfo::Field::ManufacturerData))
                    onReport(info);
            });
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::finished, this, &QtBleCentral::finishDiscovery);
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::canceled, this, &QtBleCentral::finishDiscovery);
    connect(m_agent, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this,
            [this](QBluetoothDeviceDiscoveryAgent::Error) {
                m_lastError = m_agent->errorString();
                qCWarning(lcBle) << "discovery error:" << m_lastError;
                if (!m_starting) finishDiscovery();
            });

    m_current.clear();
    m_discovering = true;
    m_starting = true;
    m_agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    m_starting = false;
    if (m_agent->error() != QBluetoothDeviceDiscoveryAgent::NoError || !m_agent->isActive()) {
        m_lastError = m_agent->errorString();
        m_discovering = false;
        return false;
    }
    return true;
}

void QtBleCentral::onReport(const QBluetoothDeviceInfo& info) {
    if (!m_discovering) return;
    const BleDeviceId id = info.address().toString();
    m_known.insert(id, info);
    const auto it = std::find_if(m_current.begin(), m_current.end(),
                                 [&id](const BleDeviceInfo& d) { return d.id == id; });
    if (it == m_current.end())
        m_current.append({id, info.name()});
    else
        it->name = info.name();
    emit deviceDiscovered(id, info.name(), manufacturerField(info));
}

void QtBleCentral::finishDiscovery() {
    if (!m_discovering) return;
    m_discovering = false;
    m_lastList = m_current;
    emit discoveryEnded(m_lastList);
}

void QtBleCentral::cancelDiscovery() {
    if (m_discovering) {
        m_discovering = false;
        m_lastList = m_current;
        m_agent->stop();
    }
    const QList<BleDeviceInfo> list = m_lastList;
    post([this, list] { emit discoveryEnded(list); });
}

// ---------------------------------------------------------------- links

QtBleCentral::Link* QtBleCentral::linkOf(const BleDeviceId& device) {
    if (!m_known.contains(device)) {
        m_lastError = QStringLiteral("Unknown device %1").arg(device);
        return nullptr;
    }
    auto& l = m_links[device];
    if (!l) {
        l = std::make_unique<Link>();
        l->id = device;
        l->deadline.setSingleShot(true);
        Link* raw = l.get();
        connect(&l->deadline, &QTimer::timeout, this,
                [this, raw] { failLink(*raw, QStringLiteral("The device did not answer in time")); });
    }
    return l.get();
}

bool QtBleCentral::startLink(Link& l) {
    auto* c = QLowEnergyController::createCentral(m_known.value(l.id), this);
    if (!c) {
        m_lastError = QStringLiteral("Cannot create a connection to %1").arg(l.id);
        return false;
    }
    l.controller = c;
    l.uart = nullptr;
    l.state = Link::State::Connecting;
    Link* lp = &l;
    // Every slot checks that the controller is still this link's: a torn-down controller may still
    // deliver a late signal before it is deleted.
    connect(c, &QLowEnergyController::connected, this, [this, lp, c] {
        if (lp->controller == c) onControllerConnected(*lp);
    });
    connect(c, &QLowEnergyController::discoveryFinished, this, [this, lp, c] {
        if (lp->controller == c) onServicesDiscovered(*lp);
    });
    connect(c, &QLowEnergyController::errorOccurred, this, [this, lp, c](QLowEnergyController::Error e) {
        if (lp->controller != c) return;
        if (e == QLowEnergyController::UnknownRemoteDeviceError && lp->state == Link::State::Connecting &&
            !lp->searched && !m_discovering)
            findAgain(*lp);
        else
            failLink(*lp, c->errorString());
    });
    connect(c, &QLowEnergyController::disconnected, this, [this, lp, c] {
        if (lp->controller == c) failLink(*lp, QStringLiteral("The device disconnected"));
    });
    if (!l.deadline.isActive()) l.deadline.start(m_timeoutMs);
    c->connectToDevice();
    return true;
}

void QtBleCentral::findAgain(Link& l) {
    // BlueZ drops a device it heard in a scan some 30 s after the scan unless it is connected, so a
    // user who takes a while in the connection dialog would find the sensor "gone". It is most
    // likely still advertising: look for it once more, within the same deadline.
    l.searched = true;
    if (QLowEnergyController* c = std::exchange(l.controller, nullptr)) c->deleteLater();
    l.state = Link::State::Finding;
    auto* finder = new QBluetoothDeviceDiscoveryAgent(this);
    l.finder = finder;
    Link* lp = &l;
    finder->setLowEnergyDiscoveryTimeout(std::max(1, l.deadline.remainingTime()));
    connect(finder, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this,
            [this, lp, finder](const QBluetoothDeviceInfo& info) {
                if (lp->finder != finder || info.address().toString() != lp->id) return;
                m_known.insert(lp->id, info);
                dropFinder(*lp);
                if (!startLink(*lp)) failLink(*lp, m_lastError);
            });
    const auto notFound = [this, lp, finder] {
        if (lp->finder == finder) failLink(*lp, QStringLiteral("The device is out of reach"));
    };
    connect(finder, &QBluetoothDeviceDiscoveryAgent::finished, this, notFound);
    connect(finder, &QBluetoothDeviceDiscoveryAgent::canceled, this, notFound);
    connect(finder, &QBluetoothDeviceDiscoveryAgent::errorOccurred, this, notFound);
    finder->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
}

void QtBleCentral::dropFinder(Link& l) {
    if (QBluetoothDeviceDiscoveryAgent* f = std::exchange(l.finder, nullptr)) {
        f->disconnect(this);
        f->stop();
        f->deleteLater();
    }
}

void QtBleCentral::onControllerConnected(Link& l) {
    if (l.state != Link::State::Connecting) return;
    l.state = Link::State::Services;
    l.controller->discoverServices();
}

void QtBleCentral::onServicesDiscovered(Link& l) {
    if (l.state != Link::State::Services) return;
    l.found.clear();
    l.uartCharacteristics.clear();
    for (const QBluetoothUuid& uuid : l.controller->services())
        l.found.append(BleService{uuid, {}});
    if (!l.controller->services().contains(kUartService)) {
        // Not a sensor, or not one we can talk to: the caller sees no UART service.
        linkReady(l);
        return;
    }
    l.uart = l.controller->createServiceObject(kUartService, l.controller);
    if (!l.uart) {
        failLink(l, QStringLiteral("Cannot open the UART service"));
        return;
    }
    QLowEnergyService* s = l.uart;
    Link* lp = &l;
    connect(s, &QLowEnergyService::stateChanged, this, [this, lp, s](QLowEnergyService::ServiceState st) {
        if (lp->uart == s && st == QLowEnergyService::RemoteServiceDiscovered) onDetailsDiscovered(*lp);
    });
    connect(s, &QLowEnergyService::errorOccurred, this, [this, lp, s](QLowEnergyService::ServiceError e) {
        if (lp->uart != s) return;
        if (lp->state == Link::State::Details) {
            failLink(*lp, QStringLiteral("Reading the UART service failed (%1)").arg(int(e)));
            return;
        }
        // A failed write or descriptor write: the sensor protocol does not look at write results.
        m_lastError = QStringLiteral("GATT operation failed (%1)").arg(int(e));
        qCWarning(lcBle) << lp->id << m_lastError;
    });
    connect(s, &QLowEnergyService::characteristicChanged, this,
            [this, lp, s](const QLowEnergyCharacteristic& ch, const QByteArray& value) {
                if (lp->uart != s) return;
                for (const BleCharacteristic& c : lp->uartCharacteristics)
                    if (c.uuid == ch.uuid()) {
                        emit characteristicChanged(c, value, 0);
                        return;
                    }
            });
    l.state = Link::State::Details;
    s->discoverDetails();
}

void QtBleCentral::onDetailsDiscovered(Link& l) {
    if (l.state != Link::State::Details) return;
    const QList<QLowEnergyCharacteristic> chars = l.uart->characteristics();
    for (qsizetype i = 0; i < chars.size(); ++i)
        l.uartCharacteristics.append({l.id, kUartService, chars[i].uuid(), static_cast<int>(i + 1)});
    for (BleService& s : l.found)
        if (s.uuid == kUartService) s.characteristics = l.uartCharacteristics;
    linkReady(l);
}

void QtBleCentral::linkReady(Link& l) {
    l.state = Link::State::Ready;
    l.deadline.stop();
    l.services = l.found;
    if (l.reportConnect) {
        l.reportConnect = false;
        l.reported = true;
        emit connected(l.id);
    }
    settle(l);
}

void QtBleCentral::failLink(Link& l, const QString& why) {
    if (l.state == Link::State::Down) return;
    m_lastError = why;
    qCInfo(lcBle) << l.id << why;
    const bool wasAwaited = l.reported || l.reportConnect;
    teardown(l);
    if (wasAwaited) emit disconnected(l.id);
    settle(l);
}

void QtBleCentral::teardown(Link& l) {
    l.deadline.stop();
    dropFinder(l);
    l.searched = false;
    l.state = Link::State::Down;
    l.reported = false;
    l.reportConnect = false;
    l.uart = nullptr;
    if (QLowEnergyController* c = std::exchange(l.controller, nullptr)) {
        c->disconnectFromDevice();
        c->deleteLater();
    }
}

void QtBleCentral::settle(Link& l) {
    // The link is ready or down: that answers a service request. Queued, because this may run
    // inside a call (Qt can fail a connection inside the connect call itself).
    if (!std::exchange(l.requested, false)) return;
    const BleDeviceId device = l.id;
    const bool ok = l.state == Link::State::Ready;
    post([this, device, ok] { emit servicesDiscovered(device, ok); });
}

bool QtBleCentral::requestServices(const BleDeviceId& device) {
    Link* l = linkOf(device);
    if (!l) return false;
    if (l->state == Link::State::Ready) {
        post([this, device] { emit servicesDiscovered(device, true); });
        return true;
    }
    if (l->state == Link::State::Down) {
        if (!adapterReady()) return false;
        l->requested = true;
        if (!startLink(*l)) {
            l->requested = false;
            return false;
        }
        return true;
    }
    // The link is being made (for a connect or an earlier request): its end answers this too.
    l->requested = true;
    return true;
}

QList<BleService> QtBleCentral::services(const BleDeviceId& device) const {
    const auto it = m_links.find(device);
    return it == m_links.end() ? QList<BleService>{} : it->second->services;
}

bool QtBleCentral::connectDevice(const BleDeviceId& device) {
    Link* l = linkOf(device);
    if (!l) return false;
    if (l->state == Link::State::Ready) {
        l->reported = true;
        post([this, device] {
            const auto it = m_links.find(device);
            if (it != m_links.end() && it->second->state == Link::State::Ready) emit connected(device);
        });
        return true;
    }
    if (l->state == Link::State::Down && (!adapterReady() || !startLink(*l) || l->state == Link::State::Down))
        return false;
    l->reportConnect = true;
    return true;
}

void QtBleCentral::disconnectDevice(const BleDeviceId& device) {
    const auto it = m_links.find(device);
    if (it == m_links.end() || it->second->state == Link::State::Down) return;
    Link& l = *it->second;
    const bool wasAwaited = l.reported || l.reportConnect;
    teardown(l);
    settle(l);
    if (wasAwaited) post([this, device] { emit disconnected(device); });
}

QLowEnergyService* QtBleCentral::uartOf(const BleCharacteristic& c, QLowEnergyCharacteristic& out) {
    const auto it = m_links.find(c.device);
    if (it == m_links.end() || it->second->state != Link::State::Ready || !it->second->uart) {
        m_lastError = QStringLiteral("Not connected");
        return nullptr;
    }
    QLowEnergyService* uart = it->second->uart;
    if (c.service != kUartService || c.handle < 1) return nullptr;
    const QList<QLowEnergyCharacteristic> chars = uart->characteristics();
    if (c.handle > chars.size() || chars[c.handle - 1].uuid() != c.uuid) return nullptr;
    out = chars[c.handle - 1];
    return uart;
}

bool QtBleCentral::setNotify(const BleCharacteristic& c, bool on) {
    QLowEnergyCharacteristic ch;
    QLowEnergyService* uart = uartOf(c, ch);
    if (!uart) return false;
    const QLowEnergyDescriptor cccd = ch.clientCharacteristicConfiguration();
    if (!cccd.isValid()) {
        m_lastError = QStringLiteral("The characteristic cannot notify");
        return false;
    }
    uart->writeDescriptor(cccd, on ? QLowEnergyCharacteristic::CCCDEnableNotification
                                   : QLowEnergyCharacteristic::CCCDDisable);
    return true;
}

bool QtBleCentral::writeValue(const BleCharacteristic& c, const QByteArray& value) {
    QLowEnergyCharacteristic ch;
    QLowEnergyService* uart = uartOf(c, ch);
    if (!uart) return false;
    // With response wherever the sensor allows it: BlueZ then sends a value longer than the ATT
    // payload as a long write, so a 36-byte command arrives whole even at the smallest MTU. A write
    // without response longer than MTU - 3 would be refused.
    const auto mode = (ch.properties() & QLowEnergyCharacteristic::Write)
                          ? QLowEnergyService::WriteWithResponse
                          : QLowEnergyService::WriteWithoutResponse;
    uart->writeCharacteristic(ch, value, mode);
    return true;
}

} // namespace mirava
