#include "WindowFixture.h"

#include "app/EventMarkControls.h"
#include "fileformat/EventSidecar.h"

#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QTest>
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
            if (a->text() == text) return a;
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

} // namespace mirava::test
