#include "tests/window/SampleDigest.h"
#include "tests/window/WindowFixture.h"
#include "record/LinkLoss.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>

#include "display/GraphDisplay.h"

#include <csignal>
#include <deque>

namespace mirava {
namespace {

class RecoveryTest : public test::WindowTest {
protected:
    QString journalFile() { return sub().journalPath(); }
};

TEST_F(RecoveryTest, JournalLivesWhileTheRecordIsUnsavedAndGoesWhenSaved) {
    startMeasuring({"000101-001", "000102-001"});
    run(3000);
    EXPECT_TRUE(QFile::exists(journalFile()));
    prompts.saveAnswer.clear(); // the user cancels the save dialog
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    EXPECT_FALSE(rec().saved);
    EXPECT_TRUE(QFile::exists(journalFile())) << "an unsaved record keeps its journal";
    prompts.saveAnswer = savePath("later.csv");
    prompts.confirmAnswers = {false}; // "データを保存せずに終了しますか？" Cancel: save
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(rec().saved);
    EXPECT_FALSE(QFile::exists(journalFile()));
}

TEST_F(RecoveryTest, SensorCheckModeIsNotJournaled) {
    startMeasuring({"000101-001"}, true);
    run(2000);
    EXPECT_FALSE(QFile::exists(journalFile()));
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
}

TEST_F(RecoveryTest, StartupOffersTheLeftJournalAndRebuildsTheRecord) {
    startMeasuring({"000101-001", "000102-001"});
    run(5000);
    test::control<QPushButton>(*form, "EventButton")->click();
    run(1000);
    // What the program held when it "died": the journal is flushed as every second would.
    sub().journal.flush();
    const int n0 = rec().sampleCount[0], n1 = rec().sampleCount[1];
    const auto d0 = test::sampleDigest(rec(), 0, n0), d1 = test::sampleDigest(rec(), 1, n1);
    const auto userEvents = rec().userEvents;

    // A second program start on the same folders.
    kill();
    launch();
    prompts.confirmAnswers = {true};
    ASSERT_TRUE(sub().offerRecovery());
    EXPECT_EQ(prompts.shown.last(),
              QStringLiteral("前回保存されなかった測定データがあります。復元しますか？"));
    EXPECT_EQ(rec().sampleCount[0], n0);
    EXPECT_EQ(rec().sampleCount[1], n1);
    EXPECT_EQ(test::sampleDigest(rec(), 0, n0), d0);
    EXPECT_EQ(test::sampleDigest(rec(), 1, n1), d1);
    EXPECT_EQ(rec().userEvents, userEvents);
    EXPECT_FALSE(rec().saved);
    EXPECT_TRUE(
        test::control<QLabel>(*form, "Info1Label")->text().startsWith(QStringLiteral("(1)S/N:000101-001")));
}

TEST_F(RecoveryTest, DecliningKeepsTheJournalUnlessDiscarded) {
    startMeasuring({"000101-001"});
    run(2000);
    sub().journal.flush();
    const QString left = journalFile();
    kill();
    launch();
    prompts.confirmAnswers = {false, false};
    EXPECT_FALSE(sub().offerRecovery());
    EXPECT_TRUE(QFile::exists(left));
    EXPECT_EQ(rec().recordLength, 0);
    prompts.confirmAnswers = {false, true};
    EXPECT_FALSE(sub().offerRecovery());
    EXPECT_FALSE(QFile::exists(left));
}

// Two programs of one user on one journal folder: neither offers nor harms the journal the other
// still holds; after both are killed each journal is offered once, newest first, and brings back
// exactly its own program's samples.
TEST_F(RecoveryTest, TwoProgramsEachRecoverOnlyTheirOwnData) {
    startMeasuring({"000101-001"});
    run(3000);
    prompts.saveAnswer.clear(); // the save at the stop is cancelled: the record stays unsaved
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    ASSERT_FALSE(rec().saved);
    const int nA = rec().sampleCount[0];
    const auto dA = test::sampleDigest(rec(), 0, nA);
    const QString journalA = journalFile();
    const auto sizeA = QFileInfo(journalA).size();
    Running a = park();

    launch(); // program B while A still runs
    prompts.shown.clear();
    EXPECT_FALSE(sub().offerRecovery());
    EXPECT_TRUE(prompts.shown.isEmpty()) << "a running program's journal is not offered";
    EXPECT_NE(journalFile(), journalA);
    startMeasuring({"000102-001", "000103-001"});
    run(5000);
    sub().journal.flush();
    const int nB0 = rec().sampleCount[0], nB1 = rec().sampleCount[1];
    const auto dB0 = test::sampleDigest(rec(), 0, nB0), dB1 = test::sampleDigest(rec(), 1, nB1);
    EXPECT_EQ(QFileInfo(journalA).size(), sizeA) << "A's journal untouched by B's measurement";
    ASSERT_NE(nB0, nA);

    kill();   // B
    a.kill(); // A
    launch(); // C
    prompts.shown.clear();
    prompts.recoveryAnswers = {{Prompts::RecoveryChoice::Action::Recover, 0}};
    ASSERT_TRUE(sub().offerRecovery());
    EXPECT_EQ(prompts.shown.size(), 1) << "one list of both: the newest, first, is recovered";
    ASSERT_EQ(prompts.recoveryLists.size(), 1);
    EXPECT_EQ(prompts.recoveryLists.front().size(), 2);
    ASSERT_EQ(rec().channelCount, 2);
    EXPECT_EQ(rec().sampleCount[0], nB0);
    EXPECT_EQ(test::sampleDigest(rec(), 0, nB0), dB0);
    EXPECT_EQ(test::sampleDigest(rec(), 1, nB1), dB1);
    Running c = park();

    launch(); // D, while C holds B's journal
    prompts.shown.clear();
    prompts.confirmAnswers = {true};
    ASSERT_TRUE(sub().offerRecovery());
    EXPECT_EQ(prompts.shown.size(), 1) << "B's journal, held by C, is not offered again";
    ASSERT_EQ(rec().channelCount, 1);
    EXPECT_EQ(rec().sampleCount[0], nA);
    EXPECT_EQ(test::sampleDigest(rec(), 0, nA), dA);
}

TEST_F(RecoveryTest, CrashProtectionOffIsShownAndAnUnreadableJournalIsReportedWithItsPath) {
    kill();
    const QString folder = dir.filePath(QStringLiteral("journal"));
    QDir(folder).removeRecursively();
    QFile blocker(folder); // a file where the folder should be: no journal can be written
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    launch();
    const QString off = QStringLiteral("クラッシュ保護なし");
    EXPECT_TRUE(test::control<QStatusBar>(*form, "StatusBar1")->currentMessage().startsWith(off))
        << test::control<QStatusBar>(*form, "StatusBar1")->currentMessage().toStdString();
    prompts.shown.clear();
    EXPECT_FALSE(sub().offerRecovery());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown.front().startsWith(QStringLiteral("測定データの一時保存ができません。")));
    EXPECT_TRUE(prompts.shown.front().contains(folder));
    startMeasuring({"000101-001"});
    run(2500);
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.shown.size(), 1) << "said once";
    EXPECT_TRUE(test::control<QStatusBar>(*form, "StatusBar1")->currentMessage().startsWith(off));
    EXPECT_GT(rec().sampleCount[0], 0) << "the measurement runs all the same";
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();

