#pragma once

#include "app/FileDialogSettings.h"
#include "app/Help.h"
#include "app/SettingsFile.h"
#include "app/Version.h"
#include "record/MeasurementRecord.h"
#include "session/SessionTypes.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QMimeData;
class QPrintDialog;
class QPrinter;
class QToolButton;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QStatusBar;
class QTabWidget;
class QTimer;

namespace mirava {

class AnchorLayout;
class BleCentral;
class CaptionPanel;
class Clock;
class MonitoringControls;
class DrawGrid;
class PaintBox;
class Prompts;
class Session;
class Subsystems;
class TForm2;
class TForm3;

/// The main window: a frame that creates the controls under their designer names, owns the record,
/// restores and writes back its bounds and display choices, and guards closing. It observes the
/// acquisition session: each session state is shown in one place (showSessionState), the upload
/// panel of a readout in another (showReadout).
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        /// Appended to the caption, e.g. "（デモ）" for the demonstration program; translated in
        /// context "TForm1".
        QString captionSuffix;
        /// The start directory; the process's current directory when empty.
        QString startDirectory;
        /// Runs once the windows and the subsystems exist, before the window is shown (the
        /// demonstration program adds its menu of simulated faults here).
        std::function<void(TForm1&)> whenAttached = nullptr;
        /// The user interface language asked for on the command line.
        QString language = QStringLiteral("ja");
    };

    /// programFilePath names the ini file (beside it, extension ".ini").
    TForm1(BleCentral& central, Prompts& prompts, const Clock& clock, const QString& programFilePath,
           const Options& options);
    TForm1(BleCentral& central, Prompts& prompts, const Clock& clock, const QString& programFilePath);
    ~TForm1() override;

    static constexpr int kMinOuterWidth = 1024;
    static constexpr int kMinOuterHeight = 600;
    static inline const QString kHelpFileName = help::kChmFileName;
    /// The key that marks an event during a measurement, as "イベント" does (app/EventMarkControls).
    static constexpr Qt::Key kEventKey = Qt::Key_F2;
    /// The program's version (the CMake project's), shown in the about box.
    static inline const QString kVersion = programVersion();

    // Handlers of the frame. FormCreate runs once, from the constructor; FormShow once, when the
    // window is first shown.
    void FormCreate();
    void FormShow();
    /// The outer size a resize to requested ends at: never below 1024 x 600.
    static QSize FormCanResize(QSize requested);
    /// True when the window may close; asks and saves as needed.
    bool FormCloseQuery();
    /// Asked before anything replaces the record (opening a file, a new measurement, a readout, a
    /// sensor check). When the record holds samples that were never saved, asks
    /// "保存されていない測定データがあります。保存しますか？": はい saves through the save dialog,
    /// いいえ gives the record up (its recovery journal goes), キャンセル keeps it. True when the
    /// caller may go on: nothing unsaved is left. Until the user has decided, the journal stays.
    bool mayReplaceRecord();
    /// Writes the bounds and the four display choices.
    void FormClose();
    void X1Click();
    void H2Click();
    void A1Click();

    /// Creates the subsystems and wires them to the controls, once the connection dialog exists.
    /// journalFolder: where the recovery journal is kept (empty: none).
    void attach(TForm3& dialog, const QString& journalFolder);
    Subsystems* subsystems() const { return m_subsystems.get(); }
    /// Watching the patient: baseline, change from baseline, alarm limits (its controls and state).
    MonitoringControls* monitoring() const { return m_monitoring; }
    /// The acquisition session, once attached.
    Session* session() const;

    // Handlers of the measure tab and the file menu; they ask the session.
    void ConnectButtonClick();
    /// The silence watch of a measurement, every second.
    void Timer1Timer();
    void UploadOkButtonClick();
    void S1Click();

    /// Shows a session state: the buttons, panels and menu items that depend on it.
    void showSessionState(SessionState state);
    /// Shows the upload panel's texts, progress and button.
    void showReadout(const ReadoutView& view);
    /// The session state last shown.
    SessionState sessionState() const { return m_sessionState; }

    /// The help menu's item in the menu bar: a program adds its own menus before it.
    QAction* helpMenuAction() const;

    /// The about box A1Click shows; it lives as long as this window.
    void setAboutBox(TForm2* box) { m_aboutBox = box; }

    const SettingsFile& settings() const { return m_settings; }
    const QString& IniFileName() const { return m_settings.fileName(); }
    const QString& startDirectory() const { return m_startDirectory; }
    const QString& dataFolder() const { return m_dataFolder; }
    const QString& language() const { return m_language; }
    /// The help file and the help pages, beside the program or in the installed data folder.
    HelpLocation helpLocation() const;
    Prompts& prompts() const { return m_prompts; }
    const Clock& clock() const { return m_clock; }
    /// True while a real-mode measurement (or sensor check) runs or is being stopped.
    bool measuring() const;

    /// Printer and its set-up dialog, made on first use (making them asks the print system).
    QPrinter& printer();
    QPrintDialog& printerSetupDialog();

    /// What the desktop can open the help with; tests put their own in.
    Desktop* desktop = nullptr;

    /// Opens a measurement file named on the command line or dropped on the window, by the rules
    /// of "開く(&O)": refused (false) while that item is disabled, during a measurement or a readout.
    bool openMeasurementFile(const QString& fileName);
    /// The measurement file a drag carries: exactly one local file ending in ".csv"; else empty.
    static QString droppedMeasurementFile(const QMimeData* data);

