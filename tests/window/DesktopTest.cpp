// The program on a desktop: files dropped on the window, the keyboard.
#include "tests/window/WindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

namespace mirava {
namespace {

using test::WindowTest;

// Drives the program's own window with synthetic drops and key presses, then reads the outcome
// from the record, the widgets and the prompts shown. Most tests first make their own file:
// startOne begins a simulated measurement, and measureAndSave lets it run, stops it with
// ConnectButton and returns the saved path. drop then offers such files to the window. Simulated
// time moves only when a test calls run, so lengths and marks can be compared exactly between
// calls.
class DesktopTest : public WindowTest {
protected:
    /// Starts a real-mode measurement of one sensor, whatever the dialog remembered.
    void startOne(const char* number) {
        scanAndDo([&](TForm3& d) {
            choose(d, {number});
            d.OkButtonClick();
            SimulatedCentral::deliverEvents();
        });
        // A QTimer follows the wall clock, so left running it could fire between the steps of
        // simulated time that run makes.
        test::control<QTimer>(*form, "Timer1")->stop();
    }

    /// Measures one sensor for ms of simulated time and saves the record as name; returns its path
    /// and leaves the record browsable.
    QString measureAndSave(const char* name, qint64 ms) {
        // The answer must be in place before ConnectButton is clicked, since that click stops the
        // measurement and leads to the save.
        prompts.saveAnswer = savePath(name);
        startOne("000101-001");
        run(ms);
        test::control<QPushButton>(*form, "ConnectButton")->click();
        SimulatedCentral::deliverEvents();
        EXPECT_TRUE(QFile::exists(prompts.saveAnswer));
        return prompts.saveAnswer;
    }

