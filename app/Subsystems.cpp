/*
 * Creates the working parts behind the main window, connects them to each other and to the
 * window's controls, and keeps them for the window's lifetime. Samples come in from the link
 * through the decoder, which calls back here; each is passed first to watching and then to the
 * display. The session's signals drive the windows, the title and the display, while buttons and
 * menu actions lead back to the session, the scan and the file classes. Opening a file and
 * recovering a journal both end in recordLoaded(), which brings the whole window in line with the
 * new record. Journals left by ended programs are offered by offerRecovery(), and closing()
 * removes the current one when the record is saved.
 */
#include "app/Subsystems.h"

#include "app/DocumentTitle.h"
#include "app/ScanCountdown.h"
#include "app/EventMarkControls.h"
#include "app/HelpWindow.h"
#include "remote/EventDoor.h"

#include "app/CaptionPanel.h"
#include "app/DrawGrid.h"
#include "app/MonitoringControls.h"
#include "app/PaintBox.h"
#include "app/TForm1.h"
#include "app/Version.h"
#include "dialogs/TForm3.h"
#include "display/DisplayControls.h"
#include "display/GraphDisplay.h"
#include "display/AnalysisWindow.h"
#include "files/RecordFiles.h"
#include "display/GraphPicture.h"
#include "display/WindowPrinter.h"
#include "files/MeasurementFileOpener.h"
#include "files/MeasurementFileWriter.h"
#include "fileformat/EventSidecar.h"
#include "monitoring/WatchingExport.h"
#include "files/SnirfExporter.h"
#include "app/LinkLossLabels.h"
#include "link/DeviceScan.h"
#include "link/MonitorCellPainter.h"
#include "link/SensorLink.h"
#include "prompts/Prompts.h"
#include "protocol/MonitorGrid.h"
#include "session/Session.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace mirava {

