/*
 * Drives a real dialog without hardware: a scripted session answers its start requests, scripted
 * prompts collect its messages, and the settings live in a temporary ini file. A test shows the
 * dialog with some device numbers, chooses lines and presses buttons, then compares the controls,
 * the session's call log and the file. The session answers inside the dialog's signal, so a start
 * is over by the time the click returns. The operation numbers 0, 1 and 2 stand for measuring,
 * reading out and sending settings.
 */
#include "dialogs/TForm3.h"

#include "app/SettingsFile.h"
#include "dialogs/UpDown.h"
#include "tests/app/Controls.h"
#include "tests/app/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtTest/qtestspontaneevent.h>

#include <functional>
#include <map>

namespace mirava {
namespace {

/// Plays the session's part for the dialog: answers each request from a script, telling the
/// dialog the states and the outcome as the session does, and logs what it was asked.
class ScriptedSession final : public QObject {
public:
    // Keyed by the operation's number: {2, true} lets the settings operation succeed. answer()
    // looks up with [], so an operation that was not given is added as false and fails.
    std::map<int, bool> result;          ///< per operation; false when not given
    // Read only when result says false; without an entry the dialog is told a default-constructed
    // failure.
    std::map<int, StartFailure> failure; ///< per operation, for a failed start
    // Requests and per-sensor steps in the order they happened. A request turned down through
    // replace leaves no entry here, only a count in asked.
    QStringList calls;
    // Sampled before the Starting state is sent, so it shows what the dialog held when it made the
    // request.
    std::vector<bool> failureOnEntry; ///< whether the dialog still held an earlier failure

    bool replace = true;               ///< the answer of the question before replacing the record
    int asked = 0;                     ///< questions asked
    // Runs inside answer(), between the Starting state and the outcome, so what it calls on the
    // dialog is re-entrant.
    std::function<void()> duringStart; ///< what happens while a start waits

    // The lambda keeps a reference to the dialog, and this object is the connection's context, so
    // the connection ends with whichever of the two goes first. Both live in one thread, so
    // answer() runs before the dialog's emit returns.
    void attach(TForm3& d) {
        QObject::connect(&d, &TForm3::startRequested, this,
                         [this, &d](const StartRequest& r) { answer(d, r); });
    }

private:
    // Tells the dialog Starting, then either Idle and the failure, or the running state and
    // startSucceeded(). The settings operation asks no question and returns to Idle by itself,
    // while the other two stay in their running state.
    void answer(TForm3& d, const StartRequest& r) {
        const int op = static_cast<int>(r.operation);
        if (r.operation != Operation::Settings) {
            ++asked;
            // A refused question ends the request without a word to the dialog: no state and no
            // failure.
            if (!replace) return;
        }
        calls << QStringLiteral("Start(%1)").arg(op);
        failureOnEntry.push_back(d.lastFailure().has_value());
        d.showSessionState(SessionState::Starting);
        if (duringStart) duringStart();
        if (!result[op]) {
            // Idle comes first, so the dialog knows the start is over before it reports the
            // failure.
            d.showSessionState(SessionState::Idle);
            d.showStartFailure(failure[op]);
            return;
        }
        // Channels count from 0 here, while the dialog's list marks them (1) and (2).
        const int channels = static_cast<int>(r.sensors.size());
        if (r.operation == Operation::Settings) {
            d.showSessionState(SessionState::Setting);
            for (int ch = 0; ch < channels; ++ch)
                calls << QStringLiteral("SendSettings(%1)").arg(ch);
            // Success is told before the disconnects and before Idle, so the dialog handles it
            // while the session still counts as Setting.
            d.startSucceeded(r.operation);
            for (int ch = 0; ch < channels; ++ch)
                calls << QStringLiteral("Disconnect(%1)").arg(ch);
            d.showSessionState(SessionState::Idle);
            return;
        }
        d.showSessionState(r.operation == Operation::Measure ? SessionState::Measuring
                                                             : SessionState::ReadingOut);
        d.startSucceeded(r.operation);
    }
};

// Members are built in the order written and destroyed in reverse: the folder before the settings
// file in it, the settings, prompts and session before the dialog, and the dialog before the
// controls looked up in it. Moving one can make an initialiser use something that is not built
// yet.
class TForm3Test : public ::testing::Test {
protected:
    QTemporaryDir dir;
    SettingsFile settings{dir.filePath(QStringLiteral("mirava.ini"))};
    test::ScriptedPrompts prompts;
    ScriptedSession starter;
    TForm3 dialog{settings, prompts};
    // The dialog's controls, found by their designer names.
    QListWidget* const ListBox1 = test::sensorList(dialog);
    QLabel* const Label4 = control<QLabel>("Label4");
    QLabel* const Label7 = control<QLabel>("Label7");
    QComboBox* const ComboBox1 = control<QComboBox>("ComboBox1");
    QComboBox* const ComboBox2 = control<QComboBox>("ComboBox2");
    QComboBox* const ComboBox3 = control<QComboBox>("ComboBox3");
    QComboBox* const ComboBox4 = control<QComboBox>("ComboBox4");
    QLineEdit* const Edit1 = control<QLineEdit>("Edit1");
    QLineEdit* const Edit2 = control<QLineEdit>("Edit2");
    UpDown* const UpDown1 = control<UpDown>("UpDown1");
    UpDown* const UpDown2 = control<UpDown>("UpDown2");
    QPushButton* const SetButton = control<QPushButton>("SetButton");
    QPushButton* const UploadButton = control<QPushButton>("UploadButton");
    QCheckBox* const CheckBox1 = control<QCheckBox>("CheckBox1");
    QPushButton* const OkButton = control<QPushButton>("OkButton");
    QPushButton* const CancelButton = control<QPushButton>("CancelButton");