signals:
    /// The record is to be saved through the save dialog (the measurement file writer). Connected
    /// directly: the close guard and mayReplaceRecord look at the record's saved flag right after.
    void saveRequested();
    /// The user gave an unsaved record up; its saved flag is already set. Its recovery journal goes.
    void recordDiscarded();
    /// The display choices were restored from the settings file: the value panels follow them.
    void displayChoicesRestored();
    /// A measurement file is to be opened through "開く(&O)" (the file opener).
    void openFileRequested(const QString& fileName);
    /// Decoding stored a sample of channel ch during a measurement (watching follows it).
    void sampleStored(int ch);

public:
    MeasurementRecord record;
    BleCentral& BluetoothLE1;

    FileDialogSettings OpenDialog1;
    FileDialogSettings SaveDialog1;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    // The frame's own wiring connects the subsystems to the controls.
    friend class Subsystems;

    void createMenu();
    /// Gives every control its designer name as objectName.
    void nameControls();
    void createMeasureTab();
    void createDisplayChoices(AnchorLayout& anchors);
    void createValuePanels(AnchorLayout& anchors);
    void createGraphPanel(AnchorLayout& anchors);
    void createMonitorTab();
    /// Outer size minus client size; zero until the window manager has framed the window.
    QSize frameExtra() const;
    void setOuterSize(QSize outer);
    /// Follows a frame that arrives after the window was sized: keeps the outer size asked for
    /// and the outer minimum.
    void followFrame();

    // The controls; each carries its designer name as objectName (tests and tools find them by it).
    QMenuBar* m_menuBar = nullptr;         ///< MainMenu1
    QMenu* m_fileMenu = nullptr;           ///< F1
    QAction* m_openAction = nullptr;       ///< O1
    QAction* m_saveAction = nullptr;       ///< S1
    QAction* m_exportAction = nullptr;     ///< E1 "エクスポート" (SNIRF)
    QAction* m_analysisAction = nullptr;   ///< "解析" (figures of each segment, report)
    QAction* m_pictureAction = nullptr;    ///< G1 "画像として保存" (picture of the graph)
    QAction* m_printSetupAction = nullptr; ///< U1
    QAction* m_printAction = nullptr;      ///< P1
    QAction* m_exitAction = nullptr;       ///< X1
    QMenu* m_helpMenu = nullptr;           ///< H1
    QAction* m_helpAction = nullptr;       ///< H2
    QAction* m_aboutAction = nullptr;      ///< A1

    QTabWidget* m_pages = nullptr;   ///< PageControl1
    QWidget* m_measureTab = nullptr; ///< TabSheet1
    QWidget* m_monitorTab = nullptr; ///< TabSheet2

    QPushButton* m_connectButton = nullptr; ///< ConnectButton
    QPushButton* m_eventButton = nullptr;   ///< EventButton
    QToolButton* m_eventMenuButton = nullptr; ///< EventMenuButton: named events and their settings
    QGroupBox* m_averageGroup = nullptr;    ///< GroupBox1
    QComboBox* m_averageBox = nullptr;      ///< AveComboBox
    QGroupBox* m_scaleGroup = nullptr;      ///< GroupBox2
    QComboBox* m_scaleBox = nullptr;        ///< AmpComboBox
    QGroupBox* m_dataGroup = nullptr;       ///< GroupBox3
    QComboBox* m_dataBox = nullptr;         ///< DataComboBox
    QGroupBox* m_motionGroup = nullptr;     ///< GroupBox4
    QComboBox* m_motionBox = nullptr;       ///< SensorComboBox
    QGroupBox* m_channelGroup = nullptr;    ///< GroupBox5
    QPushButton* m_channelButton = nullptr; ///< CHselButton
    QLabel* m_infoLabel1 = nullptr;         ///< Info1Label
    QLabel* m_infoLabel2 = nullptr;         ///< Info2Label

    QLabel* m_saturationName = nullptr;         ///< Data1NameLabel
    CaptionPanel* m_saturationPanel1 = nullptr; ///< Data1Panel
    CaptionPanel* m_saturationPanel2 = nullptr; ///< Data12Panel
    QLabel* m_hemoglobinName = nullptr;         ///< Data2NameLabel
    CaptionPanel* m_hemoglobinPanel1 = nullptr; ///< Data2Panel
    CaptionPanel* m_hemoglobinPanel2 = nullptr; ///< Data22Panel
    CaptionPanel* m_batteryPanel1 = nullptr;    ///< BattPanel1
    CaptionPanel* m_batteryPanel2 = nullptr;    ///< BattPanel2
    MonitoringControls* m_monitoring = nullptr;

    QFrame* m_graphBox = nullptr;              ///< Panel1
    PaintBox* m_graph = nullptr;               ///< PaintBox1
    QScrollBar* m_graphScrollBar = nullptr;    ///< ScrollBar1
    CaptionPanel* m_messagePanel = nullptr;    ///< MsgPanel
    QFrame* m_readoutPanel = nullptr;          ///< UploadPanel
    QLabel* m_readoutHeadline = nullptr;       ///< UploadLabel1
    QLabel* m_readoutProgressText = nullptr;   ///< UploadLabel2
    QLabel* m_readoutWritten = nullptr;        ///< UploadLabel3
    QProgressBar* m_readoutProgress = nullptr; ///< UploadProgressBar
    QPushButton* m_readoutButton = nullptr;    ///< UploadOkButton
    QLabel* m_timeLabel = nullptr;             ///< TimeLabel

    DrawGrid* m_monitorGrid = nullptr;     ///< DrawGrid1
    QPushButton* m_hideButton = nullptr;   ///< HideButton
    QPushButton* m_unhideButton = nullptr; ///< HideCancelButton

    QStatusBar* m_statusBar = nullptr; ///< StatusBar1
    QTimer* m_silenceTimer = nullptr;  ///< Timer1
    QTimer* m_scanTimer = nullptr;     ///< Timer2

    Prompts& m_prompts;
    const Clock& m_clock;
    SettingsFile m_settings;
    QString m_startDirectory;
    QString m_dataFolder;
    QString m_programDir;
    QString m_language;
    bool m_shown = false;
    SessionState m_sessionState = SessionState::Idle;
    QSize m_frameExtra{0, 0};
    QSize m_askedOuterSize;
    std::unique_ptr<QPrinter> m_printer;
    QPrintDialog* m_printerSetupDialog = nullptr;
    TForm2* m_aboutBox = nullptr;
    std::unique_ptr<Subsystems> m_subsystems;
    SystemDesktop m_systemDesktop;
};

} // namespace mirava
