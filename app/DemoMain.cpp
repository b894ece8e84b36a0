// The demonstration program: the same program with simulated sensors instead of Bluetooth, so it
// can be tried and shown without sensors. Its caption says so, so that nobody takes its data for a
// patient's.
#include "app/DemoFaultMenu.h"
#include "app/Program.h"
#include "link/ble/SimulatedCentral.h"

#include <QApplication>
#include <QMenu>

int main(int argc, char* argv[]) {
    return mirava::programMain(argc, argv, QStringLiteral("Mirava-demo"), QStringLiteral("mirava-demo"),
                               [](QApplication& app, const mirava::CommandLineOptions& commandLine) {
                                   mirava::SimulatedCentral central;
                                   // A stored-mode recording stops by itself after 1,200 samples (a minute at
                                   // 50 ms), so a whole set, record, read out and clear cycle can be tried in
                                   // a few minutes.
                                   central.addDemoSensors(3, 1, 1200);
                                   central.startRealTime();
                                   mirava::TForm1::Options options;
                                   options.captionSuffix = QString::fromUtf8(
                                       QT_TRANSLATE_NOOP("TForm1", "（デモ：模擬センサー）"));
                                   // Faults to show and try by hand, per simulated sensor.
                                   options.whenAttached = [&central](mirava::TForm1& form) {
                                       new mirava::DemoFaultMenu(*form.menuBar(), form.helpMenuAction(), central);
                                   };
                                   return mirava::runProgram(app, central, options, commandLine);
                               });
}