    // A journal that cannot be opened is named, and left where it is.
    kill();
    QFile::remove(folder);
    QDir().mkpath(folder);
    const QString bad = QDir(folder).filePath(QStringLiteral("recovery-1-2-3.journal"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), bad));
    launch();
    prompts.shown.clear();
    EXPECT_FALSE(sub().offerRecovery());
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_TRUE(prompts.shown.front().startsWith(QStringLiteral("前回の測定データを読み込めません。")));
    EXPECT_TRUE(prompts.shown.front().contains(bad));
    EXPECT_TRUE(QFileInfo(bad).isSymLink());
}

// A recovered record opens like an opened file: its first sample at the left edge of the view, no
// scroll bar while it fits the view; and it can be saved from the menu.
TEST_F(RecoveryTest, RecoveredRecordOpensAtItsStartAndSavesFromTheMenu) {
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    scanAndDo([&](TForm3& d) {
        select(d, {"000101-001"});
        test::control<QComboBox>(d, "ComboBox1")
            ->setCurrentIndex(1); // 100 ms: 27 s are 270 samples, fewer than the view holds
        d.OkButtonClick();
        SimulatedCentral::deliverEvents();
    });
    test::control<QTimer>(*form, "Timer1")->stop();
    run(27'000);
    sub().journal.flush();
    const int n = rec().sampleCount[0];
    ASSERT_GT(n, 250);
    const auto digest = test::sampleDigest(rec(), 0, n);

    // The program is killed and started again; the question comes once its window is shown.
    restartProgram();
    form->show();
    prompts.confirmAnswers = {true};
    ASSERT_TRUE(sub().offerRecovery());
    ASSERT_EQ(rec().sampleCount[0], n);
    ASSERT_LT(n, sub().display->navigation.state().visibleCount) << "the record fits the view";
    EXPECT_TRUE(test::control<QScrollBar>(*form, "ScrollBar1")->isHidden());
    test::control<PaintBox>(*form, "PaintBox1")->grab();
    EXPECT_EQ(sub().display->graph.scene().viewStart, 0);
    EXPECT_EQ(test::sampleDigest(rec(), 0, n), digest);

    ASSERT_TRUE(test::control<QAction>(*form, "S1")->isEnabled());
    prompts.saveAnswer = savePath("recovered.csv");
    test::control<QAction>(*form, "S1")->trigger();
    EXPECT_TRUE(rec().saved);
    EXPECT_TRUE(QFile::exists(prompts.saveAnswer));
    EXPECT_FALSE(QFile::exists(journalFile()));
    EXPECT_FALSE(test::control<QAction>(*form, "S1")->isEnabled());
    EXPECT_TRUE(form->close()) << "nothing is left to ask about";
}

// Fifty ended programs left data: one list at the next start (newest first, with the start time and
// the samples of each), not a hundred questions. Keeping is the default; discarding them all asks
// once more.
TEST_F(RecoveryTest, ManyLeftJournalsAreOfferedInOneList) {
    startMeasuring({"000101-001", "000102-001"});
    run(2000);
    sub().journal.flush();
    const int n0 = rec().sampleCount[0], n1 = rec().sampleCount[1];
    const QString original = journalFile();
    kill();
    const QDir folder(dir.filePath(QStringLiteral("journal")));
    QFile source(original);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    source.close();
    // 49 older copies, each an hour older than the one before.
    for (int k = 1; k < 50; ++k) {
        QFile copy(folder.filePath(QStringLiteral("recovery-%1.journal").arg(k)));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(bytes);
        copy.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * k), QFileDevice::FileModificationTime);
        copy.close();
    }
    launch();
    prompts.shown.clear();
    EXPECT_FALSE(sub().offerRecovery()) << "kept for later";
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown.front(),
              QStringLiteral("前回保存されなかった測定データがあります。復元するデータを選んで下さい。"));
    ASSERT_EQ(prompts.recoveryLists.size(), 1);
    const QStringList entries = prompts.recoveryLists.front();
    ASSERT_EQ(entries.size(), 50);
    EXPECT_TRUE(entries.front().endsWith(QStringLiteral("サンプル数 %1 + %2").arg(n0).arg(n1))) << entries.front().toStdString();
    EXPECT_EQ(folder.entryList({QStringLiteral("recovery*.journal")}, QDir::Files).size(), 50);

    // Recovering the newest (the original) takes that one; the other 49 stay for later.
    kill();
    launch();
    prompts.recoveryAnswers = {{Prompts::RecoveryChoice::Action::Recover, 0}};
    ASSERT_TRUE(sub().offerRecovery());
    EXPECT_EQ(rec().sampleCount[0], n0);
    EXPECT_EQ(rec().sampleCount[1], n1);
    kill();

    // Discarding them all asks once more; Cancel keeps them.
    launch();
    prompts.recoveryAnswers = {{Prompts::RecoveryChoice::Action::DiscardAll, -1}};
    prompts.confirmAnswers = {false};
    EXPECT_FALSE(sub().offerRecovery());
    EXPECT_EQ(folder.entryList({QStringLiteral("recovery*.journal")}, QDir::Files).size(), 50);
    prompts.recoveryAnswers = {{Prompts::RecoveryChoice::Action::DiscardAll, -1}};
    prompts.confirmAnswers = {true};
    EXPECT_FALSE(sub().offerRecovery());
    EXPECT_EQ(folder.entryList({QStringLiteral("recovery*.journal")}, QDir::Files).size(), 0);
}

