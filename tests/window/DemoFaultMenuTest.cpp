// The demonstration program's fault switches, on the whole program: each one produces the message
// the user is meant to see.
#include "tests/window/WindowFixture.h"

#include "app/DemoFaultMenu.h"
#include "app/Language.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include <ostream>
#include <string>

namespace mirava {
namespace {

// Fixture that adds the simulated-sensor menu to the running window. The switches act on the same
// central the window listens to, so a fault reaches the program through its normal data path.
class DemoFaultTest : public test::WindowTest {
protected:
    // The base set-up must come first: it makes the window, and the new menu is inserted into that
    // window's menu bar in front of the help entry.
    void SetUp() override {
        WindowTest::SetUp();
        faults = new DemoFaultMenu(*test::control<QMenuBar>(*form, "MainMenu1"),
                                   test::control<QMenu>(*form, "H1")->menuAction(), central);
    }
    // The index counts from 0, while messages count channels from 1: of(1) is sensor 000102-001,
    // reported as "(2)" when it was chosen second.
    const DemoFaultMenu::SensorActions& of(int sensorIndex) { return faults->sensor(sensorIndex); }
    // One simulated second passes first, then the timer handler is called by hand, so it judges
    // the data of that second.
    void tick() {
        run(1000);
        form->Timer1Timer();
    }
    // A hidden panel gives a null string, which compares equal to an empty one, so a comparison
    // with QString() means that no message shows.
    QString message() {
        test::control<PaintBox>(*form, "PaintBox1")->grab(); // the paint refreshes the message panel
        return test::control<CaptionPanel>(*form, "MsgPanel")->isHidden()
                   ? QString()
                   : test::control<CaptionPanel>(*form, "MsgPanel")->text();
    }

