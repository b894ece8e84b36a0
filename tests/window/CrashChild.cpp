// Not a test by itself: the program on two simulated sensors, measuring from the start, that
// reports every 100 ms what it holds ("count0 count1 digest0 digest1"), to be killed by the crash
// test. Usage: crash_child <journal folder> <work folder>
#include "app/Subsystems.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "dialogs/TForm3.h"
#include "link/ble/SimulatedCentral.h"
#include "link/ble/SystemClock.h"
#include "tests/app/Controls.h"
#include "tests/app/ScriptedPrompts.h"
#include "tests/window/SampleDigest.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    using namespace mirava;
    SimulatedCentral central;
    central.addDemoSensors(2, 11);
    central.startRealTime(5.0);
    test::ScriptedPrompts prompts;
    SystemClock clock;
    const QString work = QString::fromLocal8Bit(argv[2]);
    TForm1 form(central, prompts, clock, work + QStringLiteral("/mirava"), TForm1::Options{{}, work});
    TForm2 about(TForm1::kVersion, &form);
    TForm3 dialog(form.settings(), prompts, &form);
    form.attach(dialog, QString::fromLocal8Bit(argv[1]));
    form.subsystems()->showDialog = [&dialog] {
        dialog.FormShow();
        QListWidget* list = test::sensorList(dialog);
        for (int row = 0; row < list->count() && dialog.selectedCount() < 2; ++row) {
            list->setCurrentRow(row);
            dialog.ListBox1Click();
        }
        dialog.OkButtonClick();
    };
    mirava::test::control<QPushButton>(form, "ConnectButton")->click();

    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&form] {
        const MeasurementRecord& r = form.record;
        std::printf("%d %d %llu %llu\n", r.sampleCount[0], r.sampleCount[1],
                    static_cast<unsigned long long>(test::sampleDigest(r, 0, r.sampleCount[0])),
                    static_cast<unsigned long long>(test::sampleDigest(r, 1, r.sampleCount[1])));
        std::fflush(stdout);
    });
    report.start(100);
    return app.exec();
}