namespace {

// strerror() answers in the encoding of the locale, not necessarily UTF-8.
QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// Hands the display plain pointers to the form's own widgets, so the form has to outlive the
// display.
DisplayControls Subsystems::displayControls(TForm1& f) {
    DisplayControls c;
    c.PaintBox1 = f.m_graph;
    c.ScrollBar1 = f.m_graphScrollBar;
    c.AveComboBox = f.m_averageBox;
    c.AmpComboBox = f.m_scaleBox;
    c.DataComboBox = f.m_dataBox;
    c.SensorComboBox = f.m_motionBox;
    c.CHselButton = f.m_channelButton;
    c.Data1NameLabel = f.m_saturationName;
    c.Data1Panel = f.m_saturationPanel1;
    c.Data12Panel = f.m_saturationPanel2;
    c.Data2NameLabel = f.m_hemoglobinName;
    c.Data2Panel = f.m_hemoglobinPanel1;
    c.Data22Panel = f.m_hemoglobinPanel2;
    c.BattPanel1 = f.m_batteryPanel1;
    c.BattPanel2 = f.m_batteryPanel2;
    c.MsgPanel = f.m_messagePanel;
    c.UploadPanel = f.m_readoutPanel;
    c.TimeLabel = f.m_timeLabel;
    return c;
}

// The order of the steps matters, since each part takes references to parts made before it: the
// display before watching attaches to it, the link, scan and writer before the session, the
// session before the event door, and the door before the named events. The decoder receives this
// object while display and session are still null, and its callbacks use both, so no sample may
// arrive before the constructor is done.
Subsystems::Subsystems(TForm1& form, TForm3& dialog, const QString& journalFolder)
    : decoder(form.record, form.clock(), *this), m_form(form), m_dialog(dialog) {
    // Lambdas that capture f by reference refer to the form itself, not to this local name, so
    // they stay valid after the constructor returns.
    TForm1& f = m_form;
    display = std::make_unique<GraphDisplay>(f.record, displayControls(f), [&f] { return f.measuring(); });
    display->install();
    f.m_monitoring->attach(f.record, *display, f.settings(), [&f] { return f.measuring(); });
    linkLoss = new LinkLossLabels(f.record, *f.m_hemoglobinPanel1, *f.m_hemoglobinPanel2, *f.m_graph);
    link = std::make_unique<SensorLink>(f.BluetoothLE1, f.record, f.clock(), decoder);
    link->setJournal(&journal);
    writer = std::make_unique<MeasurementFileWriter>(f.record, f.prompts(), f.dataFolder());
    opener = std::make_unique<MeasurementFileOpener>(f.record, f.prompts(), f.dataFolder());
    document = std::make_unique<DocumentTitle>(f, f.record, f.windowTitle());
    // Asks the title object each time it is called, so the writer, the exporter and the picture
    // propose a name that fits the record of that moment.
    const auto suggestedName = [this] { return document->suggestedBaseName(); };
    writer->suggestedName = suggestedName;
    writer->saved = [this](const QString& path) { document->saved(path); };
    // What watching left in the record (baselines, alarm episodes, time below the low limit) goes
    // into the events file beside the CSV, placed at the file's lines.
    writer->addSidecarSource([&f](const MeasurementRecord& r) { return monitoring::fileRows(f.monitoring()->monitor(), r); });
    writer->addTotalsSource(
        [&f](const MeasurementRecord& r) { return monitoring::monitoringTotals(f.monitoring()->monitor(), r); });
    // recordLoaded() comes first because it also announces the new record to the monitoring
    // controls; the baselines from the events file are put back after that. The title takes the
    // file's name last.
    opener->setRecordLoaded([this, &f] {
        recordLoaded();
        // The baselines the events file kept show again, with their "Δ" figures.
        f.m_monitoring->restoreBaselines(opener->otherSidecarRows());
        document->opened(opener->fileName());
    });
    opener->setRecordCleared([this] { display->navigation.toScrollingView(); });
    opener->setMayReplace([&f] { return f.mayReplaceRecord(); });
    exporter = std::make_unique<SnirfExporter>(f.record, f.prompts(), f.dataFolder());
    exporter->suggestedName = suggestedName;
    exporter->extraTags = [&f] { return monitoring::exportTags(f.monitoring()->monitor(), f.record); };
    exporter->setRecordFiles([this] { return recordFiles(); });

    scan = std::make_unique<DeviceScan>(f.BluetoothLE1, *f.m_scanTimer);

    session = std::make_unique<Session>(f.record, f.clock(), f.BluetoothLE1, *link, *scan, decoder, *writer,
                                        journal, *f.m_silenceTimer);
    // The same question guards the opener above: both ways of replacing the record ask the form
    // first.
    session->setReplaceGuard([&f] { return f.mayReplaceRecord(); });
    // An empty folder name means running without a journal: no path is set, failures are not
    // connected, and offerRecovery() has nothing to search.
    if (!journalFolder.isEmpty()) {
        m_journalFolder = journalFolder;
        m_journalPath = QDir(journalFolder).filePath(QString::fromStdString(newJournalFileName()));
        // A folder that cannot be made is told at the recovery offer, once the window is up.
        if (const int error = prepareJournalFolder(journalFolder.toStdString()); error != 0)
            showJournalProblem(QStringLiteral("%1 (%2)").arg(journalFolder, errorText(error)));
        session->setJournalPath(m_journalPath);
        QObject::connect(session.get(), &Session::journalFailed, session.get(), [this](int error) {
            warnJournal(QStringLiteral("%1 (%2)").arg(m_journalPath, errorText(error)));
        });
    }
    wireSession();
    door = std::make_unique<EventDoor>(*session, f.record, f.clock());
    namedEvents = new EventMarkControls(f, *f.m_eventButton, *f.m_eventMenuButton, f.settings(), *session, f.record,
                                        *door, *f.m_statusBar);
    // F1 in a window of a feature shows that feature's help page.
    namedEvents->helpPages = [&f] { return HelpWindow::findPages(f.m_programDir, f.m_language); };
    f.m_monitoring->helpPages = namedEvents->helpPages;

    printer = std::make_unique<WindowPrinter>(f.centralWidget(), f.printer());
    picture = std::make_unique<GraphPicture>(*display, *f.m_graph, f.prompts(), f.dataFolder());
    picture->suggestedName = suggestedName;
    picture->recordFiles = [this] { return recordFiles(); };
    // Returns the path to print to, or an empty string when the user cancels or the choice is
    // refused. Without a suggestion, a record named "run1" and the data folder "/data" propose
    // "/data/run1.pdf".
    printer->chooseFile = [this, &f](const QString& suggested) {
        // Without a set-up file name: the record's name in the data folder.
        const QString base = document->suggestedBaseName();
        const QFileInfo info(suggested.isEmpty() ? QDir(f.dataFolder()).filePath(
                                                       (base.isEmpty() ? QStringLiteral("Mirava") : base) +
                                                       QStringLiteral(".pdf"))
                                                 : suggested);
        const QString name =
            f.prompts().chooseSaveFile({QCoreApplication::translate("Subsystems", "PDFファイルに印刷"),
                                        info.absolutePath(), info.fileName(),
                                        QCoreApplication::translate("Subsystems", "PDFファイル (*.pdf)")});
        // Refuses a target that would replace a file the record was read from or saved to. The
        // empty result then looks like a cancelled dialog to the printer.
        if (!name.isEmpty() && recordfiles::replaced(name, recordFiles())) {
            f.prompts().information(recordfiles::refusal() + QLatin1Char('\n') + QDir::toNativeSeparators(name));
            return QString();
        }
        return name;
    };

    // Direct: whoever asks for a save looks at the record's saved flag right after.
    QObject::connect(&f, &TForm1::saveRequested, session.get(), &Session::saveRecord, Qt::DirectConnection);
    QObject::connect(&f, &TForm1::recordDiscarded, session.get(), &Session::discardRecord,
                     Qt::DirectConnection);
    // Connected after discardRecord on purpose: slots run in the order they were connected, so the
    // title is refreshed once the session has dealt with the record.
    QObject::connect(&f, &TForm1::recordDiscarded, session.get(), [this] { document->refresh(); });
    scanCountdown = new ScanCountdown(*f.m_statusBar, f.clock(), DeviceScan::kScanMs);
    QObject::connect(session.get(), &Session::stateChanged, scanCountdown, &ScanCountdown::showSessionState);
    QObject::connect(session.get(), &Session::stateChanged, session.get(), [this](SessionState state) {
        // A sensor check is never saved: nothing of it is left unsaved.
        document->setAcquiring(state == SessionState::Measuring || state == SessionState::Stopping ||
                               state == SessionState::ReadingOut);
    });
    QObject::connect(session.get(), &Session::saveableChanged, session.get(), [this] { document->refresh(); });
    QObject::connect(session.get(), &Session::recordReset, session.get(), [this] { document->cleared(); });
    // No signal has fired yet, so the title needs this first refresh of its own.
    document->refresh();
    QObject::connect(&f, &TForm1::displayChoicesRestored, session.get(),
                     [this] { display->panels.SetDataPanel(); });
    QObject::connect(&f, &TForm1::openFileRequested, session.get(),
                     [this](const QString& fileName) { opener->O1Click(fileName); });
    QObject::connect(f.m_openAction, &QAction::triggered, session.get(), [this] { opener->O1Click(); });
    QObject::connect(f.m_printAction, &QAction::triggered, session.get(), [this] { print(); });
    // Tested again here because the action's enabled state is only brought up to date when the
    // file menu opens, and may be out of date by the time it is triggered.
    QObject::connect(f.m_exportAction, &QAction::triggered, session.get(), [this] {
        if (SnirfExporter::canExport(m_form.record, m_form.measuring())) exporter->E1Click();
    });
    // The same test as for the menu entry, made at the moment of the click.
    QObject::connect(f.m_pictureAction, &QAction::triggered, session.get(), [this] {
        if (!m_form.record.readout) picture->G1Click();
    });
    QObject::connect(f.m_analysisAction, &QAction::triggered, session.get(), [this] { showAnalysis(); });
    QObject::connect(f.m_fileMenu, &QMenu::aboutToShow, session.get(), [this] { fileMenuShown(); });
    QObject::connect(f.m_printSetupAction, &QAction::triggered, session.get(),
                     [this] { printer->U1Click(); });
    wireMonitor();
}

// Defined here, where the headers above make the types held by the unique_ptr members complete, as
// deleting them requires.
Subsystems::~Subsystems() = default;

// Connects the session in both directions: first what the windows, display and watching take from
// it, then what the user asks of it. The session, scan, display and document must exist already.
void Subsystems::wireSession() {
    TForm1& f = m_form;
    TForm3& d = m_dialog;
    Session* s = session.get();
    // Kept as a replaceable function, so that the dialog can be shown in another way, or not at
    // all when it is empty.
    showDialog = [&d] { d.exec(); };
    QObject::connect(scan.get(), &DeviceScan::sensorsOffered, s, &Session::offerSensors);

    // The windows observe the session.
    QObject::connect(s, &Session::stateChanged, &f, &TForm1::showSessionState);
    QObject::connect(s, &Session::stateChanged, &d, &TForm3::showSessionState);
    QObject::connect(s, &Session::readoutChanged, &f, &TForm1::showReadout);
    QObject::connect(s, &Session::saveableChanged, f.m_saveAction, &QAction::setEnabled);
    QObject::connect(s, &Session::information, &f,
                     [&f](const QString& text) { f.prompts().information(text); });
    // The lines go in before the dialog is shown, since exec() runs an event loop of its own and
    // returns only when the dialog closes.
    QObject::connect(s, &Session::sensorsFound, &d, [this, &d](const QStringList& lines) {
        d.setSensorLines(lines);
        if (showDialog) showDialog();
    });
    QObject::connect(s, &Session::started, &d, &TForm3::startSucceeded);
    QObject::connect(s, &Session::startFailed, &d, &TForm3::showStartFailure);
    // The display follows the record.
    QObject::connect(s, &Session::scrollingViewWanted, s, [this] { display->navigation.toScrollingView(); });
    // The channel button is reset before the view starts the measurement, so the new run does not
    // begin with the channel choice of the last one.
    QObject::connect(s, &Session::acquisitionStarting, s, [this] {
        display->options.resetChannelButton();
        display->navigation.startMeasurement();
    });
    QObject::connect(s, &Session::recordReset, s, [this] { display->panels.SetDataPanel(); });
    // Watching follows every stored sample (a direct call, nothing allocated) and each new record.
    QObject::connect(&f, &TForm1::sampleStored, f.m_monitoring, &MonitoringControls::sampleStored,
                     Qt::DirectConnection);
    QObject::connect(s, &Session::recordReset, f.m_monitoring, &MonitoringControls::recordReset);
    // Once a readout is closed its record is complete, so watching takes it as a whole, through
    // the same slot that recordLoaded() calls for an opened file.
    QObject::connect(s, &Session::readoutClosed, f.m_monitoring, &MonitoringControls::recordLoaded);
    QObject::connect(s, &Session::measurementStopped, s, [this] { display->navigation.stopMeasurement(); });
    QObject::connect(s, &Session::readoutClosed, s, [this] { display->navigation.setUpScrollBar(); });
    QObject::connect(s, &Session::repaintRequested, s, [this] { display->repaint(); });
    QObject::connect(s, &Session::linkLost, s, [this] { display->repaint(); });
    QObject::connect(s, &Session::linksWatched, s, [this, &f] { display->linkTick(f.clock().now()); });

    // The user asks through the windows.
    QObject::connect(&d, &TForm3::startRequested, s, &Session::start);
    QObject::connect(f.m_connectButton, &QPushButton::clicked, s, [&f] { f.ConnectButtonClick(); });
    QObject::connect(f.m_silenceTimer, &QTimer::timeout, s, [&f] { f.Timer1Timer(); });
    QObject::connect(f.m_readoutButton, &QPushButton::clicked, s, [&f] { f.UploadOkButtonClick(); });
    QObject::connect(f.m_saveAction, &QAction::triggered, s, [&f] { f.S1Click(); });
    // Ctrl+S works without the menu; the menu shows the state of the moment in any case.
    QObject::connect(f.m_fileMenu, &QMenu::aboutToShow, s, [s] { s->refreshSaveAction(); });
}

// Connects the page that lists the sensors heard. The grid holds no contents of its own: every
// cell is worked out from the scan's table while it is painted.
void Subsystems::wireMonitor() {
    TForm1& f = m_form;
    f.m_monitorGrid->onDrawCell = [this](QPainter& p, int col, int row, const QRect& rect, bool) {
        paintMonitorCell(p, rect, monitorCell(scan->table(), col, row));
    };
    // The grid never scrolls: row 1 stays the top row.
    QObject::connect(f.m_monitorGrid, &DrawGrid::topLeftChanged, scan.get(), [&f] {
        // The comparison ends the chain if setting the top row raises this signal again.
        if (f.m_monitorGrid->topRow() != kMonitorTopRow) f.m_monitorGrid->setTopRow(kMonitorTopRow);
    });
    QObject::connect(f.m_hideButton, &QPushButton::clicked, scan.get(),
                     [this, &f] { scan->HideButtonClick(f.m_monitorGrid->row()); });
    QObject::connect(f.m_unhideButton, &QPushButton::clicked, scan.get(),
                     [this] { scan->HideCancelButtonClick(); });
    QObject::connect(f.m_pages, &QTabWidget::currentChanged, scan.get(), [this, &f] {
        // The flag is set before the page change is handled, so the scan already knows which page
        // is in front.
        scan->setMonitorShown(f.m_pages->currentWidget() == f.m_monitorTab);
        scan->PageControl1Change();
    });
    // repaint() draws at once; the update() for gridChanged below waits for the event loop, where
    // several requests merge into one.
    QObject::connect(scan.get(), &DeviceScan::sensorHeard, f.m_monitorGrid,
                     [&f] { f.m_monitorGrid->repaint(); });
    QObject::connect(scan.get(), &DeviceScan::gridChanged, f.m_monitorGrid,
                     [&f] { f.m_monitorGrid->update(); });
    // Parks the selection on the last row, in column 0 or in the column it already has, then puts
    // the top row back in case selecting the last row moved it.
    QObject::connect(scan.get(), &DeviceScan::selectionParked, f.m_monitorGrid, [&f](bool toColumnZero) {
        f.m_monitorGrid->setSelection(toColumnZero ? 0 : f.m_monitorGrid->col(),
                                      f.m_monitorGrid->rowCount() - 1);
        f.m_monitorGrid->setTopRow(kMonitorTopRow);
    });
}

// Called by the decoder for each sample. Watching is connected directly to sampleStored, so it has
// finished with the sample before the display handles it. This runs at the rate of the data, so
// slow work added here holds up reception.
void Subsystems::sampleArrived(int ch, bool notificationEnds) {
    emit m_form.sampleStored(ch);
    display->sampleArrived(ch, notificationEnds);
}

// Channel 0 goes to the first label, any other number to the second.
void Subsystems::setInfoLabel(int ch, const std::string& text) {
    (ch == 0 ? m_form.m_infoLabel1 : m_form.m_infoLabel2)->setText(QString::fromStdString(text));
}

void Subsystems::hideMessagePanel() {
    m_form.m_messagePanel->hide();
}

void Subsystems::checkProgress() {
    session->readoutProgress();
}

// Brings the window in line with a record that was just replaced as a whole, by an opened file or
// a recovered journal. Expects the record to be filled already; an empty one is allowed.
void Subsystems::recordLoaded() {
    TForm1& f = m_form;
    MeasurementRecord& r = f.record;
    // Remembered so that the analysis window can later tell whether the record is still this one
    // or has been replaced by a new measurement.
    m_openedGeneration = r.generation;
    // A hidden analysis window is left alone, as showAnalysis() refreshes it before showing it
    // again.
    if (analysisWindow && analysisWindow->isVisible()) analysisWindow->refresh();
    r.emphasised = 0;
    display->options.resetChannelButton();
    if (r.recordLength > 0) {
        f.m_infoLabel1->setText(QString::fromStdString(r.infoLabelText(0)));
        // With a single channel the second label is emptied, or it would keep the text of the
        // record before.
        f.m_infoLabel2->setText(r.channelCount == 2 ? QString::fromStdString(r.infoLabelText(1)) : QString());
    } else {
        // A record without samples has no channels either; this is settled before the display
        // calls below look at the record.
        r.channelCount = 0;
        f.m_infoLabel1->clear();
        f.m_infoLabel2->clear();
    }
    display->navigation.fileOpened();
    r.sensorCheck = false;
    // Some of these may be hidden from an earlier state of the window. They are shown before
    // SetDataPanel() runs, so whatever that call sets on the panels is what stays.
    for (QWidget* w : std::initializer_list<QWidget*>{
             f.m_saturationPanel1, f.m_saturationName, f.m_hemoglobinPanel1, f.m_hemoglobinName,
             f.m_eventButton, f.m_averageGroup, f.m_scaleGroup, f.m_dataGroup, f.m_motionGroup,
             f.m_channelGroup, f.m_infoLabel1, f.m_infoLabel2})
        w->show();
    display->panels.SetDataPanel();
    f.m_monitoring->recordLoaded();
    session->refreshSaveAction();
    display->repaint();
}

// Only a failure is told; any other result, such as a cancelled dialog, passes in silence.
void Subsystems::print() {
    if (printer->P1Click() == WindowPrinter::Result::Failed)
        m_form.prompts().information(
            QCoreApplication::translate("Subsystems", "印刷できませんでした。プリンターを確認して下さい。"));
}

// Runs each time the file menu opens, which spares the rest of the code from updating these
// actions on every change of the record. Their slots repeat the tests for that reason.
void Subsystems::fileMenuShown() {
    m_form.m_exportAction->setEnabled(SnirfExporter::canExport(m_form.record, m_form.measuring()));
    // A readout draws no graph.
    m_form.m_pictureAction->setEnabled(!m_form.record.readout);
    m_form.m_analysisAction->setEnabled(SnirfExporter::canExport(m_form.record, m_form.measuring()));
}

// The files an export, picture or PDF must not overwrite: the one the record was opened from and
// the one it was saved to. Asked anew at each use, since both change with the record.
QStringList Subsystems::recordFiles() const {
    return {opener->fileOfRecord(), writer->fileOfRecord()};
}

// The window is created on first use and kept afterwards, with the form as its parent. The limits,
// the refresh and the raising below happen on every call, so a changed alarm setting takes effect
// when the user asks for the analysis again.
void Subsystems::showAnalysis() {
    TForm1& f = m_form;
    if (!analysisWindow) {
        analysisWindow = new AnalysisWindow(f.record, f.prompts(), f.dataFolder(), &f);
        analysisWindow->programVersion = programVersion();
        HelpWindow::addPageKey(*analysisWindow, f, QStringLiteral("analysis.html"), namedEvents->helpPages);
        analysisWindow->highlight = [this](int first, int end) { display->highlightSpan(first, end); };
        analysisWindow->available = [&f] { return SnirfExporter::canExport(f.record, f.measuring()); };
        // The file the record came from, or the one it was saved to.
        analysisWindow->recordFiles = [this] { return recordFiles(); };
        analysisWindow->monitor = [&f]() -> const monitoring::Monitor* { return &f.monitoring()->monitor(); };
        // An unchanged generation means the record is still the one loaded last, so the opener
        // knows its name. Otherwise it was measured since: the writer's last name applies if it is
        // saved, and an unsaved record has no name.
        analysisWindow->fileName = [this, &f] {
            if (f.record.generation == m_openedGeneration) return opener->fileName();
            return f.record.saved ? writer->lastFileName() : QString();
        };
    }
    // Each channel's low alarm limit, when set, gives its segments the time and area below it.
    const monitoring::AlarmSettings& alarms = f.monitoring()->monitor().settings();
    // Both bounds are tested because the alarm settings and the analysis options have arrays of
    // their own. A limit that is switched off is passed as no value rather than 0, and so clears
    // one set by an earlier call.
    for (std::size_t ch = 0; ch < alarms.channel.size() && ch < kMaxChannels; ++ch)
        analysisWindow->options.channelLowSto2Limit[ch] =
            alarms.channel[ch].lowOn ? std::optional<double>(alarms.channel[ch].lowPercent) : std::nullopt;
    analysisWindow->refresh();
    analysisWindow->show();
    analysisWindow->raise();
    analysisWindow->activateWindow();
}

// Keeps the problem for offerRecovery(), which tells it in a box once the window is up. The status
// bar text has no time limit, so it stays until another message replaces it or it is cleared.
void Subsystems::showJournalProblem(const QString& problem) {
    m_journalProblem = problem;
    m_form.m_statusBar->showMessage(
        QCoreApplication::translate("Subsystems", "クラッシュ保護なし：測定データの一時保存ができません ") +
        problem);
}

// Answers a journal failure during operation. The status bar is updated at every failure, the
// message box appears once per program run.
void Subsystems::warnJournal(const QString& problem) {
    showJournalProblem(problem);
    // Said once as a message; asked from the event loop, never from inside the step that failed.
    if (m_journalWarned) return;
    // Set before the timer is started, so a second failure that comes before the event loop runs
    // does not queue a second box. With the form as context, the call is dropped if the form is
    // destroyed first.
    m_journalWarned = true;
    QTimer::singleShot(0, &m_form, [this, problem] {
        m_form.prompts().information(
            QCoreApplication::translate(
                "Subsystems",
                "測定データの一時保存ができません。異常終了したときは測定データを復元できません。\n") +
            problem);
    });
}

// Looks for journals of ended programs, sorts them into unreadable, foreign and recoverable ones,
// and lets the user choose at most one to load. Returns true only when a record was restored; a
// file is deleted only after the user has confirmed the discard, or once its record counts as
// saved. Needs the window up, since it asks through message boxes.
bool Subsystems::offerRecovery() {
    // Covers a folder that could not be prepared in the constructor, where no box could be shown
    // yet. The flag is shared with warnJournal(), so the same warning is not given twice.
    if (!m_journalProblem.isEmpty() && !m_journalWarned) {
        m_journalWarned = true;
        m_form.prompts().information(
            QCoreApplication::translate(
                "Subsystems",
                "測定データの一時保存ができません。異常終了したときは測定データを復元できません。\n") +
            m_journalProblem);
    }
    if (m_journalFolder.isEmpty()) return false;
    Prompts& prompts = m_form.prompts();
    QStringList unreadable; // one text for all journals that cannot be read
    // Collects the texts instead of showing each one, so several bad files lead to a single box
    // after the loop.
    const auto cannotRead = [&unreadable](const QString& path, int error) {
        unreadable << QCoreApplication::translate("Subsystems", "前回の測定データを読み込めません。\n%1\n(%2)")
                          .arg(path, errorText(error));
    };
    QStringList foreign;
    std::vector<LeftJournal> held; // journals that are not offered, held until they are dealt with
    std::vector<LeftJournal> offered;
    std::vector<JournalContents> summaries;
    for (LeftJournal& left : findLeftJournals(m_journalFolder.toStdString())) {
        const QString path = QString::fromStdString(left.path());
        if (left.error() != 0) {
            cannotRead(path, left.error());
            continue;
        }
        // Only a summary is taken at this stage; the form's record stays untouched until the user
        // has chosen.
        const JournalContents summary = summarizeJournal(left.path());
        // The file went away after the search found it, so there is nothing to offer or to report.
        if (summary.status == JournalContents::Status::Missing) continue;
        if (summary.status == JournalContents::Status::Unreadable) {
            cannotRead(path, summary.error);
        } else if (summary.status != JournalContents::Status::Ok) {
            // Another program version's journal (or not a journal at all): it cannot be read here.
            foreign << path;
            held.push_back(std::move(left));
        } else {
            // Both lists grow together, so one index means the same journal in each; the row
            // chosen in the dialog relies on this.
            offered.push_back(std::move(left));
            summaries.push_back(summary);
        }
    }
    if (!unreadable.isEmpty()) prompts.information(unreadable.join(QStringLiteral("\n\n")));
    // One question covers all foreign files, and refusing it leaves them where they are. Their
    // paths are listed only when there is more than one.
    if (!foreign.isEmpty()) {
        QString text = QCoreApplication::translate("Subsystems", "前回の測定データを復元できません。破棄しますか？");
        if (foreign.size() > 1) text += u'\n' + foreign.join(u'\n');
        if (prompts.confirmDiscard(text))
            for (const QString& path : foreign) QFile::remove(path);
    }
    if (offered.empty()) return false;

    const QString discardText =
        QCoreApplication::translate("Subsystems", "復元しない測定データを破棄しますか？");
    std::size_t chosen = 0;
    // A single journal needs no list, just a yes or no. A no leads to a second question about
    // discarding, and a second no keeps the file.
    if (offered.size() == 1) {
        if (!prompts.confirm(QCoreApplication::translate(
                "Subsystems", "前回保存されなかった測定データがあります。復元しますか？"))) {
            if (prompts.confirmDiscard(discardText)) QFile::remove(QString::fromStdString(offered.front().path()));
            return false;
        }
    } else {
        // Several ended programs left data: one list, newest first, instead of a question for each.
        QStringList entries;
        for (const JournalContents& s : summaries) {
            QStringList counts;
            // Channel 1 is listed even with no samples, channel 2 only when it has some: 1200 and
            // 0 give "1200", 1200 and 1180 give "1200 + 1180", 0 and 50 give "0 + 50".
            for (int ch = 0; ch < kMaxChannels; ++ch)
                if (s.samples[static_cast<std::size_t>(ch)] > 0 || ch == 0)
                    counts << QString::number(s.samples[static_cast<std::size_t>(ch)]);
            entries << QCoreApplication::translate("Subsystems", "%1　サンプル数 %2")
                           .arg(QString::fromStdString(formatDateTime(s.created)), counts.join(QStringLiteral(" + ")));
        }
        const Prompts::RecoveryChoice choice = prompts.chooseRecovery(
            QCoreApplication::translate("Subsystems",
                                        "前回保存されなかった測定データがあります。復元するデータを選んで下さい。"),
            entries);
        // Discarding everything needs a second confirmation. Whether it is given or not, nothing
        // is recovered.
        if (choice.action == Prompts::RecoveryChoice::Action::DiscardAll) {
            if (prompts.confirmDiscard(discardText))
                for (const LeftJournal& left : offered) QFile::remove(QString::fromStdString(left.path()));
            return false;
        }
        // Keeping the data for later ends here without touching a file. So does a row of -1, which
        // the list reports when no row is current; it must be caught before the cast to an
        // unsigned index.
        if (choice.action != Prompts::RecoveryChoice::Action::Recover || choice.index < 0 ||
            static_cast<std::size_t>(choice.index) >= offered.size())
            return false;
        chosen = static_cast<std::size_t>(choice.index);
    }
    LeftJournal& left = offered[chosen];
    // Copied now because the journal object may be moved away below, while the texts still need
    // its path.
    const QString path = QString::fromStdString(left.path());
    // Reads straight into the form's record. If it fails the file stays on disk, and the steps
    // that would show the record are skipped.
    const JournalContents read = readJournal(left.path(), m_form.record);
    if (read.status != JournalContents::Status::Ok) {
        prompts.information(QCoreApplication::translate("Subsystems", "前回の測定データを読み込めません。\n%1\n(%2)")
                                .arg(path, errorText(read.error)));
        return false;
    }
    QString lostText;
    if (read.lostEntries > 0) {
        // Damaged entries were skipped: the file goes aside (nothing deletes it with the record
        // once saved), where what was lost may still be rescued by hand.
        const std::string aside = keepJournalAside(left.path());
        // The total is the sum of both counts: 98 entries read and 2 lost are told as 2 of 100. An
        // empty name means the file was not set aside, so its present path is shown instead.
        lostText = QCoreApplication::translate("Subsystems",
                                               "前回の測定データの一部が壊れていたため、%1 件中 %2 件のデータを"
                                               "復元できませんでした。\n元のファイルは次の名前で残してあります。\n%3")
                       .arg(read.entries + read.lostEntries)
                       .arg(read.lostEntries)
                       .arg(aside.empty() ? path : QString::fromStdString(aside));
    } else {
        // An undamaged journal becomes this run's own, still held, so the recovered data stays
        // protected until it is saved. A damaged one is not adopted, which keeps journal.remove()
        // away from it.
        journal.adopt(std::move(left));
    }
    // The same steps as after opening a file; the title is then told that the data was recovered,
    // after the general update rather than before it.
    recordLoaded();
    document->recovered();
    // A record that already counts as saved needs no journal any more.
    if (m_form.record.saved) journal.remove();
    session->refreshSaveAction();
    // Told last, when the restored data is already on the screen behind the box.
    if (!lostText.isEmpty()) prompts.information(lostText);
    return true;
}

// An unsaved record keeps its journal on disk, where offerRecovery() can find it at the next
// start.
void Subsystems::closing() {
    if (m_form.record.saved) journal.remove();
}

} // namespace mirava
