// What a new user meets on the whole program: the window's title names the file and marks unsaved
// data, the save dialogs are titled and suggest names, a print needs no set-up, the connection scan
// counts down, an empty file is named as such, and every question that can give data up is asked
// with the keeping answer as default.
#include "tests/window/WindowFixture.h"

#include "app/DocumentTitle.h"
#include "app/ScanCountdown.h"
#include "display/WindowPrinter.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>

namespace mirava {
namespace {

using test::WindowTest;

// Label visibility is tested here with isVisible(), which is false for a child of a hidden window,
// so each test starts with the window shown.
class FirstUseTest : public WindowTest {
protected:
    // The base SetUp has to come first, because form is dereferenced right after it.
    void SetUp() override {
        WindowTest::SetUp();
        form->show();
    }
    /// A two-sensor measurement, stopped and saved as name.
    void measureAndSave(const char* name) {
        // The save answer must be set before the click, as stopping the measurement is what opens
        // the save dialog. A failed ASSERT here leaves only this helper; the calling test runs on.
        startMeasuring({"000101-001", "000102-001"});
        run(5'000);
        prompts.saveAnswer = savePath(name);
        test::control<QPushButton>(*form, "ConnectButton")->click();
        SimulatedCentral::deliverEvents();
        ASSERT_TRUE(rec().saved);
    }
    // QAction::trigger() does nothing on a disabled action, so a test must check an effect of the
    // action, not just call this.
    void trigger(const char* action) { test::control<QAction>(*form, action)->trigger(); }
};

TEST_F(FirstUseTest, TheTitleNamesTheFileAndMarksUnsavedData) {
    // "[*]" is Qt's placeholder and windowTitle() returns it unreplaced. The asterisk shows on
    // screen only while isWindowModified() is true, so title and flag are checked as a pair.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Mirava[*]"));
    EXPECT_FALSE(form->isWindowModified());

    startMeasuring({"000101-001"});
    run(3'000);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Mirava[*]")) << "a new measurement has no file yet";
    EXPECT_TRUE(form->isWindowModified()) << "measuring: nothing saved yet";
    prompts.saveAnswer = savePath("first.csv");
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("first.csv[*] - Mirava"));
    EXPECT_FALSE(form->isWindowModified());

    prompts.openAnswer = QStringLiteral(MIRAVA_TEST_DATA "/files/short_layout.csv");
    trigger("O1");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("short_layout.csv[*] - Mirava"));
    EXPECT_FALSE(form->isWindowModified());

    // A measurement that ends unsaved, and the program dies: the next start recovers it.
    startMeasuring({"000101-001"});
    run(3'000);
    // The journal is flushed before the restart so that the recovery has the three seconds just
    // measured to work from.
    sub().journal.flush();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Mirava[*]"));
    restartProgram();
    // Answers yes to the question offerRecovery() asks.
    prompts.confirmAnswers = {true};
    ASSERT_TRUE(sub().offerRecovery());
    // Recovered data belongs to no file the user named: the title carries a description in place
    // of a file name, and the record still counts as unsaved.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("復元した測定データ[*] - Mirava"));
    EXPECT_TRUE(form->isWindowModified());
}

TEST_F(FirstUseTest, TheDemonstrationMarkStaysInTheTitle) {
    // The mark is a constructor option, so the program is built again by hand. kill() comes first
    // because assigning a make_unique result constructs the new window before releasing the old
    // one. The dialog needs the form's settings, and attach() needs the dialog, which fixes the
    // order below.
    kill();
    form = std::make_unique<TForm1>(central, prompts, clock, dir.filePath(QStringLiteral("mirava")),
                                    TForm1::Options{QStringLiteral("（デモ）"), dir.path()});
    about = std::make_unique<TForm2>(TForm1::kVersion, form.get());
    dialog = std::make_unique<TForm3>(form->settings(), prompts, form.get());
    form->attach(*dialog, dir.filePath(QStringLiteral("journal")));
    prompts.openAnswer = QStringLiteral(MIRAVA_TEST_DATA "/files/short_layout.csv");
    trigger("O1");
    // The mark follows the program's name, while "[*]" stays with the file name.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("short_layout.csv[*] - Mirava（デモ）"));
}

TEST_F(FirstUseTest, EachSaveDialogHasItsOwnTitleAndSuggestsAName) {
    measureAndSave("run.csv");
    ASSERT_EQ(prompts.saveDialogs.size(), 1u);
    EXPECT_EQ(prompts.saveDialogs[0].title, QStringLiteral("測定データを保存"));
    // The measurement's start time on the simulated clock (2025-03-04 09:00, plus the scan).
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^20250304_0900[0-5][0-9]\\.csv$"))
                    .match(prompts.saveDialogs[0].fileName)
                    .hasMatch())
        << prompts.saveDialogs[0].fileName.toStdString();
    // Compared as QDir, so that a different spelling of the same folder, such as a trailing slash,
    // does not fail the test.
    EXPECT_EQ(QDir(prompts.saveDialogs[0].folder), QDir(form->dataFolder()));

