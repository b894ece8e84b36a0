/*
 * Builds the main window in code, at a fixed design size, and turns user actions into calls to the
 * session or signals. The constructor makes the controls; attach() later creates the subsystems,
 * and until then session() is null and the handlers that use it do nothing. The state of the
 * session comes back through showSessionState, which enables, hides and relabels controls. The
 * flag record.saved decides whether closing the window or replacing the record needs a question
 * first. Window bounds are handled as outer sizes, frame included, and are corrected once the real
 * frame is known.
 */
#include "app/TForm1.h"

#include "app/Subsystems.h"
#include "app/SunkenBorder.h"

#include "app/AnchorLayout.h"
#include "app/CaptionPanel.h"
#include "app/DrawGrid.h"
#include "app/FitLabel.h"
#include "app/HelpWindow.h"
#include "app/MonitoringControls.h"
#include "app/PaintBox.h"
#include "app/TForm2.h"
#include "link/ble/BleCentral.h"
#include "prompts/Prompts.h"
#include "session/Session.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMetaMethod>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace mirava {

namespace {

/// The measure tab's size at the design size of the window; anchored controls keep their
/// distances to its edges.
constexpr QSize kDesignSheetSize{1000, 518};
// The size of a value panel. createValuePanels starts the two panels of a quantity 96 - 19 = 77
// pixels apart, so a height of 71 leaves 6 pixels between them.
constexpr int kPanelWidth = 120;
constexpr int kPanelHeight = 71;

// Sized in pixels, not points, so that text keeps its proportion to the controls, whose geometry
// is in pixels too. The second family steps in where the first is missing or lacks a character.
QFont pixelFont(int px, bool bold = false) {
    QFont f;
    f.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK JP")});
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

void setTextColor(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    w->setPalette(p);
}

// The order of the items is part of the settings file's meaning: FormClose stores the current
// index and FormShow sets it again, so an item inserted in the middle would shift stored choices.
// The geometry is relative to the group box: 8 + 80 + 8 fills its width of 96.
QComboBox* makeList(QWidget* parent, const QStringList& items, const QString& hint) {
    auto* box = new QComboBox(parent);
    box->addItems(items);
    box->setToolTip(hint);
    box->setGeometry(8, 24, 80, 22);
    return box;
}

CaptionPanel* makeValuePanel(QWidget* parent, const QString& caption, const QString& corner) {
    auto* panel = new CaptionPanel(caption, parent);
    panel->setFont(pixelFont(48, true));
    panel->setCornerText(corner);
    return panel;
}

} // namespace

TForm1::TForm1(BleCentral& central, Prompts& prompts, const Clock& clock, const QString& programFilePath)
    : TForm1(central, prompts, clock, programFilePath, Options{}) {}

// programFilePath decides where the settings file lies and where the help is looked for. The Data
// folder goes under the start directory instead, which is the current directory when the options
// name none.
TForm1::TForm1(BleCentral& central, Prompts& prompts, const Clock& clock, const QString& programFilePath,
               const Options& options)
    : BluetoothLE1(central), m_prompts(prompts), m_clock(clock),
      m_settings(SettingsFile::pathForProgram(programFilePath)),
      m_startDirectory(options.startDirectory.isEmpty() ? QDir::currentPath() : options.startDirectory),
      m_programDir(QFileInfo(programFilePath).absolutePath()), m_language(options.language) {
    desktop = &m_systemDesktop;
    // The suffix serves as a translation key; one without a translation appears as it is.
    setWindowTitle(QStringLiteral("Mirava") +
                   QCoreApplication::translate("TForm1", options.captionSuffix.toUtf8().constData()));
    setFont(pixelFont(11));
    // A measurement file dropped anywhere on the window is opened like one chosen with "開く(&O)".
    setAcceptDrops(true);

    createMenu();
    m_pages = new QTabWidget(this);
    m_pages->setDocumentMode(true);
    m_pages->setStyleSheet(QStringLiteral("QTabBar::tab { width: 200px; }"));
    m_measureTab = new QWidget;
    m_monitorTab = new QWidget;
    m_pages->addTab(m_measureTab, QCoreApplication::translate("TForm1", "計測"));
    m_pages->addTab(m_monitorTab, QCoreApplication::translate("TForm1", "モニター"));
    setCentralWidget(m_pages);
    // The tab pages get their real size only once the window is laid out; the anchors start from
    // the design size.
    m_measureTab->resize(kDesignSheetSize);
    createMeasureTab();
    createMonitorTab();

    m_statusBar = statusBar();
    m_statusBar->setSizeGripEnabled(true);

    // Both timers get their intervals here, 1 second and 6 seconds, but are not started.
    m_silenceTimer = new QTimer(this);
    m_silenceTimer->setInterval(1000);
    m_scanTimer = new QTimer(this);
    m_scanTimer->setInterval(6000);
    OpenDialog1 = FileDialogSettings{};
    SaveDialog1 = FileDialogSettings{};

    // First start: the design size, centred on the desktop; FormShow may replace both.
    setMinimumSize(kMinOuterWidth, kMinOuterHeight);
    setOuterSize({kMinOuterWidth, kMinOuterHeight});
    // The primary screen is null when there is no screen at all. The available area need not begin
    // at 0, for instance beside a task bar on the left, so its own left and top are added to the
    // centred offset.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        move(desk.left() + (desk.width() - kMinOuterWidth) / 2,
             desk.top() + (desk.height() - kMinOuterHeight) / 2);
    }

    // Kept after all the creation steps: nameControls calls through every pointer in its table,
    // the status bar and the timers included, and FormCreate sets first values in the lists,
    // labels and grid.
    nameControls();
    FormCreate();
}

