/*
 * Runs the real main window in a temporary folder and checks what it shows, writes and refuses.
 * The fixture passes in the prompts and the clock and keeps them, so a test sets answers before an
 * action and reads the texts shown after it. Settings have to be in the ini file before the window
 * is shown, as the stored choices are applied at the first showing. An accepted close writes
 * bounds and choices back, and the tests then read the file with plain QSettings or start a second
 * window from it. Controls are looked up by their object names.
 */
#include "app/TForm1.h"

#include "app/CaptionPanel.h"
#include "app/DrawGrid.h"
#include "app/PaintBox.h"
#include "app/Program.h"
#include "record/Clock.h"
#include "tests/app/Controls.h"
#include "tests/app/FakeDesktop.h"
#include "tests/app/NullCentral.h"
#include "tests/app/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

namespace mirava {
namespace {

class TForm1Test : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::NullCentral central;
    test::ScriptedPrompts prompts;
    FixedClock clock;
    // Declared last and therefore destroyed first, while the central, the prompts and the clock
    // passed to it still exist.
    std::unique_ptr<TForm1> form;

    QString iniPath() const { return dir.filePath(QStringLiteral("mirava.ini")); }

    void writeIni(const QByteArray& text) {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Builds the window without showing it, for tests that must connect to its signals before the
    // first showing. The program path lies in dir, so the ini file and the Data folder land there
    // too. A second call destroys the earlier window, and references to that one are then invalid.
    TForm1& make(const QString& captionSuffix = {}) {
        form = std::make_unique<TForm1>(central, prompts, clock, dir.filePath(QStringLiteral("mirava")),
                                        TForm1::Options{captionSuffix, dir.path()});
        return *form;
    }

    // Builds a new window and shows it; the ini file, if a test needs one, has to be written
    // before this call.
    TForm1& shown() {
        make().show();
        return *form;
    }

    /// Resizes to an outer size, as dragging the window's border does.
    static void resizeOuter(TForm1& f, QSize outer) {
        // resize() sets the size without the frame, so the frame's share is taken off first. With
        // a frame that adds 10 by 30, an outer 1200x599 becomes a request for 1190x569.
        f.resize(outer - (f.frameGeometry().size() - f.size()));
    }

    // The top left corner that centres a 1024x600 window on the free area of the primary screen.
    // An area of 1920x1080 starting at 0,0 gives 448,240.
    static QPoint designCentre() {
        const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
        return {desk.left() + (desk.width() - 1024) / 2, desk.top() + (desk.height() - 600) / 2};
    }
};

TEST_F(TForm1Test, FirstStartWithoutSettingsFile) {
    TForm1& f = shown();
    EXPECT_EQ(f.frameGeometry().size(), QSize(1024, 600));
    EXPECT_EQ(f.frameGeometry().topLeft(), designCentre());
    EXPECT_EQ(test::control<QComboBox>(f, "AveComboBox")->currentText(), QStringLiteral("なし"));
    EXPECT_EQ(test::control<QComboBox>(f, "AmpComboBox")->currentText(), QStringLiteral("x0.25"));
    EXPECT_EQ(test::control<QComboBox>(f, "DataComboBox")->currentText(), QStringLiteral("OXHb"));
    EXPECT_EQ(test::control<QComboBox>(f, "SensorComboBox")->currentText(), QStringLiteral("なし"));
    EXPECT_EQ(test::control<QTabWidget>(f, "PageControl1")->currentWidget(),
              test::control<QWidget>(f, "TabSheet1"));
    EXPECT_EQ(test::control<QTabWidget>(f, "PageControl1")->tabText(0), QStringLiteral("計測"));
    EXPECT_EQ(test::control<QTabWidget>(f, "PageControl1")->tabText(1), QStringLiteral("モニター"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Mirava"));
    EXPECT_EQ(f.IniFileName(), iniPath());
    // Starting and showing the window must not create the settings file.
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(TForm1Test, StartCreatesTheDataFolderAndEmptyRecord) {
    TForm1& f = make();
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("Data"))).exists());
    // The mask keeps the owner, group and other bits and drops Qt's separate set for the current
    // user, which would otherwise add bits to the comparison. What remains must be read, write and
    // enter for the owner alone.
    EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("Data"))).permissions() &
                  QFileDevice::Permissions(0x7077),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        << "the patients' data are the user's alone";
    EXPECT_EQ(f.dataFolder(), dir.filePath(QStringLiteral("Data")));
    EXPECT_EQ(f.SaveDialog1.initialDir, f.dataFolder());
    EXPECT_TRUE(f.OpenDialog1.initialDir.isEmpty());
    EXPECT_EQ(f.SaveDialog1.defaultSuffix, QStringLiteral("csv"));
    // An empty record counts as saved, so closing straight after the start asks nothing about
    // unsaved data.
    EXPECT_TRUE(f.record.saved);
    EXPECT_EQ(f.record.recordLength, 0);
    EXPECT_EQ(MeasurementRecord::eventCount(f.record.userEvents), 0);
    EXPECT_EQ(test::control<DrawGrid>(f, "DrawGrid1")->row(), 6);
    EXPECT_EQ(test::control<DrawGrid>(f, "DrawGrid1")->col(), 0);
    EXPECT_EQ(test::control<DrawGrid>(f, "DrawGrid1")->topRow(), 1);
}

