// F1 in the window of a feature opens that feature's help page: the analysis window, the event
// settings dialog (modal) and the alarm settings dialog (window-modal). The help of a modal dialog
// belongs to the dialog, so it takes input while the dialog is open.
#include "WindowFixture.h"

#include "app/AlarmSettingsDialog.h"
#include "app/EventMarkControls.h"
#include "app/HelpWindow.h"
#include "display/AnalysisWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace mirava::test {
namespace {

class FeatureHelpTest : public WindowTest {
protected:
    void SetUp() override {
        // The built help pages beside the program (its folder is the fixture's).
        const QDir built(QStringLiteral(MIRAVA_TEST_BINARY_DIR "/help"));
        for (QDirIterator it(built.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString from = it.next();
            const QString to = dir.filePath(QStringLiteral("help/") + built.relativeFilePath(from));
            QDir().mkpath(QFileInfo(to).absolutePath());
            ASSERT_TRUE(QFile::copy(from, to)) << to.toStdString();
        }
        WindowTest::SetUp();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    /// Presses F1 in window (made active first) and returns the page its help window shows.
    QString pressF1(QWidget& window, QWidget& owner) {
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }));
        QTest::keyClick(&window, Qt::Key_F1);
        auto* help = owner.findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
        if (help == nullptr) return {};
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->folder(), QDir(dir.path()).filePath(QStringLiteral("help")));
        return help->currentPage();
    }
};

TEST_F(FeatureHelpTest, F1InAFeaturesWindowOpensItsPage) {
    // The event settings, a modal dialog opened from the arrow menu.
    QString eventsPage;
    QTimer::singleShot(0, form.get(), [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        eventsPage = pressF1(*dialog, *dialog);
        dialog->reject();
    });
    sub().namedEvents->editSettings();
    EXPECT_EQ(eventsPage, QStringLiteral("events.html"));

    // The alarm settings, a window-modal dialog.
    test::control<QPushButton>(*form, "AlarmButton")->click();
    auto* alarms = form->findChild<AlarmSettingsDialog*>();
    ASSERT_NE(alarms, nullptr);
    EXPECT_EQ(pressF1(*alarms, *alarms), QStringLiteral("alarms.html"));
    alarms->reject();

    // The analysis window of a finished record; its help is the main window's.
    startMeasuring({"000101-001"});
    run(5'000);
    prompts.saveAnswer = savePath("run.csv");
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    emit test::control<QMenu>(*form, "F1")->aboutToShow();
    test::control<QAction>(*form, "AnalysisAction")->trigger();
    ASSERT_NE(sub().analysisWindow, nullptr);
    EXPECT_EQ(pressF1(*sub().analysisWindow, *form), QStringLiteral("analysis.html"));
}

} // namespace
} // namespace mirava::test