    TForm3Test() { starter.attach(dialog); }
    // Runs while all members still exist, so a dialog left open is hidden before anything it
    // refers to goes away.
    ~TForm3Test() override { dialog.hide(); }

    // Searches the finished dialog, so the member initialisers that call it must stay below the
    // dialog.
    template <class T> T* control(const char* designerName) { return test::control<T>(dialog, designerName); }

    /// What the connection scan does before the dialog is shown: one unmarked line per sensor.
    void showWith(const QStringList& devices) {
        // The three spaces take the place of the marks "(1)" and "(2)", so the device number
        // starts in the same column whether or not the line is chosen.
        QStringList lines;
        for (const QString& d : devices)
            lines << QStringLiteral("   ") + d;
        dialog.setSensorLines(lines);
        dialog.show();
    }
    /// The selected device numbers by channel.
    std::array<QString, 2> selection() const { return {dialog.selectedSensor(0), dialog.selectedSensor(1)}; }
    std::array<int, 2> thicknesses() const { return {dialog.thickness(0), dialog.thickness(1)}; }
    // The handler works on the current row, so the row is set first. A second click on a chosen
    // row gives it up again, so a test has to keep track of its clicks.
    void click(int row) {
        ListBox1->setCurrentRow(row);
        dialog.ListBox1Click();
    }
    QStringList lines() const {
        QStringList out;
        for (int i = 0; i < ListBox1->count(); ++i)
            out << ListBox1->item(i)->text();
        return out;
    }
    void writeIni(const QByteArray& text) {
        // WriteOnly alone empties the file, so keys from an earlier text are gone. The QFile
        // closes at the end of the function, which puts the text on disk before the dialog reads
        // it.
        QFile f(settings.fileName());
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    static QString countText(int n) { return QStringLiteral("%1台選択中（２台まで）").arg(n); }
};

TEST_F(TForm3Test, FirstShowingWithoutSettingsFile) {
    showWith({QStringLiteral("0001"), QStringLiteral("0002")});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("接続"));
    EXPECT_EQ(dialog.selectedCount(), 0);
    EXPECT_EQ(Label7->text(), countText(0));
    EXPECT_EQ(ComboBox1->currentText(), QStringLiteral("０．０５秒"));
    EXPECT_EQ(ComboBox2->currentText(), QStringLiteral("±２Ｇ"));
    EXPECT_EQ(ComboBox3->currentText(), QStringLiteral("±125°/s"));
    EXPECT_EQ(ComboBox4->currentText(), QStringLiteral("無効"));
    // Thickness is held in tenths of a millimetre: 30 is shown as 3.0mm, padded on the left to the
    // width of 11.0mm.
    EXPECT_EQ(thicknesses(), (std::array<int, 2>{30, 30}));
    EXPECT_EQ(Edit1->text(), QStringLiteral(" 3.0mm"));
    EXPECT_EQ(UpDown1->position(), 30);
    EXPECT_FALSE(OkButton->isEnabled());
    EXPECT_FALSE(SetButton->isEnabled());
    EXPECT_FALSE(UploadButton->isEnabled());
    // The controls of the second channel stay hidden until two sensors are chosen.
    EXPECT_FALSE(Edit2->isVisible());
    EXPECT_FALSE(Label4->isVisible());
    EXPECT_FALSE(UpDown2->isVisible());
    EXPECT_EQ(ListBox1->currentRow(), -1);
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("   0001"), QStringLiteral("   0002")}));
    EXPECT_EQ(OkButton->toolTip(), QStringLiteral("リアルモード測定を開始します"));
    EXPECT_EQ(Edit2->toolTip(), QStringLiteral("ＣＨ２の脂肪厚を入力します"));
}

