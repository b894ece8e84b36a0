/*
 * Carries commands out to the sensors and notifications in, channel by channel. A start or readout
 * asks for a connection and leaves its command in the channel's pending text; the connection
 * report later switches notifications on and sends it. Incoming bytes are matched to a channel and
 * decoded into the shared record, and whatever the decoder added there is copied to the journal if
 * one is open. The connected flag and m_started decide which channels react, so the order in which
 * they are set matters.
 */
#include "link/SensorLink.h"

#include "record/RecoveryJournal.h"

#include <algorithm>

namespace mirava {

SensorLink::SensorLink(BleCentral& central, MeasurementRecord& record, const Clock& clock,
                       PacketDecoder& decoder, QObject* parent)
    : QObject(parent), m_central(central), m_record(record), m_clock(clock), m_decoder(decoder) {
    connect(&central, &BleCentral::characteristicChanged, this, &SensorLink::BluetoothLE1CharacteristicRead);
    connect(&central, &BleCentral::connected, this, &SensorLink::BluetoothLE1Connect);
}

void SensorLink::SendCommand(int ch, std::string_view str, bool tsync) {
    // The clock is read at the moment of writing, so a time sync sent with a pending command
    // carries the time of the connection, not of its preparation.
    const std::vector<std::uint8_t> value = commandWriteValue(str, tsync, m_clock.now());
    if (value.empty()) return;
    const auto& c = channels[static_cast<std::size_t>(ch)];
    m_central.writeValue(c.write, QByteArray(reinterpret_cast<const char*>(value.data()),
                                             static_cast<qsizetype>(value.size())));
}

void SensorLink::EnableNotify(int ch, bool en) {
    const auto& c = channels[static_cast<std::size_t>(ch)];
    if (c.connected) m_central.setNotify(c.notify, en);
}

void SensorLink::forgetStart() {
    // With zero here the search in BluetoothLE1Connect has no channel to look at.
    m_started = 0;
}

bool SensorLink::SendStart(const std::array<int, kMaxChannels>& thick, int autoOffMinutes) {
    m_started = m_record.channelCount;
    // All connections are asked for before any command is prepared, so a refusal leaves every
    // pending command and idle count as it was. Filling pending afterwards is still in time,
    // because the connected event comes from the event loop and not from inside connectDevice.
    for (int ch = 0; ch < m_record.channelCount; ++ch)
        if (!m_central.connectDevice(channels[static_cast<std::size_t>(ch)].device)) return false;
    for (int ch = 0; ch < m_record.channelCount; ++ch) {
        auto& c = channels[static_cast<std::size_t>(ch)];
        MeasurementParameters p;
        p.rateIndex = m_record.rateIndex;
        p.thickness = thick[static_cast<std::size_t>(ch)];
        p.accRangeIndex = m_record.accRangeIndex;
        p.gyrRangeIndex = m_record.gyrRangeIndex;
        p.autoOffMinutes = autoOffMinutes;
        c.pending = pendingStartCommand(p, m_record.sensorCheck, c.longForm);
        m_record.link[static_cast<std::size_t>(ch)].idleTicks = 0;
    }
    return true;
}

void SensorLink::SendStop() {
    // The flags are copied first so that the plan covers all channels at once, before the loops
    // below change any of them.
    std::array<bool, kMaxChannels> connected{}, lost{};
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        connected[static_cast<std::size_t>(ch)] = channels[static_cast<std::size_t>(ch)].connected;
        lost[static_cast<std::size_t>(ch)] = m_record.link[static_cast<std::size_t>(ch)].lost;
    }
    const auto plan = stopPlan(m_record.channelCount, connected, lost);
    for (int ch = 0; ch < kMaxChannels; ++ch)
        if (plan[static_cast<std::size_t>(ch)].sendStop) {
            SendCommand(ch, kStopCommand, false);
            EnableNotify(ch, false);
        }
    // A separate pass, so each stop command is written before the first link is taken down. The
    // connected flag is cleared only here because EnableNotify above does nothing without it.
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        auto& c = channels[static_cast<std::size_t>(ch)];
        if (!plan[static_cast<std::size_t>(ch)].disconnect) continue;
        m_central.disconnectDevice(c.device);
        c.connected = false;
    }
}

