#include "app/TForm1.h"

#include "app/Subsystems.h"
#include "app/SunkenBorder.h"

#include "app/AnchorLayout.h"
#include "app/CaptionPanel.h"
#include "app/DrawGrid.h"
#include "app/FitLabel.h"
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
#include <QMetaMethod>
#include <QMenuBar>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace mirava {

namespace {

/// The measure tab's size at the design size of the window; anchored controls keep their
/// distances to its edges.
constexpr QSize kDesignSheetSize{1000, 518};
constexpr int kPanelWidth = 120;
constexpr int kPanelHeight = 71;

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

TForm1::TForm1(BleCentral& central, Prompts& prompts, const Clock& clock, const QString& programFilePath,
               const Options& options)
    : BluetoothLE1(central), m_prompts(prompts), m_clock(clock),
      m_settings(SettingsFile::pathForProgram(programFilePath)),
      m_startDirectory(options.startDirectory.isEmpty() ? QDir::currentPath() : options.startDirectory),
      m_programDir(QFileInfo(programFilePath).absolutePath()), m_language(options.language) {
    desktop = &m_systemDesktop;
    setWindowTitle(QStringLiteral("Mirava") +
                   QCoreApplication::translate("TForm1", options.captionSuffix.toUtf8().constData()));
    setFont(pixelFont(11));
    // A measurement file dropped anywhere on the window is opened like one chosen with "開く(&O)".
    setAcceptDrops(true);

    createMenu();
    PageControl1 = new QTabWidget(this);
    PageControl1->setDocumentMode(true);
    PageControl1->setStyleSheet(QStringLiteral("QTabBar::tab { width: 200px; }"));
    TabSheet1 = new QWidget;
    TabSheet2 = new QWidget;
    PageControl1->addTab(TabSheet1, QCoreApplication::translate("TForm1", "計測"));
    PageControl1->addTab(TabSheet2, QCoreApplication::translate("TForm1", "モニター"));
    setCentralWidget(PageControl1);
    // The tab pages get their real size only once the window is laid out; the anchors start from
    // the design size.
    TabSheet1->resize(kDesignSheetSize);
    createMeasureTab();
    createMonitorTab();

    StatusBar1 = statusBar();
    StatusBar1->setSizeGripEnabled(true);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    Timer2 = new QTimer(this);
    Timer2->setInterval(6000);
    OpenDialog1 = FileDialogSettings{};
    SaveDialog1 = FileDialogSettings{};

    // First start: the design size, centred on the desktop; FormShow may replace both.
    setMinimumSize(kMinOuterWidth, kMinOuterHeight);
    setOuterSize({kMinOuterWidth, kMinOuterHeight});
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->availableGeometry();
        move(desk.left() + (desk.width() - kMinOuterWidth) / 2,
             desk.top() + (desk.height() - kMinOuterHeight) / 2);
    }

    FormCreate();
}

TForm1::~TForm1() {
    // The set-up dialog refers to the printer, which goes before the window's children do.
    delete m_printerSetupDialog;
}

void TForm1::createMenu() {
    MainMenu1 = menuBar();
    F1 = MainMenu1->addMenu(QCoreApplication::translate("TForm1", "ファイル(&F)"));
    O1 = F1->addAction(QCoreApplication::translate("TForm1", "開く(&O)"));
    S1 = F1->addAction(QCoreApplication::translate("TForm1", "保存(&S)"));
    S1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // Enabled while the record holds unsaved samples and nothing runs (the subsystems keep it so).
    S1->setEnabled(false);
    // The exports: the record for analysis tools, and the graph as a picture.
    E1 = F1->addAction(QCoreApplication::translate("TForm1", "エクスポート"));
    F1->addSeparator();
    U1 = F1->addAction(QCoreApplication::translate("TForm1", "印刷設定(&U)"));
    P1 = F1->addAction(QCoreApplication::translate("TForm1", "印刷(&P)"));
    G1 = F1->addAction(QCoreApplication::translate("TForm1", "画像として保存"));
    F1->addSeparator();
    X1 = F1->addAction(QCoreApplication::translate("TForm1", "終了(&X)"));
    H1 = MainMenu1->addMenu(QCoreApplication::translate("TForm1", "ヘルプ(&H)"));
    H2 = H1->addAction(QCoreApplication::translate("TForm1", "ヘルプ(&H)"));
    A1 = H1->addAction(QCoreApplication::translate("TForm1", "情報(&A)"));
    O1->setShortcut(QKeySequence::Open);
    P1->setShortcut(QKeySequence::Print);
    // QKeySequence::Quit is empty where the platform theme names none; Ctrl+Q is what desktops use.
    X1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    H2->setShortcut(QKeySequence::HelpContents);
    connect(X1, &QAction::triggered, this, [this] { X1Click(); });
    connect(H2, &QAction::triggered, this, [this] { H2Click(); });
    connect(A1, &QAction::triggered, this, [this] { A1Click(); });
}