// A journal with a flipped bit: everything outside the damaged entry comes back, the user hears how
// many entries were lost, and the journal is kept aside (the save does not delete it).
TEST_F(RecoveryTest, ADamagedJournalGivesBackTheRestAndIsKeptAside) {
    startMeasuring({"000101-001", "000102-001"});
    run(5000);
    sub().journal.flush();
    const int n0 = rec().sampleCount[0], n1 = rec().sampleCount[1];
    const auto d1 = test::sampleDigest(rec(), 1, n1);
    const QString left = journalFile();
    kill();
    {
        QFile f(left);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray b = f.readAll();
        // The 5th entry: the first entry is the settings, then the samples of both channels.
        b[journal::kHeaderSize + 4 * journal::kEntrySize + 30] = static_cast<char>(b[journal::kHeaderSize + 4 * journal::kEntrySize + 30] ^ 0x10);
        f.seek(0);
        f.write(b);
    }
    launch();
    prompts.shown.clear();
    prompts.confirmAnswers = {true};
    ASSERT_TRUE(sub().offerRecovery());
    // The lost sample's moment is an empty block (or, the first of a channel, no moment at all).
    EXPECT_EQ(lossFigures(rec(), 0).received + lossFigures(rec(), 1).received, n0 + n1 - 1) << "one sample lost, not the rest";
    if (lossFigures(rec(), 1).received == n1) {
        EXPECT_EQ(test::sampleDigest(rec(), 1, n1), d1);
    }
    ASSERT_EQ(prompts.shown.size(), 2);
    EXPECT_TRUE(prompts.shown.last().contains(QStringLiteral("件中 1 件のデータを復元できませんでした"))) << prompts.shown.last().toStdString();
    EXPECT_TRUE(prompts.shown.last().contains(left + QStringLiteral(".damaged")));
    EXPECT_FALSE(QFile::exists(left));
    EXPECT_TRUE(QFile::exists(left + QStringLiteral(".damaged")));
    EXPECT_FALSE(rec().saved);

    prompts.saveAnswer = savePath("recovered.csv");
    test::control<QAction>(*form, "S1")->trigger();
    EXPECT_TRUE(rec().saved);
    EXPECT_TRUE(QFile::exists(left + QStringLiteral(".damaged"))) << "kept aside after the save";
}

