#include "remote/EventDoor.h"

#include "record/Clock.h"
#include "record/MeasurementRecord.h"
#include "session/Session.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpServer>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mirava {

namespace {

std::string_view stateName(SessionState s) {
    switch (s) {
    case SessionState::Idle: return "idle";
    case SessionState::Scanning: return "scanning";
    case SessionState::Starting: return "starting";
    case SessionState::Measuring: return "measuring";
    case SessionState::SensorCheck: return "sensor_check";
    case SessionState::Stopping: return "stopping";
    case SessionState::Setting: return "setting";
    case SessionState::ReadingOut: return "reading_out";
    case SessionState::ReadoutFinished: return "readout_finished";
    }
    return "idle";
}

// Bytes taken from a client's socket at once; the next are taken once these are answered.
constexpr std::size_t kReadChunk = 4096;

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

} // namespace

/// Listens as QTcpServer does, and hands each accepted socket over as it is.
class EventDoor::Listener : public QTcpServer {
public:
    Listener(EventDoor& door) : QTcpServer(&door), m_door(door) {}

protected:
    void incomingConnection(qintptr descriptor) override { m_door.accept(descriptor); }

private:
    EventDoor& m_door;
};

/// One connection. Its notifiers are the door's children, taken away (disabled, deleted later)
/// before the socket is closed.
struct EventDoor::Client {
    int fd = -1;
    QSocketNotifier* readable = nullptr;
    QSocketNotifier* writable = nullptr;
    door::LineAssembler lines;
    door::FloodGate gate;
    std::string inbox;  ///< received, not yet answered (at most kReadChunk bytes)
    std::string outbox; ///< replies not yet taken by the socket
    std::int64_t lastActivityMs = 0;
    bool endOfRequests = false; ///< the client finished sending
};

EventDoor::EventDoor(Session& session, const MeasurementRecord& record, const Clock& clock, QObject* parent)
    : QObject(parent), m_session(session), m_record(record), m_clock(clock), m_server(new Listener(*this)) {
    m_steady.start();
    m_nowMs = [this] { return m_steady.elapsed(); };
    m_idleWatch.setInterval(1000);
    connect(&m_idleWatch, &QTimer::timeout, this, &EventDoor::closeIdleClients);
}

EventDoor::~EventDoor() { close(); }

bool EventDoor::open(quint16 port) {
    close();
    // The loopback address only: no other computer can reach the door.
    return m_server->listen(QHostAddress::LocalHost, port);
}

void EventDoor::close() {
    m_server->close();
    while (!m_clients.empty())
        drop(*m_clients.back());
}

bool EventDoor::isOpen() const { return m_server->isListening(); }
quint16 EventDoor::port() const { return m_server->serverPort(); }
QString EventDoor::errorString() const { return m_server->errorString(); }

void EventDoor::accept(qintptr descriptor) {
    const int fd = static_cast<int>(descriptor);
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
        !QHostAddress(reinterpret_cast<const sockaddr*>(&peer)).isLoopback()) {
        ::close(fd);
        ++m_refused;
        emit refused(m_refused);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    closeIdleClients();
    if (static_cast<int>(m_clients.size()) >= kMaxClients) {
        // The newcomer takes the place of the client that has been idle the longest.
        const auto longest = std::min_element(m_clients.begin(), m_clients.end(), [](const auto& a, const auto& b) {
            return a->lastActivityMs < b->lastActivityMs;
        });
        drop(**longest, "ERR closed for a new client\n");
    }
    auto client = std::make_unique<Client>();
    Client* c = client.get();
    c->fd = fd;
    c->lastActivityMs = m_nowMs();
    c->readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    c->writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    c->writable->setEnabled(false);
    connect(c->readable, &QSocketNotifier::activated, this, [this, c] { readFrom(*c); });
    connect(c->writable, &QSocketNotifier::activated, this, [this, c] {
        if (send(*c)) serve(*c);
    });
    m_clients.push_back(std::move(client));
    if (!m_idleWatch.isActive()) m_idleWatch.start();
}

void EventDoor::readFrom(Client& c) {
    // Nothing more is read before what came is answered.
    if (!c.inbox.empty() || c.endOfRequests) {
        c.readable->setEnabled(false);
        return;
    }
    char buf[kReadChunk];
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n < 0) {
        if (wouldBlock(errno) || errno == EINTR) return;
        drop(c);
        return;
    }
    if (n == 0) {
        c.endOfRequests = true;
    } else {
        c.inbox.assign(buf, static_cast<std::size_t>(n));
        c.lastActivityMs = m_nowMs();
    }
    serve(c);
}

