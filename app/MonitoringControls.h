#pragma once

#include "monitoring/Monitor.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace mirava {

class AlarmSettingsDialog;
class AnchorLayout;
class EpisodeListDialog;
class FitLabel;
class GraphDisplay;
class MeasurementRecord;
class SettingsFile;

/// Watching a patient in the main window: the baseline buttons (and F3), the alarm settings and the
/// episode list (the menu beside "警報設定"), the silence button with the time it has left and the
/// summary line under the graph, the change from baseline in a corner of each StO2 panel, and what
/// a crossed limit shows (the StO2 digits in the alarm colour, a message for every limit crossed in
/// a strip of its own above the graph, a band on the graph and on the whole view, the bell once per
/// episode). The watching itself is the Qt-free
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
    /// While it lasts the button shows the time left ("消音 1:45").
    void silenceClick();
    /// "アラーム一覧": the episode list beside the window (raised when it is open already).
    void episodeListClick();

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
    /// The episode list while it is open, else null.
    EpisodeListDialog* episodeList() const { return m_episodeList; }
    /// The message of every limit crossed now, most urgent first, the emphasised channel's first
    /// (live only); empty for none.
    QStringList alarmMessages() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The Δ texts, the summary, the digits' colours, the message line and the buttons' states.
    void refresh();
    /// Something drawn on the graph changed (a baseline, an episode): refresh and repaint in full.
    void changed();
    int episodeCount() const;
    void placeDeltaLabels();
    /// The episode list's lines again, when it is open.
    void refreshEpisodeList();
    /// Seconds of "消音" left, 0 when not silenced.
    double silenceLeft() const;

    QWidget& m_window;
    std::array<QLabel*, 2> m_sto2Panels;
    std::array<QLabel*, 2> m_delta{};
    QPushButton* m_baselineButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_alarmButton = nullptr;
    QToolButton* m_alarmMenuButton = nullptr;
    QPushButton* m_silenceButton = nullptr;
    FitLabel* m_summary = nullptr;
    FitLabel* m_alarmStrip = nullptr;
    AlarmSettingsDialog* m_dialog = nullptr;
    EpisodeListDialog* m_episodeList = nullptr;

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
    QString m_shownAlarms;
    long long m_shownSilence = -1; ///< whole seconds of "消音" shown, -1: none
    long long m_listedAt = -1;     ///< the tenth of a second the episode list was made for
    std::array<long long, 2 * kMaxChannels> m_shownFigures{};
};

} // namespace mirava
