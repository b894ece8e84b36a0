// Drives the whole program on simulated sensors through a measurement, a file view, the monitor
// and a readout, and saves a picture of the window at each step (scripts/screenshot-demo).
// Usage: demo_screenshots <output folder> [ja|en]
#include "app/DemoFaultMenu.h"
#include "app/EpisodeListDialog.h"
#include "app/MonitoringControls.h"
#include "app/Language.h"
#include "app/PaintBox.h"
#include "app/Subsystems.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "dialogs/TForm3.h"
#include "display/GraphDisplay.h"
#include "files/MeasurementFileOpener.h"
#include "link/DeviceScan.h"
#include "link/ble/SimulatedCentral.h"
#include "prompts/Prompts.h"
#include "record/Clock.h"
#include "session/Session.h"
#include "tests/app/Controls.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QScreen>
#include <QScrollBar>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

using namespace mirava;

/// Prompts that answer like a user who saves into a given file and opens it again.
class DemoPrompts final : public Prompts {
public:
    QString file;
    void information(const QString& text) override { std::printf("message: %s\n", qPrintable(text)); }
    bool confirm(const QString& text) override {
        std::printf("question: %s -> OK\n", qPrintable(text));
        return true;
    }
    QString saveFileName(const QString&, const QString&, const QString&) override { return file; }
    QString openFileName(const QString&, const QString&) override { return file; }
};

struct Demo {
    SimulatedCentral central;
    DemoPrompts prompts;
    FixedClock clock{*encodeDateTime({2025, 6, 2, 10, 15, 0, 0})};
    QTemporaryDir home;
    QString out;

