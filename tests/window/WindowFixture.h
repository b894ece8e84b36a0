#pragma once

#include "app/CaptionPanel.h"
#include "app/PaintBox.h"
#include "app/Subsystems.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "dialogs/TForm3.h"
#include "link/DeviceScan.h"
#include "link/SensorLink.h"
#include "link/ble/SimulatedCentral.h"
#include "link/ble/SimulatedSensor.h"
#include "tests/ble/SimulatedSensors.h"
#include "record/Clock.h"
#include "session/Session.h"
#include "tests/app/Controls.h"
#include "tests/app/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace mirava::test {

/// The whole program on simulated sensors, driven step by step: the windows in their order, a
/// fixed clock that follows the simulated time, scripted prompts, and a dialog answered by the
/// test instead of a modal loop.
class WindowTest : public ::testing::Test {
protected:
    /// A stored-mode recording stops by itself after this many samples.
    static constexpr int kStoredSamples = 1200;
    QTemporaryDir dir;
    SimulatedCentral central;
    ScriptedPrompts prompts;
    FixedClock clock{*encodeDateTime({2025, 3, 4, 9, 0, 0, 0})};
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm2> about;
    std::unique_ptr<TForm3> dialog;
    /// What the user does in the connection dialog when a connection scan ends.
    std::function<void(TForm3&)> inDialog;
    int dialogShown = 0;

    void SetUp() override {
        test::addSimulatedSensors(central, 3, kStoredSamples);
        launch();
    }

    /// Starts the program's windows (again) on the same folders and sensors: a program start.
    void launch() {
        form = std::make_unique<TForm1>(central, prompts, clock, dir.filePath(QStringLiteral("mirava")),
                                        TForm1::Options{{}, dir.path()});
        about = std::make_unique<TForm2>(TForm1::kVersion, form.get());
        dialog = std::make_unique<TForm3>(form->settings(), prompts, form.get());
        form->attach(*dialog, dir.filePath(QStringLiteral("journal")));
        sub().showDialog = [this] {
            ++dialogShown;
            dialog->FormShow();
            if (inDialog) inDialog(*dialog);
        };
    }
    void createWindows() { launch(); }

    /// The program ends without closing (killed) and starts again on the same folders.
    void restartProgram() {
        kill();
        launch();
    }

    /// The windows of one running program, taken out of the fixture so another can be launched.
    struct Running {
        std::unique_ptr<TForm1> form;
        std::unique_ptr<TForm2> about;
        std::unique_ptr<TForm3> dialog;
        /// Ends as a kill would (children before their window).
        void kill() {
            dialog.reset();
            about.reset();
            form.reset();
        }
    };
    /// The current program keeps running aside; launch() starts another.
    Running park() { return {std::move(form), std::move(about), std::move(dialog)}; }
    /// The current program ends as a kill would end it: nothing is asked, saved or removed.
    void kill() {
        dialog.reset();
        about.reset();
        form.reset();
    }

    Subsystems& sub() { return *form->subsystems(); }
    Session& session() { return *sub().session; }
    MeasurementRecord& rec() { return form->record; }
    SimulatedSensor& sensor(int i) { return central.sensor(i); }

    /// Runs simulated time and the program's clock together, delivering events as they come.
    void run(qint64 ms, qint64 step = 50) { test::runSimulated(central, clock, ms, step); }

    /// Clicks the lines of the given device numbers in the dialog's list.
    static void select(TForm3& d, std::initializer_list<const char*> numbers) {
        QListWidget* list = test::sensorList(d);
        for (const char* n : numbers)
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->text().mid(3) == QLatin1String(n)) {
                    list->setCurrentRow(row);
                    d.ListBox1Click();
                }
    }

    /// Makes exactly the given sensors the dialog's selection, in this order (a selection is kept
    /// from one showing to the next).
    static void choose(TForm3& d, std::initializer_list<const char*> numbers) {
        QListWidget* list = test::sensorList(d);
        while (d.selectedCount() > 0)
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->text().startsWith(QLatin1Char('('))) {
                    list->setCurrentRow(row);
                    d.ListBox1Click();
                    break;
                }
        select(d, numbers);
    }

    /// A connection scan that ends in the dialog, where the user does what `action` says.
    void scanAndDo(std::function<void(TForm3&)> action) {
        inDialog = std::move(action);
        test::control<QPushButton>(*form, "ConnectButton")->click();
        run(6500, 100);
        // Timer2 runs on the wall clock; the watchdog fires on simulated time here.
        if (test::control<QTimer>(*form, "Timer2")->isActive()) {
            sub().scan->Timer2Timer();
            SimulatedCentral::deliverEvents();
        }
    }

    /// Starts a real-mode measurement of the given sensors; Timer1 is then ticked by the test.
    void startMeasuring(std::initializer_list<const char*> numbers, bool sensorCheck = false) {
        scanAndDo([&](TForm3& d) {
            choose(d, numbers);
            test::control<QCheckBox>(d, "CheckBox1")->setChecked(sensorCheck);
            d.OkButtonClick();
            SimulatedCentral::deliverEvents();
        });
        test::control<QTimer>(*form, "Timer1")->stop();
    }

    QString savePath(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

} // namespace mirava::test
