#include "WindowFixture.h"

#include "app/EventMarkControls.h"
#include "display/GraphDisplay.h"
#include "fileformat/EventSidecar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace mirava::test {
namespace {

class NamedEventTest : public WindowTest {
protected:
    void setLabels() {
        EventMarkControls& c = *sub().namedEvents;
        c.askSettings = [](const EventSettings& s) {
            EventSettings next = s;
            next.labels[0] = "カフ加圧";
            next.labels[2] = "運動開始";
            return std::optional<EventSettings>(next);
        };
        c.editSettings();
    }
    QAction* menuAction(const QString& text) {
        QMenu* menu = sub().namedEvents->menu();
        emit menu->aboutToShow();
        for (QAction* a : menu->actions())
            if (a->text().section(u'\t', 0, 0) == text) return a;
        return nullptr;
    }
};

} // namespace

TEST_F(NamedEventTest, KeysAndMenuMarkNamedEventsKeptThroughRecoveryAndSave) {
    setLabels();
    EXPECT_EQ(form->settings().readEvents().labels[2], "運動開始") << "kept in the settings file";
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_NE(menuAction(QStringLiteral("カフ加圧")), nullptr);
    EXPECT_FALSE(menuAction(QStringLiteral("カフ加圧"))->isEnabled()) << "nothing to mark before a measurement";
    EXPECT_NE(menuAction(QStringLiteral("イベント設定...")), nullptr);

    startMeasuring({"000101-001"});
    run(2000);
    const int first = rec().recordLength;
    QTest::keyClick(test::control<QComboBox>(*form, "AveComboBox"), Qt::Key_F4); // wherever the focus is
    run(1000);
    QTest::keyClick(form.get(), Qt::Key_F5); // label 2 is empty: nothing
    const int second = rec().recordLength;
    menuAction(QStringLiteral("運動開始"))->trigger();
    run(1000);
    QTest::keyClick(form.get(), TForm1::kEventKey); // F2 stays the unnamed event
    run(1000);
    ASSERT_EQ(MeasurementRecord::eventCount(rec().userEvents), 3);
    const std::vector<EventNote> want = {{first, "カフ加圧", EventSource::Key, 0},
                                         {second, "運動開始", EventSource::Button, 0}};
    EXPECT_EQ(rec().userEventNotes, want);

    // The program dies; the next one recovers the record with its labels.
    sub().journal.flush();
    kill();
    launch();
    prompts.confirmAnswers = {true};
    ASSERT_TRUE(sub().offerRecovery());
    EXPECT_EQ(rec().userEventNotes, want);
    EXPECT_EQ(MeasurementRecord::eventCount(rec().userEvents), 3);

    // Saved, the labels are beside the file.
    prompts.saveAnswer = savePath("recovered.csv");
    test::control<QAction>(*form, "S1")->trigger();
    const QByteArray tsv = [&] {
        QFile f(savePath("recovered_events.tsv"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    EXPECT_TRUE(tsv.startsWith(QByteArray(sidecar::kHeader.data())));
    EXPECT_TRUE(tsv.contains("\tカフ加圧\tn/a\t")) << tsv.toStdString();
    EXPECT_TRUE(tsv.contains("\t運動開始\tn/a\t")) << tsv.toStdString();
}

// The event keys act wherever the focus is in the main window, also after a label was chosen from
// the arrow menu (whose items show the keys); each mark is confirmed in the status bar, and a key
// without a label marks an unnamed event.
TEST_F(NamedEventTest, EventKeysMarkWhateverHasTheFocusAfterTheMenuWasUsed) {
    EventMarkControls& c = *sub().namedEvents;
    c.askSettings = [](const EventSettings& s) {
        EventSettings next = s;
        next.labels = {"カフ加圧", "", "運動開始", "安静", "解除", "終了"};
        return std::optional<EventSettings>(next);
    };
    c.editSettings();
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    startMeasuring({"000101-001", "000102-001"});
    run(1000);

    // The user opens the arrow menu and clicks a label, as with the mouse.
    auto* menuButton = test::control<QToolButton>(*form, "EventMenuButton");
    bool chosen = false;
    QTimer::singleShot(0, form.get(), [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions())
            if (a->text().section(u'\t', 0, 0) == QStringLiteral("運動開始")) {
                EXPECT_EQ(a->text().section(u'\t', 1), QStringLiteral("F6")) << "the item shows its key";
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                chosen = true;
            }
        if (!chosen) menu->close();
    });
    QTest::mouseClick(menuButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    ASSERT_TRUE(chosen);
    // The window manager gives the window back its activation once the menu is gone.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_EQ(rec().userEventNotes.size(), 1u);
    EXPECT_EQ(rec().userEventNotes.back().label, "運動開始");
    auto* status = test::control<QStatusBar>(*form, "StatusBar1");
    EXPECT_EQ(status->currentMessage(), QStringLiteral("イベント: 運動開始"));
    run(200);

    // Every kind of control of the main window that can hold the focus while a measurement runs
    // (the monitor tab is hidden then). The scroll bar shows once the live graph is dragged back.
    run(25000);
    GraphNavigation& navigation = sub().display->navigation;
    navigation.PaintBox1MouseDown(Qt::LeftButton, 300, 100);
    navigation.PaintBox1MouseMove(Qt::LeftButton, 400, 100);
    navigation.PaintBox1MouseMove(Qt::LeftButton, 500, 100);
    navigation.PaintBox1MouseUp(Qt::LeftButton, 500, 100);
    ASSERT_TRUE(test::control<QScrollBar>(*form, "ScrollBar1")->isVisible());
    const std::vector<const char*> focuses = {
        "EventMenuButton", "EventButton",  "ConnectButton",  "AveComboBox",    "AmpComboBox",
        "DataComboBox",    "SensorComboBox", "CHselButton", "PaintBox1",      "ScrollBar1",
        "BaselineButton",  "BaselineClearButton", "AlarmButton", "SilenceButton", "PageControl1",
    };
    struct Key {
        Qt::Key key;
        const char* label; ///< empty: an unnamed event
    };
    const std::vector<Key> keys = {{Qt::Key_F2, ""},     {Qt::Key_F4, "カフ加圧"}, {Qt::Key_F5, ""},
                                   {Qt::Key_F6, "運動開始"}, {Qt::Key_F7, "安静"},     {Qt::Key_F8, "解除"},
                                   {Qt::Key_F9, "終了"}};
    for (const char* name : focuses) {
        auto* control = test::control<QWidget>(*form, name);
        QWidget* target = control->focusProxy() ? control->focusProxy() : control;
        target->setFocus();
        QCoreApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), target) << name;
        for (const Key& k : keys) {
            const int marks = MeasurementRecord::eventCount(rec().userEvents);
            const std::size_t notes = rec().userEventNotes.size();
            QTest::keyClick(QApplication::focusWidget(), k.key);
            const std::string where = std::string(name) + " key F" +
                                      std::to_string(k.key - Qt::Key_F1 + 1);
            ASSERT_EQ(MeasurementRecord::eventCount(rec().userEvents), marks + 1) << where;
            const QString label = QString::fromUtf8(k.label);
            if (label.isEmpty()) {
                EXPECT_EQ(rec().userEventNotes.size(), notes) << where;
                EXPECT_EQ(status->currentMessage(), QStringLiteral("イベント")) << where;
            } else {
                ASSERT_EQ(rec().userEventNotes.size(), notes + 1) << where;
                EXPECT_EQ(rec().userEventNotes.back().label, k.label) << where;
                EXPECT_EQ(rec().userEventNotes.back().source, EventSource::Key) << where;
                EXPECT_EQ(status->currentMessage(), QStringLiteral("イベント: ") + label) << where;
            }
            EXPECT_FALSE(QApplication::activePopupWidget()) << where << ": no combo box list opened";
            run(100); // the next mark on a newer sample
        }
    }
}

// A confirmation is shown for a moment and gives the status bar's standing message back.
TEST_F(NamedEventTest, TheConfirmationGivesTheStandingMessageBack) {
    auto* status = test::control<QStatusBar>(*form, "StatusBar1");
    status->showMessage(QStringLiteral("クラッシュ保護なし"));
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    startMeasuring({"000101-001"});
    run(500);
    QTest::keyClick(form.get(), Qt::Key_F2);
    EXPECT_EQ(status->currentMessage(), QStringLiteral("イベント"));
    auto* timer = form->findChild<QTimer*>(QStringLiteral("EventConfirmationTimer"));
    ASSERT_TRUE(timer && timer->isActive());
    EXPECT_EQ(timer->interval(), EventMarkControls::kConfirmationMs);
    timer->start(0); // its moment has passed
    for (int i = 0; i < 100 && timer->isActive(); ++i)
        QTest::qWait(10);
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(status->currentMessage(), QStringLiteral("クラッシュ保護なし"));
}

} // namespace mirava::test
