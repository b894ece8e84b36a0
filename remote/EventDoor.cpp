#include "remote/EventDoor.h"

#include "record/MeasurementRecord.h"
#include "session/Session.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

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

} // namespace

EventDoor::EventDoor(Session& session, const MeasurementRecord& record, QObject* parent)
    : QObject(parent), m_session(session), m_record(record), m_server(new QTcpServer(this)) {
    m_clock.start();
    connect(m_server, &QTcpServer::newConnection, this, &EventDoor::accept);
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
        drop(m_clients.back().socket);
}

bool EventDoor::isOpen() const { return m_server->isListening(); }
quint16 EventDoor::port() const { return m_server->serverPort(); }
QString EventDoor::errorString() const { return m_server->errorString(); }

void EventDoor::accept() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        if (!socket->peerAddress().isLoopback() || static_cast<int>(m_clients.size()) >= kMaxClients) {
            if (socket->peerAddress().isLoopback()) socket->write("ERR too many clients\n");
            ++m_refused;
            emit refused(m_refused);
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        // What Qt reads ahead for a client is bounded too.
        socket->setReadBufferSize(16 * 1024);
        m_clients.push_back({socket, {}});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { drop(socket); });
    }
}

void EventDoor::readFrom(QTcpSocket* socket) {
    const auto it =
        std::find_if(m_clients.begin(), m_clients.end(), [socket](const Client& c) { return c.socket == socket; });
    if (it == m_clients.end()) return;
    const QByteArray bytes = socket->readAll();
    std::vector<std::string> replies;
    it->lines.feed(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
        [&](std::string_view line) { replies.push_back(answer(line, socket)); },
        [&] {
            ++m_refused;
            replies.emplace_back("ERR line too long");
        });
    if (replies.empty()) return;
    std::string out;
    for (const std::string& r : replies) {
        out += r;
        out += '\n';
    }
    if (m_refused > 0) emit refused(m_refused);
    reply(socket, out);
}

std::string EventDoor::answer(std::string_view line, QTcpSocket*) {
    const door::Request request = door::parseLine(line);
    switch (request.kind) {
    case door::Request::Kind::Status:
        return door::statusReply(stateName(m_session.state()), m_record);
    case door::Request::Kind::Refused:
        ++m_refused;
        return "ERR " + std::string(request.error);
    case door::Request::Kind::Mark:
        break;
    }
    if (!m_gate.admit(m_clock.elapsed())) {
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

void EventDoor::reply(QTcpSocket* socket, const std::string& text) {
    // A client that lets its replies pile up is dropped rather than buffered without end.
    if (socket->bytesToWrite() + static_cast<qint64>(text.size()) > kMaxPendingReply) {
        drop(socket);
        return;
    }
    socket->write(text.data(), static_cast<qint64>(text.size()));
}

void EventDoor::drop(QTcpSocket* socket) {
    const auto it =
        std::find_if(m_clients.begin(), m_clients.end(), [socket](const Client& c) { return c.socket == socket; });
    if (it == m_clients.end()) return;
    m_clients.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

} // namespace mirava
