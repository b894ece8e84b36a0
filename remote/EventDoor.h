#pragma once

#include "events/EventDoorProtocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace mirava {

class Clock;
class MeasurementRecord;
class Session;

/// The event door: a TCP server on 127.0.0.1 only that lets programs on this computer mark named
/// events and ask the state (the line protocol of events/EventDoorProtocol.h). A mark goes to the
/// session, which places it at the newest sample as the event button does. Nothing a client sends
/// can open, write or name a file or change a setting. Refused lines (too long, not UTF-8, unknown,
/// a bad label, over the client's mark budget) are answered "ERR ..." and counted.
///
/// Each client is served on its own non-blocking socket, so that the door decides what a client's
/// end of sending means: every complete line it sent before is answered, then the connection is
/// closed (a client that sends its request and shuts its side, `nc -q1` or `nc -N`, gets its reply).
/// No client can make the window wait or grow memory without end: a client's requests are read only
/// while fewer than kMaxPendingReply bytes of its replies wait (it is not dropped for that), a
/// connection on which nothing moved for kIdleMs is closed, and a newcomer beyond kMaxClients takes
/// the place of the client idle the longest.
class EventDoor : public QObject {
    Q_OBJECT
public:
    /// While this many bytes of replies wait for a client, its requests are left unread.
    static constexpr std::size_t kMaxPendingReply = 64 * 1024;
    static constexpr int kMaxClients = 16;
    /// A connection on which nothing was received or sent for this long is closed.
    static constexpr std::int64_t kIdleMs = 60'000;

    /// clock: the clock the record's samples are timed on (the age of a channel's latest sample).
    EventDoor(Session& session, const MeasurementRecord& record, const Clock& clock, QObject* parent = nullptr);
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

    /// The monotonic clock (ms) of idle times and mark budgets: a steady clock unless set here
    /// (tests run it on simulated time).
    void setMonotonicClock(std::function<std::int64_t()> nowMs) { m_nowMs = std::move(nowMs); }
    /// Closes the connections idle for kIdleMs (done every second while clients are connected).
    void closeIdleClients();

signals:
    /// A client was refused something (the count so far).
    void refused(int count);

private:
    struct Client;
    class Listener;
    void accept(qintptr descriptor);
    void readFrom(Client& c);
    /// Answers the client's received lines while few enough replies wait, sends, reads on or ends
    /// the connection. False when the client is gone.
    bool serve(Client& c);
    /// Sends what waits; false when the client is gone (a failed send drops it).
    bool send(Client& c);
    std::string answer(std::string_view line, Client& c);
    /// Ends a connection: `farewell` (a last line, when nothing else waits) is sent if the socket
    /// takes it at once.
    void drop(Client& c, std::string_view farewell = {});

    Session& m_session;
    const MeasurementRecord& m_record;
    const Clock& m_clock;
    Listener* m_server;
    std::vector<std::unique_ptr<Client>> m_clients;
    QTimer m_idleWatch;
    QElapsedTimer m_steady;
    std::function<std::int64_t()> m_nowMs;
    int m_refused = 0;
    int m_marks = 0;
};

} // namespace mirava