void SensorLink::SendSettings(int ch, const MeasurementParameters& p) {
    auto& c = channels[static_cast<std::size_t>(ch)];
    if (!m_central.connectDevice(c.device)) return;
    // Set by hand because EnableNotify tests it, and a connection report reaches only channels
    // below m_started, which a settings operation does not change.
    c.connected = true;
    EnableNotify(ch, true);
    SendCommand(ch, settingsCommand(p, c.longForm), true);
}

bool SensorLink::SendGetLogStart() {
    m_started = 1;
    if (!m_central.connectDevice(channels[0].device)) return false;
    // Changed only once the connect was accepted, so a refused readout leaves the record's channel
    // count alone.
    m_record.channelCount = 1;
    channels[0].pending = std::string(kGetLogCommand);
    return true;
}

void SensorLink::SendGetLogCancel() {
    if (channels[0].connected) SendCommand(0, kGetLogCancelCommand, false);
}

void SensorLink::SendLogClear() {
    if (channels[0].connected) SendCommand(0, kLogClearCommand, false);
}

void SensorLink::Disconnect(int ch) {
    auto& c = channels[static_cast<std::size_t>(ch)];
    if (!c.connected) return;
    EnableNotify(ch, false);
    m_central.disconnectDevice(c.device);
    c.connected = false;
}

void SensorLink::BluetoothLE1Connect(const BleDeviceId& device) {
    for (int ch = 0; ch < m_started; ++ch) {
        auto& c = channels[static_cast<std::size_t>(ch)];
        if (c.device != device) continue;
        // Must precede EnableNotify, which ignores a channel that is not connected. The pending
        // text is kept after sending, so a later report for the same device sends it again.
        c.connected = true;
        EnableNotify(ch, true);
        SendCommand(ch, c.pending, true);
        return;
    }
}

void SensorLink::BluetoothLE1CharacteristicRead(const BleCharacteristic& c, const QByteArray& value, int status) {
    if (status != 0) return;
    int ch = 0;
    // The whole characteristic is compared, device included, since both sensors use the same
    // UUIDs. A late notification from a channel already marked as disconnected finds no match and
    // is dropped.
    while (ch < kMaxChannels &&
           !(channels[static_cast<std::size_t>(ch)].connected && channels[static_cast<std::size_t>(ch)].notify == c))
        ++ch;
    if (ch == kMaxChannels || c.uuid != kUartNotify) return;

    const auto k = static_cast<std::size_t>(ch);
    // The decoder writes straight into the record, so the counts taken before it runs are what
    // later tells new entries from old ones.
    const std::uint64_t arrivalsBefore = m_record.arrivalCount(ch);
    const int eventsBefore = MeasurementRecord::eventCount(m_record.sensorEvents[k]);
    const int storedBefore = m_record.storedCount;
    m_decoder.onNotification(
        ch, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(value.constData()),
                                          static_cast<std::size_t>(value.size())));
    if (m_journal && m_journal->isOpen()) journalNewEntries(ch, arrivalsBefore, eventsBefore, storedBefore);
}

void SensorLink::journalNewEntries(int ch, std::uint64_t arrivalsBefore, int sensorEventsBefore, int storedCountBefore) {
    const auto k = static_cast<std::size_t>(ch);
    if (m_record.storedCount != storedCountBefore) m_journal->writeSettings(m_record);
    const EventList& events = m_record.sensorEvents[k];
    const int eventsNow = MeasurementRecord::eventCount(events);
    for (int i = sensorEventsBefore; i < eventsNow; ++i)
        m_journal->writeEvent(ch == 0 ? JournalEventList::Sensor0 : JournalEventList::Sensor1,
                              events[static_cast<std::size_t>(i)]);
    // Every sample as it arrived, stored or not: a recovery hands them to the record in the same
    // order, which places them as it did (a notification holds far fewer than the record keeps).
    const std::uint64_t now = m_record.arrivalCount(ch);
    // Starts at the first new arrival, or at the oldest one still kept if that is later. With 120
    // arrivals before and 123 now, entries 120, 121 and 122 are written. The inner min stops the
    // unsigned subtraction from wrapping while fewer than kArrivalsKept have arrived.
    for (std::uint64_t i = std::max(arrivalsBefore, now - std::min<std::uint64_t>(now, MeasurementRecord::kArrivalsKept));
         i < now; ++i)
        m_journal->writeSample(ch, m_record.arrival(ch, i));
}

} // namespace mirava
