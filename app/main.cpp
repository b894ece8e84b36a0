#include "app/Program.h"
#include "app/UnavailableCentral.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Mirava"));
    QApplication::setApplicationName(QStringLiteral("Mirava"));
    // The one place the Bluetooth LE central is chosen; the BlueZ central replaces this one.
    mirava::UnavailableCentral central;
    return mirava::runProgram(app, central, {});
}