// Tests and tools find the controls by their designer names: each name leads to the control
// with that place's caption or hint.
TEST_F(TForm3Test, EveryControlKeepsItsDesignerName) {
    showWith({QStringLiteral("0001")});
    // Picks the text that identifies a widget: the caption of labels, buttons and group boxes,
    // otherwise the hint. QAbstractButton covers the check box as well as the push buttons.
    const auto shownText = [](QWidget* w) {
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
        return w->toolTip();
    };
    const std::vector<std::pair<const char*, const char*>> table = {
        {"Label1", "接続先："},
        {"ListBox1", "接続する機器を選択します"},
        {"Label7", "0台選択中（２台まで）"},
        {"Label2", "測定レート："},
        {"ComboBox1", "測定レートを選択します"},
        {"Label3", "介在物厚：(1)"},
        {"Edit1", "ＣＨ１の脂肪厚を入力します"},
        {"Label4", "(2)"},
        {"Edit2", "ＣＨ２の脂肪厚を入力します"},
        {"Label5", "加速度レンジ："},
        {"ComboBox2", "加速度センサーの測定レンジを選択します"},
        {"Label6", "角速度レンジ："},
        {"ComboBox3", "角速度センサーの測定レンジを選択します"},
        {"Label8", "オートオフ："},
        {"ComboBox4", "機器タップ検出条件を選択します"},
        {"GroupBox1", "蓄積モード操作"},
        {"SetButton", "設定"},
        {"UploadButton", "読み出し"},
        {"GroupBox2", "リアルモード操作"},
        {"CheckBox1", "センサー確認"},
        {"OkButton", "測定開始"},
        {"CancelButton", "閉じる"}};
    for (const auto& [name, text] : table) {
        // The search covers all levels below the dialog, so a name used twice fails here even when
        // the first match is the right one.
        const QList<QWidget*> found = dialog.findChildren<QWidget*>(QLatin1String(name));
        ASSERT_EQ(found.size(), 1) << name;
        EXPECT_EQ(shownText(found.front()), QString::fromUtf8(text)) << name;
    }
    // The arrows by the thickness of their channel.
    UpDown1->stepUp();
    UpDown2->stepDown();
    // Both channels start at 30, and the opposite steps tell the arrows apart: swapped names would
    // give 29 and 31.
    EXPECT_EQ(thicknesses(), (std::array<int, 2>{31, 29}));
}

TEST_F(TForm3Test, StoredSettingsAreReadOnEveryShowingAndLimited) {
    // Values out of range are limited, not replaced by defaults: Thick=5 becomes 10, Thick2=250
    // becomes 110 and RangeG=9 ends at ±2000°/s.
    writeIni("[Settings]\nRate=4\nThick=5\nThick2=250\nRangeA=3\nRangeG=9\nAutoOff=2\n");
    showWith({QStringLiteral("0001")});
    EXPECT_EQ(ComboBox1->currentText(), QStringLiteral("１．０秒"));
    EXPECT_EQ(thicknesses(), (std::array<int, 2>{10, 110}));
    EXPECT_EQ(Edit1->text(), QStringLiteral(" 1.0mm"));
    EXPECT_EQ(Edit2->text(), QStringLiteral("11.0mm"));
    EXPECT_EQ(ComboBox2->currentText(), QStringLiteral("±１６Ｇ"));
    EXPECT_EQ(ComboBox3->currentText(), QStringLiteral("±2000°/s"));
    EXPECT_EQ(ComboBox4->currentText(), QStringLiteral("３０分"));
    dialog.hide();
    writeIni("[Settings]\nRate=1\nThick=64\n");
    showWith({QStringLiteral("0001")});
    EXPECT_EQ(ComboBox1->currentIndex(), 1);
    EXPECT_EQ(Edit1->text(), QStringLiteral(" 6.4mm"));
    // AutoOff is not in the second text, so index 0 shows that a missing key gives the default and
    // not the 2 of the first showing.
    EXPECT_EQ(ComboBox4->currentIndex(), 0);
}

