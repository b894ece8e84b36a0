#pragma once

#include "dialogs/MeasurementStarter.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

namespace mirava {

class DeviceScan;
class GraphDisplay;
class MeasurementFileWriter;
class PacketDecoder;
class Readout;
class RecoveryJournal;
class SensorLink;
class TForm1;
class TForm3;

/// Drives the main window through a measurement: the connection scan, Start in its three modes,
/// the silence watch, event marks and the stop with its save. Holds the main window's run state
/// in its controls (the connect button's Tag is 1 while a real-mode measurement runs).
class MeasurementControl : public QObject, public MeasurementStarter {
    Q_OBJECT
public:
    MeasurementControl(TForm1& form, TForm3& dialog, SensorLink& link, DeviceScan& scan, PacketDecoder& decoder,
                       GraphDisplay& display, MeasurementFileWriter& writer, RecoveryJournal& journal,
                       QObject* parent = nullptr);

    void setReadout(Readout* readout) { m_readout = readout; }
    /// Shows the connection dialog modally; tests replace it to answer the dialog.
    std::function<void()> showDialog;
    /// Where the recovery journal of a measurement or readout is kept; empty: no journal.
    QString journalPath;
    /// The journal cannot be written (errno): crash protection is off. Called once per failure.
    std::function<void(int error)> journalFailed;

    /// "接続" starts a connection scan, "切断" stops the measurement.
    void ConnectButtonClick();
    bool mayReplaceRecord() override;
    bool Start(int mode, std::uint32_t& status) override;
    void SendSettings(int ch) override;
    void Disconnect(int ch) override;
    void Timer1Timer();
    void EventButtonClick();

    /// The end of a connection scan: fills the dialog's list and shows it.
    void offerSensors(const std::vector<std::string>& lines);
    /// A connection scan is waiting for its end.
    bool connectScanPending() const { return m_connectScan; }
    /// Saves the record through the save dialog; true when a file was written. Removes the journal
    /// once nothing is left unsaved.
    bool saveRecord();
    /// "保存(&S)": the same save as at a stop, for a record that holds unsaved samples while
    /// nothing runs.
    void S1Click();
    /// The record holds unsaved samples and no measurement or readout runs.
    bool canSave() const;
    /// "保存(&S)" enabled exactly when canSave().
    void refreshSaveAction();
    /// The user gave the unsaved record up: nothing is left to save and its journal goes.
    void discardRecord();
    /// Name of the file last written.
    QString lastFileName() const;
    /// Starts the journal of a real-mode measurement or a readout.
    void startJournal(bool readout);
    /// Closes the journal and deletes it when the record holds nothing unsaved.
    void endJournal();

private:
    void stop();
    void journalTick();

    TForm1& m_form;
    TForm3& m_dialog;
    SensorLink& m_link;
    DeviceScan& m_scan;
    PacketDecoder& m_decoder;
    GraphDisplay& m_display;
    MeasurementFileWriter& m_writer;
    RecoveryJournal& m_journal;
    Readout* m_readout = nullptr;
    /// Hands the journal to the system every second and forces it to disk every ten.
    QTimer m_journalTimer;
    int m_journalTicks = 0;
    /// The connect button started the running scan; its end shows the dialog.
    bool m_connectScan = false;
};

} // namespace mirava