void TForm1::createMeasureTab() {
    auto* anchors = new AnchorLayout(TabSheet1, kDesignSheetSize);
    constexpr int kTopLeft = AnchorLayout::Left | AnchorLayout::Top;

    ConnectButton = new QPushButton(QCoreApplication::translate("TForm1", "接続"), TabSheet1);
    ConnectButton->setToolTip(QCoreApplication::translate("TForm1", "機器に接続します"));
    anchors->add(ConnectButton, {18, 24, 75, 36}, kTopLeft);

    EventButton = new QPushButton(QCoreApplication::translate("TForm1", "イベント"), TabSheet1);
    EventButton->setToolTip(QCoreApplication::translate("TForm1", "イベントを入力します"));
    EventButton->setEnabled(false);
    anchors->add(EventButton, {112, 24, 75, 36}, kTopLeft);
    // The event key does what the button does, wherever the focus is; held down it marks once.
    auto* eventKey = new QShortcut(QKeySequence(kEventKey), this);
    eventKey->setAutoRepeat(false);
    connect(eventKey, &QShortcut::activated, this, [this] {
        if (EventButton->isEnabled()) EventButton->click();
    });

    createDisplayChoices(*anchors);

    // The information lines take the room to the window's right edge; where that is too narrow for
    // the whole line, the text is drawn smaller.
    constexpr int kTopLeftRight = kTopLeft | AnchorLayout::Right;
    Info1Label = new FitLabel(TabSheet1);
    anchors->add(Info1Label, {752, 20, 244, 17}, kTopLeftRight);
    Info2Label = new FitLabel(TabSheet1);
    anchors->add(Info2Label, {752, 43, 244, 17}, kTopLeftRight);

    createValuePanels(*anchors);
    createGraphPanel(*anchors);

    // Under the right end of the graph, where the newest samples are drawn: in the column of value
    // and battery panels it would not fit at the smallest window under a tall title bar.
    TimeLabel = new QLabel(QStringLiteral("00:00:00"), TabSheet1);
    TimeLabel->setFont(pixelFont(16));
    TimeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    anchors->add(TimeLabel, {736, 492, 120, 24}, AnchorLayout::Right | AnchorLayout::Bottom);
}