TEST_F(TForm3Test, SelectingTwoAndTheButtonStateRule) {
    showWith({QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003")});
    click(1);
    EXPECT_EQ(dialog.selectedCount(), 1);
    EXPECT_EQ(Label7->text(), countText(1));
    EXPECT_TRUE(OkButton->isEnabled());
    EXPECT_TRUE(SetButton->isEnabled());
    EXPECT_TRUE(UploadButton->isEnabled());
    EXPECT_FALSE(Edit2->isVisible());

    // Channels follow the order of choosing, not the rows: 0002 was taken first and keeps (1), so
    // 0001 above it gets (2).
    click(0);
    EXPECT_EQ(dialog.selectedCount(), 2);
    EXPECT_EQ(selection(), (std::array<QString, 2>{QStringLiteral("0002"), QStringLiteral("0001")}));
    EXPECT_EQ(lines(),
              (QStringList{QStringLiteral("(2)0001"), QStringLiteral("(1)0002"), QStringLiteral("   0003")}));
    // Reading out needs exactly one sensor, so its button goes off again at two while the other
    // two stay on.
    EXPECT_FALSE(UploadButton->isEnabled());
    EXPECT_TRUE(OkButton->isEnabled());
    EXPECT_TRUE(Edit2->isVisible());
    EXPECT_TRUE(Label4->isVisible());
    EXPECT_TRUE(UpDown2->isVisible());
    EXPECT_EQ(Label7->text(), countText(2));

    // A third sensor cannot be added.
    click(2);
    EXPECT_EQ(dialog.selectedCount(), 2);
    EXPECT_EQ(lines()[2], QStringLiteral("   0003"));
    EXPECT_EQ(Label7->text(), countText(2));
}

// Channels are kept without a gap: when (1) is given up, 0002 moves from (2) to (1), the second
// slot becomes empty and the controls of channel 2 are hidden.
TEST_F(TForm3Test, DeselectingTheFirstMovesTheSecondToChannelOne) {
    showWith({QStringLiteral("0001"), QStringLiteral("0002")});
    click(0);
    click(1);
    click(0);
    EXPECT_EQ(dialog.selectedCount(), 1);
    EXPECT_EQ(selection(), (std::array<QString, 2>{QStringLiteral("0002"), QString()}));
    EXPECT_EQ(lines(), (QStringList{QStringLiteral("   0001"), QStringLiteral("(1)0002")}));
    EXPECT_TRUE(UploadButton->isEnabled());
    EXPECT_FALSE(Edit2->isVisible());
    EXPECT_FALSE(Label4->isVisible());

    click(1);
    EXPECT_EQ(dialog.selectedCount(), 0);
    EXPECT_EQ(selection(), (std::array<QString, 2>{}));
    EXPECT_FALSE(OkButton->isEnabled());
    EXPECT_EQ(Label7->text(), countText(0));
}

// The current row is -1 right after the showing, and the handler must take that as no line at all.
TEST_F(TForm3Test, ClickWithoutHighlightedLineChangesNothing) {
    showWith({QStringLiteral("0001")});
    dialog.ListBox1Click();
    EXPECT_EQ(dialog.selectedCount(), 0);
    EXPECT_EQ(lines(), QStringList{QStringLiteral("   0001")});
}

TEST_F(TForm3Test, NoLineLooksSelectedWhenTheListTakesTheFocus) {
    showWith({QStringLiteral("0001"), QStringLiteral("0002")});
    dialog.activateWindow();
    // A widget holds the keyboard focus only in the active window, so the hasFocus() check depends
    // on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ListBox1->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(ListBox1->hasFocus());
    // Qt's item views make an item current by themselves when they gain the focus without one. The
    // dialog has to prevent this, or the first line would look chosen.
    EXPECT_EQ(ListBox1->currentRow(), -1);
    EXPECT_TRUE(ListBox1->selectedItems().isEmpty());
    // The keyboard still reaches the lines: the first arrow press makes the first line current.
    QTest::keyClick(ListBox1, Qt::Key_Down);
    EXPECT_EQ(ListBox1->currentRow(), 0);
}

TEST_F(TForm3Test, MouseClickOnALineSelectsIt) {
    showWith({QStringLiteral("0001"), QStringLiteral("0002")});
    QListWidget* list = ListBox1;
    const QRect r = list->visualItemRect(list->item(1));
    // visualItemRect() gives viewport coordinates, so the click goes to the viewport. Unlike
    // click(), this takes the real mouse path and so checks the handler's connection too.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(dialog.selectedCount(), 1);
    EXPECT_EQ(lines()[1], QStringLiteral("(1)0002"));
}

// What the next scan lists after 0001 and 0003 were chosen, and whether that choice is kept.
struct ReshowCase {
    const char* name;
    QStringList nextScan;
    bool kept;
};

class TForm3ReshowTest : public TForm3Test, public ::testing::WithParamInterface<ReshowCase> {};

// The choice is kept or dropped as a whole: in OneVanished 0001 is still listed, yet it is dropped
// because 0003 is gone. In BothListed 0001 has moved from row 0 to row 1, so the match must go by
// device number and not by row.
TEST_P(TForm3ReshowTest, SelectionSurvivesOnlyWhenEverySensorIsListedAgain) {
    const ReshowCase c = GetParam();
    showWith({QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003")});
    click(0);
    click(2);
    CancelButton->click();
    showWith(c.nextScan);
    if (c.kept) {
        EXPECT_EQ(dialog.selectedCount(), 2);
        EXPECT_EQ(selection(), (std::array<QString, 2>{QStringLiteral("0001"), QStringLiteral("0003")}));
        EXPECT_TRUE(lines().contains(QStringLiteral("(1)0001")));
        EXPECT_TRUE(lines().contains(QStringLiteral("(2)0003")));
        EXPECT_TRUE(OkButton->isEnabled());
    } else {
        EXPECT_EQ(dialog.selectedCount(), 0);
        EXPECT_EQ(selection(), (std::array<QString, 2>{}));
        for (const QString& line : lines())
            EXPECT_TRUE(line.startsWith(QStringLiteral("   "))) << line.toStdString();
        EXPECT_EQ(Label7->text(), countText(0));
        EXPECT_FALSE(OkButton->isEnabled());
        EXPECT_FALSE(SetButton->isEnabled());
        EXPECT_FALSE(Edit2->isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(Scans, TForm3ReshowTest,
                         ::testing::Values(ReshowCase{"BothListed", {"0000", "0001", "0003"}, true},
                                           ReshowCase{"OneVanished", {"0001", "0002"}, false},
                                           ReshowCase{"NoneListed", {"0004"}, false},
                                           ReshowCase{"EmptyScan", {}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One arrow press per case. A start at 10 or 110 must not move beyond the limit, and the step from
// 99 to 100 is where the text loses its leading space and becomes 10.0mm.
struct ThickCase {
    int start;
    int step; // +1 up, -1 down
    int expected;
    const char* text;
};

class TForm3ThickTest : public TForm3Test, public ::testing::WithParamInterface<ThickCase> {};

TEST_P(TForm3ThickTest, StepsStayWithin10And110) {
    const ThickCase c = GetParam();
    // arg() replaces both places of %1, so the two channels start from the same value.
    writeIni(QStringLiteral("[Settings]\nThick=%1\nThick2=%1\n").arg(c.start).toUtf8());
    showWith({QStringLiteral("0001"), QStringLiteral("0002")});
    click(0);
    click(1);
    // Presses the real buttons inside each UpDown, where other tests call stepUp() and stepDown().
    for (UpDown* u : {UpDown1, UpDown2})
        (c.step > 0 ? u->upButton() : u->downButton())->click();
    EXPECT_EQ(thicknesses(), (std::array<int, 2>{c.expected, c.expected}));
    EXPECT_EQ(UpDown1->position(), c.expected);
    EXPECT_EQ(Edit1->text(), QString::fromUtf8(c.text));
    EXPECT_EQ(Edit2->text(), QString::fromUtf8(c.text));
}

INSTANTIATE_TEST_SUITE_P(Limits, TForm3ThickTest,
                         ::testing::Values(ThickCase{10, -1, 10, " 1.0mm"}, ThickCase{11, -1, 10, " 1.0mm"},
                                           ThickCase{110, +1, 110, "11.0mm"},
                                           ThickCase{109, +1, 110, "11.0mm"}, ThickCase{30, +1, 31, " 3.1mm"},
                                           ThickCase{99, +1, 100, "10.0mm"}));

// The handler takes the channel, counted from 0, and the wanted tenths of a millimetre. Outside 10
// to 110 it returns false and changes nothing. Otherwise it stores the value and updates that
// channel's text alone: 72 on channel 1 gives 7.2mm in Edit2 and leaves Edit1 at 3.0mm. No sensor
// has to be listed for this.
TEST_F(TForm3Test, ThicknessChangeHandlerRefusesOutOfRangeRequests) {
    showWith({});
    EXPECT_FALSE(dialog.UpDown1ChangingEx(0, 9));
    EXPECT_FALSE(dialog.UpDown1ChangingEx(1, 111));
    EXPECT_EQ(thicknesses(), (std::array<int, 2>{30, 30}));
    EXPECT_TRUE(dialog.UpDown1ChangingEx(1, 72));
    EXPECT_EQ(dialog.thickness(1), 72);
    EXPECT_EQ(Edit2->text(), QStringLiteral(" 7.2mm"));
    EXPECT_EQ(Edit1->text(), QStringLiteral(" 3.0mm"));
}

// The session's result table is empty, so each start fails and the dialog stays open with its
// selection, which lets one showing serve the whole table. The minutes are taken over even though
// the start fails.
TEST_F(TForm3Test, AutoOffIndexMapsToMinutesForStartAndSetOnly) {
    showWith({QStringLiteral("0001")});
    click(0);
    const std::vector<std::pair<int, int>> table = {{0, 0}, {1, 10}, {2, 30}, {3, 60}};
    for (std::size_t row = 0; row < table.size(); ++row) {
        const auto [index, minutes] = table[row];
        // Each operation starts from another item's minutes, which the settings operation takes.
        const auto [otherIndex, otherMinutes] = table[(row + 1) % table.size()];
        // Leaves the dialog holding the other item's minutes while the list already shows the item
        // under test. Changing the list alone does not alter autoOffMinutes(), and the readout
        // check relies on that.
        const auto fromOther = [&, otherIndex = otherIndex, otherMinutes = otherMinutes] {
            ComboBox4->setCurrentIndex(otherIndex);
            dialog.SetButtonClick();
            ASSERT_EQ(dialog.autoOffMinutes(), otherMinutes);
            ComboBox4->setCurrentIndex(index);
        };
        fromOther();
        dialog.SetButtonClick();
        EXPECT_EQ(dialog.autoOffMinutes(), minutes) << "set, index " << index;
        fromOther();
        dialog.OkButtonClick();
        EXPECT_EQ(dialog.autoOffMinutes(), minutes) << "start, index " << index;
        fromOther();
        dialog.UploadButtonClick();
        // In the first round the list shows index 0, yet the minutes stay at the 10 taken from
        // index 1.
        EXPECT_EQ(dialog.autoOffMinutes(), otherMinutes) << "readout leaves it, index " << index;
    }
}

TEST_F(TForm3Test, SuccessfulStartClosesTheDialogAndWritesSettings) {
    starter.result = {{0, true}, {1, true}};
    for (int mode : {0, 1}) {
        showWith({QStringLiteral("0001")});
        // A second click would give the sensor up, so mode 1 relies on the choice kept from the
        // first showing.
        if (mode == 0) click(0);
        ASSERT_EQ(dialog.selectedCount(), 1) << "the selection is kept into the next showing";
        // The rate is 2 in the first round and 3 in the second, so a file left over from the first
        // round would be noticed.
        ComboBox1->setCurrentIndex(2 + mode);
        (mode == 0 ? OkButton : UploadButton)->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(starter.calls.back(), QStringLiteral("Start(%1)").arg(mode));
        EXPECT_EQ(settings.readConnection().rate, 2 + mode);
        EXPECT_TRUE(prompts.shown.isEmpty());
    }
}

// mode is the operation's number and also the index of the button to press. failure holds the
// sensor's place in the order of choosing, counted from 0, and the reason.
struct FailureCase {
    const char* name;
    int mode;
    int selected;
    StartFailure failure;
    const char* message;
};

class TForm3FailureTest : public TForm3Test, public ::testing::WithParamInterface<FailureCase> {};

// The dialog has to turn the sensor's index into its device number: index 1, with 0001 and 0002
// chosen in that order, must give 0002 in the message.
TEST_P(TForm3FailureTest, FailedStartNamesTheSensorAndCodeAndStaysOpen) {
    const FailureCase c = GetParam();
    // result stays empty, so the start fails and the session passes on this entry.
    starter.failure = {{c.mode, c.failure}};
    showWith({QStringLiteral("0001"), QStringLiteral("0002")});
    for (int i = 0; i < c.selected; ++i)
        click(i);
    QPushButton* buttons[] = {OkButton, UploadButton, SetButton};
    // click() does nothing on a disabled button, so the readout case must choose one sensor and
    // not two.
    buttons[c.mode]->click();
    EXPECT_EQ(starter.failureOnEntry, std::vector<bool>{false});
    EXPECT_EQ(dialog.lastFailure(), c.failure);
    EXPECT_EQ(starter.calls, QStringList{QStringLiteral("Start(%1)").arg(c.mode)});
    // The line with the code, then what the code means and what to try.
    ASSERT_EQ(prompts.shown.size(), 1);
    const QStringList lines = prompts.shown.first().split(u'\n');
    ASSERT_EQ(lines.size(), 2) << prompts.shown.first().toStdString();
    EXPECT_EQ(lines[0], QString::fromUtf8(c.message));
    EXPECT_EQ(lines[1], TForm3::failureAdvice(c.failure.reason));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.selectedCount(), c.selected);
    CancelButton->click();
    EXPECT_TRUE(QFile::exists(settings.fileName())) << "written also after a failed operation";
}

// The codes are written out, 0, 1 and 3 for the three reasons, so a changed number shows up here.
INSTANTIATE_TEST_SUITE_P(
    Codes, TForm3FailureTest,
    ::testing::Values(
        FailureCase{"NotFound", 0, 1, {0, StartFailure::Reason::NotFound}, "0001に接続出来ません！ code=0"},
        FailureCase{"DiscoveryFailed",
                    1,
                    1,
                    {0, StartFailure::Reason::DiscoveryFailed},
                    "0001に接続出来ません！ code=1"},
        FailureCase{"SecondNotFoundAfterFirstPassed",
                    0,
                    2,
                    {1, StartFailure::Reason::NoUartService},
                    "0002に接続出来ません！ code=3"},
        FailureCase{"SetSecondMissingService",
                    2,
                    2,
                    {1, StartFailure::Reason::NoUartService},
                    "0002に接続出来ません！ code=3"},
        FailureCase{"SetFirstFailed",
                    2,
                    2,
                    {0, StartFailure::Reason::DiscoveryFailed},
                    "0001に接続出来ません！ code=1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The list's highlight never stands on a line that is not chosen: with "0" chosen, none shows.
TEST_F(TForm3Test, NoHighlightOnALineThatIsNotChosen) {
    showWith({QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003")});
    click(0);
    EXPECT_EQ(dialog.selectedCount(), 1);
    click(0);
    EXPECT_EQ(dialog.selectedCount(), 0);
    EXPECT_TRUE(ListBox1->selectedItems().isEmpty()) << "given up: no highlight";
    click(0);
    click(1);
    // The refused click has made row 2 current, so the dialog must take the highlight off although
    // its selection did not change.
    click(2);
    EXPECT_EQ(dialog.selectedCount(), 2);
    EXPECT_TRUE(ListBox1->selectedItems().isEmpty()) << "a third line cannot be chosen";
}

// failureAdvice() is static and depends on the reason alone, so no dialog is needed. The advice
// must not contain a line break, because it forms the second of exactly two lines in the failure
// message.
TEST(TForm3Advice, EachFailureCodeHasItsOwnAdvice) {
    using R = StartFailure::Reason;
    const QString notFound = TForm3::failureAdvice(R::NotFound);
    const QString discovery = TForm3::failureAdvice(R::DiscoveryFailed);
    const QString service = TForm3::failureAdvice(R::NoUartService);
    for (const QString& advice : {notFound, discovery, service}) {
        EXPECT_FALSE(advice.isEmpty());
        EXPECT_FALSE(advice.contains(u'\n')) << "one line under the code";
    }
    EXPECT_NE(notFound, discovery);
    EXPECT_NE(discovery, service);
    EXPECT_NE(notFound, service);
}

// One message covers both sensors and names them in channel order, not list order: row 1 was
// chosen first, so 0002 stands before 0001.
TEST_F(TForm3Test, SettingTwoSensorsNamesBothAndDisconnectsBoth) {
    starter.result = {{2, true}};
    showWith({QStringLiteral("0001"), QStringLiteral("0002")});
    click(1);
    click(0);
    SetButton->click();
    EXPECT_EQ(starter.calls, (QStringList{QStringLiteral("Start(2)"), QStringLiteral("SendSettings(0)"),
                                          QStringLiteral("SendSettings(1)"), QStringLiteral("Disconnect(0)"),
                                          QStringLiteral("Disconnect(1)")}));
    EXPECT_EQ(prompts.shown, QStringList{QStringLiteral("0002,0001を設定しました")});
    // Sending settings keeps the dialog open, unlike a successful start of a measurement or a
    // readout.
    EXPECT_TRUE(dialog.isVisible());
}

// The only sensor is channel 0 although it stands in row 1, and its number appears without a
// comma.
TEST_F(TForm3Test, SettingOneSensor) {
    starter.result = {{2, true}};
    showWith({QStringLiteral("0001"), QStringLiteral("0002")});
    click(1);
    SetButton->click();
    EXPECT_EQ(starter.calls, (QStringList{QStringLiteral("Start(2)"), QStringLiteral("SendSettings(0)"),
                                          QStringLiteral("Disconnect(0)")}));
    EXPECT_EQ(prompts.shown, QStringList{QStringLiteral("0002を設定しました")});
    EXPECT_TRUE(dialog.isVisible());
}

// Each value set here differs from its default and from 0, so a key that was not written cannot
// pass by chance.
TEST_F(TForm3Test, EveryCloseWritesTheSixKeys) {
    showWith({QStringLiteral("0001"), QStringLiteral("0002")});
    click(0);
    click(1);
    ComboBox1->setCurrentIndex(5);
    ComboBox2->setCurrentIndex(1);
    ComboBox3->setCurrentIndex(3);
    ComboBox4->setCurrentIndex(2);
    UpDown1->stepUp();
    UpDown2->stepDown();
    dialog.close(); // the window's close box
    EXPECT_FALSE(dialog.isVisible());
    // A separate QSettings, opened after the close, reads what is in the file and not what the
    // dialog still holds.
    const QSettings ini(settings.fileName(), QSettings::IniFormat);
    const std::vector<std::pair<const char*, int>> expected = {
        {"Settings/Rate", 5},   {"Settings/Thick", 31}, {"Settings/Thick2", 29},
        {"Settings/RangeA", 1}, {"Settings/RangeG", 3}, {"Settings/AutoOff", 2}};
    for (const auto& [key, value] : expected)
        EXPECT_EQ(ini.value(QString::fromLatin1(key)).toInt(), value) << key;

    // Changed while the dialog is hidden, so the 5 expected below has to come from the file.
    ComboBox1->setCurrentIndex(0);
    showWith({});
    EXPECT_EQ(ComboBox1->currentIndex(), 5) << "read back on the next showing";
}

TEST_F(TForm3Test, SensorCheckIsKeptBetweenShowingsButNotStored) {
    showWith({});
    CheckBox1->setChecked(true);
    CancelButton->click();
    showWith({});
    EXPECT_TRUE(CheckBox1->isChecked());
    const QSettings ini(settings.fileName(), QSettings::IniFormat);
    // Six is the number of keys the dialog's choices take, so the check box has added none.
    EXPECT_EQ(ini.allKeys().size(), 6);
}

TEST_F(TForm3Test, ModalShowingCanBeDrivenFromTheEventLoop) {
    ListBox1->addItem(QStringLiteral("   0007"));
    QString countWhileShown;
    // exec() does not return until the dialog is closed, so the timer is set beforehand and fires
    // once exec() runs the event loop. The captured references stay valid because exec() returns
    // before the test ends.
    QTimer::singleShot(0, &dialog, [&] {
        countWhileShown = Label7->text();
        CancelButton->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(countWhileShown, countText(0));
    EXPECT_TRUE(QFile::exists(settings.fileName()));
}

} // namespace
} // namespace mirava

namespace mirava {
namespace {

// The choices made in the open dialog survive a minimise and restore: the settings are read once
// per showing, not at every show event of the window system.
TEST_F(TForm3Test, RestoringTheMinimisedDialogKeepsItsChoices) {
    // These values differ from the choices made below, such as rate 1 against 3 and thickness 40
    // against 77, so an extra reading of the file would show.
    writeIni("[Settings]\nRate=1\nThick=40\nRangeA=1\nRangeG=1\nAutoOff=1\n");
    showWith({QStringLiteral("0001")});
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ComboBox1->setCurrentIndex(3);
    ComboBox2->setCurrentIndex(2);
    ComboBox3->setCurrentIndex(4);
    ComboBox4->setCurrentIndex(3);
    UpDown1->requestPosition(77);
    click(0);

    dialog.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    dialog.setWindowState(Qt::WindowNoState);
    dialog.showNormal();
    QCoreApplication::processEvents();
    // What the window system sends on a restore, in case the platform did not.
    QShowEvent restored;
    // Marks the event as coming from the window system, which is what tells a restore from a
    // show() made by the program.
    QSpontaneKeyEvent::setSpontaneous(&restored);
    // notify() is called directly because sendEvent() would clear the spontaneous mark again.
    qApp->notify(&dialog, &restored);
    EXPECT_EQ(ComboBox1->currentIndex(), 3);
    EXPECT_EQ(ComboBox2->currentIndex(), 2);
    EXPECT_EQ(ComboBox3->currentIndex(), 4);
    EXPECT_EQ(ComboBox4->currentIndex(), 3);
    EXPECT_EQ(dialog.thickness(0), 77);
    EXPECT_EQ(dialog.selectedCount(), 1);

    // A new showing reads the settings file again.
    dialog.hide();
    showWith({QStringLiteral("0001")});
    // hide() does not write the settings, so the file still holds 1 and 40 and not the 3 and 77
    // chosen in the dialog.
    EXPECT_EQ(ComboBox1->currentIndex(), 1);
    EXPECT_EQ(dialog.thickness(0), 40);
}

} // namespace
} // namespace mirava

namespace mirava {
namespace {

// "測定開始" and "読み出し" replace the main window's record: the dialog asks it first and does
// nothing when the user keeps an unsaved record. "設定" replaces nothing and does not ask.
TEST_F(TForm3Test, StartsThatReplaceTheRecordAskFirst) {
    starter.replace = false;
    showWith({QStringLiteral("0001")});
    click(0);
    dialog.OkButtonClick();
    dialog.UploadButtonClick();
    // The second question shows that the first refusal did not leave the dialog waiting for a
    // start.
    EXPECT_EQ(starter.asked, 2);
    EXPECT_TRUE(starter.calls.isEmpty());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(prompts.shown.isEmpty()) << "no failure message";
    starter.result = {{2, true}};
    // replace is still false here, which does not matter because the session asks nothing for
    // settings.
    dialog.SetButtonClick();
    EXPECT_EQ(starter.asked, 2);
    EXPECT_EQ(starter.calls, (QStringList{"Start(2)", "SendSettings(0)", "Disconnect(0)"}));
}

// While a start waits, the dialog's buttons and closing do nothing.
TEST_F(TForm3Test, NothingRunsAgainWhileAStartWaits) {
    starter.result = {{0, true}};
    showWith({QStringLiteral("0001")});
    click(0);
    // These calls arrive while the dialog is still inside its first request. The handlers must
    // return without making another one, and neither cancelling nor reject() may close the dialog.
    starter.duringStart = [this] {
        dialog.OkButtonClick();
        dialog.UploadButtonClick();
        dialog.SetButtonClick();
        dialog.CancelButtonClick();
        dialog.reject();
        EXPECT_TRUE(dialog.isVisible());
    };
    dialog.OkButtonClick();
    EXPECT_EQ(starter.asked, 1);
    // An inner press of the settings button would not raise asked, but it would appear here as
    // Start(2).
    EXPECT_EQ(starter.calls, (QStringList{"Start(0)"}));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace
} // namespace mirava
