#pragma once

#include "link/ble/BleCentral.h"
#include "prompts/BusyCursor.h"
#include "session/SessionTypes.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mirava {

class Clock;
class DeviceScan;
class MeasurementFileWriter;
class PacketDecoder;
class RecoveryJournal;
class SensorLink;

/// The acquisition session: owns the program's run state and every change of it — the connection
/// scan, the three operations of the connection dialog, the silence watch and event marks of a
/// measurement, its stop with the save, the stored-data readout with its panel, and the recovery
/// journal of both. It knows no window: it is asked through its functions and tells through its
/// signals, which the windows observe.
class Session : public QObject {
    Q_OBJECT
public:
    /// linkWatch: the one-second timer of the silence watch (its owner's; the session starts and
    /// stops it).
    Session(MeasurementRecord& record, const Clock& clock, BleCentral& central, SensorLink& link,
            DeviceScan& scan, PacketDecoder& decoder, MeasurementFileWriter& writer, RecoveryJournal& journal,
            QTimer& linkWatch, QObject* parent = nullptr);

    SessionState state() const { return m_state; }
    /// A real-mode measurement (or sensor check) runs, or is being stopped.
    bool measuring() const;

    /// Asked before a measurement or a readout replaces the record: false keeps an unsaved record
    /// (the user cancelled). Without one, the record is replaced.
    void setReplaceGuard(std::function<bool()> guard) { m_replaceGuard = std::move(guard); }
    /// Where the recovery journal of a measurement or readout is kept; empty: no journal.
    void setJournalPath(const QString& path) { m_journalPath = path; }

    // --- measurement ---
    /// The connect button: a connection scan while nothing runs, the stop while measuring.
    void connectOrStop();
    /// The end of a connection scan: the sensors heard, one line each (already sorted).
    void offerSensors(const std::vector<std::string>& lines);
    /// The user's choice is asked before the record is replaced.
    bool mayReplaceRecord();
    /// One of the connection dialog's operations. The outcome is told by started() or startFailed(),
    /// from the event loop once the sensors' services are known (the state is Starting meanwhile);
    /// a measurement or readout the user declined to replace the record for tells nothing.
    void start(const StartRequest& request);
    /// Every second while a measurement runs: counts the silent seconds of each connected channel
    /// and marks a channel lost after more than ten.
    void watchLinks();
    /// Marks a user event at the newest sample.
    void markEvent();
    /// Marks a user event at the newest sample and names it (a label key, the button's label menu,
    /// the event door). Only while a measurement (not a sensor check) runs; a sample already named
    /// keeps its first label.
    EventMarkOutcome markNamedEvent(const std::string& label, EventSource source);

    // --- the record ---
    /// Saves the record through the save dialog; true when a file was written. Removes the journal
    /// once nothing is left unsaved.
    bool saveRecord();
    /// "保存(&S)": the same save as at a stop, for a record that holds unsaved samples while
    /// nothing runs.
    void saveOnRequest();
    /// The record holds unsaved samples and no measurement or readout runs.
    bool canSave() const;
    /// Tells whether the record can be saved now (saveableChanged).
    void refreshSaveAction();
    /// The user gave the unsaved record up: nothing is left to save and its journal goes.
    void discardRecord();
    /// Name of the file last written.
    QString lastFileName() const;
    /// Starts the journal of a real-mode measurement or a readout.
    void startJournal(bool readout);
    /// Closes the journal and deletes it when the record holds nothing unsaved.
    void endJournal();

    // --- readout ---
    /// Updates the panel and finishes the readout when due; called by decoding and by cancel.
    void readoutProgress();
    /// The panel's button: cancels a running readout, closes a finished one.
    void cancelOrCloseReadout();
    /// Every second while a readout runs: a sensor silent for longer than the silence watch allows
    /// (more than 10 ticks) ends the readout as a lost packet does, and what arrived is offered for
    /// saving.
    void readoutSilenceTick();

signals:
    void stateChanged(mirava::SessionState state);
    /// A connection scan ended with these sensors: the user picks from them.
    void sensorsFound(const QStringList& lines);
    /// A start succeeded. For the settings operation: the settings went out, the sensors are
    /// disconnected right after.
    void started(mirava::Operation operation);
    /// A start failed; whatever it connected is disconnected again.
    void startFailed(const mirava::StartFailure& failure);
    /// A connection scan begins or a measurement stops: the graph goes back to the scrolling view
    /// (no whole view, no looking back).
    void scrollingViewWanted();
    /// A measurement or readout is about to fill the record: the display starts over (nothing
    /// selected).
    void acquisitionStarting();
    /// The record was reset for the new acquisition: the value panels follow it.
    void recordReset();
    /// A measurement ended.
    void measurementStopped();
    /// A readout's panel was closed.
    void readoutClosed();
    /// The record changed in a way the graph shows.
    void repaintRequested();
    /// A channel of the running measurement fell silent.
    void linkLost(int channel);
    /// The one-second watch of the links ran (the idle ticks are counted).
    void linksWatched();
    void readoutChanged(const mirava::ReadoutView& view);
    void saveableChanged(bool canSave);
    /// A text for the user (a message box).
    void information(const QString& text);
    /// The journal cannot be written (errno): crash protection is off. Told once per failure.
    void journalFailed(int error);

private:
    void setState(SessionState state);
    // The steps of a start: each sensor is looked up in the scan list and its services are
    // discovered, one sensor after the other; the discovery's answer comes from the event loop.
    void lookUpNextSensor();
    void servicesFound(const BleDeviceId& device, bool ok);
    void failStart(const StartFailure& failure);
    void finishStart();
    void beginMeasurement(const StartRequest& request, int channels);
    void beginReadout();
    void writeSettings(const StartRequest& request);
    void stop();
    /// The second step of a stop, once the events queued before it have run.
    void finishStop();
    void journalTick();

    void showReadout();
    /// Saves what arrived; true when a file was written ("へ出力" shown on the panel).
    bool saveReadout();
    void readoutFinished();

    MeasurementRecord& m_record;
    const Clock& m_clock;
    BleCentral& m_central;
    SensorLink& m_link;
    DeviceScan& m_scan;
    PacketDecoder& m_decoder;
    MeasurementFileWriter& m_writer;
    RecoveryJournal& m_journal;
    QTimer& m_linkWatch;

    SessionState m_state = SessionState::Idle;
    /// The start that runs its steps.
    StartRequest m_request;
    /// The devices of the connection scan the start looks its sensors up in.
    QList<BleDeviceInfo> m_devices;
    /// Index of the sensor being looked up.
    int m_step = 0;
    /// The device whose services are being discovered; empty when none.
    BleDeviceId m_awaiting;
    /// The devices the running start connected (a discovery connects).
    std::vector<BleDeviceId> m_looked;
    /// The busy cursor of a stop.
    std::optional<BusyCursor> m_stopCursor;
    std::function<bool()> m_replaceGuard;
    QString m_journalPath;
    /// Hands the journal to the system every second and forces it to disk every ten.
    QTimer m_journalTimer;
    int m_journalTicks = 0;
    /// The busy cursor from a connection scan's start to its end.
    std::optional<BusyCursor> m_scanCursor;
    /// Seconds without a packet of a running readout.
    QTimer m_readoutWatch;
    ReadoutView m_view;
};

} // namespace mirava