void TForm1::createDisplayChoices(AnchorLayout& anchors) {
    constexpr int kTopLeft = AnchorLayout::Left | AnchorLayout::Top;
    auto group = [&](const QString& caption, int x) {
        auto* box = new QGroupBox(caption, TabSheet1);
        anchors.add(box, {x, 8, 96, 58}, kTopLeft);
        return box;
    };
    GroupBox1 = group(QCoreApplication::translate("TForm1", "移動平均"), 200);
    AveComboBox = makeList(
        GroupBox1,
        {QCoreApplication::translate("TForm1", "なし"), QCoreApplication::translate("TForm1", "３点"),
         QCoreApplication::translate("TForm1", "５点"), QCoreApplication::translate("TForm1", "７点"),
         QCoreApplication::translate("TForm1", "９点"), QCoreApplication::translate("TForm1", "１１点")},
        QCoreApplication::translate("TForm1", "移動平均点数を選択します"));
    GroupBox2 = group(QCoreApplication::translate("TForm1", "倍率"), 312);
    AmpComboBox = makeList(GroupBox2,
                           {QStringLiteral("x0.25"), QStringLiteral("x0.5"), QStringLiteral("x1"),
                            QStringLiteral("x2"), QStringLiteral("x4")},
                           QCoreApplication::translate("TForm1", "ｍＭ単位の表示スケールを選択します"));
    GroupBox3 = group(QCoreApplication::translate("TForm1", "データ表示"), 424);
    DataComboBox =
        makeList(GroupBox3, {QStringLiteral("OXHb"), QStringLiteral("DXHb"), QStringLiteral("TOHb")},
                 QCoreApplication::translate("TForm1", "OXHb,DXHb,TOHbの表示を切り替えます"));
    GroupBox4 = group(QCoreApplication::translate("TForm1", "センサー表示"), 536);
    SensorComboBox = makeList(
        GroupBox4,
        {QCoreApplication::translate("TForm1", "なし"), QCoreApplication::translate("TForm1", "加速度"),
         QCoreApplication::translate("TForm1", "角速度")},
        QCoreApplication::translate("TForm1", "モーションセンサーデータの表示を選択します"));
    GroupBox5 = group(QCoreApplication::translate("TForm1", "ＣＨ表示選択"), 648);
    CHselButton = new QPushButton(QStringLiteral("CH1"), GroupBox5);
    CHselButton->setToolTip(QCoreApplication::translate("TForm1", "強調表示するチャンネルを選択します"));
    CHselButton->setGeometry(8, 22, 80, 28);
    CHselButton->setEnabled(false);
}

void TForm1::createValuePanels(AnchorLayout& anchors) {
    constexpr int kTopRight = AnchorLayout::Right | AnchorLayout::Top;
    constexpr int kBottomRight = AnchorLayout::Right | AnchorLayout::Bottom;

    Data1NameLabel = new QLabel(QStringLiteral("StO2[%]"), TabSheet1);
    anchors.add(Data1NameLabel, {870, 69, kPanelWidth, 17}, kTopRight);
    Data1Panel = makeValuePanel(TabSheet1, QStringLiteral("00"), QStringLiteral("(1)"));
    anchors.add(Data1Panel, {870, 88, kPanelWidth, kPanelHeight}, kTopRight);
    Data12Panel = makeValuePanel(TabSheet1, QStringLiteral("00"), QStringLiteral("(2)"));
    anchors.add(Data12Panel, {870, 165, kPanelWidth, kPanelHeight}, kTopRight);

    Data2NameLabel = new QLabel(QStringLiteral("TOHb[mM]"), TabSheet1);
    anchors.add(Data2NameLabel, {870, 242, kPanelWidth, 17}, kTopRight);
    Data2Panel = makeValuePanel(TabSheet1, QStringLiteral(".00"), QStringLiteral("(1)"));
    anchors.add(Data2Panel, {870, 261, kPanelWidth, kPanelHeight}, kTopRight);
    Data22Panel = makeValuePanel(TabSheet1, QStringLiteral(".00"), QStringLiteral("(2)"));
    anchors.add(Data22Panel, {870, 338, kPanelWidth, kPanelHeight}, kTopRight);

    auto battery = [&](const QString& corner, int y) {
        auto* panel = new CaptionPanel(QString(), TabSheet1);
        panel->setColor(QColor(0x00, 0xFF, 0x00));
        panel->setCornerText(corner);
        panel->hide();
        anchors.add(panel, {894, y, 80, 30}, kBottomRight);
        return panel;
    };
    // At the bottom of the sheet: the room above them lets the window's sheet be some 40 pixels
    // shorter than designed (a tall title bar at 1024 x 600) before they reach the value panels.
    BattPanel1 = battery(QStringLiteral("(1)"), 450);
    BattPanel2 = battery(QStringLiteral("(2)"), 486);
}