TForm1::~TForm1() {
    // The set-up dialog refers to the printer, which goes before the window's children do.
    delete m_printerSetupDialog;
}

// Gives the controls the object names by which findChild or a style sheet can reach them. No
// pointer is tested for null, so a control added to the table must be created before this runs.
void TForm1::nameControls() {
    const std::pair<QObject*, const char*> controls[] = {
        {m_menuBar, "MainMenu1"},
        {m_fileMenu, "F1"},
        {m_openAction, "O1"},
        {m_saveAction, "S1"},
        {m_exportAction, "E1"},
        {m_analysisAction, "AnalysisAction"},
        {m_pictureAction, "G1"},
        {m_printSetupAction, "U1"},
        {m_printAction, "P1"},
        {m_exitAction, "X1"},
        {m_helpMenu, "H1"},
        {m_helpAction, "H2"},
        {m_aboutAction, "A1"},
        {m_pages, "PageControl1"},
        {m_measureTab, "TabSheet1"},
        {m_monitorTab, "TabSheet2"},
        {m_connectButton, "ConnectButton"},
        {m_eventButton, "EventButton"},
        {m_eventMenuButton, "EventMenuButton"},
        {m_averageGroup, "GroupBox1"},
        {m_averageBox, "AveComboBox"},
        {m_scaleGroup, "GroupBox2"},
        {m_scaleBox, "AmpComboBox"},
        {m_dataGroup, "GroupBox3"},
        {m_dataBox, "DataComboBox"},
        {m_motionGroup, "GroupBox4"},
        {m_motionBox, "SensorComboBox"},
        {m_channelGroup, "GroupBox5"},
        {m_channelButton, "CHselButton"},
        {m_infoLabel1, "Info1Label"},
        {m_infoLabel2, "Info2Label"},
        {m_saturationName, "Data1NameLabel"},
        {m_saturationPanel1, "Data1Panel"},
        {m_saturationPanel2, "Data12Panel"},
        {m_hemoglobinName, "Data2NameLabel"},
        {m_hemoglobinPanel1, "Data2Panel"},
        {m_hemoglobinPanel2, "Data22Panel"},
        {m_batteryPanel1, "BattPanel1"},
        {m_batteryPanel2, "BattPanel2"},
        {m_graphBox, "Panel1"},
        {m_graph, "PaintBox1"},
        {m_graphScrollBar, "ScrollBar1"},
        {m_messagePanel, "MsgPanel"},
        {m_readoutPanel, "UploadPanel"},
        {m_readoutHeadline, "UploadLabel1"},
        {m_readoutProgressText, "UploadLabel2"},
        {m_readoutWritten, "UploadLabel3"},
        {m_readoutProgress, "UploadProgressBar"},
        {m_readoutButton, "UploadOkButton"},
        {m_timeLabel, "TimeLabel"},
        {m_monitorGrid, "DrawGrid1"},
        {m_hideButton, "HideButton"},
        {m_unhideButton, "HideCancelButton"},
        {m_statusBar, "StatusBar1"},
        {m_silenceTimer, "Timer1"},
        {m_scanTimer, "Timer2"},
    };
    for (const auto& [control, designerName] : controls)
        control->setObjectName(QLatin1String(designerName));
}