    // saveAnswer is what the user picks, while fileName in saveDialogs is what the program
    // suggested. Dialogs are recorded in the order they open: the stop's at 0, the export's at 1,
    // the picture's at 2.
    prompts.saveAnswer = savePath("run.snirf");
    trigger("E1");
    prompts.saveAnswer = savePath("run.png");
    trigger("G1");
    ASSERT_EQ(prompts.saveDialogs.size(), 3u);
    EXPECT_EQ(prompts.saveDialogs[1].title, QStringLiteral("SNIRF形式でエクスポート"));
    EXPECT_EQ(prompts.saveDialogs[1].fileName, QStringLiteral("run.snirf")) << "the CSV's base name";
    EXPECT_EQ(prompts.saveDialogs[2].title, QStringLiteral("グラフを画像として保存"));
    EXPECT_EQ(prompts.saveDialogs[2].fileName, QStringLiteral("run.png"));
    EXPECT_TRUE(QFile::exists(savePath("run.png")));
    EXPECT_EQ(prompts.shown.last(), QStringLiteral("run.pngへ出力")) << "the picture is confirmed like the CSV";
    for (const QString& t : {prompts.saveDialogs[0].title, prompts.saveDialogs[1].title,
                             prompts.saveDialogs[2].title})
        EXPECT_NE(t, QStringLiteral("名前を付けて保存"));
}

TEST_F(FirstUseTest, EveryQuestionThatGivesDataUpIsAskedWithTheKeepingAnswerAsDefault) {
    measureAndSave("run.csv");
    // Overwriting an export or a picture: Cancel asks for the name again; OK then overwrites.
    for (const char* action : {"E1", "G1"}) {
        // The std::string makes this a comparison of text; two const char* would be compared by
        // address.
        const QString target = savePath(action == std::string("E1") ? "run.snirf" : "run.png");
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        // Both lists grow with every prompt, so without clearing them the second action would be
        // counted together with the first.
        prompts.discardQuestions.clear();
        prompts.saveDialogs.clear();
        prompts.saveAnswer = target;
        // The first question is refused, which brings the save dialog back; it gets the same
        // target, and the second question is accepted. That makes two questions and two dialogs
        // for each action.
        prompts.confirmAnswers = {false, true};
        trigger(action);
        EXPECT_EQ(prompts.discardQuestions, QStringList(2, QStringLiteral("上書きしますか？"))) << action;
        EXPECT_EQ(prompts.saveDialogs.size(), 2u) << action;
    }
    // Overwriting the measurement file at a stop.
    startMeasuring({"000101-001"});
    run(2'000);
    prompts.discardQuestions.clear();
    // run.csv already exists from measureAndSave(), so choosing it again raises the overwrite
    // question.
    prompts.saveAnswer = savePath("run.csv");
    prompts.confirmAnswers = {false, true};
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    EXPECT_EQ(prompts.discardQuestions, QStringList(2, QStringLiteral("上書きしますか？")));
    EXPECT_TRUE(rec().saved);
    // Closing with an unsaved record (its save dialog cancelled at the stop).
    startMeasuring({"000101-001"});
    run(2'000);
    // An empty answer stands for a cancelled save dialog.
    prompts.saveAnswer.clear();
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    // The close question depends on an unsaved record, so the rest would prove nothing without it.
    ASSERT_FALSE(rec().saved);
    prompts.discardQuestions.clear();
    prompts.confirmAnswers = {false};
    EXPECT_FALSE(form->FormCloseQuery());
    EXPECT_EQ(prompts.discardQuestions, QStringList{QStringLiteral("データを保存せずに終了しますか？")});
    EXPECT_FALSE(rec().saved);
}

TEST_F(FirstUseTest, PrintingNeedsNoSetUpAndSuggestsTheRecordsName) {
    measureAndSave("run.csv");
    // An empty printer name sends the print to a PDF file, whatever printers the test machine has.
    sub().printer->defaultPrinter = [] { return QString(); }; // no printer here
    prompts.saveAnswer = savePath("page.pdf");
    // Saving the measurement may already have shown messages, so only the change in their number
    // counts.
    const qsizetype before = prompts.shown.size();
    trigger("P1");
    ASSERT_FALSE(prompts.saveDialogs.empty());
    EXPECT_EQ(prompts.saveDialogs.back().title, QStringLiteral("PDFファイルに印刷"));
    // The suggestion comes from run.csv; the answer is page.pdf, so the two cannot be confused.
    EXPECT_EQ(prompts.saveDialogs.back().fileName, QStringLiteral("run.pdf"));
    EXPECT_EQ(prompts.shown.size(), before) << "no \"印刷できませんでした\"";
    QFile pdf(savePath("page.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
}

TEST_F(FirstUseTest, TheScanShowsThatItRunsAndHowLongIsLeft) {
    auto* label = test::control<QLabel>(*form, "ScanLabel");
    EXPECT_FALSE(label->isVisible());
    test::control<QPushButton>(*form, "ConnectButton")->click();
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), QStringLiteral("スキャン中… あと 5 秒"));
    QStringList seen{label->text()};
    // The simulated clock moves one second before each tick(), so four passes take the text from 5
    // down to 1.
    for (int i = 0; i < 4; ++i) {
        run(1'000);
        sub().scanCountdown->tick();
        seen << label->text();
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("スキャン中… あと 5 秒"), QStringLiteral("スキャン中… あと 4 秒"),
                                 QStringLiteral("スキャン中… あと 3 秒"), QStringLiteral("スキャン中… あと 2 秒"),
                                 QStringLiteral("スキャン中… あと 1 秒")}));
    EXPECT_FALSE(test::control<QPushButton>(*form, "ConnectButton")->isEnabled());
    // With the four seconds above this makes 6.5 s, past the five the label announced.
    run(2'500, 100);
    // If the timer is still active its handler is called by hand; the check keeps the scan from
    // being ended twice, and the dialog must have been shown once.
    if (test::control<QTimer>(*form, "Timer2")->isActive()) {
        sub().scan->Timer2Timer();
        SimulatedCentral::deliverEvents();
    }
    EXPECT_EQ(dialogShown, 1);
    EXPECT_FALSE(label->isVisible()) << "the scan ended";
    EXPECT_TRUE(label->text().isEmpty());
}

TEST_F(FirstUseTest, AnEmptyFileIsSaidToHoldNoMeasurement) {
    measureAndSave("run.csv");
    const QString empty = savePath("empty.csv");
    QFile f(empty);
    // Opening for writing and closing at once leaves a file of zero bytes.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Taken before the open, to show that the refused file did not replace the record.
    const int length = rec().recordLength;
    prompts.openAnswer = empty;
    trigger("O1");
    EXPECT_EQ(prompts.shown.last(),
              QStringLiteral("このファイルには測定データがありません。\n") + QDir::toNativeSeparators(empty));
    EXPECT_EQ(rec().recordLength, length) << "the record shown stays";
    EXPECT_EQ(form->windowTitle(), QStringLiteral("run.csv[*] - Mirava"));
}

} // namespace
} // namespace mirava