void TForm1::createGraphPanel(AnchorLayout& anchors) {
    Panel1 = new QFrame(TabSheet1);
    setSunkenBorder(Panel1);
    Panel1->setAutoFillBackground(true);
    QPalette white = Panel1->palette();
    white.setColor(QPalette::Window, Qt::white);
    Panel1->setPalette(white);
    anchors.add(Panel1, {16, 69, 840, 420},
                AnchorLayout::Left | AnchorLayout::Top | AnchorLayout::Right | AnchorLayout::Bottom);

    // The bar takes its height from the graph while it is shown.
    auto* column = new QVBoxLayout(Panel1);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    PaintBox1 = new PaintBox(Panel1);
    column->addWidget(PaintBox1, 1);
    ScrollBar1 = new QScrollBar(Qt::Horizontal, Panel1);
    ScrollBar1->setFixedHeight(17);
    ScrollBar1->setPageStep(0);
    ScrollBar1->hide();
    column->addWidget(ScrollBar1);

    MsgPanel = new CaptionPanel(QString(), Panel1);
    MsgPanel->setColor(QColor(0xFF, 0x00, 0x00));
    MsgPanel->setGeometry(40, 72, 177, 57);
    MsgPanel->hide();

    UploadPanel = new QFrame(Panel1);
    UploadPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    UploadPanel->setAutoFillBackground(true);
    UploadPanel->setGeometry(312, 168, 285, 161);
    UploadLabel1 = new QLabel(UploadPanel);
    UploadLabel1->setGeometry(16, 14, 253, 20);
    UploadLabel2 = new QLabel(UploadPanel);
    UploadLabel2->setGeometry(16, 40, 253, 20);
    UploadProgressBar = new QProgressBar(UploadPanel);
    UploadProgressBar->setGeometry(16, 66, 253, 17);
    UploadProgressBar->setRange(0, 100);
    UploadProgressBar->hide();
    UploadLabel3 = new QLabel(UploadPanel);
    UploadLabel3->setGeometry(16, 90, 253, 20);
    UploadOkButton = new QPushButton(QStringLiteral("OK"), UploadPanel);
    UploadOkButton->setGeometry(105, 122, 75, 28);
    UploadPanel->hide();
}

void TForm1::createMonitorTab() {
    DrawGrid1 = new DrawGrid(6, 7, TabSheet2);
    DrawGrid1->setColumnWidth(0, 123);
    for (int c = 1; c < 6; ++c)
        DrawGrid1->setColumnWidth(c, 100);
    DrawGrid1->setRowHeight(30);
    DrawGrid1->setGeometry(48, 40, 630, 158);
    HideButton = new QPushButton(QCoreApplication::translate("TForm1", "非表示"), TabSheet2);
    HideButton->setGeometry(512, 216, 75, 25);
    HideCancelButton = new QPushButton(QCoreApplication::translate("TForm1", "非表示解除"), TabSheet2);
    HideCancelButton->setGeometry(603, 216, 75, 25);
}