TEST_F(TForm1Test, ExistingDataFolderIsKept) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Data")));
    // The marker shows that start neither empties nor recreates a folder that is already there.
    QFile marker(dir.filePath(QStringLiteral("Data/old.csv")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    make();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Data/old.csv"))));
}

TEST_F(TForm1Test, ControlsStartInTheirDesignState) {
    TForm1& f = shown();
    EXPECT_EQ(test::control<QPushButton>(f, "ConnectButton")->text(), QStringLiteral("接続"));
    EXPECT_EQ(test::control<QPushButton>(f, "ConnectButton")->toolTip(), QStringLiteral("機器に接続します"));
    EXPECT_FALSE(f.measuring());
    EXPECT_TRUE(test::control<QPushButton>(f, "ConnectButton")->isEnabled());
    EXPECT_EQ(test::control<QPushButton>(f, "EventButton")->text(), QStringLiteral("イベント"));
    EXPECT_FALSE(test::control<QPushButton>(f, "EventButton")->isEnabled());
    EXPECT_FALSE(test::control<QPushButton>(f, "CHselButton")->isEnabled());
    EXPECT_EQ(test::control<QPushButton>(f, "CHselButton")->text(), QStringLiteral("CH1"));
    EXPECT_EQ(test::control<QGroupBox>(f, "GroupBox5")->title(), QStringLiteral("ＣＨ表示選択"));
    EXPECT_EQ(test::control<QComboBox>(f, "AveComboBox")->count(), 6);
    EXPECT_EQ(test::control<QComboBox>(f, "AveComboBox")->itemText(5), QStringLiteral("１１点"));
    EXPECT_EQ(test::control<QComboBox>(f, "AmpComboBox")->count(), 5);
    EXPECT_EQ(test::control<QComboBox>(f, "DataComboBox")->count(), 3);
    EXPECT_EQ(test::control<QComboBox>(f, "SensorComboBox")->itemText(2), QStringLiteral("角速度"));
    EXPECT_TRUE(test::control<QLabel>(f, "Info1Label")->text().isEmpty());
    EXPECT_TRUE(test::control<QLabel>(f, "Info2Label")->text().isEmpty());
    EXPECT_EQ(test::control<QLabel>(f, "Data1NameLabel")->palette().color(QPalette::WindowText),
              QColor(0xFF, 0x00, 0xFF));
    EXPECT_EQ(test::control<CaptionPanel>(f, "Data1Panel")->cornerText(), QStringLiteral("(1)"));
    EXPECT_EQ(test::control<CaptionPanel>(f, "Data22Panel")->cornerText(), QStringLiteral("(2)"));
    EXPECT_EQ(test::control<CaptionPanel>(f, "Data1Panel")->size(), QSize(120, 71));
    // isHidden() tells whether the widget itself was hidden. isVisible() would also be false for a
    // child of a tab that is not in front, and so would prove less.
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             test::control<CaptionPanel>(f, "BattPanel1"), test::control<CaptionPanel>(f, "BattPanel2"),
             test::control<QScrollBar>(f, "ScrollBar1"), test::control<CaptionPanel>(f, "MsgPanel"),
             test::control<QFrame>(f, "UploadPanel")})
        EXPECT_TRUE(hidden->isHidden()) << hidden->metaObject()->className();
    EXPECT_EQ(test::control<CaptionPanel>(f, "BattPanel1")->color(), QColor(0x00, 0xFF, 0x00));
    EXPECT_EQ(test::control<CaptionPanel>(f, "MsgPanel")->color(), QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(test::control<QLabel>(f, "TimeLabel")->text(), QStringLiteral("00:00:00"));
    EXPECT_EQ(test::control<QTimer>(f, "Timer1")->interval(), 1000);
    EXPECT_EQ(test::control<QTimer>(f, "Timer2")->interval(), 6000);
    // Both timers have their intervals set from the start but must not run yet.
    EXPECT_FALSE(test::control<QTimer>(f, "Timer1")->isActive());
    EXPECT_FALSE(test::control<QTimer>(f, "Timer2")->isActive());
    EXPECT_EQ(test::control<QPushButton>(f, "HideCancelButton")->text(), QStringLiteral("非表示解除"));
    EXPECT_EQ(test::control<QAction>(f, "X1")->text(), QStringLiteral("終了(&X)"));
    EXPECT_EQ(test::control<QAction>(f, "A1")->text(), QStringLiteral("情報(&A)"));
}

