#pragma once

#include "monitoring/Monitor.h"

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QWidget;

namespace mirava {

class AlarmSettingsDialog;
class AnchorLayout;
class FitLabel;
class GraphDisplay;
class MeasurementRecord;
class SettingsFile;

/// Watching a patient in the main window: the baseline buttons (and F3), the alarm settings, the
/// silence button and the summary line under the graph, the change from baseline in a corner of
/// each StO2 panel, and what a crossed limit shows (the StO2 digits and a message line in the alarm
/// colour, a band on the graph, the bell once per episode). The watching itself is the Qt-free
/// monitoring::Monitor, fed with each sample decoding stores and run over any record opened; this
/// class only shows its state and passes the user's requests on. Nothing here blocks anything else.
class MonitoringControls : public QObject {
    Q_OBJECT
public:
    /// The key of "ベースライン設定".
    static constexpr Qt::Key kBaselineKey = Qt::Key_F3;
    /// How long "消音" keeps the bell quiet, in seconds of the measurement.
    static constexpr int kSilenceSeconds = 120;

    /// Makes the controls: the buttons and summary line at the bottom of the measure tab (placed by
    /// its anchors), the change labels inside the two StO2 panels, F3 on the window.
    MonitoringControls(QWidget& window, QWidget& measureTab, AnchorLayout& anchors, QLabel& sto2Panel1,
                       QLabel& sto2Panel2);
    ~MonitoringControls() override;

    /// Connects to the record and the display; the alarm settings are read from the settings file,
    /// which keeps them. live: a real-mode measurement is running.
    void attach(MeasurementRecord& record, GraphDisplay& display, const SettingsFile& settings,
                std::function<bool()> live);

    /// Decoding stored a sample of channel ch during a measurement.
    void sampleStored(int ch);
    /// A measurement or readout starts filling the record: nothing watched, no baselines.
    void recordReset();
    /// The record was replaced whole (a file opened, a record recovered, a readout closed).
    void recordLoaded();
    /// The opened file's events file kept baselines: they are set again where they were.
    void restoreBaselines(const std::vector<::mirava::SidecarRow>& fileRows);

    /// "ベースライン設定": live, each channel's last 30 s; otherwise the 30 s up to the selected sample
    /// (the last sample when none is selected).
    void setBaselineClick();
    /// "ベースライン解除".
    void clearBaselineClick();
    /// "警報設定": the settings dialog, window-modal; its OK applies and remembers the settings.
    void alarmSettingsClick();
    /// New alarm settings: remembered in the settings file and the record watched again with them.
    void applySettings(const monitoring::AlarmSettings& settings);
    /// "消音": no bell for new episodes for the next two minutes of the measurement (again: sounds again).
    void silenceClick();

    /// Sounds the bell; QApplication::beep unless a test counts it.
    std::function<void()> bell;
    /// The help pages' folder in the user's language (F1 in the alarm settings shows their page).
    std::function<QString()> helpPages;

    const monitoring::Monitor& monitor() const { return m_monitor; }
    /// Baselines and alarm episodes of the record as rows of the events sidecar.
    std::vector<monitoring::SidecarRow> sidecarRows() const;
    bool silenced() const;
    /// The dialog while it is open (for tests), else null.
    AlarmSettingsDialog* dialog() const { return m_dialog; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The Δ texts, the summary, the digits' colours, the message line and the buttons' states.
    void refresh();
    /// Something drawn on the graph changed (a baseline, an episode): refresh and repaint in full.
    void changed();
    int episodeCount() const;
    void placeDeltaLabels();

    QWidget& m_window;
    std::array<QLabel*, 2> m_sto2Panels;
    std::array<QLabel*, 2> m_delta{};
    QPushButton* m_baselineButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_alarmButton = nullptr;
    QPushButton* m_silenceButton = nullptr;
    FitLabel* m_summary = nullptr;
    AlarmSettingsDialog* m_dialog = nullptr;

    MeasurementRecord* m_record = nullptr;
    GraphDisplay* m_display = nullptr;
    const SettingsFile* m_settings = nullptr;
    std::function<bool()> m_live;
    monitoring::Monitor m_monitor;
    int m_knownEpisodes = 0;
    double m_silencedUntil = -1.0; ///< seconds of the record; below 0: not silenced
    std::array<int, 2> m_shownDelta{};   ///< the whole percent shown, or kNoDelta
    std::array<bool, 2> m_shownAlarm{};
    QString m_shownSummary;
    std::array<long long, 2 * kMaxChannels> m_shownFigures{};
};

} // namespace mirava