// Connects only the exit, help and about actions; the others are created without a handler. The
// Japanese texts are the translation keys, so changing one here also detaches it from its
// translations.
void TForm1::createMenu() {
    m_menuBar = menuBar();
    m_fileMenu = m_menuBar->addMenu(QCoreApplication::translate("TForm1", "ファイル(&F)"));
    m_openAction = m_fileMenu->addAction(QCoreApplication::translate("TForm1", "開く(&O)"));
    m_saveAction = m_fileMenu->addAction(QCoreApplication::translate("TForm1", "保存(&S)"));
    m_saveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // Enabled while the record holds unsaved samples and nothing runs (the subsystems keep it so).
    m_saveAction->setEnabled(false);
    // The exports: the record for analysis tools, and the graph as a picture.
    m_exportAction = m_fileMenu->addAction(QCoreApplication::translate("TForm1", "エクスポート"));
    m_analysisAction = m_fileMenu->addAction(QCoreApplication::translate("TForm1", "解析"));
    m_fileMenu->addSeparator();
    m_printSetupAction = m_fileMenu->addAction(QCoreApplication::translate("TForm1", "印刷設定(&U)"));
    m_printAction = m_fileMenu->addAction(QCoreApplication::translate("TForm1", "印刷(&P)"));
    m_pictureAction = m_fileMenu->addAction(QCoreApplication::translate("TForm1", "画像として保存"));
    m_fileMenu->addSeparator();
    m_exitAction = m_fileMenu->addAction(QCoreApplication::translate("TForm1", "終了(&X)"));
    m_helpMenu = m_menuBar->addMenu(QCoreApplication::translate("TForm1", "ヘルプ(&H)"));
    m_helpAction = m_helpMenu->addAction(QCoreApplication::translate("TForm1", "ヘルプ(&H)"));
    m_aboutAction = m_helpMenu->addAction(QCoreApplication::translate("TForm1", "情報(&A)"));
    m_openAction->setShortcut(QKeySequence::Open);
    m_printAction->setShortcut(QKeySequence::Print);
    // QKeySequence::Quit is empty where the platform theme names none; Ctrl+Q is what desktops use.
    m_exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_helpAction->setShortcut(QKeySequence::HelpContents);
    connect(m_exitAction, &QAction::triggered, this, [this] { X1Click(); });
    connect(m_helpAction, &QAction::triggered, this, [this] { H2Click(); });
    connect(m_aboutAction, &QAction::triggered, this, [this] { A1Click(); });
}

// Each control gets its rectangle at the design size of 1000 x 518, together with the edges it
// keeps its distance to. The numbers below are therefore design coordinates, not those of the
// window as it is shown.
void TForm1::createMeasureTab() {
    auto* anchors = new AnchorLayout(m_measureTab, kDesignSheetSize);
    constexpr int kTopLeft = AnchorLayout::Left | AnchorLayout::Top;

    m_connectButton = new QPushButton(QCoreApplication::translate("TForm1", "接続"), m_measureTab);
    m_connectButton->setToolTip(QCoreApplication::translate("TForm1", "機器に接続します"));
    anchors->add(m_connectButton, {18, 24, 75, 36}, kTopLeft);

    m_eventButton = new QPushButton(QCoreApplication::translate("TForm1", "イベント"), m_measureTab);
    m_eventButton->setToolTip(QCoreApplication::translate("TForm1", "イベントを入力します"));
    m_eventButton->setEnabled(false);
    anchors->add(m_eventButton, {112, 24, 75, 36}, kTopLeft);
    // Named events: its menu is filled by the named-event controls.
    m_eventMenuButton = new QToolButton(m_measureTab);
    // Sits flush against the event button, which ends at 112 + 75 = 187; its own right edge at 199
    // stops just short of the first group box at 200.
    anchors->add(m_eventMenuButton, {187, 24, 12, 36}, kTopLeft);
    // The button, its key F2 and the label keys are the named-event controls' (app/EventMarkControls).

    createDisplayChoices(*anchors);

    // The information lines take the room to the window's right edge; where that is too narrow for
    // the whole line, it goes on in a second line (each label is two lines tall).
    constexpr int kTopLeftRight = kTopLeft | AnchorLayout::Right;
    m_infoLabel1 = new FitLabel(m_measureTab);
    // Anchored on both sides, so the line widens with the window. At the design size it ends at
    // 752 + 244 = 996, and the second line ends at 37 + 30 = 67, just above the graph at 69.
    anchors->add(m_infoLabel1, {752, 6, 244, 30}, kTopLeftRight);
    m_infoLabel2 = new FitLabel(m_measureTab);
    anchors->add(m_infoLabel2, {752, 37, 244, 30}, kTopLeftRight);

    createValuePanels(*anchors);
    createGraphPanel(*anchors);
    // Has to follow createValuePanels, because the saturation panels are dereferenced here.
    m_monitoring = new MonitoringControls(*this, *m_measureTab, *anchors, *m_saturationPanel1, *m_saturationPanel2);

    // Under the right end of the graph, where the newest samples are drawn: in the column of value
    // and battery panels it would not fit at the smallest window under a tall title bar.
    m_timeLabel = new QLabel(QStringLiteral("00:00:00"), m_measureTab);
    m_timeLabel->setFont(pixelFont(16));
    m_timeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Ends at 736 + 120 = 856, the same right edge as the graph (16 + 840), and starts at 492, 3
    // pixels below it (69 + 420 = 489). Anchored right and bottom, it keeps this place as the
    // graph grows.
    anchors->add(m_timeLabel, {736, 492, 120, 24}, AnchorLayout::Right | AnchorLayout::Bottom);
}