TEST_F(TForm1Test, CaptionSuffixMarksTheDemonstration) {
    make(QStringLiteral("（デモ）"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Mirava（デモ）"));
}

TEST_F(TForm1Test, PaintBoxDrawsWithItsPaintFunction) {
    TForm1& f = shown();
    int calls = 0;
    // Replaces the paint function after the window is shown. The lambda refers to a local counter,
    // so it may be called only while this test runs.
    test::control<PaintBox>(f, "PaintBox1")->onPaint = [&](QPainter& p) {
        ++calls;
        p.fillRect(QRect(0, 0, 10, 10), Qt::blue);
    };
    // grab() paints at once, without waiting for the event loop. Qt may paint more often than
    // asked, hence at least one call rather than exactly one.
    const QImage image = test::control<PaintBox>(f, "PaintBox1")->grab().toImage();
    EXPECT_GE(calls, 1);
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::blue));
}

// Bounds to store in the ini file and the outcome expected. The field restored tells whether the
// stored position is used, and expectedSize is the outer size with the frame.
struct BoundsCase {
    const char* name;
    int top, left, width, height;
    bool restored;
    QSize expectedSize;
};

class TForm1BoundsTest : public TForm1Test, public ::testing::WithParamInterface<BoundsCase> {};

// The position and the size are judged together: one value of zero or less discards all four.
TEST_P(TForm1BoundsTest, StoredBoundsAreRestoredOnlyWhenAllArePositive) {
    const BoundsCase c = GetParam();
    writeIni(QStringLiteral("[Form]\nTop=%1\nLeft=%2\nWidth=%3\nHeight=%4\n")
                 .arg(c.top)
                 .arg(c.left)
                 .arg(c.width)
                 .arg(c.height)
                 .toUtf8());
    TForm1& f = shown();
    const QRect outer = f.frameGeometry();
    if (c.restored) {
        EXPECT_EQ(outer.topLeft(), QPoint(c.left, c.top));
    } else {
        EXPECT_EQ(outer.topLeft(), designCentre());
    }
    EXPECT_EQ(outer.size(), c.expectedSize);
}