    DemoFaultMenu* faults = nullptr;
};

TEST_F(DemoFaultTest, TheMenuHasOneSubmenuPerSensorBeforeHelp) {
    const QList<QAction*> bar = test::control<QMenuBar>(*form, "MainMenu1")->actions();
    // Asserted, not just expected, because the next lines index up to bar[2].
    ASSERT_EQ(bar.size(), 3);
    EXPECT_EQ(bar[1]->text(), QStringLiteral("模擬センサー(&D)"));
    EXPECT_EQ(bar[2], test::control<QMenu>(*form, "H1")->menuAction());
    QStringList names;
    for (QAction* a : faults->menu()->actions())
        names << a->text();
    EXPECT_EQ(names, (QStringList{"Lx270-000101-001", "Lx270-000102-001", "Lx270-000103-001"}));
}

struct FaultCase {
    const char* what;
    // Pointer to member, so one test body can pick a different switch per row with
    // of(1).*c.action.
    QAction* DemoFaultMenu::SensorActions::*action;
    int ticks; ///< Timer1 ticks after the switch
    const char* message;
};

// Silence and a dropped link show only after a run of seconds without data, hence 11 ticks; the
// other faults show at the next tick.
const FaultCase kFaultCases[] = {
    {"silent", &DemoFaultMenu::SensorActions::silent, 11, "(2)通信途絶"},
    {"lost packet", &DemoFaultMenu::SensorActions::dropPacket, 1, "(2)通信不良"},
    {"link dropped", &DemoFaultMenu::SensorActions::dropLink, 11, "(2)通信途絶"},
    {"low battery", &DemoFaultMenu::SensorActions::lowBattery, 1, "(2)電池電圧下限"},
    {"sensor error", &DemoFaultMenu::SensorActions::sensorError, 1, "(2)センサー不良"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FaultCase; failures then print the name of the case.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.what;
}

class DemoFaultCaseTest : public DemoFaultTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DemoFaultCaseTest, TheSwitchDuringAMeasurementShowsItsMessage) {
    const FaultCase& c = GetParam();
    startMeasuring({"000101-001", "000102-001"});
    ASSERT_TRUE(form->measuring());
    for (int i = 0; i < 2; ++i)
        tick();
    EXPECT_EQ(message(), QString()) << "nothing wrong before the switch";
    QAction* action = of(1).*c.action;
    action->trigger();
    // Covers both kinds of switch: a checkable one stays checked after one trigger, a one-shot
    // action reads unchecked.
    EXPECT_EQ(action->isChecked(), action->isCheckable());
    for (int i = 0; i < c.ticks; ++i)
        tick();
    EXPECT_EQ(message(), QString::fromUtf8(c.message));
    EXPECT_EQ(rec().link[0].lost || rec().link[0].gap, false) << "the other sensor is not affected";
}

INSTANTIATE_TEST_SUITE_P(Switches, DemoFaultCaseTest, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             // Test names may hold only letters, digits and underscores, so "lost
                             // packet" becomes "lost_packet".
                             std::string n = info.param.what;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST_F(DemoFaultTest, RefusedConnectionFailsTheStartWithItsCode) {
    of(2).refuseConnect->setChecked(true);
    // Starts as true so that the test fails if the scan never runs the lambda.
    bool accepted = true;
    scanAndDo([&](TForm3& d) {
        select(d, {"000103-001"});
        d.OkButtonClick();
        SimulatedCentral::deliverEvents();
        accepted = d.result() == QDialog::Accepted;
    });
    EXPECT_FALSE(accepted);
    ASSERT_TRUE(dialog->lastFailure().has_value());
    EXPECT_NE(dialog->lastFailure()->code(), 0) << "a failure code";
    EXPECT_FALSE(form->measuring());
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_TRUE(prompts.shown.last().contains(QStringLiteral("000103-001")))
        << prompts.shown.last().toStdString();

    // Switched off, the same sensor starts.
    of(2).refuseConnect->setChecked(false);
    // Uses the same window and dialog again, so a refused start must leave nothing behind that
    // blocks the next one.
    startMeasuring({"000103-001"});
    EXPECT_TRUE(form->measuring());
}

TEST_F(DemoFaultTest, ALostPacketAbortsAReadout) {
    scanAndDo([&](TForm3& d) {
        select(d, {"000101-001"});
        d.SetButtonClick();
        SimulatedCentral::deliverEvents();
    });
    // One stored sample takes 50 ms; the extra 2000 ms are slack so that the store is full before
    // the readout.
    run(kStoredSamples * 50 + 2000, 500);
    ASSERT_EQ(sensor(0).storedCount(), kStoredSamples);
    scanAndDo([&](TForm3& d) {
        choose(d, {"000101-001"});
        d.UploadButtonClick();
        SimulatedCentral::deliverEvents();
    });
    ASSERT_TRUE(rec().readout);
    // The readout must be under way but unfinished when the packet is lost; the 8 s afterwards
    // give the program time to give up.
    run(1500);
    of(0).dropPacket->trigger();
    run(8000);
    EXPECT_EQ(test::control<QLabel>(*form, "UploadLabel1")->text(),
              QStringLiteral("通信不良により中止しました"));
    EXPECT_FALSE(rec().readout);
}

/// The same program in English: the translation is installed before the windows are made.
class EnglishDemoFaultTest : public DemoFaultTest {
protected:
    // Being a member, it is constructed with the fixture, before GoogleTest calls SetUp, and
    // destroyed after TearDown.
    const language::Translation english{language::kEnglish};
};

TEST_F(EnglishDemoFaultTest, MessagesOfAMeasurementAndAReadoutAreEnglish) {
    EXPECT_EQ(test::control<QMenuBar>(*form, "MainMenu1")->actions()[1]->text(),
              QStringLiteral("Simulated &sensors"));
    startMeasuring({"000101-001", "000102-001"});
    for (int i = 0; i < 2; ++i)
        tick();
    of(1).lowBattery->trigger();
    tick();
    EXPECT_EQ(message(), QStringLiteral("(2)Battery low"));
    // The second trigger switches the battery fault off again, so the lost link alone decides the
    // next message.
    of(1).lowBattery->trigger();
    of(1).dropLink->trigger();
    for (int i = 0; i < 11; ++i)
        tick();
    EXPECT_EQ(message(), QStringLiteral("(2)Link lost"));
}

TEST_F(EnglishDemoFaultTest, AnAbortedReadoutSaysSoInEnglish) {
    scanAndDo([&](TForm3& d) {
        select(d, {"000101-001"});
        d.SetButtonClick();
        SimulatedCentral::deliverEvents();
    });
    EXPECT_EQ(prompts.shown.last(), QStringLiteral("Settings sent to 000101-001"));
    run(kStoredSamples * 50 + 2000, 500);
    scanAndDo([&](TForm3& d) {
        choose(d, {"000101-001"});
        d.UploadButtonClick();
        SimulatedCentral::deliverEvents();
    });
    ASSERT_TRUE(rec().readout);
    run(1500);
    of(0).dropPacket->trigger();
    run(8000);
    EXPECT_EQ(test::control<QLabel>(*form, "UploadLabel1")->text(), QStringLiteral("Stopped: link errors"));
    // Only the ending is compared, as the text before it is not fixed by this test.
    EXPECT_TRUE(
        test::control<QLabel>(*form, "UploadLabel2")->text().endsWith(QStringLiteral("received, stopped")))
        << test::control<QLabel>(*form, "UploadLabel2")->text().toStdString();
}

} // namespace
} // namespace mirava