void TForm1::createDisplayChoices(AnchorLayout& anchors) {
    constexpr int kTopLeft = AnchorLayout::Left | AnchorLayout::Top;
    // The groups are 96 wide and start 112 apart, which leaves gaps of 16. The last one ends at
    // 648 + 96 = 744, before the information lines at 752, so a wider group would need all of
    // these positions changed.
    auto group = [&](const QString& caption, int x) {
        auto* box = new QGroupBox(caption, m_measureTab);
        anchors.add(box, {x, 8, 96, 58}, kTopLeft);
        return box;
    };
    m_averageGroup = group(QCoreApplication::translate("TForm1", "移動平均"), 200);
    m_averageBox = makeList(
        m_averageGroup,
        {QCoreApplication::translate("TForm1", "なし"), QCoreApplication::translate("TForm1", "３点"),
         QCoreApplication::translate("TForm1", "５点"), QCoreApplication::translate("TForm1", "７点"),
         QCoreApplication::translate("TForm1", "９点"), QCoreApplication::translate("TForm1", "１１点")},
        QCoreApplication::translate("TForm1", "移動平均点数を選択します"));
    m_scaleGroup = group(QCoreApplication::translate("TForm1", "倍率"), 312);
    m_scaleBox = makeList(m_scaleGroup,
                          {QStringLiteral("x0.25"), QStringLiteral("x0.5"), QStringLiteral("x1"),
                           QStringLiteral("x2"), QStringLiteral("x4")},
                          QCoreApplication::translate("TForm1", "ｍＭ単位の表示スケールを選択します"));
    m_dataGroup = group(QCoreApplication::translate("TForm1", "データ表示"), 424);
    m_dataBox =
        makeList(m_dataGroup, {QStringLiteral("OXHb"), QStringLiteral("DXHb"), QStringLiteral("TOHb")},
                 QCoreApplication::translate("TForm1", "OXHb,DXHb,TOHbの表示を切り替えます"));
    m_motionGroup = group(QCoreApplication::translate("TForm1", "センサー表示"), 536);
    m_motionBox = makeList(
        m_motionGroup,
        {QCoreApplication::translate("TForm1", "なし"), QCoreApplication::translate("TForm1", "加速度"),
         QCoreApplication::translate("TForm1", "角速度")},
        QCoreApplication::translate("TForm1", "モーションセンサーデータの表示を選択します"));
    m_channelGroup = group(QCoreApplication::translate("TForm1", "ＣＨ表示選択"), 648);
    m_channelButton = new QPushButton(QStringLiteral("CH1"), m_channelGroup);
    m_channelButton->setToolTip(QCoreApplication::translate("TForm1", "強調表示するチャンネルを選択します"));
    m_channelButton->setGeometry(8, 22, 80, 28);
    m_channelButton->setEnabled(false);
}

void TForm1::createValuePanels(AnchorLayout& anchors) {
    constexpr int kTopRight = AnchorLayout::Right | AnchorLayout::Top;
    constexpr int kBottomRight = AnchorLayout::Right | AnchorLayout::Bottom;

    // A quantity's title, then its panels of channel 1 and 2 below it, from `top` down.
    auto quantity = [&](const QString& title, const QString& caption, int top, QLabel*& name,
                        CaptionPanel*& panel1, CaptionPanel*& panel2) {
        // name, panel1 and panel2 are references to the pointer members, so these assignments fill
        // the members that the rest of the window uses.
        name = new QLabel(title, m_measureTab);
        anchors.add(name, {870, top, kPanelWidth, 17}, kTopRight);
        panel1 = makeValuePanel(m_measureTab, caption, QStringLiteral("(1)"));
        anchors.add(panel1, {870, top + 19, kPanelWidth, kPanelHeight}, kTopRight);
        panel2 = makeValuePanel(m_measureTab, caption, QStringLiteral("(2)"));
        anchors.add(panel2, {870, top + 96, kPanelWidth, kPanelHeight}, kTopRight);
    };
    // The first block ends at 69 + 96 + 71 = 236 and the second starts at 242. That one ends at
    // 242 + 96 + 71 = 409, 41 pixels above the batteries at 450.
    quantity(QStringLiteral("StO2[%]"), QStringLiteral("00"), 69, m_saturationName, m_saturationPanel1,
             m_saturationPanel2);
    quantity(QStringLiteral("TOHb[mM]"), QStringLiteral(".00"), 242, m_hemoglobinName, m_hemoglobinPanel1,
             m_hemoglobinPanel2);

    // The panels start hidden; showSessionState shows them when a measurement or a sensor check
    // begins. Being anchored to the bottom, they move up as the sheet gets shorter, while the
    // value panels stay where they are.
    auto battery = [&](const QString& corner, int y) {
        auto* panel = new CaptionPanel(QString(), m_measureTab);
        panel->setColor(QColor(0x00, 0xFF, 0x00));
        panel->setCornerText(corner);
        panel->hide();
        anchors.add(panel, {894, y, 80, 30}, kBottomRight);
        return panel;
    };
    // At the bottom of the sheet: the room above them lets the window's sheet be some 40 pixels
    // shorter than designed (a tall title bar at 1024 x 600) before they reach the value panels.
    m_batteryPanel1 = battery(QStringLiteral("(1)"), 450);
    m_batteryPanel2 = battery(QStringLiteral("(2)"), 486);
}