void TForm1::FormCreate() {
    // Qt Bluetooth keeps no device cache that would need a forced refresh.
    m_dataFolder = QDir(m_startDirectory).filePath(QStringLiteral("Data"));
    // The measurement files hold patient data: the folder is the user's alone.
    if (!QFileInfo::exists(m_dataFolder))
        QDir(m_startDirectory)
            .mkdir(QStringLiteral("Data"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    SaveDialog1.initialDir = m_dataFolder;

    setTextColor(Data1NameLabel, QColor(0xFF, 0x00, 0xFF));
    AveComboBox->setCurrentIndex(0);
    Info1Label->clear();
    Info2Label->clear();
    BattPanel1->hide();
    BattPanel2->hide();

    record.resetInitial();

    PageControl1->setCurrentIndex(0);
    DrawGrid1->setSelection(0, DrawGrid1->rowCount() - 1);
    DrawGrid1->setTopRow(1);
}

void TForm1::FormShow() {
    const MainWindowSettings s = m_settings.readMainWindow();
    {
        const QSignalBlocker b1(AveComboBox), b2(AmpComboBox), b3(DataComboBox), b4(SensorComboBox);
        AveComboBox->setCurrentIndex(s.average);
        AmpComboBox->setCurrentIndex(s.amplifier);
        DataComboBox->setCurrentIndex(s.dataDisp);
        SensorComboBox->setCurrentIndex(s.sensorDisp);
    }
    emit displayChoicesRestored();
    // A window that was at 0 or left of or above the primary screen is not restored at all.
    QRect desk;
    for (const QScreen* screen : QGuiApplication::screens())
        desk |= screen->availableGeometry();
    if (const auto bounds = s.boundsWithin(desk, FormCanResize({0, 0}))) {
        move(bounds->topLeft());
        setOuterSize(bounds->size());
    }
}

QSize TForm1::FormCanResize(QSize requested) {
    return {std::max(requested.width(), kMinOuterWidth), std::max(requested.height(), kMinOuterHeight)};
}

bool TForm1::measuring() const {
    return m_sessionState == SessionState::Measuring || m_sessionState == SessionState::SensorCheck ||
           m_sessionState == SessionState::Stopping;
}

Session* TForm1::session() const {
    return m_subsystems ? m_subsystems->session.get() : nullptr;
}

void TForm1::ConnectButtonClick() {
    if (Session* s = session()) s->connectOrStop();
}

void TForm1::EventButtonClick() {
    if (Session* s = session()) s->markEvent();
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

void TForm1::showSessionState(SessionState state) {
    const SessionState before = m_sessionState;
    m_sessionState = state;
    const auto showMonitorTab = [this](bool shown) {
        PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), shown);
    };
    // A measurement or readout replaces the record: what showed the old one goes.
    const auto acquisitionStarts = [&] {
        Info1Label->clear();
        Info2Label->clear();
        O1->setEnabled(false);
        showMonitorTab(false);
        ScrollBar1->hide();
    };
    switch (state) {
    case SessionState::Idle:
        ConnectButton->setText(QCoreApplication::translate("TForm1", "接続"));
        ConnectButton->setEnabled(true);
        if (before == SessionState::Stopping || before == SessionState::ReadoutFinished ||
            before == SessionState::ReadingOut) {
            EventButton->setEnabled(false);
            MsgPanel->hide();
            UploadPanel->hide();
            showMonitorTab(true);
            O1->setEnabled(true);
        }
        break;
    case SessionState::Scanning:
        ConnectButton->setEnabled(false);
        break;
    case SessionState::Starting:
    case SessionState::Setting:
        break;
    case SessionState::Measuring:
    case SessionState::SensorCheck: {
        acquisitionStarts();
        const bool check = state == SessionState::SensorCheck;
        ConnectButton->setText(QCoreApplication::translate("TForm1", "切断"));
        EventButton->setEnabled(true);
        MsgPanel->setColor(palette().color(QPalette::Button));
        MsgPanel->setText(QCoreApplication::translate("TForm1", "接続中・・・"));
        MsgPanel->show();
        // A sensor check shows the values and batteries only.
        EventButton->setVisible(!check);
        for (QGroupBox* g : {GroupBox1, GroupBox2, GroupBox3, GroupBox4})
            g->setVisible(!check);
        Info1Label->setVisible(!check);
        Info2Label->setVisible(!check);
        GroupBox5->show();
        BattPanel1->show();
        BattPanel2->setVisible(record.channelCount == 2);
        break;
    }
    case SessionState::Stopping:
        ConnectButton->setEnabled(false);
        EventButton->setEnabled(false);
        break;
    case SessionState::ReadingOut:
        acquisitionStarts();
        ConnectButton->setEnabled(false);
        EventButton->setEnabled(false);
        MsgPanel->hide();
        EventButton->show();
        for (QGroupBox* g : {GroupBox1, GroupBox2, GroupBox3, GroupBox4, GroupBox5})
            g->show();
        Info1Label->show();
        Info2Label->show();
        UploadOkButton->setText(QCoreApplication::translate("TForm1", "キャンセル"));
        UploadPanel->show();
        UploadPanel->raise();
        break;
    case SessionState::ReadoutFinished:
        UploadOkButton->setText(QCoreApplication::translate("TForm1", "ＯＫ"));
        break;
    }
}

void TForm1::showReadout(const ReadoutView& view) {
    UploadLabel1->setText(view.headline);
    UploadLabel2->setText(view.progress);
    UploadLabel3->setText(view.written);
    UploadProgressBar->setValue(view.percent);
    UploadProgressBar->setVisible(view.progressShown);
    UploadOkButton->setEnabled(view.buttonEnabled);
}

bool TForm1::FormCloseQuery() {
    if (measuring()) {
        m_prompts.information(QCoreApplication::translate("TForm1", "センサーと接続中は終了出来ません！！"));
        return false;
    }
    if (!record.saved) {
        if (m_prompts.confirm(QCoreApplication::translate("TForm1", "データを保存せずに終了しますか？"))) {
            record.saved = true;
        } else {
            emit saveRequested();
            if (!record.saved) return false;
        }
    }
    m_prompts.information(
        QCoreApplication::translate("TForm1", "終了します。使用後は、センサーの電源をお切り下さい！！"));
    return true;
}

bool TForm1::mayReplaceRecord() {
    if (record.saved || record.recordLength == 0) return true;
    switch (m_prompts.askYesNoCancel(
        QCoreApplication::translate("TForm1", "保存されていない測定データがあります。保存しますか？"))) {
    case Prompts::Answer::Yes:
        // A cancelled or failed save keeps the record, and the action waits for another try.
        emit saveRequested();
        return record.saved;
    case Prompts::Answer::No:
        record.saved = true;
        emit recordDiscarded();
        return true;
    case Prompts::Answer::Cancel:
        break;
    }
    return false;
}

void TForm1::FormClose() {
    const QRect outer = frameGeometry();
    MainWindowSettings s;
    s.top = outer.top();
    s.left = outer.left();
    s.width = outer.width();
    s.height = outer.height();
    s.average = AveComboBox->currentIndex();
    s.amplifier = AmpComboBox->currentIndex();
    s.dataDisp = DataComboBox->currentIndex();
    s.sensorDisp = SensorComboBox->currentIndex();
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
    const HelpLocation where = helpLocation();
    const help::Result result = help::open(where, *desktop);
    if (result == help::Result::NotFound || result == help::Result::NoViewer)
        m_prompts.information(help::failureText(result, where));
}

bool TForm1::openMeasurementFile(const QString& fileName) {
    if (!O1->isEnabled() || !isSignalConnected(QMetaMethod::fromSignal(&TForm1::openFileRequested)))
        return false;
    emit openFileRequested(fileName);
    return true;
}

QString TForm1::droppedMeasurementFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return {};
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return {};
    const QString path = urls.first().toLocalFile();
    if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) || !QFileInfo(path).isFile()) return {};
    return path;
}

