#include "app/AnalysisCommand.h"
#include "app/Program.h"
#include "app/SnirfExportCommand.h"
#include "link/ble/QtBleCentral.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    // Batch conversion to SNIRF: no window, no Bluetooth.
    if (const int exitCode = mirava::snirfExportFromArguments(argc, argv); exitCode >= 0) return exitCode;
    // The segment table and the report of a file: no window, no Bluetooth.
    if (const int exitCode = mirava::analysisCommandFromArguments(argc, argv); exitCode >= 0) return exitCode;

    return mirava::programMain(argc, argv, QStringLiteral("Mirava"), QStringLiteral("mirava"),
                               [](QApplication& app, const mirava::CommandLineOptions& commandLine) {
                                   // The one place the Bluetooth LE central is chosen: the system's
                                   // Bluetooth through BlueZ.
                                   mirava::QtBleCentral central;
                                   return mirava::runProgram(app, central, {}, commandLine);
                               });
}