void TForm1::createGraphPanel(AnchorLayout& anchors) {
    m_graphBox = new QFrame(m_measureTab);
    setSunkenBorder(m_graphBox);
    m_graphBox->setAutoFillBackground(true);
    // Starts from the palette that setSunkenBorder has just set, so the border's two greys
    // survive. The white shows only because the frame fills its own background.
    QPalette white = m_graphBox->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_graphBox->setPalette(white);
    anchors.add(m_graphBox, {16, 69, 840, 420},
                AnchorLayout::Left | AnchorLayout::Top | AnchorLayout::Right | AnchorLayout::Bottom);

    // The bar takes its height from the graph while it is shown.
    auto* column = new QVBoxLayout(m_graphBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_graph = new PaintBox(m_graphBox);
    // The stretch of 1 gives the graph all the height that the fixed scroll bar leaves, and the
    // whole box while the bar is hidden.
    column->addWidget(m_graph, 1);
    m_graphScrollBar = new QScrollBar(Qt::Horizontal, m_graphBox);
    m_graphScrollBar->setFixedHeight(17);
    m_graphScrollBar->setPageStep(0);
    m_graphScrollBar->hide();
    column->addWidget(m_graphScrollBar);

    // This panel and the readout panel below are children of the graph box but not part of its
    // column, so they float over the graph at fixed positions and take no room from it.
    m_messagePanel = new CaptionPanel(QString(), m_graphBox);
    m_messagePanel->setColor(QColor(0xFF, 0x00, 0x00));
    m_messagePanel->setGeometry(40, 72, 177, 57);
    m_messagePanel->hide();

    m_readoutPanel = new QFrame(m_graphBox);
    m_readoutPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_readoutPanel->setAutoFillBackground(true);
    // The rows inside keep 16 pixels to both sides (285 - 2 x 16 = 253), and the button is
    // centred: (285 - 75) / 2 = 105.
    m_readoutPanel->setGeometry(312, 168, 285, 161);
    m_readoutHeadline = new QLabel(m_readoutPanel);
    m_readoutHeadline->setGeometry(16, 14, 253, 20);
    m_readoutProgressText = new QLabel(m_readoutPanel);
    m_readoutProgressText->setGeometry(16, 40, 253, 20);
    m_readoutProgress = new QProgressBar(m_readoutPanel);
    m_readoutProgress->setGeometry(16, 66, 253, 17);
    m_readoutProgress->setRange(0, 100);
    m_readoutProgress->hide();
    m_readoutWritten = new QLabel(m_readoutPanel);
    m_readoutWritten->setGeometry(16, 90, 253, 20);
    m_readoutButton = new QPushButton(QStringLiteral("OK"), m_readoutPanel);
    m_readoutButton->setGeometry(105, 122, 75, 28);
    m_readoutPanel->hide();
}

// The columns add up to 123 + 5 x 100 = 623 of the grid's 630 pixels. Seven rows of 30 need 210
// pixels where 158 are there, so not all rows are in view at once. The right button ends at 603 +
// 75 = 678, level with the grid.
void TForm1::createMonitorTab() {
    m_monitorGrid = new DrawGrid(6, 7, m_monitorTab);
    m_monitorGrid->setColumnWidth(0, 123);
    for (int c = 1; c < 6; ++c)
        m_monitorGrid->setColumnWidth(c, 100);
    m_monitorGrid->setRowHeight(30);
    m_monitorGrid->setGeometry(48, 40, 630, 158);
    m_hideButton = new QPushButton(QCoreApplication::translate("TForm1", "非表示"), m_monitorTab);
    m_hideButton->setGeometry(512, 216, 75, 25);
    m_unhideButton = new QPushButton(QCoreApplication::translate("TForm1", "非表示解除"), m_monitorTab);
    m_unhideButton->setGeometry(603, 216, 75, 25);
}

// Runs at the end of the constructor, before the window is shown and before there are subsystems.
// The values set here are only first values; the stored choices replace them in FormShow.
void TForm1::FormCreate() {
    // Qt Bluetooth keeps no device cache that would need a forced refresh.
    m_dataFolder = QDir(m_startDirectory).filePath(QStringLiteral("Data"));
    // The measurement files hold patient data: the folder is the user's alone.
    if (!QFileInfo::exists(m_dataFolder))
        QDir(m_startDirectory)
            .mkdir(QStringLiteral("Data"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SaveDialog1.initialDir = m_dataFolder;

    setTextColor(m_saturationName, QColor(0xFF, 0x00, 0xFF));
    m_averageBox->setCurrentIndex(0);
    m_infoLabel1->clear();
    m_infoLabel2->clear();
    m_batteryPanel1->hide();
    m_batteryPanel2->hide();

    record.resetInitial();

    m_pages->setCurrentIndex(0);
    m_monitorGrid->setSelection(0, m_monitorGrid->rowCount() - 1);
    m_monitorGrid->setTopRow(1);
}

void TForm1::FormShow() {
    const MainWindowSettings s = m_settings.readMainWindow();
    {
        // The four lists change silently, since listeners would otherwise react to choices that
        // are only partly restored. The single signal after this block reports them once all four
        // are set.
        const QSignalBlocker b1(m_averageBox), b2(m_scaleBox), b3(m_dataBox), b4(m_motionBox);
        m_averageBox->setCurrentIndex(s.average);
        m_scaleBox->setCurrentIndex(s.amplifier);
        m_dataBox->setCurrentIndex(s.dataDisp);
        m_motionBox->setCurrentIndex(s.sensorDisp);
    }
    emit displayChoicesRestored();
    // A window that was at 0 or left of or above the primary screen is not restored at all.
    QRect desk;
    // Joins the screens into one bounding rectangle: two screens of 1920 x 1080 side by side,
    // without task bars, give 3840 x 1080. A null rectangle adds nothing to a union, so the first
    // screen sets the start value.
    for (const QScreen* screen : QGuiApplication::screens())
        desk |= screen->availableGeometry();
    // Asking for {0, 0} yields the smallest allowed outer size, since FormCanResize raises each
    // dimension to its minimum separately. Without a result the window keeps the centred place and
    // size from the constructor.
    if (const auto bounds = s.boundsWithin(desk, FormCanResize({0, 0}))) {
        move(bounds->topLeft());
        setOuterSize(bounds->size());
    }
}

QSize TForm1::FormCanResize(QSize requested) {
    return {std::max(requested.width(), kMinOuterWidth), std::max(requested.height(), kMinOuterHeight)};
}

// Stopping still counts, so FormCloseQuery refuses to close the window until the session has left
// that state too. Scanning and a readout do not count.
bool TForm1::measuring() const {
    return m_sessionState == SessionState::Measuring || m_sessionState == SessionState::SensorCheck ||
           m_sessionState == SessionState::Stopping;
}

// Null until attach() has finished. It is also null while the Subsystems constructor runs, because
// the member is assigned only afterwards; callers have to test the result.
Session* TForm1::session() const {
    return m_subsystems ? m_subsystems->session.get() : nullptr;
}

// The session gets the same call whether the button reads 接続 or 切断; the caption is set in
// showSessionState.
void TForm1::ConnectButtonClick() {
    if (Session* s = session()) s->connectOrStop();
}

void TForm1::Timer1Timer() {
    if (Session* s = session()) s->watchLinks();
}

void TForm1::UploadOkButtonClick() {
    if (Session* s = session()) s->cancelOrCloseReadout();
}

void TForm1::S1Click() {
    if (Session* s = session()) s->saveOnRequest();
}

// The new state is stored first, so measuring() already answers for it. Each case changes only
// some of the controls and the rest carry over from the state before, so whatever a new case hides
// or disables must be put back by the states that can follow it.
void TForm1::showSessionState(SessionState state) {
    const SessionState before = m_sessionState;
    m_sessionState = state;
    const auto showMonitorTab = [this](bool shown) {
        // The tab is hidden rather than removed, so its page and its index stay valid for the next
        // call.
        m_pages->setTabVisible(m_pages->indexOf(m_monitorTab), shown);
    };
    // A measurement or readout replaces the record: what showed the old one goes.
    const auto acquisitionStarts = [&] {
        m_infoLabel1->clear();
        m_infoLabel2->clear();
        m_openAction->setEnabled(false);
        showMonitorTab(false);
        m_graphScrollBar->hide();
    };
    switch (state) {
    case SessionState::Idle:
        m_connectButton->setText(QCoreApplication::translate("TForm1", "接続"));
        m_connectButton->setEnabled(true);
        // The controls that an acquisition changed are put back only when one has ended. Coming
        // from a scan or a start that led to no measurement, acquisitionStarts has not run, and
        // the connect button is enough.
        if (before == SessionState::Stopping || before == SessionState::ReadoutFinished ||
            before == SessionState::ReadingOut) {
            m_eventButton->setEnabled(false);
            m_messagePanel->hide();
            m_readoutPanel->hide();
            showMonitorTab(true);
            m_openAction->setEnabled(true);
        }
        break;
    case SessionState::Scanning:
        m_connectButton->setEnabled(false);
        break;
    case SessionState::Starting:
    case SessionState::Setting:
        break;
    case SessionState::Measuring:
    case SessionState::SensorCheck: {
        acquisitionStarts();
        const bool check = state == SessionState::SensorCheck;
        m_connectButton->setText(QCoreApplication::translate("TForm1", "切断"));
        m_eventButton->setEnabled(true);
        // createGraphPanel makes this panel red; for the plain connecting notice it takes the
        // window's button colour.
        m_messagePanel->setColor(palette().color(QPalette::Button));
        m_messagePanel->setText(QCoreApplication::translate("TForm1", "接続中・・・"));
        m_messagePanel->show();
        // A sensor check shows the values and batteries only.
        m_eventButton->setVisible(!check);
        // setVisible instead of hide, because a measurement that follows a sensor check has to
        // bring back what the check took away.
        for (QGroupBox* g : {m_averageGroup, m_scaleGroup, m_dataGroup, m_motionGroup})
            g->setVisible(!check);
        m_infoLabel1->setVisible(!check);
        m_infoLabel2->setVisible(!check);
        m_channelGroup->show();
        m_batteryPanel1->show();
        // The second battery belongs to the second channel. The count is read at this moment, so
        // it must be right in the record before the state is announced.
        m_batteryPanel2->setVisible(record.channelCount == 2);
        break;
    }
    case SessionState::Stopping:
        m_connectButton->setEnabled(false);
        m_eventButton->setEnabled(false);
        break;
    case SessionState::ReadingOut:
        acquisitionStarts();
        m_connectButton->setEnabled(false);
        m_eventButton->setEnabled(false);
        m_messagePanel->hide();
        m_eventButton->show();
        // A sensor check may have been the last acquisition and left these groups and the
        // information lines hidden, so the readout shows them again.
        for (QGroupBox* g : {m_averageGroup, m_scaleGroup, m_dataGroup, m_motionGroup, m_channelGroup})
            g->show();
        m_infoLabel1->show();
        m_infoLabel2->show();
        m_readoutButton->setText(QCoreApplication::translate("TForm1", "キャンセル"));
        m_readoutPanel->show();
        // Puts the panel above its siblings in the graph box, which could otherwise cover it.
        m_readoutPanel->raise();
        break;
    case SessionState::ReadoutFinished:
        // Only the caption changes: the panel stays open with its result until the session returns
        // to Idle, which hides it.
        m_readoutButton->setText(QCoreApplication::translate("TForm1", "ＯＫ"));
        break;
    }
}

// Fills the readout panel from one view, replacing every text each time, so an empty text clears
// its line. The panel itself is shown and hidden by showSessionState. The percentage has to lie
// within 0 to 100, the range set in createGraphPanel, as QProgressBar ignores other values.
void TForm1::showReadout(const ReadoutView& view) {
    m_readoutHeadline->setText(view.headline);
    m_readoutProgressText->setText(view.progress);
    m_readoutWritten->setText(view.written);
    m_readoutProgress->setValue(view.percent);
    m_readoutProgress->setVisible(view.progressShown);
    m_readoutButton->setEnabled(view.buttonEnabled);
}

// Returns false to keep the window open: during a measurement, or when the user chose to save and
// the record is still unsaved afterwards.
bool TForm1::FormCloseQuery() {
    if (measuring()) {
        m_prompts.information(QCoreApplication::translate("TForm1", "センサーと接続中は終了出来ません！！"));
        return false;
    }
    if (!record.saved) {
        if (m_prompts.confirmDiscard(QCoreApplication::translate("TForm1", "データを保存せずに終了しますか？"))) {
            // Marked as saved although nothing was written: the user gave the data up, and the
            // steps that follow in closeEvent then find nothing unsaved.
            record.saved = true;
        } else {
            // The signal returns nothing, so the result is read from record.saved. This needs a
            // slot that runs directly; a queued save would come after the test and the window
            // would stay open.
            emit saveRequested();
            if (!record.saved) return false;
        }
    }
    m_prompts.information(
        QCoreApplication::translate("TForm1", "終了します。使用後は、センサーの電源をお切り下さい！！"));
    return true;
}

// Returns true when the record in the window may be overwritten. An empty record has nothing to
// lose and raises no question, even if it is not marked as saved.
bool TForm1::mayReplaceRecord() {
    if (record.saved || record.recordLength == 0) return true;
    switch (m_prompts.askYesNoCancel(
        QCoreApplication::translate("TForm1", "保存されていない測定データがあります。保存しますか？"))) {
    case Prompts::Answer::Yes:
        // A cancelled or failed save keeps the record, and the action waits for another try.
        emit saveRequested();
        return record.saved;
    case Prompts::Answer::No:
        // The flag is set before the signal, so that whoever receives it already finds the record
        // settled.
        record.saved = true;
        emit recordDiscarded();
        return true;
    case Prompts::Answer::Cancel:
        break;
    }
    return false;
}

void TForm1::FormClose() {
    // The frame is included, matching FormShow, which hands these values to move() and
    // setOuterSize(). Storing the inner size instead would make the window shrink by its frame at
    // every start.
    const QRect outer = frameGeometry();
    MainWindowSettings s;
    s.top = outer.top();
    s.left = outer.left();
    s.width = outer.width();
    s.height = outer.height();
    s.average = m_averageBox->currentIndex();
    s.amplifier = m_scaleBox->currentIndex();
    s.dataDisp = m_dataBox->currentIndex();
    s.sensorDisp = m_motionBox->currentIndex();
    // A settings file that cannot be written must not keep the program from ending.
    m_settings.writeMainWindow(s);
}

void TForm1::X1Click() {
    close();
}

HelpLocation TForm1::helpLocation() const {
    return help::find(m_programDir);
}

void TForm1::H2Click() {
    // The program's own help window in the user's language; the desktop's viewers only where the
    // pages are missing.
    if (const QString pages = HelpWindow::findPages(m_programDir, m_language); !pages.isEmpty()) {
        HelpWindow::showFor(*this, pages);
        return;
    }
    const HelpLocation where = helpLocation();
    const help::Result result = help::open(where, *desktop);
    // Only these two results bring a message, as the user would otherwise see nothing happen; any
    // other result ends quietly.
    if (result == help::Result::NotFound || result == help::Result::NoViewer)
        m_prompts.information(help::failureText(result, where));
}

// False means that nothing was requested, either because opening is disabled, as during an
// acquisition, or because nothing is connected to the signal. True says only that the request went
// out, not that the file could be read.
bool TForm1::openMeasurementFile(const QString& fileName) {
    if (!m_openAction->isEnabled() || !isSignalConnected(QMetaMethod::fromSignal(&TForm1::openFileRequested)))
        return false;
    emit openFileRequested(fileName);
    return true;
}

// Returns the path only for exactly one existing local file ending in .csv, and an empty string
// otherwise. "DATA.CSV" passes, since case does not matter; two files at once, a web link or a
// folder named "x.csv" do not.
QString TForm1::droppedMeasurementFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return {};
    const QString path = urls.first().toLocalFile();
    if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) || !QFileInfo(path).isFile()) return {};
    return path;
}

