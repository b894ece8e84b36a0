#include "WindowFixture.h"

#include "app/EventMarkControls.h"
#include "remote/EventDoor.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <QTcpServer>

#include <atomic>

namespace mirava::test {
namespace {

// A port nobody listens on right now.
quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Counts the graph's paints.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

class EventDoorTest : public WindowTest {
protected:
    quint16 port = freePort();

    void setDoor(bool open) {
        EventMarkControls& c = *sub().namedEvents;
        c.askSettings = [this, open](const EventSettings& s) {
            EventSettings next = s;
            next.labels[0] = "カフ加圧";
            next.doorOpen = open;
            next.doorPort = port;
            return std::optional<EventSettings>(next);
        };
        c.editSettings();
    }

    // Runs the client to its end while the measurement goes on: simulated time moves a sample's
    // interval per step and the event loop runs (the door answers from it). Returns its output lines.
    QStringList client(const QStringList& args, int* paintsDuring = nullptr) {
        QProcess p;
        p.start(QStringLiteral(MIRAVA_PYTHON),
                QStringList{QStringLiteral(MIRAVA_EVENT_CLIENT), QString::number(port)} + args);
        EXPECT_TRUE(p.waitForStarted(10000));
        PaintCounter counter;
        test::control<QWidget>(*form, "PaintBox1")->installEventFilter(&counter);
        QElapsedTimer wall;
        wall.start();
        while (p.state() != QProcess::NotRunning && wall.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            run(50);
        }
        if (paintsDuring) *paintsDuring = counter.paints;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

} // namespace

TEST_F(EventDoorTest, ClosedUntilTheSettingOpensItAndClosedAgainWhenItIsOff) {
    EXPECT_FALSE(sub().door->isOpen()) << "off by default";
    EXPECT_EQ(client({QStringLiteral("closed")}), QStringList{QStringLiteral("refused ConnectionRefusedError")});
    setDoor(true);
    EXPECT_TRUE(sub().door->isOpen());
    EXPECT_EQ(client({QStringLiteral("lines"), QStringLiteral("STATUS")}),
              QStringList{QStringLiteral("STATUS idle samples=0")});
    EXPECT_TRUE(form->settings().readEvents().doorOpen) << "remembered in the settings file";
    setDoor(false);
    EXPECT_FALSE(sub().door->isOpen());
    EXPECT_EQ(client({QStringLiteral("closed")}), QStringList{QStringLiteral("refused ConnectionRefusedError")});
}

TEST_F(EventDoorTest, RefusedFromAnAddressOtherThanLoopback) {
    setDoor(true);
    QString other;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) other = a.toString();
    if (other.isEmpty()) GTEST_SKIP() << "this computer has no address but loopback";
    EXPECT_EQ(client({QStringLiteral("other"), other}), QStringList{QStringLiteral("refused ConnectionRefusedError")});
}

TEST_F(EventDoorTest, MarksArriveInOrderAtTheNewestSampleAndBadLinesGetErr) {
    setDoor(true);
    form->show();
    startMeasuring({"000101-001"});
    ASSERT_EQ(session().state(), SessionState::Measuring);
    run(2000);
    const QStringList replies =
        client({QStringLiteral("lines"), QStringLiteral("MARK cuff"), QStringLiteral("STATUS"),
                QStringLiteral("MARK カフ解放"), QStringLiteral("OPEN /tmp/x"), QStringLiteral("MARK a\tb"),
                QStringLiteral("MARK drug A")});
    ASSERT_EQ(replies.size(), 6) << replies.join(QLatin1Char('|')).toStdString();
    // Each mark names the newest sample when its line arrived; the reply says which and when.
    std::vector<std::int32_t> indexes;
    for (const int k : {0, 2, 5}) {
        const QStringList f = replies[k].split(QLatin1Char(' '));
        ASSERT_EQ(f.size(), 3) << replies[k].toStdString();
        EXPECT_EQ(f[0], QStringLiteral("OK"));
        indexes.push_back(f[1].toInt());
        EXPECT_EQ(f[2], QString::asprintf("%.3f", f[1].toInt() * rec().intervalMs() / 1000.0));
    }
    EXPECT_LT(indexes[0], indexes[1]);
    EXPECT_LT(indexes[1], indexes[2]);
    EXPECT_TRUE(replies[1].startsWith(QStringLiteral("STATUS measuring samples="))) << replies[1].toStdString();
    EXPECT_TRUE(replies[1].contains(QStringLiteral(" CH1 StO2=")));
    EXPECT_EQ(replies[3], QStringLiteral("ERR unknown request"));
    EXPECT_EQ(replies[4], QStringLiteral("ERR bad label"));

    ASSERT_EQ(rec().userEventNotes.size(), 3u);
    const char* labels[] = {"cuff", "カフ解放", "drug A"};
    for (std::size_t k = 0; k < 3; ++k) {
        const EventNote& n = rec().userEventNotes[k];
        EXPECT_EQ(n.label, labels[k]);
        EXPECT_EQ(n.index, indexes[k]);
        EXPECT_EQ(n.source, EventSource::Remote);
        EXPECT_GT(n.arrivalMs, 0);
        EXPECT_NE(std::find(rec().userEvents.begin(), rec().userEvents.end(), n.index), rec().userEvents.end());
    }
    EXPECT_EQ(sub().door->refusedCount(), 2);
    // A line too long and one that is not UTF-8, in one write with a good one behind them.
    const QByteArray raw = QByteArray(300, 'x') + "\nMARK \xff\nMARK late\n";
    const QStringList rawReplies = client({QStringLiteral("raw"), QString::fromLatin1(raw.toHex()), QStringLiteral("3")});
    EXPECT_EQ(rawReplies,
              (QStringList{QStringLiteral("ERR line too long"), QStringLiteral("ERR not UTF-8"),
                           replies[0].left(3) + QString::number(rec().userEventNotes.back().index) + QLatin1Char(' ') +
                               QString::asprintf("%.3f", rec().userEventNotes.back().index * rec().intervalMs() / 1000.0)}));
    EXPECT_EQ(rec().userEventNotes.back().label, "late");
    EXPECT_EQ(sub().door->refusedCount(), 4);
}

TEST_F(EventDoorTest, FloodAndSilentClientLeaveTheMeasurementRunning) {
    setDoor(true);
    form->show();
    startMeasuring({"000101-001"});
    ASSERT_EQ(session().state(), SessionState::Measuring);
    run(2000);
    const int before = rec().recordLength;
    int paints = 0;
    const QStringList flood = client({QStringLiteral("flood"), QStringLiteral("300")}, &paints);
    ASSERT_EQ(flood.size(), 300);
    // All arrive in one step of the same sample: the first is placed, the rest of the first fifty
    // find the sample named, everything beyond fifty is refused as a flood.
    EXPECT_TRUE(flood[0].startsWith(QStringLiteral("OK "))) << flood.mid(0, 60).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(flood.count(QStringLiteral("ERR too many marks")), 250);
    EXPECT_GE(sub().door->refusedCount(), 250);
    EXPECT_GT(paints, 0) << "the graph went on painting";

    const QStringList silent = client({QStringLiteral("silent")}, &paints);
    EXPECT_EQ(silent, QStringList{QStringLiteral("dropped")});
    EXPECT_EQ(sub().door->clientCount(), 0);
    EXPECT_GT(paints, 0) << "the graph went on painting while the client did not read";
    EXPECT_GT(rec().recordLength, before + 10) << "samples kept arriving";
    // The door still serves others, once the flood's second has passed.
    QElapsedTimer wall;
    wall.start();
    while (wall.elapsed() < 1100) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        run(50);
    }
    const QStringList after = client({QStringLiteral("lines"), QStringLiteral("MARK after")});
    ASSERT_EQ(after.size(), 1);
    EXPECT_TRUE(after[0].startsWith(QStringLiteral("OK "))) << after[0].toStdString();
}

} // namespace mirava::test
