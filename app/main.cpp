#include "app/Program.h"
#include "link/ble/QtBleCentral.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirava"));
    // The one place the Bluetooth LE central is chosen: the system's Bluetooth through BlueZ.
    mirava::QtBleCentral central;
    return mirava::runProgram(app, central, {});
}