void TForm1::dragEnterEvent(QDragEnterEvent* e) {
    // An enter event that is not accepted keeps the later move and drop events of this drag away
    // from the window.
    if (m_openAction->isEnabled() && !droppedMeasurementFile(e->mimeData()).isEmpty())
        e->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* e) {
    // Tested again on every move, because the session may disable opening while the drag is still
    // over the window.
    if (m_openAction->isEnabled() && !droppedMeasurementFile(e->mimeData()).isEmpty())
        e->acceptProposedAction();
    else
        e->ignore();
}

void TForm1::dropEvent(QDropEvent* e) {
    const QString file = droppedMeasurementFile(e->mimeData());
    if (file.isEmpty() || !m_openAction->isEnabled()) {
        e->ignore();
        return;
    }
    // The file is opened from the event loop, where openMeasurementFile tests the open action once
    // more, since the state may have changed by then. With the window as the timer's context, the
    // call lapses if the window is gone.
    e->acceptProposedAction();
    // Opened once the drop has finished: the drag's source is not kept waiting while the file is
    // read or a question is asked.
    QTimer::singleShot(0, this, [this, file] { openMeasurementFile(file); });
}

QAction* TForm1::helpMenuAction() const {
    return m_helpMenu->menuAction();
}

void TForm1::A1Click() {
    if (m_aboutBox) m_aboutBox->exec();
}

