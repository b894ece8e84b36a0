/*
 * Runs a connection scan, a sensor start, a real-mode measurement and its stop as one state
 * machine kept in m_state. A start works through its sensors one at a time: lookUpNextSensor asks
 * for a sensor's services, servicesFound takes the answer from the event loop and moves m_step on,
 * and finishStart branches to settings, measurement or readout once all are known. Stopping also
 * takes two steps, so that samples already queued still reach the record. The record's saved flag
 * ties saving to the recovery journal: it decides whether the journal is deleted or only closed
 * when an acquisition ends.
 */
#include "session/Session.h"

#include "events/EventLabels.h"
#include "files/MeasurementFileWriter.h"
#include "link/DeviceScan.h"
#include "link/SensorLink.h"
#include "prompts/BusyCursor.h"
#include "record/Clock.h"
#include "record/RecoveryJournal.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>

namespace mirava {

namespace {

// Counted in ticks of the 1000 ms journal timer: ticks 1 to 9 flush and tick 10 asks for a sync.
constexpr int kJournalSyncTicks = 10;

} // namespace

Session::Session(MeasurementRecord& record, const Clock& clock, BleCentral& central, SensorLink& link,
                 DeviceScan& scan, PacketDecoder& decoder, MeasurementFileWriter& writer,
                 RecoveryJournal& journal, QTimer& linkWatch, QObject* parent)
    : QObject(parent), m_record(record), m_clock(clock), m_central(central), m_link(link), m_scan(scan),
      m_decoder(decoder), m_writer(writer), m_journal(journal), m_linkWatch(linkWatch) {
    // Only the intervals are set here. The journal timer starts when a journal opens and the
    // readout watch when a readout begins.
    m_journalTimer.setInterval(1000);
    connect(&m_journalTimer, &QTimer::timeout, this, &Session::journalTick);
    m_readoutWatch.setInterval(1000);
    connect(&m_readoutWatch, &QTimer::timeout, this, &Session::readoutSilenceTick);
    connect(&central, &BleCentral::servicesDiscovered, this, &Session::servicesFound);
}

// Stopping counts as measuring, so canSave stays false until finishStop has gone back to Idle. A
// readout is not included; canSave excludes it through the record's readout flag.
bool Session::measuring() const {
    return m_state == SessionState::Measuring || m_state == SessionState::SensorCheck ||
           m_state == SessionState::Stopping;
}

// The member changes before the signal goes out, so a slot that asks state() sees the new state.
// Setting the current state again emits nothing.
void Session::setState(SessionState state) {
    if (state == m_state) return;
    m_state = state;
    emit stateChanged(state);
}

// In any state other than Idle, Measuring or SensorCheck the call does nothing, so a second click
// during Stopping cannot queue another finishStop.
void Session::connectOrStop() {
    if (m_state == SessionState::Measuring || m_state == SessionState::SensorCheck) {
        stop();
        return;
    }
    if (m_state != SessionState::Idle) return;
    MeasurementRecord& r = m_record;
    emit scrollingViewWanted();
    for (auto& l : r.link) {
        l.lost = false;
        l.gap = false;
    }
    // Set before the running check: a scan that is already under way is not restarted but serves
    // this request through the pending flag. The state and the busy cursor then last until
    // offerSensors, or are undone below when no scan can be started.
    m_scan.setConnectionScanPending(true);
    setState(SessionState::Scanning);
    m_scanCursor.emplace();
    if (m_scan.isRunning()) return;
    if (!m_scan.startScan()) {
        m_scan.setConnectionScanPending(false);
        m_scanCursor.reset();
        setState(SessionState::Idle);
    }
}

void Session::offerSensors(const std::vector<std::string>& lines) {
    m_scan.setConnectionScanPending(false);
    m_scanCursor.reset();
    // Back to Idle before sensorsFound is emitted, because start() refuses to run in any other
    // state and a slot may call it at once.
    setState(SessionState::Idle);
    QStringList offered;
    for (const std::string& line : lines)
        offered << QString::fromStdString(line);
    emit sensorsFound(offered);
}

bool Session::mayReplaceRecord() {
    return !m_replaceGuard || m_replaceGuard();
}

void Session::start(const StartRequest& request) {
    if (m_state != SessionState::Idle) return;
    // A settings operation skips the question because finishStart leaves for writeSettings before
    // it touches the record.
    if (request.operation != Operation::Settings && !mayReplaceRecord()) return;
    // The record stays exactly as it is until the sensors are found and something new is to fill
    // it: a settings operation or a failed start leave an unsaved record whole.
    if (request.sensors.empty() || m_scan.scanDeviceList().isEmpty()) {
        emit startFailed(StartFailure{0, StartFailure::Reason::NotFound});
        return;
    }
    // The request and the scan list are copied because the lookup stretches over several turns of
    // the event loop, in which the caller's request may be gone and the scan list may change.
    m_request = request;
    // Sensors beyond kMaxChannels are cut off, which keeps m_step a valid index into the link's
    // channels.
    if (m_request.sensors.size() > static_cast<std::size_t>(kMaxChannels))
        m_request.sensors.resize(kMaxChannels);
    m_devices = m_scan.scanDeviceList();
    m_step = 0;
    m_looked.clear();
    m_link.forgetStart();
    setState(SessionState::Starting);
    lookUpNextSensor();
}

// Handles the sensor at m_step and returns; the next step comes from servicesFound. With two
// sensors it runs for steps 0 and 1, and the third call finds m_step == 2 and finishes the start.
void Session::lookUpNextSensor() {
    if (m_step == static_cast<int>(m_request.sensors.size())) {
        finishStart();
        return;
    }
    const auto k = static_cast<std::size_t>(m_step);
    const QString number = m_request.sensors[k];
    const QString name = QString::fromLatin1(kNamePrefix) + number;
    ChannelLink& c = m_link.channels[k];
    c = ChannelLink{};
    auto it = std::find_if(m_devices.begin(), m_devices.end(),
                           [&](const BleDeviceInfo& d) { return d.name == name; });
    if (it == m_devices.end()) {
        failStart(StartFailure{m_step, StartFailure::Reason::NotFound});
        return;
    }
    c.longForm = m_scan.table().CheckFarmVersion(number.toStdString());
    c.device = it->id;
    // Finding a sensor's services connects it: whatever this start connected is let go again when
    // it fails, so the sensors advertise and are offered at the next scan.
    m_looked.push_back(c.device);
    // Noted before the request, so that servicesFound recognises the answer however early it
    // comes. A request that cannot be made clears it again.
    m_awaiting = c.device;
    if (!m_central.requestServices(c.device)) {
        m_awaiting.clear();
        failStart(StartFailure{m_step, StartFailure::Reason::DiscoveryFailed});
    }
}

// The connection to the central is permanent, so answers can also arrive outside a start or for
// another device. Only the awaited device during Starting is accepted, and clearing m_awaiting
// makes a repeated answer harmless to m_step.
void Session::servicesFound(const BleDeviceId& device, bool ok) {
    if (m_state != SessionState::Starting || m_awaiting.isEmpty() || device != m_awaiting) return;
    m_awaiting.clear();
    if (!ok) {
        failStart(StartFailure{m_step, StartFailure::Reason::DiscoveryFailed});
        return;
    }
    ChannelLink& c = m_link.channels[static_cast<std::size_t>(m_step)];
    // All three must be found: the service, its notify characteristic and its write
    // characteristic. Characteristics of other services are not looked at.
    bool haveService = false, haveNotify = false, haveWrite = false;
    for (const BleService& s : m_central.services(c.device)) {
        if (s.uuid != kUartService) continue;
        c.service = s.uuid;
        haveService = true;
        for (const BleCharacteristic& ch : s.characteristics) {
            if (ch.uuid == kUartNotify) {
                c.notify = ch;
                haveNotify = true;
            } else if (ch.uuid == kUartWrite) {
                c.write = ch;
                haveWrite = true;
            }
        }
    }
    if (!(haveService && haveNotify && haveWrite)) {
        failStart(StartFailure{m_step, StartFailure::Reason::NoUartService});
        return;
    }
    ++m_step;
    lookUpNextSensor();
}

// m_looked also holds the sensor that just failed, since it is added before its services are
// requested. The state is Idle before startFailed goes out, so a slot may start again directly.
void Session::failStart(const StartFailure& failure) {
    for (const BleDeviceId& device : m_looked)
        m_central.disconnectDevice(device);
    m_looked.clear();
    setState(SessionState::Idle);
    emit startFailed(failure);
}

void Session::finishStart() {
    // From here the connections belong to the operation, so the list of devices to let go on
    // failure is emptied without disconnecting them.
    m_looked.clear();
    const StartRequest request = m_request;
    const int channels = static_cast<int>(request.sensors.size());
    if (request.operation == Operation::Settings) {
        writeSettings(request);
        return;
    }

    // The record is replaced from here on.
    MeasurementRecord& r = m_record;
    // Channels beyond the chosen sensors get an empty number, so none is left over from the
    // previous record.
    for (int i = 0; i < kMaxChannels; ++i)
        r.channelDeviceNumber[static_cast<std::size_t>(i)] =
            i < channels ? request.sensors[static_cast<std::size_t>(i)].toStdString() : std::string();
    r.channelCount = channels;
    r.emphasised = 0;
    emit acquisitionStarting();
    m_decoder.resetReceive();
    if (request.operation == Operation::Measure)
        beginMeasurement(request, channels);
    else
        beginReadout();
    refreshSaveAction();
    emit repaintRequested();
    emit started(request.operation);
}

void Session::beginMeasurement(const StartRequest& request, int channels) {
    MeasurementRecord& r = m_record;
    RealModeSettings s;
    s.channelCount = channels;
    s.sensorCheck = request.sensorCheck;
    s.rateIndex = request.rateIndex;
    s.accRangeIndex = request.accRangeIndex;
    s.gyrRangeIndex = request.gyrRangeIndex;
    // The request holds the thickness in tenths: 25 becomes 2.5 in the record, while SendStart
    // below is given the undivided value.
    s.thickness = {request.thickness[0] / 10.0, request.thickness[1] / 10.0};
    r.readout = false;
    r.resetForRealMode(s);
    emit recordReset();
    setState(r.sensorCheck ? SessionState::SensorCheck : SessionState::Measuring);
    // The decoder flag and the journal are ready before the start command goes out, so they are in
    // place when the first samples arrive. A sensor check gets no journal.
    m_decoder.measuring = true;
    if (!r.sensorCheck) startJournal(false);
    m_link.SendStart(request.thickness, request.autoOffMinutes);
    m_linkWatch.start();
}

void Session::writeSettings(const StartRequest& request) {
    setState(SessionState::Setting);
    const int channels = static_cast<int>(std::min<std::size_t>(request.sensors.size(), kMaxChannels));
    for (int ch = 0; ch < channels; ++ch) {
        MeasurementParameters p;
        p.rateIndex = request.rateIndex;
        p.thickness = request.thickness[static_cast<std::size_t>(ch)];
        p.accRangeIndex = request.accRangeIndex;
        p.gyrRangeIndex = request.gyrRangeIndex;
        p.autoOffMinutes = request.autoOffMinutes;
        m_link.SendSettings(ch, p);
    }
    emit started(Operation::Settings);
    for (int ch = 0; ch < channels; ++ch)
        m_link.Disconnect(ch);
    setState(SessionState::Idle);
}

// Decoding sets idleTicks back to 0 with each packet. At a count of 10 a channel still passes; at
// 11 it is marked lost and linkLost is emitted once, because the lost flag blocks repeats until
// packets return. The count stops at kMaxIdleTicks, so a long silence cannot overflow it.
void Session::watchLinks() {
    MeasurementRecord& r = m_record;
    for (int ch = 0; ch < r.channelCount; ++ch) {
        if (!m_link.channels[static_cast<std::size_t>(ch)].connected) continue;
        LinkCondition& l = r.link[static_cast<std::size_t>(ch)];
        if (l.idleTicks < kMaxIdleTicks) ++l.idleTicks;
        if (l.idleTicks <= 10) {
            l.lost = false;
        } else if (!l.lost) {
            l.lost = true;
            emit linkLost(ch);
        }
    }
    emit linksWatched();
}

void Session::markEvent() {
    MeasurementRecord& r = m_record;
    // The journal gets the event only if the count really changed, so that it does not record a
    // mark the record did not take.
    const int before = MeasurementRecord::eventCount(r.userEvents);
    r.markUserEvent();
    if (m_journal.isOpen() && MeasurementRecord::eventCount(r.userEvents) != before)
        m_journal.writeEvent(JournalEventList::User, r.recordLength);
}

EventMarkOutcome Session::markNamedEvent(const std::string& label, EventSource source) {
    MeasurementRecord& r = m_record;
    EventMarkOutcome out;
    out.index = r.recordLength;
    if (m_state != SessionState::Measuring || r.recordLength == 0) {
        out.result = EventMarkOutcome::Result::NotMeasuring;
        return out;
    }
    if (!isAcceptedEventLabel(label)) {
        out.result = EventMarkOutcome::Result::BadLabel;
        return out;
    }
    // Checked before markEvent, so a second label for the same sample is turned down without
    // touching the event list or the journal.
    if (findEventNote(r.userEventNotes, r.recordLength)) {
        out.result = EventMarkOutcome::Result::AlreadyNamed;
        return out;
    }
    markEvent();
    // Only a remote mark carries the clock time in milliseconds; other sources store 0.
    EventNote note{r.recordLength, label, source,
                   source == EventSource::Remote ? toMilliseconds(m_clock.now()) : 0};
    if (!addEventNote(r, note)) {
        out.result = EventMarkOutcome::Result::ListFull;
        return out;
    }
    if (m_journal.isOpen()) m_journal.writeEventLabel(note);
    emit repaintRequested();
    return out;
}

void Session::stop() {
    MeasurementRecord& r = m_record;
    emit scrollingViewWanted();
    // The silence watch ends before the idle counts are zeroed, so the wind-down is not counted as
    // silence.
    m_linkWatch.stop();
    setState(SessionState::Stopping);
    for (auto& l : r.link)
        l.idleTicks = 0;
    m_stopCursor.emplace();
    // The rest once the events that are already queued have run: the samples that arrived before
    // the click are kept, and the buttons show that the stop runs.
    QMetaObject::invokeMethod(this, &Session::finishStop, Qt::QueuedConnection);
}

void Session::finishStop() {
    MeasurementRecord& r = m_record;
    m_link.SendStop();
    // The sensors are disconnected: nothing that is still queued may change the record while it
    // is being saved.
    m_decoder.measuring = false;

    // Only a measurement with samples becomes unsaved here, and its serial numbers are built
    // before the save below. A sensor check or an empty measurement leaves the saved flag as it
    // was.
    if (!r.sensorCheck && r.recordLength > 0) {
        r.buildSerialNumbers();
        r.saved = false;
    }
    if (!r.saved && saveRecord()) {
        // The busy cursor goes before the message is emitted, so a message box is not shown under
        // it. The later reset covers the paths without a message and does nothing the second time.
        m_stopCursor.reset();
        emit information(QCoreApplication::translate("Session", "%1へ出力").arg(m_writer.lastFileName()));
    }
    // Comes after the save because the saved flag decides the journal's fate; saveRecord itself
    // leaves a journal alone while it is open.
    endJournal();

    emit measurementStopped();
    setState(SessionState::Idle);
    m_stopCursor.reset();
    // Must follow the return to Idle: canSave is false during Stopping, so an earlier call would
    // leave the save action disabled for an unsaved record.
    refreshSaveAction();
    emit repaintRequested();
}

bool Session::saveRecord() {
    const bool written = m_writer.Save();
    // A journal that is still being written belongs to a running acquisition; its end decides.
    if (m_record.saved && !m_journal.isOpen()) m_journal.remove();
    refreshSaveAction();
    return written;
}

bool Session::canSave() const {
    const MeasurementRecord& r = m_record;
    return !measuring() && !r.readout && r.recordLength > 0 && !r.saved;
}

void Session::refreshSaveAction() {
    emit saveableChanged(canSave());
}

void Session::saveOnRequest() {
    // The condition is tested again on the request itself, and a stale save action is corrected
    // instead of starting a save.
    if (!canSave()) {
        refreshSaveAction();
        return;
    }
    if (saveRecord())
        emit information(QCoreApplication::translate("Session", "%1へ出力").arg(m_writer.lastFileName()));
}

void Session::discardRecord() {
    // Marking the record saved without writing it makes canSave false. If the journal is still
    // open, endJournal removes it later because of the same flag.
    m_record.saved = true;
    if (!m_journal.isOpen()) m_journal.remove();
    refreshSaveAction();
}

QString Session::lastFileName() const {
    return m_writer.lastFileName();
}

// An empty path means no journal and no message. The settings are written first, ahead of any
// event, and the tick count restarts so that the first sync falls on the tenth tick. A failed open
// is reported but does not stop the acquisition.
void Session::startJournal(bool readout) {
    if (m_journalPath.isEmpty()) return;
    if (m_journal.open(m_journalPath.toStdString(), readout ? JournalKind::Readout : JournalKind::RealMode,
                       m_clock.now())) {
        m_journal.writeSettings(m_record);
        m_journalTicks = 0;
        m_journalTimer.start();
    } else {
        emit journalFailed(m_journal.error());
    }
}

// An unsaved record keeps its journal file, which is closed but not removed.
void Session::endJournal() {
    m_journalTimer.stop();
    if (m_record.saved)
        m_journal.remove();
    else
        m_journal.close();
}

void Session::journalTick() {
    if (!m_journal.isOpen() || m_journal.failed()) {
        // The timer stops before the failure is reported, so the same failure is not announced
        // again each second.
        m_journalTimer.stop();
        if (m_journal.failed()) emit journalFailed(m_journal.error());
        return;
    }
    if (++m_journalTicks % kJournalSyncTicks == 0)
        m_journal.requestSync();
    else
        m_journal.flush();
}

} // namespace mirava