void TForm1::dragEnterEvent(QDragEnterEvent* e) {
    if (O1->isEnabled() && !droppedMeasurementFile(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void TForm1::dragMoveEvent(QDragMoveEvent* e) {
    if (O1->isEnabled() && !droppedMeasurementFile(e->mimeData()).isEmpty())
        e->acceptProposedAction();
    else
        e->ignore();
}

void TForm1::dropEvent(QDropEvent* e) {
    const QString file = droppedMeasurementFile(e->mimeData());
    if (file.isEmpty() || !O1->isEnabled()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // Opened once the drop has finished: the drag's source is not kept waiting while the file is
    // read or a question is asked.
    QTimer::singleShot(0, this, [this, file] { openMeasurementFile(file); });
}

void TForm1::A1Click() {
    if (m_aboutBox) m_aboutBox->exec();
}

QPrinter& TForm1::printer() {
    if (!m_printer) m_printer = std::make_unique<QPrinter>();
    return *m_printer;
}

QPrintDialog& TForm1::printerSetupDialog() {
    if (!m_printerSetupDialog) m_printerSetupDialog = new QPrintDialog(&printer(), this);
    return *m_printerSetupDialog;
}

QSize TForm1::frameExtra() const {
    return frameGeometry().size() - size();
}

void TForm1::setOuterSize(QSize outer) {
    m_askedOuterSize = outer;
    resize(outer - frameExtra());
}

void TForm1::followFrame() {
    const QSize extra = frameExtra();
    if (extra == m_frameExtra) return;
    m_frameExtra = extra;
    setMinimumSize(kMinOuterWidth - extra.width(), kMinOuterHeight - extra.height());
    // The frame of a window manager arrives after the window was sized from the settings file.
    if (m_askedOuterSize.isValid()) resize(m_askedOuterSize - extra);
    m_askedOuterSize = QSize();
}

void TForm1::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (m_shown) return;
    m_shown = true;
    FormShow();
}

void TForm1::attach(TForm3& dialog, const QString& journalFolder) {
    m_subsystems = std::make_unique<Subsystems>(*this, dialog, journalFolder);
}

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

void TForm1::moveEvent(QMoveEvent* e) {
    QMainWindow::moveEvent(e);
    followFrame();
}

} // namespace mirava