// Created at first use and then kept. The set-up dialog works on this same object, so what is
// chosen there holds for the prints that follow.
QPrinter& TForm1::printer() {
    if (!m_printer) m_printer = std::make_unique<QPrinter>();
    return *m_printer;
}

QPrintDialog& TForm1::printerSetupDialog() {
    if (!m_printerSetupDialog) m_printerSetupDialog = new QPrintDialog(&printer(), this);
    return *m_printerSetupDialog;
}

// What the frame adds around the window's inside: an outer size of 1040 x 640 around 1024 x 600
// gives 16 x 40. It is zero as long as no frame is known.
QSize TForm1::frameExtra() const {
    return frameGeometry().size() - size();
}

// The wanted size is remembered before resizing, because the frame may still be unknown. If 1040 x
// 640 is asked for too early, the inside gets all of it; once a frame of 16 x 40 appears,
// followFrame corrects the inside to 1024 x 600.
void TForm1::setOuterSize(QSize outer) {
    m_askedOuterSize = outer;
    resize(outer - frameExtra());
}

void TForm1::followFrame() {
    const QSize extra = frameExtra();
    if (extra == m_frameExtra) return;
    // Stored before the size changes below. Those can cause resize events that lead back into this
    // method, and the comparison above then ends the repeated call.
    m_frameExtra = extra;
    // Qt's minimum size applies to the inside of the window, so the frame is taken off the outer
    // minimum.
    setMinimumSize(kMinOuterWidth - extra.width(), kMinOuterHeight - extra.height());
    // The frame of a window manager arrives after the window was sized from the settings file.
    if (m_askedOuterSize.isValid()) resize(m_askedOuterSize - extra);
    // Cleared to an invalid size, so a later change of the frame does not undo a size the user has
    // chosen since.
    m_askedOuterSize = QSize();
}

// Show events come again when the window is hidden and shown, so the flag keeps FormShow from
// putting the stored bounds and choices over the current ones.
void TForm1::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (m_shown) return;
    m_shown = true;
    FormShow();
}

// Separate from the constructor because the subsystems need both windows to exist. They keep a
// reference to the dialog, which therefore has to outlive them.
void TForm1::attach(TForm3& dialog, const QString& journalFolder) {
    m_subsystems = std::make_unique<Subsystems>(*this, dialog, journalFolder);
}

// The question comes first, as it can still refuse and must then leave everything untouched.
// closing() comes last, when record.saved has its final value, which decides about the journal.
void TForm1::closeEvent(QCloseEvent* e) {
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    if (m_subsystems) m_subsystems->closing();
    e->accept();
}

void TForm1::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    followFrame();
}

// Moves are followed too, since a frame that arrives can shift the inside of the window without
// resizing it.
void TForm1::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    followFrame();
}

} // namespace mirava