bool EventDoor::serve(Client& c) {
    const int refusedBefore = m_refused;
    bool alive = true;
    do {
        // One line at a time, so that answering stops as soon as enough replies wait.
        std::size_t used = 0;
        while (used < c.inbox.size() && c.outbox.size() < kMaxPendingReply) {
            const std::size_t lineEnd = c.inbox.find('\n', used);
            const std::size_t end = lineEnd == std::string::npos ? c.inbox.size() : lineEnd + 1;
            c.lines.feed(
                std::string_view(c.inbox).substr(used, end - used),
                [&](std::string_view line) {
                    c.outbox += answer(line, c);
                    c.outbox += '\n';
                },
                [&] {
                    ++m_refused;
                    c.outbox += "ERR line too long\n";
                });
            used = end;
        }
        c.inbox.erase(0, used);
        alive = send(c);
    } while (alive && !c.inbox.empty() && c.outbox.size() < kMaxPendingReply);
    if (m_refused != refusedBefore) emit refused(m_refused);
    if (!alive) return false;
    if (c.endOfRequests && c.inbox.empty() && c.outbox.empty()) {
        // Every complete line the client sent is answered and its replies are with the system,
        // which delivers them before the end of the connection.
        drop(c);
        return false;
    }
    // Reading goes on once everything received is answered.
    c.readable->setEnabled(c.inbox.empty() && !c.endOfRequests);
    return true;
}

bool EventDoor::send(Client& c) {
    std::size_t sent = 0;
    while (sent < c.outbox.size()) {
        const ssize_t n = ::send(c.fd, c.outbox.data() + sent, c.outbox.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && wouldBlock(errno)) break;
        drop(c);
        return false;
    }
    if (sent > 0) {
        c.outbox.erase(0, sent);
        c.lastActivityMs = m_nowMs();
    }
    c.writable->setEnabled(!c.outbox.empty());
    return true;
}

std::string EventDoor::answer(std::string_view line, Client& c) {
    const door::Request request = door::parseLine(line);
    switch (request.kind) {
    case door::Request::Kind::Status: {
        const SessionState state = m_session.state();
        const bool live = state == SessionState::Measuring || state == SessionState::SensorCheck;
        return door::statusReply(stateName(state), live, m_record, m_clock.now());
    }
    case door::Request::Kind::Refused:
        ++m_refused;
        return "ERR " + std::string(request.error);
    case door::Request::Kind::Mark:
        break;
    }
    if (!c.gate.admit(m_nowMs())) {
        ++m_refused;
        return "ERR too many marks";
    }
    const EventMarkOutcome o = m_session.markNamedEvent(request.label, EventSource::Remote);
    switch (o.result) {
    case EventMarkOutcome::Result::Placed:
        ++m_marks;
        return door::okReply(o.index, m_record.intervalMs());
    case EventMarkOutcome::Result::NotMeasuring: return "ERR not measuring";
    case EventMarkOutcome::Result::BadLabel: return "ERR bad label";
    case EventMarkOutcome::Result::AlreadyNamed: return "ERR sample already named";
    case EventMarkOutcome::Result::ListFull: return "ERR event list full";
    }
    return "ERR";
}

void EventDoor::closeIdleClients() {
    const std::int64_t now = m_nowMs();
    for (std::size_t k = m_clients.size(); k-- > 0;)
        if (now - m_clients[k]->lastActivityMs >= kIdleMs) drop(*m_clients[k], "ERR idle timeout\n");
}

void EventDoor::drop(Client& c, std::string_view farewell) {
    const auto it = std::find_if(m_clients.begin(), m_clients.end(), [&c](const auto& p) { return p.get() == &c; });
    if (it == m_clients.end()) return;
    if (!farewell.empty() && c.outbox.empty())
        (void)::send(c.fd, farewell.data(), farewell.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // The notifiers let go of the socket before it is closed; they may be the sender right now.
    for (QSocketNotifier* n : {c.readable, c.writable}) {
        n->setEnabled(false);
        n->disconnect(this);
        n->deleteLater();
    }
    ::close(c.fd);
    m_clients.erase(it);
    if (m_clients.empty()) m_idleWatch.stop();
}

} // namespace mirava
