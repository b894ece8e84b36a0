#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

/// A private "system" D-Bus with a mock BlueZ on it (python-dbusmock and our template), so that Qt
/// Bluetooth's real BlueZ code runs without Bluetooth hardware. The bus lives once per process
/// (Qt keeps its system-bus connection for the whole process); the mock is started per test with
/// its parameters and stopped after it. Every process started here is stopped by its own handle,
/// and dies with the test program if that is killed.
class MockBluez {
public:
    /// Why the mock cannot run on this machine; empty when it can.
    static QString unavailableReason();
    /// Starts the bus and points this process's system bus at it. Must come before anything
    /// touches Qt Bluetooth or the system bus. False with a reason when it could not.
    static bool startBus(QString* why);
    static void stopBus();

    MockBluez() = default;
    ~MockBluez();
    MockBluez(const MockBluez&) = delete;
    MockBluez& operator=(const MockBluez&) = delete;

    /// Starts the mock with the template's JSON parameters and waits until it owns org.bluez.
    bool start(const QJsonObject& params, QString* why);
    void stop();

    /// A notification of the device's UART TX characteristic; false while it is not notifying.
    bool notify(const QString& address, const QByteArray& value);
    struct Write {
        QString type; ///< "request" (with response) or "command" (without)
        QByteArray value;
    };
    /// Every write to the device's UART RX characteristic.
    QList<Write> writes(const QString& address);
    /// The device drops the link.
    void simulateDisconnect(const QString& address);
    /// BlueZ forgets the device (as after its temporary-device timeout).
    bool removeDevice(const QString& address);
    /// The device stops advertising and BlueZ forgets it.
    void vanish(const QString& address);
    /// Switches the adapter on or off (its Powered property).
    bool setPowered(bool on);
    /// The Connected property of the device as BlueZ has it.
    bool deviceConnected(const QString& address);

private:
    static QDBusConnection bus();
    static QString devicePath(const QString& address);
    bool ownsName();

    std::unique_ptr<QProcess> m_mock;
};
