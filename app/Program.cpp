#include "app/Program.h"

#include "app/QtPrompts.h"
#include "app/Subsystems.h"
#include "link/ble/SystemClock.h"
#include "app/TForm2.h"
#include "dialogs/TForm3.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QStandardPaths>
#include <QTimer>

namespace mirava {

int runProgram(QApplication& app, BleCentral& central, const TForm1::Options& options) {
    // The user interface is Japanese: Qt's own dialogs (file, print, message buttons) too.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslator);
    QtPrompts prompts;
    SystemClock clock;
    TForm1 form1(central, prompts, clock, QCoreApplication::applicationFilePath(), options);
    prompts.setParent(&form1);
    TForm2 form2(TForm1::kVersion, &form1);
    form1.setAboutBox(&form2);
    TForm3 form3(form1.settings(), prompts, &form1);
    form1.attach(form3, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (options.whenAttached) options.whenAttached(form1);
    form1.show();
    // Asked once the window is on the screen, so the question has a window to belong to.
    QTimer::singleShot(0, &form1, [&form1] { form1.subsystems()->offerRecovery(); });
    return app.exec();
}

} // namespace mirava
