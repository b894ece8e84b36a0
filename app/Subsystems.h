#pragma once

#include "protocol/PacketDecoder.h"
#include "record/RecoveryJournal.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace mirava {

class LinkLossLabels;

struct DisplayControls;
class DeviceScan;
class DocumentTitle;
class ScanCountdown;
class EventDoor;
class EventMarkControls;
class GraphDisplay;
class GraphPicture;
class MeasurementFileOpener;
class MeasurementFileWriter;
class Session;
class SnirfExporter;
class AnalysisWindow;
class SensorLink;
class TForm1;
class TForm3;
class WindowPrinter;

/// The subsystems of the main window, created once the three windows exist and wired together
/// with signals: the display, decoding and the sensor links, the advertising scan, the acquisition
/// session (measurement and readout), the files, printing and the recovery journal. The windows
/// observe the session and ask it. The main window owns it.
class Subsystems final : private DecoderSink {
public:
    /// journalFolder: where the recovery journal is kept; empty for none.
    Subsystems(TForm1& form, TForm3& dialog, const QString& journalFolder);
    ~Subsystems() override;

    /// At start-up: the journals left by programs that ended without saving are offered for
    /// recovery (one question for one, one list, newest first, for several); a journal another
    /// running program holds is never touched. A recovery that had to skip damaged entries says how
    /// many and keeps the journal aside. Also says once when crash protection cannot work. Returns true when
    /// a record was recovered.
    bool offerRecovery();
    /// The window closes: a journal of a record that holds nothing unsaved goes.
    void closing();

    PacketDecoder decoder;
    RecoveryJournal journal;
    std::unique_ptr<GraphDisplay> display;
    std::unique_ptr<SensorLink> link;
    std::unique_ptr<DeviceScan> scan;
    std::unique_ptr<MeasurementFileWriter> writer;
    std::unique_ptr<MeasurementFileOpener> opener;
    std::unique_ptr<SnirfExporter> exporter;
    std::unique_ptr<GraphPicture> picture;
    AnalysisWindow* analysisWindow = nullptr; ///< "解析", made on first use; a child of the main window
    std::unique_ptr<Session> session;
    std::unique_ptr<WindowPrinter> printer;
    /// The window's title and the names suggested for the files made from the record.
    std::unique_ptr<DocumentTitle> document;
    /// The countdown of a connection scan in the status bar (owned by the status bar).
    ScanCountdown* scanCountdown = nullptr;
    /// The event door (other programs' marks) and the named-event keys and menu.
    std::unique_ptr<EventDoor> door;
    EventMarkControls* namedEvents = nullptr;
    /// Each sensor's received share beside its panels (owned by the paint box).
    LinkLossLabels* linkLoss = nullptr;

    /// Shows the connection dialog modally once a connection scan has filled its list; tests
    /// replace it to answer the dialog.
    std::function<void()> showDialog;

    /// The files that hold the record in the window (the file it was read from, the file it was
    /// saved to; empty names for none): no writer puts its output over one of them or its events
    /// file.
    QStringList recordFiles() const;

    /// This program's own journal file.
    QString journalPath() const { return m_journalPath; }

private:
    std::uint64_t m_openedGeneration = ~std::uint64_t{0}; ///< the record generation a file was opened into
    void sampleArrived(int ch, bool notificationEnds) override;
    void setInfoLabel(int ch, const std::string& text) override;
    void hideMessagePanel() override;
    void checkProgress() override;

    /// The controls of the main window the display draws on and reads its choices from.
    static DisplayControls displayControls(TForm1& form);
    void wireSession();
    void wireMonitor();
    /// After a file load or a recovery: labels, scroll bar, buttons, panels and a repaint.
    void recordLoaded();
    void print();
    /// The file menu is opened: the exports are offered only when there is a record to export.
    void fileMenuShown();
    /// "解析": shows the analysis window with the figures of the record as it is now.
    void showAnalysis();
    /// Crash protection cannot work: says so in the status bar, and once as a message.
    void warnJournal(const QString& problem);
    void showJournalProblem(const QString& problem);

    TForm1& m_form;
    TForm3& m_dialog;
    QString m_journalFolder;
    QString m_journalPath;
    QString m_journalProblem; ///< why crash protection is off (shown in the status bar), or empty
    bool m_journalWarned = false;
};

} // namespace mirava
