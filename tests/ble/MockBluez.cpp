/*
 * Runs Qt Bluetooth against a simulated BlueZ: a private dbus-daemon, shared by the whole process,
 * and on it a Python mock that each MockBluez object starts and stops. startBus comes first, since
 * it sets the environment variable that leads both this process and the mock to the private bus.
 * start then waits until the mock owns org.bluez. After that the methods drive it with blocking
 * D-Bus calls, some through the mock's own interface and some through the BlueZ interfaces.
 */
#include "MockBluez.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

const QString kDbusDaemon = QStringLiteral("/usr/bin/dbus-daemon");
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kMockDir = QStringLiteral(MIRAVA_BLE_MOCK_DIR);

struct Bus {
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QProcess> daemon;
    QString address;
};

Bus& theBus() {
    static Bus bus;
    return bus;
}

// Children die with the test program, also when it is killed.
void dieWithParent(QProcess& p) {
    // Runs in the child between fork and exec, so it must be set before start(). The kernel counts
    // the forking thread as the parent: a process started from a short-lived thread ends with that
    // thread.
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Asks with SIGTERM and, after five seconds without an exit, kills; a stubborn process can hold
// the caller for about ten seconds.
void stopProcess(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}

} // namespace

QString MockBluez::unavailableReason() {
    if (!QFileInfo(kDbusDaemon).isExecutable())
        return QStringLiteral("dbus-daemon not found: install the Debian package dbus");
    if (!QFileInfo(kPython).isExecutable()) return QStringLiteral("/usr/bin/python3 not found");
    QProcess probe;
    // Importing the three modules in one run tests them together: a missing one gives a non-zero
    // exit code. waitForFinished is also false if python does not start or takes over 30 seconds.
    probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import dbusmock, dbus, gi")});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return QStringLiteral("python3-dbusmock (with python3-dbus and python3-gi) is not installed");
    return {};
}

