// The exports of the file menu on the whole program: the record as a SNIRF file and the graph as a
// picture (PNG pixels against the screen's paint of the same scene, a PDF read back by poppler).
#include "tests/window/WindowFixture.h"
#include "tests/files/FileSizeLimit.h"

#include "display/GraphDisplay.h"
#include "display/AnalysisWindow.h"
#include "display/GraphPicture.h"
#include "display/WindowPrinter.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>

#include <functional>
#include <unistd.h>

namespace mirava {
namespace {

using test::WindowTest;

const QByteArray kHdf5Signature("\x89HDF\r\n\x1a\n", 8);

QImage screen(QWidget* box) {
    return box->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QString runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30'000) || p.exitCode() != 0) return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class ExportTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        form->resize(1200, 700);
        form->show();
    }
    GraphPicture& picture() { return *sub().picture; }
    /// Opens the file menu as the user would: the exports' states are set then.
    void openFileMenu() { emit test::control<QMenu>(*form, "F1")->aboutToShow(); }
};

TEST_F(ExportTest, ThePictureIsThePaintOfTheScreenLiveAfterTheStopAndInTheWholeView) {
    startMeasuring({"000101-001", "000102-001"});
    run(30'000);
    test::control<QPushButton>(*form, "EventButton")->click();
    run(5'000);
    ASSERT_GT(test::control<PaintBox>(*form, "PaintBox1")->width(), 300);
    // Live: the scrolling view following the newest samples.
    EXPECT_EQ(picture().image(test::control<PaintBox>(*form, "PaintBox1")->size()),
              screen(test::control<PaintBox>(*form, "PaintBox1")))
        << "live";

    prompts.saveAnswer = savePath("run.csv");
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    ASSERT_TRUE(rec().saved);
    // The scroll bar now takes room from the graph.
    EXPECT_EQ(picture().image(test::control<PaintBox>(*form, "PaintBox1")->size()),
              screen(test::control<PaintBox>(*form, "PaintBox1")))
        << "finished record";

    sub().display->navigation.state().wholeView = true;
    sub().display->navigation.state().wholeViewLength = rec().recordLength;
    EXPECT_EQ(picture().image(test::control<PaintBox>(*form, "PaintBox1")->size()),
              screen(test::control<PaintBox>(*form, "PaintBox1")))
        << "whole-record view";

    // At another size the picture is what the screen's drawing gives at that size.
    const QSize big(1600, 900);
    QImage drawn(big, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter p(&drawn);
        p.setFont(test::control<PaintBox>(*form, "PaintBox1")->font());
        sub().display->wholeView.EntireDisplay(p, big);
    }
    EXPECT_EQ(picture().image(big), drawn);
}

TEST_F(ExportTest, SavesAPngOfTheOfferedSizeAndAPdfThatPopplerReads) {
    startMeasuring({"000101-001"});
    run(20'000);
    prompts.saveAnswer = savePath("run.csv");
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();

    openFileMenu();
    ASSERT_TRUE(test::control<QAction>(*form, "G1")->isEnabled());
    prompts.saveAnswer = savePath("graph");
    test::control<QAction>(*form, "G1")->trigger();
    QImage png(savePath("graph.png"));
    ASSERT_FALSE(png.isNull()) << "the name gets .png";
    EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), screen(test::control<PaintBox>(*form, "PaintBox1")));

    prompts.saveAnswer = savePath("graph.pdf");
    test::control<QAction>(*form, "G1")->trigger();
    ASSERT_TRUE(QFile::exists(savePath("graph.pdf")));
    const QString info = runTool(QStringLiteral("pdfinfo"), {savePath("graph.pdf")});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
    // One page of the graph's size on screen (pixels at the screen's resolution, in points).
    const QSize size = test::control<PaintBox>(*form, "PaintBox1")->size();
    const double dpi = test::control<PaintBox>(*form, "PaintBox1")->logicalDpiX();
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    ASSERT_TRUE(m.hasMatch()) << info.toStdString();
    EXPECT_NEAR(m.captured(1).toDouble(), size.width() * 72.0 / dpi, 1.0);
    EXPECT_NEAR(m.captured(2).toDouble(), size.height() * 72.0 / dpi, 1.0);
    // Drawn as text and lines, not as a picture: the titles are text in the PDF.
    const QString text = runTool(QStringLiteral("pdftotext"), {savePath("graph.pdf"), QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("STO2[%]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(test::control<QLabel>(*form, "Data2NameLabel")->text())) << text.toStdString();
    const QString images =
        runTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), savePath("graph.pdf")});
    EXPECT_EQ(images.trimmed().split('\n').size(), 2)
        << "no image, only the header lines: " << images.toStdString();
}

TEST_F(ExportTest, ExportIsOfferedForAFinishedRecordAndWritesASnirfFile) {
    openFileMenu();
    EXPECT_FALSE(test::control<QAction>(*form, "E1")->isEnabled()) << "nothing to export";
    startMeasuring({"000101-001"});
    run(10'000);
    openFileMenu();
    EXPECT_FALSE(test::control<QAction>(*form, "E1")->isEnabled()) << "measuring";
    EXPECT_TRUE(test::control<QAction>(*form, "G1")->isEnabled()) << "a picture of the live graph";
    prompts.saveAnswer = savePath("run.csv");
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    openFileMenu();
    ASSERT_TRUE(test::control<QAction>(*form, "E1")->isEnabled());
    prompts.saveAnswer = savePath("run.snirf");
    test::control<QAction>(*form, "E1")->trigger();
    QFile f(savePath("run.snirf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(8), kHdf5Signature);
    EXPECT_EQ(prompts.shown.last(), QStringLiteral("run.snirfへ出力"));
}

// Every file the window writes is private (0600), written through a link to its target, never
// over the record's own measurement file; a failed export leaves the program able to end normally.
TEST_F(ExportTest, WrittenFilesArePrivateFollowLinksAndSpareTheMeasurementFile) {
    startMeasuring({"000101-001"});
    run(10'000);
    prompts.saveAnswer = savePath("run.csv");
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    QFile csv(savePath("run.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray measurement = csv.readAll();
    csv.close();
    const auto privateMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    // The export refuses the measurement file, also through a link to it.
    ASSERT_TRUE(QFile::link(savePath("run.csv"), savePath("alias.snirf")));
    for (const char* name : {"run.csv", "alias.snirf"}) {
        prompts.shown.clear();
        prompts.saveAnswer = savePath(name);
        prompts.confirmAnswers = {true};
        openFileMenu();
        test::control<QAction>(*form, "E1")->trigger();
        ASSERT_FALSE(prompts.shown.isEmpty()) << name;
        EXPECT_TRUE(prompts.shown.first().startsWith(QStringLiteral("測定データのファイルには出力できません。"))) << name;
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        EXPECT_EQ(csv.readAll(), measurement) << name;
        csv.close();
    }

    // SNIRF, PNG and PDF: private, and a link keeps being a link to the file written.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("real")));
    for (const char* name : {"out.snirf", "out.png", "out.pdf"}) {
        SCOPED_TRACE(name);
        const QString link = savePath(name);
        const QString target = dir.filePath(QStringLiteral("real/") + QString::fromLatin1(name));
        ASSERT_TRUE(QFile::link(target, link));
        prompts.saveAnswer = link;
        prompts.confirmAnswers = {true};
        openFileMenu();
        test::control<QAction>(*form, QString::fromLatin1(name).endsWith(QStringLiteral(".snirf")) ? "E1" : "G1")->trigger();
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        ASSERT_TRUE(QFileInfo(target).isFile());
        EXPECT_EQ(QFile::permissions(target) & 0x7077, privateMode); // owner, group, others
    }
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden).size(), 3)
        << "no temporary file left";
}

// Every writer of the window that takes a name (SNIRF export, picture, print to PDF, the analysis
// window's table and report) refuses the record's measurement file and its events file, by name or
// through a symbolic or a hard link, with one message; both files stay byte for byte. A name the
// writer completes with its own suffix is another file and is written.
TEST_F(ExportTest, EveryWriterSparesTheRecordsFilesWithOneMessage) {
    startMeasuring({"000101-001"});
    run(10'000);
    test::control<QPushButton>(*form, "EventButton")->click();
    run(10'000);
    ASSERT_GE(rec().userEvents[0], 0);
    ASSERT_TRUE(addEventNote(rec(), {rec().userEvents[0], "カフ加圧", EventSource::Key, 0}));
    prompts.saveAnswer = savePath("run.csv");
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    ASSERT_TRUE(rec().saved);
    const auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray csv = bytes(savePath("run.csv"));
    const QByteArray tsv = bytes(savePath("run_events.tsv"));
    ASSERT_TRUE(tsv.contains("カフ加圧"));
    sub().printer->defaultPrinter = [] { return QString(); }; // print to a file
    openFileMenu();
    test::control<QAction>(*form, "AnalysisAction")->trigger();
    ASSERT_TRUE(sub().analysisWindow);

    const struct {
        const char* name;
        QStringList suffixes; ///< suffixes it keeps; empty: any
        std::function<void()> write;
    } writers[] = {
        {"SNIRF export", {}, [&] { openFileMenu(); test::control<QAction>(*form, "E1")->trigger(); }},
        {"picture", {"png", "pdf"}, [&] { picture().G1Click(); }},
        {"print to PDF", {}, [&] { test::control<QAction>(*form, "P1")->trigger(); }},
        {"analysis table", {"tsv"}, [&] { sub().analysisWindow->saveTable(); }},
        {"analysis report", {"pdf"}, [&] { sub().analysisWindow->saveReport(); }},
    };
    for (const auto& w : writers) {
        const QString suffix = w.suffixes.isEmpty() ? QStringLiteral("out") : w.suffixes.first();
        const QStringList links = {QStringLiteral("soft.") + suffix, QStringLiteral("hard.") + suffix,
                                   QStringLiteral("soft-events.") + suffix, QStringLiteral("hard-events.") + suffix};
        for (const QString& link : links) QFile::remove(savePath(link.toLatin1().constData()));
        ASSERT_TRUE(QFile::link(QStringLiteral("run.csv"), savePath(links[0].toLatin1().constData())));
        ASSERT_EQ(::link(QFile::encodeName(savePath("run.csv")).constData(),
                         QFile::encodeName(savePath(links[1].toLatin1().constData())).constData()), 0);
        ASSERT_TRUE(QFile::link(QStringLiteral("run_events.tsv"), savePath(links[2].toLatin1().constData())));
        ASSERT_EQ(::link(QFile::encodeName(savePath("run_events.tsv")).constData(),
                         QFile::encodeName(savePath(links[3].toLatin1().constData())).constData()), 0);
        for (const QString& out : QStringList{QStringLiteral("run.csv"), QStringLiteral("run_events.tsv")} + links) {
            SCOPED_TRACE(std::string(w.name) + " to " + out.toStdString());
            const QString path = savePath(out.toLatin1().constData());
            const bool kept = w.suffixes.isEmpty() || w.suffixes.contains(QFileInfo(out).suffix());
            prompts.shown.clear();
            prompts.saveAnswer = path;
            prompts.confirmAnswers = {true};
            w.write();
            if (kept) {
                EXPECT_EQ(prompts.shown, QStringList{QStringLiteral("測定データのファイルには出力できません。別の名前を指定して下さい。\n") +
                                                     QDir::toNativeSeparators(path)});
            } else {
                EXPECT_FALSE(prompts.shown.join('|').contains(QStringLiteral("測定データのファイルには出力できません")));
                EXPECT_TRUE(QFile::exists(path + QLatin1Char('.') + suffix)) << "written under its own suffix";
            }
            EXPECT_EQ(bytes(savePath("run.csv")), csv);
            EXPECT_EQ(bytes(savePath("run_events.tsv")), tsv);
        }
    }
    // Other names are written as before.
    prompts.shown.clear();
    prompts.saveAnswer = savePath("figures.tsv");
    EXPECT_TRUE(sub().analysisWindow->saveTable());
    prompts.saveAnswer = savePath("other.snirf");
    openFileMenu();
    test::control<QAction>(*form, "E1")->trigger();
    EXPECT_TRUE(QFile::exists(savePath("figures.tsv")));
    EXPECT_TRUE(QFile::exists(savePath("other.snirf")));
}

TEST_F(ExportTest, AFailedExportOntoAFullDiskIsToldAndTheWindowEndsNormally) {
    startMeasuring({"000101-001"});
    run(10'000);
    prompts.saveAnswer = savePath("run.csv");
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    prompts.shown.clear();
    prompts.saveAnswer = savePath("full.snirf");
    {
        const test::FileSizeLimit full(4096);
        openFileMenu();
        test::control<QAction>(*form, "E1")->trigger();
    }
    EXPECT_EQ(prompts.shown, QStringList{QStringLiteral("ファイルに書き込めませんでした。\n") +
                                         QDir::toNativeSeparators(savePath("full.snirf"))});
    EXPECT_FALSE(QFile::exists(savePath("full.snirf")));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral(".full*")}, QDir::Files | QDir::Hidden).size(), 0);
    // The same export succeeds once there is room, and the window closes (the test program's own
    // end runs HDF5's exit handler, which a half-closed file would crash).
    openFileMenu();
    test::control<QAction>(*form, "E1")->trigger();
    EXPECT_TRUE(QFile::exists(savePath("full.snirf")));
    EXPECT_TRUE(form->close());
}

} // namespace
} // namespace mirava