// The real thing: the program is killed with SIGKILL while two sensors stream. Every sample it
// had stored at least a second before the kill comes back intact.
TEST(CrashRecovery, KilledProgramLosesAtMostTheLastSecond) {
    QTemporaryDir dir;
    const QString journalDir = dir.filePath(QStringLiteral("journal"));
    QProcess child;
    child.setProgram(QStringLiteral(MIRAVA_CRASH_CHILD));
    child.setArguments({journalDir, dir.path()});
    child.start();
    ASSERT_TRUE(child.waitForStarted(10'000));

    struct Report {
        qint64 atMs;
        int n0, n1;
        unsigned long long d0, d1;
    };
    std::deque<Report> reports;
    QElapsedTimer clock;
    clock.start();
    QByteArray pending;
    // Measure until both channels hold a few hundred samples, then kill.
    while (clock.elapsed() < 60'000) {
        child.waitForReadyRead(200);
        pending += child.readAllStandardOutput();
        int nl;
        while ((nl = static_cast<int>(pending.indexOf('\n'))) >= 0) {
            Report r{clock.elapsed(), 0, 0, 0, 0};
            std::sscanf(pending.left(nl).constData(), "%d %d %llu %llu", &r.n0, &r.n1, &r.d0, &r.d1);
            reports.push_back(r);
            pending.remove(0, nl + 1);
        }
        if (!reports.empty() && reports.back().n1 > 300) break;
    }
    ASSERT_FALSE(reports.empty());
    ASSERT_GT(reports.back().n1, 300) << "the child did not measure";
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    const qint64 killedAt = clock.elapsed();
    child.waitForFinished(10'000);

    // The last report made at least a second before the kill.
    const Report* due = nullptr;
    for (const Report& r : reports)
        if (r.atMs <= killedAt - 1000) due = &r;
    ASSERT_NE(due, nullptr);

    MeasurementRecord recovered;
    const std::vector<LeftJournal> left = findLeftJournals(journalDir.toStdString());
    ASSERT_EQ(left.size(), 1u) << "the killed program's journal is free for the next start";
    const JournalContents c = readJournal(left.front().path(), recovered);
    ASSERT_EQ(c.status, JournalContents::Status::Ok);
    EXPECT_EQ(recovered.channelCount, 2);
    ASSERT_GE(recovered.sampleCount[0], due->n0);
    ASSERT_GE(recovered.sampleCount[1], due->n1);
    EXPECT_EQ(test::sampleDigest(recovered, 0, due->n0), due->d0);
    EXPECT_EQ(test::sampleDigest(recovered, 1, due->n1), due->d1);
    RecordProperty("samples_at_kill", reports.back().n0 + reports.back().n1);
    RecordProperty("samples_recovered", recovered.sampleCount[0] + recovered.sampleCount[1]);
}

} // namespace
} // namespace mirava