bool MockBluez::startBus(QString* why) {
    Bus& b = theBus();
    if (b.daemon) return true;
    if (const QString reason = unavailableReason(); !reason.isEmpty()) {
        *why = reason;
        return false;
    }
    b.dir = std::make_unique<QTemporaryDir>();
    QFile in(kMockDir + QStringLiteral("/system-bus.conf"));
    QFile out(b.dir->filePath(QStringLiteral("bus.conf")));
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) {
        *why = QStringLiteral("cannot write the bus configuration");
        return false;
    }
    out.write(
        in.readAll().replace("@SOCKET@", b.dir->filePath(QStringLiteral("system_bus_socket")).toUtf8()));
    // Closed so that the whole configuration is written out before the daemon reads it.
    out.close();

    b.daemon = std::make_unique<QProcess>();
    dieWithParent(*b.daemon);
    // --nofork keeps the daemon a direct child, so that terminate() and the parent-death signal
    // reach it; the address comes on its standard output as one line.
    b.daemon->start(kDbusDaemon, {QStringLiteral("--config-file=") + out.fileName(),
                                  QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QDeadlineTimer deadline(15000);
    while (!b.daemon->canReadLine() && !deadline.hasExpired() && b.daemon->state() != QProcess::NotRunning)
        b.daemon->waitForReadyRead(100);
    // Empty if the daemon printed nothing in time, which the unix: check below turns into a
    // failure.
    b.address = QString::fromUtf8(b.daemon->readLine()).trimmed();
    if (!b.address.startsWith(QStringLiteral("unix:"))) {
        *why = QStringLiteral("dbus-daemon did not start: ") +
               QString::fromUtf8(b.daemon->readAllStandardError());
        stopBus();
        return false;
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", b.address.toUtf8());
    // Qt asks the owner of org.bluez for its version; the mock is python, so tell Qt directly.
    qputenv("BLUETOOTH_FORCE_DBUS_LE_VERSION", "5.66");
    return true;
}

void MockBluez::stopBus() {
    Bus& b = theBus();
    // The daemon goes first, since its socket and configuration lie in the directory removed after
    // it.
    if (b.daemon) stopProcess(*b.daemon);
    b.daemon.reset();
    b.dir.reset();
}

MockBluez::~MockBluez() {
    stop();
}

QDBusConnection MockBluez::bus() {
    return QDBusConnection::systemBus();
}

QString MockBluez::devicePath(const QString& address) {
    // Works on a copy, as replace changes the string in place: AA:BB ends in dev_AA_BB.
    return QStringLiteral("/org/bluez/hci0/dev_") +
           QString(address).replace(QLatin1Char(':'), QLatin1Char('_'));
}

// An error reply counts as not owned: start keeps waiting, and stop takes the name as free.
bool MockBluez::ownsName() {
    const QDBusReply<bool> r =
        bus().interface()->call(QStringLiteral("NameHasOwner"), QStringLiteral("org.bluez"));
    return r.isValid() && r.value();
}

bool MockBluez::start(const QJsonObject& params, QString* why) {
    stop();
    m_mock = std::make_unique<QProcess>();
    dieWithParent(*m_mock);
    // Python writes its tracebacks to standard error; merged, they end up in the reason given on
    // failure.
    m_mock->setProcessChannelMode(QProcess::MergedChannels);
    m_mock->start(kPython, {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                            QStringLiteral("--template"), kMockDir + QStringLiteral("/bluez_sensor.py"),
                            QStringLiteral("-p"),
                            QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact))});
    QDeadlineTimer deadline(30000);
    while (!ownsName()) {
        if (m_mock->state() == QProcess::NotRunning || deadline.hasExpired()) {
            *why = QStringLiteral("the mock BlueZ did not start: ") + QString::fromUtf8(m_mock->readAll());
            stop();
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

void MockBluez::stop() {
    if (!m_mock) return;
    stopProcess(*m_mock);
    m_mock.reset();
    // The next mock must not find the name still taken.
    QDeadlineTimer deadline(10000);
    while (ownsName() && !deadline.hasExpired())
        QThread::msleep(20);
}

bool MockBluez::notify(const QString& address, const QByteArray& value) {
    QDBusInterface mock(QStringLiteral("org.bluez"), QStringLiteral("/"), QStringLiteral("org.bluez.Mock"),
                        bus());
    const QDBusMessage r = mock.call(QStringLiteral("Notify"), address, value);
    return r.type() == QDBusMessage::ReplyMessage;
}

QList<MockBluez::Write> MockBluez::writes(const QString& address) {
    QDBusInterface mock(QStringLiteral("org.bluez"), QStringLiteral("/"), QStringLiteral("org.bluez.Mock"),
                        bus());
    const QDBusMessage r = mock.call(QStringLiteral("GetWrites"), address);
    QList<Write> out;
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return out;
    // Each entry is a structure of time, type and value; time is read only to get to the fields
    // behind it. A failed call has already returned an empty list, the same as no writes.
    const QDBusArgument arg = r.arguments().at(0).value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        double time = 0;
        Write w;
        arg.beginStructure();
        arg >> time >> w.type >> w.value;
        arg.endStructure();
        out.append(w);
    }
    arg.endArray();
    return out;
}

void MockBluez::simulateDisconnect(const QString& address) {
    QDBusInterface mock(QStringLiteral("org.bluez"), QStringLiteral("/"), QStringLiteral("org.bluez.Mock"),
                        bus());
    mock.call(QStringLiteral("SimulateDisconnect"), address);
}

void MockBluez::vanish(const QString& address) {
    QDBusInterface mock(QStringLiteral("org.bluez"), QStringLiteral("/"), QStringLiteral("org.bluez.Mock"),
                        bus());
    mock.call(QStringLiteral("Vanish"), address);
}

bool MockBluez::removeDevice(const QString& address) {
    QDBusInterface adapter(QStringLiteral("org.bluez"), QStringLiteral("/org/bluez/hci0"),
                           QStringLiteral("org.bluez.Adapter1"), bus());
    // The path goes as QDBusObjectPath, since a plain QString would be sent as type s, not o, and
    // D-Bus signatures have to match.
    const QDBusMessage r = adapter.call(QStringLiteral("RemoveDevice"),
                                        QVariant::fromValue(QDBusObjectPath(devicePath(address))));
    return r.type() == QDBusMessage::ReplyMessage;
}

bool MockBluez::setPowered(bool on) {
    QDBusInterface props(QStringLiteral("org.bluez"), QStringLiteral("/org/bluez/hci0"),
                         QStringLiteral("org.freedesktop.DBus.Properties"), bus());
    // Set takes its value as a variant; without the QDBusVariant wrapper the bool would go out as
    // b instead of v.
    const QDBusMessage r = props.call(QStringLiteral("Set"), QStringLiteral("org.bluez.Adapter1"),
                                      QStringLiteral("Powered"), QVariant::fromValue(QDBusVariant(on)));
    return r.type() == QDBusMessage::ReplyMessage;
}

bool MockBluez::deviceConnected(const QString& address) {
    QDBusInterface props(QStringLiteral("org.bluez"), devicePath(address),
                         QStringLiteral("org.freedesktop.DBus.Properties"), bus());
    const QDBusReply<QDBusVariant> r =
        props.call(QStringLiteral("Get"), QStringLiteral("org.bluez.Device1"), QStringLiteral("Connected"));
    // Any error reply, as for a path that does not exist, reads as not connected.
    return r.isValid() && r.value().variant().toBool();
}
