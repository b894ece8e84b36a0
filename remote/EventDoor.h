#pragma once

#include "events/EventDoorProtocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <vector>

class QTcpServer;
class QTcpSocket;

namespace mirava {

class MeasurementRecord;
class Session;

/// The event door: a TCP server on 127.0.0.1 only that lets programs on this computer mark named
/// events and ask the state (the line protocol of events/EventDoorProtocol.h). A mark goes to the
/// session, which places it at the newest sample as the event button does. Nothing a client sends
/// can open, write or name a file or change a setting. A client's replies wait in a bounded buffer:
/// a client that does not read them is dropped, so no client can make the window wait. Refused
/// lines (too long, not UTF-8, unknown, over the mark rate) are answered "ERR ..." and counted.
class EventDoor : public QObject {
    Q_OBJECT
public:
    /// Replies waiting for a client beyond this many bytes drop it.
    static constexpr qint64 kMaxPendingReply = 64 * 1024;
    static constexpr int kMaxClients = 16;

    EventDoor(Session& session, const MeasurementRecord& record, QObject* parent = nullptr);
    ~EventDoor() override;

    /// Listens on 127.0.0.1:port (closing what was open). False when the port cannot be taken
    /// (errorString() says why).
    bool open(quint16 port);
    /// Stops listening and drops every client.
    void close();
    bool isOpen() const;
    quint16 port() const;
    QString errorString() const;

    /// Lines refused so far.
    int refusedCount() const { return m_refused; }
    /// Marks placed so far.
    int markCount() const { return m_marks; }
    int clientCount() const { return static_cast<int>(m_clients.size()); }

signals:
    /// A client was refused something (the count so far).
    void refused(int count);

private:
    struct Client {
        QTcpSocket* socket = nullptr;
        door::LineAssembler lines;
    };
    void accept();
    void readFrom(QTcpSocket* socket);
    void reply(QTcpSocket* socket, const std::string& text);
    void refuse(QTcpSocket* socket, std::string_view reason);
    std::string answer(std::string_view line, QTcpSocket* socket);
    void drop(QTcpSocket* socket);

    Session& m_session;
    const MeasurementRecord& m_record;
    QTcpServer* m_server;
    std::vector<Client> m_clients;
    door::FloodGate m_gate;
    QElapsedTimer m_clock;
    int m_refused = 0;
    int m_marks = 0;
};

} // namespace mirava