// 800x500 at top 40, left 30 keeps its place and grows to 1024x600, and 700x900 grows in width
// only. With Top=0 even a usable 1300x800 is dropped, and the window opens centred at 1024x600.
INSTANTIATE_TEST_SUITE_P(Bounds, TForm1BoundsTest,
                         ::testing::Values(BoundsCase{"SmallIsRaised", 40, 30, 800, 500, true, {1024, 600}},
                                           BoundsCase{"LargeIsKept", 20, 10, 1300, 800, true, {1300, 800}},
                                           BoundsCase{"WidthOnlyRaised", 5, 6, 700, 900, true, {1024, 900}},
                                           BoundsCase{"TopZero", 0, 30, 1300, 800, false, {1024, 600}},
                                           BoundsCase{"LeftNegative", 30, -8, 1300, 800, false, {1024, 600}},
                                           BoundsCase{"WidthZero", 30, 30, 0, 800, false, {1024, 600}},
                                           BoundsCase{"HeightMissing", 30, 30, 1300, -1, false, {1024, 600}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TForm1Test, StoredChoicesAreSelectedWithoutRunningTheirHandlersAndLimited) {
    writeIni("[Settings]\nAverage=9\nAmplifier=3\nDataDisp=1\nSensorDisp=2\n");
    // Not shown yet: the choices are restored at the first showing, and the counters below have to
    // be connected before that.
    make();
    int changes = 0;
    for (QComboBox* box :
         {test::control<QComboBox>(*form, "AveComboBox"), test::control<QComboBox>(*form, "AmpComboBox"),
          test::control<QComboBox>(*form, "DataComboBox"), test::control<QComboBox>(*form, "SensorComboBox")})
        QObject::connect(box, &QComboBox::currentIndexChanged, [&] { ++changes; });
    // Records the data choice at the moment the signal comes. Finding DXHb in it shows that the
    // boxes are already set when displayChoicesRestored is sent, so its receivers can rely on
    // them.
    QStringList dataAtPanelSetUp;
    QObject::connect(form.get(), &TForm1::displayChoicesRestored, [&] {
        dataAtPanelSetUp << test::control<QComboBox>(*form, "DataComboBox")->currentText();
    });
    form->show();
    // The boxes must change without sending currentIndexChanged, or every start would look like a
    // choice made by the user.
    EXPECT_EQ(changes, 0);
    // The stored 9 is limited to 5, the last of the six entries.
    EXPECT_EQ(test::control<QComboBox>(*form, "AveComboBox")->currentIndex(), 5);
    EXPECT_EQ(test::control<QComboBox>(*form, "AmpComboBox")->currentText(), QStringLiteral("x2"));
    EXPECT_EQ(test::control<QComboBox>(*form, "DataComboBox")->currentText(), QStringLiteral("DXHb"));
    EXPECT_EQ(test::control<QComboBox>(*form, "SensorComboBox")->currentText(), QStringLiteral("角速度"));
    EXPECT_EQ(dataAtPanelSetUp, QStringList{QStringLiteral("DXHb")});
    // A second showing must not restore again, as that would undo choices made since the start.
    form->hide();
    form->show();
    EXPECT_EQ(dataAtPanelSetUp.size(), 1) << "restored on the first showing only";
}

TEST_F(TForm1Test, ResizingStopsAt1024x600) {
    TForm1& f = shown();
    resizeOuter(f, {500, 400});
    EXPECT_EQ(f.frameGeometry().size(), QSize(1024, 600));
    // One pixel below the minimum height, with a width that is allowed: only the height is raised.
    resizeOuter(f, {1200, 599});
    EXPECT_EQ(f.frameGeometry().size(), QSize(1200, 600));
    // The rule by itself, without a window: each direction is raised to its minimum independently,
    // so 900x700 becomes 1024x700.
    EXPECT_EQ(TForm1::FormCanResize({900, 700}), QSize(1024, 700));
    EXPECT_EQ(TForm1::FormCanResize({1500, 100}), QSize(1500, 600));
    EXPECT_EQ(TForm1::FormCanResize({1024, 600}), QSize(1024, 600));
}

TEST_F(TForm1Test, AnchoredControlsFollowTheWindowEdges) {
    TForm1& f = shown();
    // The places before the resize; everything below is measured against them, so the test does
    // not depend on the platform's fonts or frame.
    const QRect panel = test::control<QFrame>(f, "Panel1")->geometry();
    const QRect data = test::control<CaptionPanel>(f, "Data1Panel")->geometry();
    const QRect batt = test::control<CaptionPanel>(f, "BattPanel2")->geometry();
    const QRect time = test::control<QLabel>(f, "TimeLabel")->geometry();
    const QRect connect = test::control<QPushButton>(f, "ConnectButton")->geometry();
    f.resize(f.width() + 200, f.height() + 100);
    // The plot frame grows by the full 200x100 with its top left corner fixed. The value panels
    // keep their size and move with the right edge, the battery panel and the time with the right
    // and bottom edges, and the connect button stays.
    EXPECT_EQ(test::control<QFrame>(f, "Panel1")->geometry(), panel.adjusted(0, 0, 200, 100));
    EXPECT_EQ(test::control<CaptionPanel>(f, "Data1Panel")->geometry(), data.translated(200, 0));
    EXPECT_EQ(test::control<CaptionPanel>(f, "BattPanel2")->geometry(), batt.translated(200, 100));
    EXPECT_EQ(test::control<QLabel>(f, "TimeLabel")->geometry(), time.translated(200, 100));
    EXPECT_EQ(test::control<QPushButton>(f, "ConnectButton")->geometry(), connect);
    EXPECT_EQ(test::control<PaintBox>(f, "PaintBox1")->width(),
              test::control<QFrame>(f, "Panel1")->contentsRect().width());
}

TEST_F(TForm1Test, NormalCloseWritesTheEightKeysBesideTheDialogKeys) {
    // Rate and Thick belong to the connection dialog but share the section with the main window's
    // choices. Closing must leave them as they are.
    writeIni("[Settings]\nRate=3\nThick=45\n");
    TForm1& f = shown();
    // move() places the outer corner, x first, so 70 becomes Left and 80 becomes Top.
    f.move(70, 80);
    resizeOuter(f, {1111, 666});
    test::control<QComboBox>(f, "AveComboBox")->setCurrentIndex(2);
    test::control<QComboBox>(f, "AmpComboBox")->setCurrentIndex(4);
    test::control<QComboBox>(f, "DataComboBox")->setCurrentIndex(2);
    test::control<QComboBox>(f, "SensorComboBox")->setCurrentIndex(1);
    EXPECT_TRUE(f.close());
    const QSettings ini(iniPath(), QSettings::IniFormat);
    // None of the expected numbers is 0, which toInt() gives for a missing key, so an unwritten
    // key cannot pass.
    const std::vector<std::pair<const char*, int>> expected = {
        {"Form/Top", 80},         {"Form/Left", 70},          {"Form/Width", 1111},
        {"Form/Height", 666},     {"Settings/Average", 2},    {"Settings/Amplifier", 4},
        {"Settings/DataDisp", 2}, {"Settings/SensorDisp", 1}, {"Settings/Rate", 3},
        {"Settings/Thick", 45}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(ini.value(QString::fromLatin1(key)).toInt(), value) << key;
    // Only the farewell appears, because the record is empty and counts as saved.
    EXPECT_EQ(prompts.shown,
              QStringList{QStringLiteral("終了します。使用後は、センサーの電源をお切り下さい！！")});
}

TEST_F(TForm1Test, WrittenBoundsComeBackOnTheNextStart) {
    TForm1& f = shown();
    f.move(90, 60);
    resizeOuter(f, {1150, 640});
    ASSERT_TRUE(f.close());
    // This destroys the first window, so f must not be used from here on. The new one reads the
    // file that the close has just written.
    TForm1& again = shown();
    EXPECT_EQ(again.frameGeometry(), QRect(90, 60, 1150, 640));
}

// Bounds in the settings file that no screen can show: the window starts anyway, sane, reachable
// and painted.
TEST_F(TForm1Test, ImpossibleBoundsInTheSettingsFileStartASaneWindow) {
    // The first two cases put the size and then the position far outside any screen. The third
    // uses the largest 32-bit int, where adding the left edge to the width would overflow.
    const struct {
        const char* ini;
    } cases[] = {
        {"[Form]\nTop=10\nLeft=10\nWidth=1000000\nHeight=1000000\n"},
        {"[Form]\nTop=2000000000\nLeft=2000000000\nWidth=1100\nHeight=700\n"},
        {"[Form]\nTop=1\nLeft=1\nWidth=2147483647\nHeight=2147483647\n"},
    };
    // The rectangle around the free areas of all screens, so a window on a second screen counts as
    // reachable too.
    QRect desk;
    for (const QScreen* screen : QGuiApplication::screens())
        desk |= screen->availableGeometry();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        writeIni(c.ini);
        TForm1& f = shown();
        const QRect g = f.frameGeometry();
        // The upper limit is the desktop or 4096, whichever is larger, so the test also holds on a
        // small virtual screen.
        EXPECT_LE(g.width(), std::max(desk.width(), 4096));
        EXPECT_LE(g.height(), std::max(desk.height(), 4096));
        EXPECT_GE(g.width(), 1024);
        EXPECT_TRUE(desk.contains(g.topLeft())) << g.x() << "," << g.y();
        // grab() needs a pixmap as large as the window and gives a null one when that cannot be
        // made.
        EXPECT_FALSE(f.grab().isNull()) << "the whole window paints";
        // Ends this window before the next case writes its ini file, so that two windows never
        // exist at once.
        form.reset();
    }
}

TEST_F(TForm1Test, ClosingWhileMeasuringIsRefusedAndWritesNothing) {
    TForm1& f = shown();
    // Sets the state directly, so no instrument or connection is needed.
    f.showSessionState(SessionState::Measuring);
    // An unsaved record would normally bring up the save question. The single text expected below
    // shows that the refusal while measuring comes first.
    f.record.saved = false;
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(prompts.shown, QStringList{QStringLiteral("センサーと接続中は終了出来ません！！")});
    EXPECT_FALSE(QFile::exists(iniPath()));
}

// One way through the questions at closing. The answer true means close without saving and false
// means save first; closes and saveCalls are the expected outcome.
struct CloseCase {
    const char* name;
    bool saved;        // record saved before closing
    bool answerOk;     // answer to "close without saving?"
    bool saveSucceeds; // the save dialog writes a file
    bool closes;
    int saveCalls;
};

class TForm1CloseTest : public TForm1Test, public ::testing::WithParamInterface<CloseCase> {};

// Follows the guard from the question to the result: an unsaved record brings the question, "no"
// requests a save, and the window closes only if the record is saved afterwards.
TEST_P(TForm1CloseTest, CloseGuardAsksAndSaves) {
    const CloseCase c = GetParam();
    TForm1& f = shown();
    f.record.saved = c.saved;
    // In the case with a saved record this answer stays unused, as no question is asked.
    prompts.confirmAnswers = {c.answerOk};
    int saveCalls = 0;
    // Takes the part of the save. The connection is direct, so record.saved is already set when
    // the form goes on after sending the signal.
    QObject::connect(&f, &TForm1::saveRequested, [&] {
        ++saveCalls;
        if (c.saveSucceeds) f.record.saved = true;
    });
    EXPECT_EQ(f.close(), c.closes);
    EXPECT_EQ(saveCalls, c.saveCalls);
    EXPECT_EQ(f.isVisible(), !c.closes);
    // The settings are written only when the close goes through; a cancelled close leaves no file.
    EXPECT_EQ(QFile::exists(iniPath()), c.closes);
    QStringList expected;
    if (!c.saved) expected << QStringLiteral("データを保存せずに終了しますか？");
    if (c.closes) expected << QStringLiteral("終了します。使用後は、センサーの電源をお切り下さい！！");
    EXPECT_EQ(prompts.shown, expected);
    // Closing without saving also marks the record as saved, so after every accepted close the
    // flag is true. After a cancelled save it remains false, and the next close asks again.
    EXPECT_EQ(f.record.saved, c.closes);
}

// In UnsavedSaveCancelled the answer is "no" and the save fails: one save request, and the window
// stays open. UnsavedSaved differs only in that the save succeeds, and the window closes.
INSTANTIATE_TEST_SUITE_P(Guard, TForm1CloseTest,
                         ::testing::Values(CloseCase{"SavedRecord", true, true, false, true, 0},
                                           CloseCase{"UnsavedCloseWithoutSaving", false, true, false, true,
                                                     0},
                                           CloseCase{"UnsavedSaveCancelled", false, false, false, false, 1},
                                           CloseCase{"UnsavedSaved", false, false, true, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TForm1Test, ExitMenuTakesTheSameGuardedPath) {
    TForm1& f = shown();
    f.record.saved = false;
    // "No" asks for a save, which nothing in this test completes: the scripted file name is empty
    // and the record stays unsaved.
    prompts.confirmAnswers = {false};
    test::control<QAction>(f, "X1")->trigger();
    EXPECT_TRUE(f.isVisible()) << "the save was not completed";
    // The refused attempt must leave the menu usable, so the same action is taken again with the
    // other answer.
    prompts.confirmAnswers = {true};
    test::control<QAction>(f, "X1")->trigger();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(prompts.shown.back(), QStringLiteral("終了します。使用後は、センサーの電源をお切り下さい！！"));
}

TEST_F(TForm1Test, TheProgramNamesItsMenuEntryAndHasItsIcon) {
    // Sets values of the whole application, not of one window, so they stay in force for tests
    // that run later in the same process.
    setDesktopIdentity(QStringLiteral("mirava-demo"));
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("mirava-demo"));
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(QSize(48, 48)).size(), QSize(48, 48));
    // Equal cache keys mean that both icons share the same data, which is stricter than looking
    // alike.
    EXPECT_EQ(make().windowIcon().cacheKey(), icon.cacheKey()) << "the windows take the program's icon";
}

TEST_F(TForm1Test, MenuItemsHaveTheUsualKeys) {
    TForm1& f = shown();
    EXPECT_EQ(test::control<QAction>(f, "O1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(test::control<QAction>(f, "P1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(test::control<QAction>(f, "X1")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(test::control<QAction>(f, "H2")->shortcut(), QKeySequence(Qt::Key_F1));
    // F1 reaches the help from anywhere in the window.
    f.activateWindow();
    // Shortcuts work only in the active window, so the key press has to wait for it. ASSERT stops
    // here because nothing below could succeed without it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    test::FakeDesktop desktop;
    // The form gets a bare pointer to this local object, so it has to exist whenever an action may
    // open a file.
    f.desktop = &desktop;
    // The key goes to a combo box rather than to the window, to check that a control with the
    // focus does not keep F1 for itself.
    QTest::keyClick(test::control<QComboBox>(f, "AveComboBox"), Qt::Key_F1);
    ASSERT_EQ(prompts.shown.size(), 1) << "no help file here: the message says so";
    EXPECT_TRUE(prompts.shown[0].contains(QStringLiteral("Mirava_Win_jp.chm")));
    // Ctrl+Q takes the guarded way out.
    prompts.shown.clear();
    // The list was cleared just before, so the first text in it now comes from closing.
    QTest::keyClick(&f, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(f.isVisible());
    // value(0) gives an empty string when nothing was shown, so the test fails there instead of
    // reading past the end of the list.
    EXPECT_EQ(prompts.shown.value(0),
              QStringLiteral("終了します。使用後は、センサーの電源をお切り下さい！！"));
}

// Takes the help action through three situations in turn: no help file, a file with a program to
// open it, and a file without such a program. The counts of messages and opened files carry over
// from step to step, so each step must add to just one of them.
TEST_F(TForm1Test, HelpOpensTheHelpFileBesideTheProgramOrSaysWhatToInstall) {
    TForm1& f = make();
    test::FakeDesktop desktop;
    // The file types for which this desktop claims to have a program; the last step clears the
    // list.
    desktop.handled = {QStringLiteral("application/vnd.ms-htmlhelp"), QStringLiteral("text/html")};
    f.desktop = &desktop;
    test::control<QAction>(f, "H2")->trigger();
    EXPECT_TRUE(desktop.opened.isEmpty());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown[0].contains(QStringLiteral("Mirava_Win_jp.chm")));

    // An empty file is enough, since the form only has to find it and pass on its address.
    QFile chm(dir.filePath(QStringLiteral("Mirava_Win_jp.chm")));
    ASSERT_TRUE(chm.open(QIODevice::WriteOnly));
    chm.close();
    test::control<QAction>(f, "H2")->trigger();
    EXPECT_EQ(desktop.opened,
              QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("Mirava_Win_jp.chm")))});
    EXPECT_EQ(prompts.shown.size(), 1);

    // The help file still exists but nothing can open it, so the message names a viewer to install
    // and the number of opened files stays at 1.
    desktop.handled.clear();
    test::control<QAction>(f, "H2")->trigger();
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_TRUE(prompts.shown[1].contains(QStringLiteral("xchm")));
    EXPECT_EQ(desktop.opened.size(), 1);
}

// Tests and tools find the controls by their designer names: each name leads to one control, of its
// kind, with that place's caption, hint or interval.
TEST_F(TForm1Test, EveryControlKeepsItsDesignerName) {
    TForm1& f = make();
    auto* tabs = f.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    // Returns the one text by which a control of its kind is checked: a caption, a title, a corner
    // text, or the interval in milliseconds for a timer. A widget of no listed kind gives its
    // tab's caption if it is a page of the tab control, and otherwise its hint. So AveComboBox is
    // compared by its hint, and TabSheet1 by 計測.
    const auto shownText = [tabs](QObject* o) -> QString {
        if (auto* a = qobject_cast<QAction*>(o)) return a->text();
        if (auto* m = qobject_cast<QMenu*>(o)) return m->title();
        if (auto* t = qobject_cast<QTimer*>(o)) return QString::number(t->interval());
        if (auto* p = qobject_cast<CaptionPanel*>(o)) return p->cornerText();
        if (auto* l = qobject_cast<QLabel*>(o)) return l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text();
        if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title();
        auto* w = qobject_cast<QWidget*>(o);
        if (w && tabs->indexOf(w) >= 0) return tabs->tabText(tabs->indexOf(w));
        return w ? w->toolTip() : QString();
    };
    // An object name, the exact class name and the text expected from shownText. An empty text
    // means that the control must have none.
    struct Named {
        const char* name;
        const char* kind;
        const char* text;
    };
    // A new control that tests or tools look up belongs in this table; renaming one here means
    // renaming it in the window and in every lookup.
    const std::vector<Named> table = {
        {"MainMenu1", "QMenuBar", ""},
        {"F1", "QMenu", "ファイル(&F)"},
        {"O1", "QAction", "開く(&O)"},
        {"S1", "QAction", "保存(&S)"},
        {"E1", "QAction", "エクスポート"},
        {"AnalysisAction", "QAction", "解析"},
        {"G1", "QAction", "画像として保存"},
        {"U1", "QAction", "印刷設定(&U)"},
        {"P1", "QAction", "印刷(&P)"},
        {"X1", "QAction", "終了(&X)"},
        {"H1", "QMenu", "ヘルプ(&H)"},
        {"H2", "QAction", "ヘルプ(&H)"},
        {"A1", "QAction", "情報(&A)"},
        {"PageControl1", "QTabWidget", ""},
        {"TabSheet1", "QWidget", "計測"},
        {"TabSheet2", "QWidget", "モニター"},
        {"ConnectButton", "QPushButton", "接続"},
        {"EventButton", "QPushButton", "イベント"},
        {"GroupBox1", "QGroupBox", "移動平均"},
        {"AveComboBox", "QComboBox", "移動平均点数を選択します"},
        {"GroupBox2", "QGroupBox", "倍率"},
        {"AmpComboBox", "QComboBox", "ｍＭ単位の表示スケールを選択します"},
        {"GroupBox3", "QGroupBox", "データ表示"},
        {"DataComboBox", "QComboBox", "OXHb,DXHb,TOHbの表示を切り替えます"},
        {"GroupBox4", "QGroupBox", "センサー表示"},
        {"SensorComboBox", "QComboBox", "モーションセンサーデータの表示を選択します"},
        {"GroupBox5", "QGroupBox", "ＣＨ表示選択"},
        {"CHselButton", "QPushButton", "CH1"},
        {"Info1Label", "mirava::FitLabel", ""},
        {"Info2Label", "mirava::FitLabel", ""},
        {"Data1NameLabel", "QLabel", "StO2[%]"},
        {"Data1Panel", "mirava::CaptionPanel", "(1)"},
        {"Data12Panel", "mirava::CaptionPanel", "(2)"},
        {"Data2NameLabel", "QLabel", "TOHb[mM]"},
        {"Data2Panel", "mirava::CaptionPanel", "(1)"},
        {"Data22Panel", "mirava::CaptionPanel", "(2)"},
        {"BattPanel1", "mirava::CaptionPanel", "(1)"},
        {"BattPanel2", "mirava::CaptionPanel", "(2)"},
        {"Panel1", "QFrame", ""},
        {"PaintBox1", "mirava::PaintBox", ""},
        {"ScrollBar1", "QScrollBar", ""},
        {"MsgPanel", "mirava::CaptionPanel", ""},
        {"UploadPanel", "QFrame", ""},
        {"UploadLabel1", "QLabel", ""},
        {"UploadLabel2", "QLabel", ""},
        {"UploadLabel3", "QLabel", ""},
        {"UploadProgressBar", "QProgressBar", ""},
        {"UploadOkButton", "QPushButton", "OK"},
        {"TimeLabel", "QLabel", "00:00:00"},
        {"DrawGrid1", "mirava::DrawGrid", ""},
        {"HideButton", "QPushButton", "非表示"},
        {"HideCancelButton", "QPushButton", "非表示解除"},
        {"StatusBar1", "QStatusBar", ""},
        {"Timer1", "QTimer", "1000"},
        {"Timer2", "QTimer", "6000"}};
    for (const Named& n : table) {
        // Searches all descendants by name. Exactly one match is required, because a second
        // control of the same name would make a lookup by name ambiguous, and first() needs at
        // least one.
        const QList<QObject*> found = f.findChildren<QObject*>(QLatin1String(n.name));
        ASSERT_EQ(found.size(), 1) << n.name;
        // className() gives the object's own class with its namespace, so a derived class does not
        // pass for its base: Info1Label must be mirava::FitLabel, not QLabel.
        EXPECT_STREQ(found.first()->metaObject()->className(), n.kind) << n.name;
        EXPECT_EQ(shownText(found.first()), QString::fromUtf8(n.text)) << n.name;
    }
    // The three lines of the upload panel, top to bottom, around its progress bar.
    const int barY = test::control<QProgressBar>(f, "UploadProgressBar")->y();
    // Checks the order by vertical position: UploadLabel1, UploadLabel2, the bar, UploadLabel3.
    // y() counts from the parent widget, so the comparison means something only while the four
    // share one parent.
    EXPECT_LT(test::control<QLabel>(f, "UploadLabel2")->y(), barY);
    EXPECT_LT(test::control<QLabel>(f, "UploadLabel1")->y(), test::control<QLabel>(f, "UploadLabel2")->y());
    EXPECT_GT(test::control<QLabel>(f, "UploadLabel3")->y(), barY);
    // The buttons, panels and labels sit where they belong.
    EXPECT_EQ(test::control<QPushButton>(f, "ConnectButton")->parentWidget(),
              test::control<QWidget>(f, "TabSheet1"));
    EXPECT_EQ(test::control<QPushButton>(f, "HideButton")->parentWidget(),
              test::control<QWidget>(f, "TabSheet2"));
    // The message panel has to be a child of the plot frame, so that it moves and is clipped with
    // it.
    EXPECT_EQ(test::control<QWidget>(f, "MsgPanel")->parentWidget(), test::control<QFrame>(f, "Panel1"));
}

} // namespace
} // namespace mirava