    /// Drags data over the window and drops it; true when the window took the drop.
    bool drop(const QMimeData& data) {
        // The events go straight to the form, so the point inside PaintBox1 is converted to the
        // form's coordinates.
        const QPoint where = test::control<PaintBox>(*form, "PaintBox1")->mapTo(form.get(), QPoint(50, 50));
        QDragEnterEvent enter(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.get(), &enter);
        const bool entered = enter.isAccepted();
        // The drop is sent even when the drag was refused, so the window's answer to each event is
        // seen and the two can be compared below.
        QDropEvent dropped(QPointF(where), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(form.get(), &dropped);
        // The file is opened once the drop has finished.
        QCoreApplication::processEvents();
        EXPECT_EQ(entered, dropped.isAccepted());
        return entered && dropped.isAccepted();
    }

    // QMimeData cannot be copied, so the caller gets ownership. In drop(*files(...)) the temporary
    // lives until the whole expression ends, which covers the events that point to it.
    static std::unique_ptr<QMimeData> files(const QStringList& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data->setUrls(urls);
        return data;
    }
};

TEST_F(DesktopTest, ADroppedCsvFileIsOpenedLikeOneChosenWithOpen) {
    form->show();
    const QString shortFile = measureAndSave("short.csv", 3000);
    // Kept as a number because the next measurement replaces the record.
    const int shortLength = rec().recordLength;
    measureAndSave("long.csv", 20'000);
    // Without a difference in length, the check after the drop would pass even if nothing had been
    // opened.
    ASSERT_GT(rec().recordLength, shortLength);

    ASSERT_TRUE(drop(*files({shortFile})));
    EXPECT_EQ(rec().recordLength, shortLength);
    EXPECT_TRUE(test::control<QLabel>(*form, "Info1Label")
                    ->text()
                    .startsWith(QStringLiteral("(1)S/N:000101-001 @2025/03/04 9:00:")));
    // Each of the two measureAndSave calls accounts for one message, so a third would come from
    // the drop.
    EXPECT_EQ(prompts.shown.size(), 2) << "only the two save messages, no question and no error";

    // The same file under a name in capitals is still a measurement file.
    const QString upper = savePath("UPPER.CSV");
    ASSERT_TRUE(QFile::copy(savePath("long.csv"), upper));
    EXPECT_TRUE(drop(*files({upper})));
    // The record held the short file until now, so a greater length shows that the copy of the
    // long one was read.
    EXPECT_GT(rec().recordLength, shortLength);
}

TEST_F(DesktopTest, OnlyOneLocalCsvFileIsTaken) {
    const QString csv = measureAndSave("one.csv", 3000);
    const QString text = savePath("notes.txt");
    ASSERT_TRUE(QFile::copy(csv, text));
    const int length = rec().recordLength;
    // The record already holds the content of one.csv, so reading it again would leave the length
    // the same; the generation is compared as well to notice that.
    const std::uint64_t generation = rec().generation;

    EXPECT_FALSE(drop(*files({text})));
    EXPECT_FALSE(drop(*files({csv, csv})));
    EXPECT_FALSE(drop(*files({savePath("gone.csv")})));
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.invalid/one.csv"))});
    EXPECT_FALSE(drop(web));
    QMimeData plain;
    // The path of a valid file, but as plain text and not as a URL.
    plain.setText(csv);
    EXPECT_FALSE(drop(plain));
    EXPECT_EQ(rec().recordLength, length);
    EXPECT_EQ(rec().generation, generation) << "nothing was read";
}

TEST_F(DesktopTest, DropIsRefusedWhileMeasuring) {
    const QString csv = measureAndSave("earlier.csv", 3000);
    startOne("000102-001");
    run(2000);
    const int length = rec().recordLength;
    EXPECT_FALSE(drop(*files({csv})));
    EXPECT_FALSE(form->openMeasurementFile(csv)) << "the command line's way in is refused too";
    run(1000);
    EXPECT_GT(rec().recordLength, length) << "the measurement went on";
    // The earlier file came from 000101-001, so this number also shows that its data did not
    // replace the running record.
    EXPECT_EQ(rec().recordDeviceNumber[0], "000102-001");
    EXPECT_TRUE(form->measuring());
}

TEST_F(DesktopTest, TheEventKeyMarksAnEventAsTheButtonDoes) {
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    auto marks = [this] { return MeasurementRecord::eventCount(rec().userEvents); };

    QTest::keyClick(form.get(), TForm1::kEventKey);
    EXPECT_EQ(marks(), 0) << "no measurement: nothing to mark";

    startOne("000101-001");
    run(2000);
    // No simulated time passes between here and the key press, so the mark must carry exactly this
    // length.
    const int first = rec().recordLength;
    QTest::keyClick(test::control<QComboBox>(*form, "AveComboBox"),
                    TForm1::kEventKey); // wherever the focus is
    ASSERT_EQ(marks(), 1);
    EXPECT_EQ(rec().userEvents[0], first);
    // Moves the record on, so the button's mark falls on a later sample than the key's.
    run(1000);
    test::control<QPushButton>(*form, "EventButton")->click();
    ASSERT_EQ(marks(), 2);
    EXPECT_EQ(rec().userEvents[1], rec().recordLength);
    prompts.saveAnswer = savePath("marked.csv");
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    const int after = marks();
    QTest::keyClick(form.get(), TForm1::kEventKey);
    EXPECT_EQ(marks(), after) << "after the stop the key does nothing";
}

TEST_F(DesktopTest, TheGraphOfAnOpenedFileTakesTheKeys) {
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const QString csv = measureAndSave("keys.csv", 40'000);
    ASSERT_TRUE(drop(*files({csv})));
    QCoreApplication::processEvents();
    ASSERT_FALSE(test::control<QScrollBar>(*form, "ScrollBar1")->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), test::control<PaintBox>(*form, "PaintBox1"));
    // The position right after opening, which the End key must bring back after Home goes to 0 and
    // Right to 1.
    const int end = test::control<QScrollBar>(*form, "ScrollBar1")->value();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_EQ(test::control<QScrollBar>(*form, "ScrollBar1")->value(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(test::control<QScrollBar>(*form, "ScrollBar1")->value(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(test::control<QScrollBar>(*form, "ScrollBar1")->value(), end);
}

} // namespace
} // namespace mirava