    void run(qint64 ms, qint64 step = 50) {
        for (qint64 t = 0; t < ms; t += step) {
            central.advance(step);
            clock.advanceMs(step);
            QCoreApplication::processEvents();
        }
    }
    // What the window system shows of the window (the pixels Qt kept and scrolled, as a user sees
    // them), where it can be had; else the window painted afresh. Where both can be had, says how
    // many pixels differ: a scrolled picture that left anything behind shows there.
    bool save(QWidget& w, const char* name) {
        QCoreApplication::processEvents();
        const QString path = QDir(out).filePath(QString::fromLatin1(name));
        const QImage painted = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage shown;
        if (w.isWindow() && w.screen() != nullptr)
            shown = w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const bool fromScreen = !shown.isNull() && shown.size() == painted.size();
        const bool ok = (fromScreen ? shown : painted).save(path);
        std::printf("%s %s", ok ? "wrote" : "could not write", qPrintable(path));
        if (fromScreen) {
            int differ = 0;
            for (int y = 0; y < shown.height(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(painted.constScanLine(y));
                for (int x = 0; x < shown.width(); ++x)
                    differ += (a[x] & 0xFFFFFFu) != (b[x] & 0xFFFFFFu);
            }
            std::printf(" (from the screen; %d pixels differ from a fresh paint)", differ);
        }
        std::printf("\n");
        return ok;
    }
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Demo d;
    d.out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(d.out);
    const language::Translation translation(argc > 2 ? QString::fromLocal8Bit(argv[2]) : language::kJapanese);
    d.central.addDemoSensors(3, 5);
    d.prompts.file = d.home.filePath(QStringLiteral("Data/demo.csv"));

    TForm1 form(d.central, d.prompts, d.clock, d.home.filePath(QStringLiteral("mirava")),
                TForm1::Options{QString::fromUtf8(QT_TRANSLATE_NOOP("TForm1", "（デモ：模擬センサー）")),
                                d.home.path()});
    TForm2 about(TForm1::kVersion, &form);
    TForm3 dialog(form.settings(), d.prompts, &form);
    QListWidget* const list = test::sensorList(dialog);
    form.attach(dialog, d.home.filePath(QStringLiteral("journal")));
    form.show();
    Subsystems& s = *form.subsystems();
    bool ok = true;

    // A connection scan ends in the dialog; the user picks two sensors and starts.
    s.showDialog = [&] {
        dialog.FormShow();
        dialog.show();
        for (int row : {0, 1}) {
            list->setCurrentRow(row);
            dialog.ListBox1Click();
        }
        ok = d.save(dialog, "demo-dialog.png") && ok;
        dialog.OkButtonClick();
    };
    test::control<QPushButton>(form, "ConnectButton")->click();
    d.run(6500, 100);
    if (test::control<QTimer>(form, "Timer2")->isActive()) s.scan->Timer2Timer();
    test::control<QTimer>(form, "Timer1")->stop();
    d.run(90'000);
    ok = d.save(form, "demo-live-two-channels.png") && ok;
    test::control<QComboBox>(form, "SensorComboBox")->setCurrentIndex(1);
    s.display->options.SensorComboBoxChange();
    test::control<QPushButton>(form, "EventButton")->click();
    d.run(20'000);
    ok = d.save(form, "demo-live-motion.png") && ok;

    // Stop: saved to the file, which is then opened again.
    test::control<QPushButton>(form, "ConnectButton")->click();
    QCoreApplication::processEvents(); // the stop's second step
    s.opener->O1Click();
    ok = d.save(form, "demo-file-view-motion.png") && ok;
    s.display->navigation.PaintBox1DblClick();
    ok = d.save(form, "demo-whole-record.png") && ok;
    s.display->navigation.PaintBox1DblClick();

    // The monitor lists the sensors around.
    test::control<QTabWidget>(form, "PageControl1")->setCurrentIndex(1);
    d.run(6000, 100);
    ok = d.save(form, "demo-monitor.png") && ok;
    test::control<QTabWidget>(form, "PageControl1")->setCurrentIndex(0);
    d.run(6000, 100);

    // Stored mode: the third sensor gets its settings, records by itself, and is read out.
    s.showDialog = [&] {
        dialog.FormShow();
        // The user deselects the two sensors of the measurement ("(1)" clears both), then picks one.
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->text().startsWith(QStringLiteral("(1)"))) {
                list->setCurrentRow(row);
                dialog.ListBox1Click();
            }
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->text().endsWith(QStringLiteral("003"))) {
                list->setCurrentRow(row);
                dialog.ListBox1Click();
            }
        dialog.SetButtonClick();
    };
    test::control<QPushButton>(form, "ConnectButton")->click();
    d.run(6500, 100);
    if (test::control<QTimer>(form, "Timer2")->isActive()) s.scan->Timer2Timer();
    d.run(3700LL * 1000, 60'000);
    s.showDialog = [&] {
        dialog.FormShow();
        dialog.UploadButtonClick();
    };
    d.prompts.file = d.home.filePath(QStringLiteral("Data/stored.csv"));
    test::control<QPushButton>(form, "ConnectButton")->click();
    d.run(6500, 100);
    if (test::control<QTimer>(form, "Timer2")->isActive()) s.scan->Timer2Timer();
    d.run(120'000, 100);
    ok = d.save(form, "demo-readout-progress.png") && ok;
    d.run(300'000, 100);
    ok = d.save(form, "demo-readout-complete.png") && ok;
    test::control<QPushButton>(form, "UploadOkButton")->click();

    // The demonstration program's fault switches: two sensors measure, the second loses a packet
    // ("通信不良"), then the first goes silent until the watchdog declares it lost ("通信途絶").
    DemoFaultMenu faults(*test::control<QMenuBar>(form, "MainMenu1"),
                         test::control<QMenu>(form, "H1")->menuAction(), d.central);
    s.showDialog = [&] {
        dialog.FormShow();
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->text().startsWith(QStringLiteral("("))) {
                list->setCurrentRow(row);
                dialog.ListBox1Click();
            }
        for (const char* tail : {"001", "002"})
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->text().endsWith(QLatin1String(tail))) {
                    list->setCurrentRow(row);
                    dialog.ListBox1Click();
                }
        dialog.OkButtonClick();
    };
    d.prompts.file = d.home.filePath(QStringLiteral("Data/faults.csv"));
    test::control<QPushButton>(form, "ConnectButton")->click();
    d.run(6500, 100);
    if (test::control<QTimer>(form, "Timer2")->isActive()) s.scan->Timer2Timer();
    test::control<QTimer>(form, "Timer1")->stop();
    d.run(40'000);
    faults.sensor(1).dropPacket->trigger();
    d.run(2000);
    ok = d.save(form, "demo-fault-gap.png") && ok;
    faults.sensor(0).silent->trigger();
    for (int tick = 0; tick < 11; ++tick) {
        d.run(1000);
        form.Timer1Timer();
    }
    ok = d.save(form, "demo-fault-lost.png") && ok;
    // The first sensor stays silent for 33 s in all: the second one's samples keep the graph, the
    // clock and its digits going. Then it comes back, the record is saved and opened: the silence
    // is a gap in the first sensor's traces.
    for (int tick = 11; tick < 33; ++tick) {
        d.run(1000);
        form.Timer1Timer();
    }
    ok = d.save(form, "demo-fault-silent-live.png") && ok;
    faults.sensor(0).silent->trigger();
    for (int tick = 0; tick < 6; ++tick) {
        d.run(1000);
        form.Timer1Timer();
    }
    ok = d.save(form, "demo-fault-resumed-live.png") && ok;
    test::control<QPushButton>(form, "ConnectButton")->click();
    QCoreApplication::processEvents(); // the stop's second step
    s.opener->O1Click();
    // The view where the first sensor fell silent: 40 s + 2 s after the start, at 50 ms a sample.
    auto* bar = test::control<QScrollBar>(form, "ScrollBar1");
    bar->setValue(std::min(bar->maximum(), 42 * 20 - 100));
    ok = d.save(form, "demo-fault-file-gap.png") && ok;
    s.display->navigation.PaintBox1DblClick();
    ok = d.save(form, "demo-fault-whole-gap.png") && ok;
    s.display->navigation.PaintBox1DblClick();

    // Watching: the two sensors measure again, a baseline is set after 40 s, channel 2 is
    // desaturated; its relative alarm (a fall of 20 %) shows after the 5 s delay, and the area
    // below the low limit grows.
    d.prompts.file = d.home.filePath(QStringLiteral("Data/alarm.csv"));
    // The second and the third sensor measure (lines already chosen are unchosen first).
    s.showDialog = [&] {
        dialog.FormShow();
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->text().startsWith(QStringLiteral("("))) {
                list->setCurrentRow(row);
                dialog.ListBox1Click();
            }
        for (const char* tail : {"002", "003"})
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->text().endsWith(QLatin1String(tail))) {
                    list->setCurrentRow(row);
                    dialog.ListBox1Click();
                }
        dialog.OkButtonClick();
    };
    test::control<QPushButton>(form, "ConnectButton")->click();
    d.run(6500, 100);
    if (test::control<QTimer>(form, "Timer2")->isActive()) s.scan->Timer2Timer();
    test::control<QTimer>(form, "Timer1")->stop();
    d.run(40'000);
    MonitoringControls& watch = *form.monitoring();
    watch.bell = [] { std::printf("bell\n"); };
    test::control<QPushButton>(form, "BaselineButton")->click();
    monitoring::AlarmSettings alarms;
    alarms.channel[1].relativeOn = true;
    alarms.channel[1].lowOn = true;
    alarms.channel[1].lowPercent =
        std::round(watch.monitor().channel(1).baseline().value_or(70.0) - 17.0);
    watch.applySettings(alarms);
    faults.sensor(2).desaturate->trigger();
    d.run(30'000);
    ok = d.save(form, "demo-alarm.png") && ok;
    // Silenced: the button counts the two minutes down.
    test::control<QPushButton>(form, "SilenceButton")->click();
    d.run(30'000);
    ok = d.save(form, "demo-alarm-deep.png") && ok;
    faults.sensor(2).desaturate->trigger();
    d.run(45'000);
    ok = d.save(form, "demo-alarm-ended.png") && ok;
    // The whole record with its episode bands, and the list of the episodes.
    s.display->navigation.PaintBox1DblClick();
    ok = d.save(form, "demo-alarm-whole.png") && ok;
    watch.episodeListClick();
    QApplication::processEvents();
    if (watch.episodeList()) ok = d.save(*watch.episodeList(), "demo-alarm-list.png") && ok;
    return ok ? 0 : 1;
}
