#include "display/WindowPrinter.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QLabel>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mirava;

TEST(WindowPrinter, PrintsTheWindowOnOnePage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("window.pdf"));
    QLabel window("Mirava");
    window.resize(1008, 541);
    WindowPrinter p(&window, printer);
    p.chooseFile = [&](const QString& suggested) { return suggested; };
    EXPECT_EQ(p.P1Click(), WindowPrinter::Result::Printed);
    QFile pdf(dir.filePath("window.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page "), 1);
}

// A print that fails (here: to a place that cannot be written) leaves the printing working: the
// next print, to a file the user names, succeeds. A print to a file never writes a name the user
// did not give at that moment, not even the one the set-up holds.
TEST(WindowPrinter, RecoversAfterAFailureAndWritesOnlyChosenFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QPrinter setup;
    setup.setOutputFileName(dir.filePath("print.pdf")); // what the set-up dialog leaves by default
    QLabel window("Mirava");
    window.resize(1008, 541);
    WindowPrinter p(&window, setup);
    QStringList answers = {dir.filePath("missing/folder/a.pdf"), dir.filePath("chosen.pdf"), QString()};
    QStringList suggested;
    p.chooseFile = [&](const QString& s) {
        suggested << s;
        return answers.takeFirst();
    };
    EXPECT_EQ(p.P1Click(), WindowPrinter::Result::Failed);
    EXPECT_EQ(p.P1Click(), WindowPrinter::Result::Printed);
    QFile pdf(dir.filePath("chosen.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
    EXPECT_EQ(p.P1Click(), WindowPrinter::Result::Cancelled);
    EXPECT_FALSE(QFile::exists(dir.filePath("print.pdf")));
    EXPECT_EQ(suggested, QStringList(3, dir.filePath("print.pdf")));

    p.chooseFile = {};
    EXPECT_EQ(p.P1Click(), WindowPrinter::Result::Cancelled) << "no one to ask: nothing written";
    EXPECT_FALSE(QFile::exists(dir.filePath("print.pdf")));
}

/// The width and height of the first page of a PDF, in points.
QSizeF pdfPageSize(const QString& path) {
    QFile pdf(path);
    if (!pdf.open(QIODevice::ReadOnly)) return {};
    const QRegularExpression box(QStringLiteral(R"(/MediaBox \[0 0 ([0-9.]+) ([0-9.]+)\])"));
    const auto m = box.match(QString::fromLatin1(pdf.readAll()));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// Without a set-up: the default printer, or where none exists a PDF file the user names; the page
// is turned the way the window's picture fills it best, unless the set-up chose.
TEST(WindowPrinter, PrintsWithoutASetUpOnAPageTurnedToFitThePicture) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QPrinter setup; // nothing set up
    setup.setPrinterName(QString());
    setup.setOutputFileName(QString());
    QLabel window("Mirava");
    WindowPrinter p(&window, setup);
    p.defaultPrinter = [] { return QString(); }; // no printer on this machine
    QStringList suggested;
    QString answer = dir.filePath("wide.pdf");
    p.chooseFile = [&](const QString& s) {
        suggested << s;
        return answer;
    };
    struct Case {
        const char* file;
        QSize window;
        bool landscape;
    } cases[] = {{"wide.pdf", {1008, 541}, true}, {"tall.pdf", {400, 900}, false}};
    for (const Case& c : cases) {
        answer = dir.filePath(QString::fromLatin1(c.file));
        window.resize(c.window);
        ASSERT_EQ(p.P1Click(), WindowPrinter::Result::Printed) << c.file;
        const QSizeF page = pdfPageSize(answer);
        ASSERT_FALSE(page.isEmpty()) << c.file;
        EXPECT_EQ(page.width() > page.height(), c.landscape) << c.file;
    }
    EXPECT_EQ(suggested, QStringList(2, QString())) << "no set-up file name to suggest";
}

// A PDF printed to a file is written as a saved measurement file is: private, through a link to
// its target, and nothing is left beside it.
TEST(WindowPrinter, APdfIsPrivateAndALinkKeepsPointingToIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QPrinter setup;
    setup.setOutputFileName(dir.filePath("print.pdf"));
    QLabel window("Mirava");
    window.resize(400, 300);
    WindowPrinter p(&window, setup);
    ASSERT_TRUE(QDir(dir.path()).mkpath("real"));
    ASSERT_TRUE(QFile::link(dir.filePath("real/target.pdf"), dir.filePath("link.pdf")));
    p.chooseFile = [&](const QString&) { return dir.filePath("link.pdf"); };
    EXPECT_EQ(p.P1Click(), WindowPrinter::Result::Printed);
    EXPECT_TRUE(QFileInfo(dir.filePath("link.pdf")).isSymLink());
    QFile pdf(dir.filePath("real/target.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
    EXPECT_EQ(pdf.permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"target.pdf"});
}

TEST(WindowPrinter, SetUpDialogChoosesAndConfirmsWithOk) {
    QPrinter setup;
    QLabel window("Mirava");
    WindowPrinter p(&window, setup);
    const auto dialog = p.setupDialog();
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("印刷設定"));
    QStringList texts;
    for (QAbstractButton* b : dialog->findChild<QDialogButtonBox*>()->buttons()) texts << b->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("OK"))) << texts.join(',').toStdString();
    for (const QString& t : texts) EXPECT_FALSE(t.contains(QStringLiteral("Print")) || t.contains(QStringLiteral("印刷")));
    dialog->hide();
}
