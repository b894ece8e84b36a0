// Pictures of what a new user meets, with the window manager's frames: the title bar naming the
// file and marking unsaved data, the countdown of the connection scan and the help window.
// Usage (under an X server with a window manager): first_use_screenshots <output folder> [ja|en]
#include "app/HelpWindow.h"
#include "app/Language.h"
#include "app/ScanCountdown.h"
#include "app/Subsystems.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "dialogs/TForm3.h"
#include "link/ble/SimulatedCentral.h"
#include "record/Clock.h"
#include "tests/app/Controls.h"
#include "tests/app/ScriptedPrompts.h"
#include "tests/ble/SimulatedSensors.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

using namespace mirava;

struct Shots {
    SimulatedCentral central;
    test::ScriptedPrompts prompts;
    FixedClock clock{*encodeDateTime({2025, 6, 2, 10, 15, 0, 0})};
    QString out;

    void run(qint64 ms, qint64 step = 50) {
        for (qint64 t = 0; t < ms; t += step) {
            central.advance(step);
            clock.advanceMs(step);
            QCoreApplication::processEvents();
        }
    }
    /// The screen around the window, its frame and title bar included.
    bool save(QWidget& w, const char* name) {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(25);
        }
        const QRect frame = w.frameGeometry().adjusted(-2, -2, 2, 2);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QString path = QDir(out).filePath(QString::fromLatin1(name));
        const bool ok = screen.copy(frame).save(path);
        std::printf("%s %s (title \"%s\")\n", ok ? "wrote" : "could not write", qPrintable(path),
                    qPrintable(w.windowTitle()));
        return ok;
    }
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Shots s;
    s.out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString lang = argc > 2 ? QString::fromLocal8Bit(argv[2]) : language::kJapanese;
    QDir().mkpath(s.out);
    const language::Translation translation(lang);
    test::addSimulatedSensors(s.central, 3, 1200);

    QTemporaryDir home;
    TForm1::Options options{QString(), home.path()};
    options.language = lang;
    TForm1 form(s.central, s.prompts, s.clock, QStringLiteral(MIRAVA_BUILD_DIR "/mirava"), options);
    TForm2 about(TForm1::kVersion, &form);
    TForm3 dialog(form.settings(), s.prompts, &form);
    form.attach(dialog, QString());
    form.subsystems()->showDialog = [&] {
        dialog.FormShow();
        test::sensorList(dialog)->setCurrentRow(0);
        dialog.ListBox1Click();
        dialog.OkButtonClick();
        SimulatedCentral::deliverEvents();
    };
    form.move(20, 40);
    form.resize(1024, 600);
    form.show();
    const QByteArray suffix = lang == language::kJapanese ? "" : "-en";
    bool ok = true;

    // The scan, two seconds in.
    test::control<QPushButton>(form, "ConnectButton")->click();
    s.run(2'000);
    form.subsystems()->scanCountdown->tick();
    ok = s.save(form, ("scan-countdown" + suffix + ".png").constData()) && ok;

    // The measurement it starts: nothing saved yet.
    s.run(4'500, 100);
    s.run(5'000);
    ok = s.save(form, ("title-unsaved" + suffix + ".png").constData()) && ok;

    // Stopped and saved: the title names the file.
    s.prompts.saveAnswer = home.filePath(QStringLiteral("20250602_101506.csv"));
    test::control<QPushButton>(form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    QCoreApplication::processEvents();
    ok = s.save(form, ("title-saved" + suffix + ".png").constData()) && ok;

    // F1: the help window, with a search.
    test::control<QAction>(form, "H2")->trigger();
    auto* help = form.findChild<HelpWindow*>();
    if (help == nullptr) {
        std::printf("no help window (pages not built?)\n");
        return 1;
    }
    help->move(60, 20);
    help->showPage(QStringLiteral("connect.html"));
    ok = s.save(*help, ("help-window" + suffix + ".png").constData()) && ok;
    help->search(lang == language::kJapanese ? QStringLiteral("印刷") : QStringLiteral("print"));
    ok = s.save(*help, ("help-search" + suffix + ".png").constData()) && ok;
    return ok ? 0 : 1;
}
