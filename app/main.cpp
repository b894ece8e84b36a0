#include "app/Program.h"
#include "link/ble/QtBleCentral.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // The batch commands (--export-snirf, --segments, --report) run from programMain: no window, no
    // display, no Bluetooth.
    return mirava::programMain(argc, argv, QStringLiteral("Mirava"), QStringLiteral("mirava"),
                               [](QApplication& app, const mirava::CommandLineOptions& commandLine) {
                                   // The one place the Bluetooth LE central is chosen: the system's
                                   // Bluetooth through BlueZ.
                                   mirava::QtBleCentral central;
                                   return mirava::runProgram(app, central, {}, commandLine);
                               });
}
