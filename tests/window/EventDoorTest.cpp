#include "WindowFixture.h"

#include "app/EventMarkControls.h"
#include "app/Language.h"
#include "remote/EventDoor.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QLabel>
#include <QRegularExpression>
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

// One channel's part of a STATUS reply.
struct ChannelStatus {
    QString values; ///< "-" or "StO2=... batt=..."
    QString link;
    double age = -1.0; ///< -1 for "-"
};

ChannelStatus channelStatus(const QString& reply, int ch) {
    static const QRegularExpression re(QStringLiteral(" CH(\\d) (.*?) link=(\\w+) age=([0-9.]+|-)"));
    for (auto it = re.globalMatch(reply); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).toInt() != ch + 1) continue;
        return {m.captured(2), m.captured(3), m.captured(4) == QStringLiteral("-") ? -1.0 : m.captured(4).toDouble()};
    }
    ADD_FAILURE() << "no CH" << ch + 1 << " in " << reply.toStdString();
    return {};
}

class EventDoorTest : public WindowTest {
protected:
    quint16 port = freePort();
    /// The door's clock of idle times and mark budgets, unless it keeps its own: it stands still
    /// until a client asks to move it ("advance MS"). The simulated time races ahead of the wall
    /// clock while a client program starts or waits, so it would make every connection idle.
    std::int64_t doorClockMs = 0;

    /// The door's indicator through a scan, a measurement and whatever else takes the status bar.
    void checkDoorStaysInTheStatusBar();

    void setDoor(bool open, bool manualClock = true) {
        EventMarkControls& c = *sub().namedEvents;
        c.askSettings = [this, open](const EventSettings& s) {
            EventSettings next = s;
            next.labels[0] = "カフ加圧";
            next.doorOpen = open;
            next.doorPort = port;
            return std::optional<EventSettings>(next);
        };
        c.editSettings();
        if (manualClock) sub().door->setMonotonicClock([this] { return doorClockMs; });
    }

    // Runs a program to its end while the measurement goes on: simulated time moves a sample's
    // interval per step and the event loop runs (the door answers from it). A line "advance MS"
    // moves the door's clock on and is answered on the program's input. Returns its other lines.
    QStringList runProgram(const QString& program, const QStringList& args, int* paintsDuring = nullptr) {
        QProcess p;
        p.start(program, args);
        EXPECT_TRUE(p.waitForStarted(10000));
        PaintCounter counter;
        test::control<QWidget>(*form, "PaintBox1")->installEventFilter(&counter);
        QStringList lines;
        QByteArray pending;
        const auto take = [&] {
            pending += p.readAllStandardOutput();
            for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
                const QString line = QString::fromUtf8(pending.left(end));
                pending.remove(0, end + 1);
                if (line.startsWith(QStringLiteral("advance "))) {
                    doorClockMs += line.mid(8).toLongLong();
                    p.write("\n");
                } else {
                    lines << line;
                }
            }
        };
        QElapsedTimer wall;
        wall.start();
        while (p.state() != QProcess::NotRunning && wall.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            run(50);
            take();
        }
        take();
        if (paintsDuring) *paintsDuring = counter.paints;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        if (!pending.isEmpty()) lines << QString::fromUtf8(pending);
        return lines;
    }
    QStringList client(const QStringList& args, int* paintsDuring = nullptr) {
        return runProgram(QStringLiteral(MIRAVA_PYTHON),
                          QStringList{QStringLiteral(MIRAVA_EVENT_CLIENT), QString::number(port)} + args, paintsDuring);
    }
    // A shell command line; "NC" stands for netcat and "PORT" for the door's port.
    QStringList shell(QString command) {
        command.replace(QStringLiteral("NC"), QStringLiteral(MIRAVA_NC))
            .replace(QStringLiteral("PORT"), QString::number(port));
        return runProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    }
    // The reply a mark of the newest note got.
    QString okOf(const EventNote& n) {
        return QStringLiteral("OK %1 %2").arg(n.index).arg(QString::asprintf("%.3f", n.index * rec().intervalMs() / 1000.0));
    }
    void measure(std::initializer_list<const char*> sensors = {"000101-001"}, bool manualClock = true) {
        setDoor(true, manualClock);
        form->show();
        startMeasuring(sensors);
        ASSERT_EQ(session().state(), SessionState::Measuring);
        run(2000);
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

// The open door says so in the status bar and keeps saying so through a connection scan (its
// countdown beside it), a menu's status tips (which take the bar's message), an event's
// confirmation and a measurement; closed, it says nothing.
void EventDoorTest::checkDoorStaysInTheStatusBar() {
    setDoor(true);
    auto* status = test::control<QStatusBar>(*form, "StatusBar1");
    auto* label = test::control<QLabel>(*status, "DoorLabel");
    const QString door = QStringLiteral("127.0.0.1:%1").arg(port);
    const auto shown = [&] { return !label->isHidden() && label->text().contains(door); };
    EXPECT_TRUE(shown()) << label->text().toStdString();
    form->show();
    scanAndDo([&](TForm3& d) {
        EXPECT_TRUE(shown()) << "during the scan";
        choose(d, {"000101-001"});
        d.OkButtonClick();
        SimulatedCentral::deliverEvents();
    });
    test::control<QTimer>(*form, "Timer1")->stop();
    EXPECT_TRUE(shown()) << "after the scan";
    // A menu item hovered and left: Qt gives the window an empty status tip.
    QStatusTipEvent tip{QString()};
    QCoreApplication::sendEvent(form.get(), &tip);
    run(2000);
    test::control<QPushButton>(*form, "EventButton")->click();
    EXPECT_TRUE(shown()) << "measuring, with the confirmation in the bar";
    EXPECT_EQ(status->currentMessage(), QCoreApplication::translate("EventMarkControls", "イベント"));
    setDoor(false);
    EXPECT_TRUE(label->isHidden());
}

TEST_F(EventDoorTest, TheOpenDoorStaysInTheStatusBarThroughAScan) {
    checkDoorStaysInTheStatusBar();
}

/// The same program in English: the translation is installed before the windows are made.
class EnglishEventDoorTest : public EventDoorTest {
protected:
    const language::Translation english{language::kEnglish};
};

TEST_F(EnglishEventDoorTest, TheOpenDoorStaysInTheStatusBarThroughAScan) {
    EXPECT_EQ(test::control<QPushButton>(*form, "ConnectButton")->text(), QStringLiteral("Connect"));
    checkDoorStaysInTheStatusBar();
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
    measure();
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
    EXPECT_EQ(rawReplies, (QStringList{QStringLiteral("ERR line too long"), QStringLiteral("ERR not UTF-8"),
                                       okOf(rec().userEventNotes.back())}));
    EXPECT_EQ(rec().userEventNotes.back().label, "late");
    EXPECT_EQ(sub().door->refusedCount(), 4);
}

// Labels that would break the events file for its readers are refused at the door with the door's
// one reason, and mark nothing; the same characters elsewhere in a label are kept.
TEST_F(EventDoorTest, LabelsThatBreakTheEventsFileAreRefused) {
    measure();
    const QStringList refusedLabels = {QStringLiteral("\"cuff\" inflated"), QStringLiteral("=1+1"),
                                       QStringLiteral("+1"), QStringLiteral("-10 mmHg"), QStringLiteral("@SUM(A1)"),
                                       QStringLiteral("n/a"), QStringLiteral("N/A")};
    QStringList args{QStringLiteral("lines")};
    for (const QString& l : refusedLabels)
        args << QStringLiteral("MARK ") + l;
    args << QStringLiteral("MARK say \"hi\" @1 -2 =3") << QStringLiteral("MARK n/a later");
    const QStringList replies = client(args);
    ASSERT_EQ(replies.size(), refusedLabels.size() + 2) << replies.join(QLatin1Char('|')).toStdString();
    for (int k = 0; k < refusedLabels.size(); ++k)
        EXPECT_EQ(replies[k], QStringLiteral("ERR bad label")) << refusedLabels[k].toStdString();
    ASSERT_EQ(rec().userEventNotes.size(), 2u);
    EXPECT_EQ(rec().userEventNotes[0].label, "say \"hi\" @1 -2 =3");
    EXPECT_EQ(rec().userEventNotes[1].label, "n/a later");
    EXPECT_EQ(replies[refusedLabels.size()], okOf(rec().userEventNotes[0]));
    EXPECT_EQ(replies[refusedLabels.size() + 1], okOf(rec().userEventNotes[1]));
    EXPECT_EQ(sub().door->refusedCount(), refusedLabels.size());
}

// A client that sends its lines and then shuts its sending side (the user guide's `nc -q1`, `nc -N`,
// a Python client's shutdown) gets a reply to every complete line before the door closes.
TEST_F(EventDoorTest, ClientsThatHalfCloseGetEveryReply) {
    measure();
    for (int k = 0; k < 6; ++k) {
        const QStringList out = shell(QStringLiteral("printf 'MARK cuff %1\\n' | NC -q1 127.0.0.1 PORT").arg(k));
        ASSERT_EQ(rec().userEventNotes.size(), static_cast<std::size_t>(k + 1)) << k;
        EXPECT_EQ(rec().userEventNotes.back().label, "cuff " + std::to_string(k));
        EXPECT_EQ(out, QStringList{okOf(rec().userEventNotes.back())}) << k;
        run(100);
    }
    // Several lines with -N; the last one has no line end and is no request.
    const QStringList n = shell(QStringLiteral("printf 'STATUS\\nMARK cuff N\\nSTATUS\\nMARK unended' | NC -N 127.0.0.1 PORT"));
    ASSERT_EQ(n.size(), 3) << n.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(n[0].startsWith(QStringLiteral("STATUS measuring "))) << n[0].toStdString();
    EXPECT_EQ(rec().userEventNotes.back().label, "cuff N");
    EXPECT_EQ(n[1], okOf(rec().userEventNotes.back()));
    EXPECT_TRUE(n[2].startsWith(QStringLiteral("STATUS measuring "))) << n[2].toStdString();
    EXPECT_EQ(rec().userEventNotes.size(), 7u);

    const QStringList py = client({QStringLiteral("halfclose"), QStringLiteral("MARK python"), QStringLiteral("STATUS"),
                                   QStringLiteral("MARK =x"), QStringLiteral("MARK python again")});
    ASSERT_EQ(py.size(), 5) << py.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(rec().userEventNotes.size(), 8u);
    EXPECT_EQ(py[0], okOf(rec().userEventNotes.back()));
    EXPECT_TRUE(py[1].startsWith(QStringLiteral("STATUS measuring "))) << py[1].toStdString();
    EXPECT_EQ(py[2], QStringLiteral("ERR bad label"));
    EXPECT_EQ(py[3], QStringLiteral("ERR sample already named")) << "the same sample as the first";
    EXPECT_EQ(py[4], QStringLiteral("end"));
    EXPECT_EQ(sub().door->clientCount(), 0);
}

// Sixteen connections that say nothing do not lock a seventeenth program out: it takes the place of
// the one idle the longest. Connections idle for a minute are closed; one in use is kept.
TEST_F(EventDoorTest, IdleConnectionsGiveWayAndAreClosedAfterAMinute) {
    setDoor(true);
    const QString status = QStringLiteral("STATUS idle samples=0");
    QStringList want{QStringLiteral("newcomer ") + status, QStringLiteral("newcomer again ") + status,
                     QStringLiteral("idle 0 ERR closed for a new client")};
    for (int k = 1; k < EventDoor::kMaxClients; ++k)
        want << QStringLiteral("idle %1 ERR idle timeout").arg(k);
    want << QStringLiteral("newcomer still ") + status;
    EXPECT_EQ(client({QStringLiteral("crowd"), QString::number(EventDoor::kMaxClients)}), want);
    EXPECT_EQ(sub().door->clientCount(), 0);
    EXPECT_EQ(sub().door->refusedCount(), 0);
}

// Each client has its own mark budget: one marking in a tight loop is held off without taking the
// samples from a client that marks every half second, whose every mark is placed.
TEST_F(EventDoorTest, AClientMarkingInALoopDoesNotStarveAPoliteOne) {
    // The budgets on the door's own clock, which runs with the clients' time.
    measure({"000101-001"}, false);
    constexpr int kPolite = 20;
    const QStringList out = client({QStringLiteral("polite"), QString::number(kPolite)});
    ASSERT_GE(out.size(), kPolite) << out.join(QLatin1Char('|')).toStdString();
    std::vector<EventNote> polite;
    for (const EventNote& n : rec().userEventNotes)
        if (n.label.starts_with("polite ")) polite.push_back(n);
    ASSERT_EQ(polite.size(), static_cast<std::size_t>(kPolite)) << out.join(QLatin1Char('|')).toStdString();
    for (int k = 0; k < kPolite; ++k) {
        EXPECT_EQ(polite[static_cast<std::size_t>(k)].label, "polite " + std::to_string(k));
        EXPECT_EQ(out[k], okOf(polite[static_cast<std::size_t>(k)])) << k;
    }
    // The loop was answered throughout, mostly with the flood's refusal; it named a sample or two at
    // its start, within its first fifty requests.
    std::map<QString, int> loop;
    for (const QString& line : out.mid(kPolite)) {
        const qsizetype colon = line.lastIndexOf(QStringLiteral(": "));
        ASSERT_TRUE(line.startsWith(QStringLiteral("loop ")) && colon > 0) << line.toStdString();
        loop[line.mid(5, colon - 5)] = line.mid(colon + 2).toInt();
    }
    EXPECT_GT(loop[QStringLiteral("ERR too many marks")], 500);
    EXPECT_LE(loop[QStringLiteral("OK")], 2);
    EXPECT_EQ(loop[QStringLiteral("OK")] + loop[QStringLiteral("ERR sample already named")], 50);
    EXPECT_EQ(rec().userEventNotes.size(), static_cast<std::size_t>(kPolite + loop[QStringLiteral("OK")]));
}

// A client that sends a thousand requests at once and reads late gets a thousand replies: its
// requests wait unread while its replies do, instead of the client being dropped.
TEST_F(EventDoorTest, PipelinedRequestsAreAllAnsweredAtTheClientsPace) {
    measure({"000101-001", "000102-001"});
    EXPECT_EQ(client({QStringLiteral("pipeline"), QStringLiteral("1000"), QStringLiteral("2")}),
              QStringList{QStringLiteral("1000 replies, 1000 STATUS")});
    // One that sends until the door stops taking its requests, and only then reads.
    const QStringList stall = client({QStringLiteral("stall")});
    ASSERT_EQ(stall.size(), 2) << stall.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(stall[0], QStringLiteral("held"));
    const QStringList counts = stall[1].split(QLatin1Char(' '));
    ASSERT_EQ(counts.size(), 4) << stall[1].toStdString();
    EXPECT_GT(counts[0].toInt(), 2000) << "more than the door lets wait";
    EXPECT_EQ(counts[0], counts[2]) << stall[1].toStdString();
    EXPECT_EQ(sub().door->refusedCount(), 0);
}

TEST_F(EventDoorTest, FloodAndSilentClientLeaveTheMeasurementRunning) {
    measure();
    const int before = rec().recordLength;
    int paints = 0;
    const QStringList flood = client({QStringLiteral("flood"), QStringLiteral("300")}, &paints);
    ASSERT_EQ(flood.size(), 300);
    // All arrive in one step of the same sample: the first is placed, the rest of the first fifty
    // find the sample named, everything beyond fifty is refused as a flood.
    EXPECT_TRUE(flood[0].startsWith(QStringLiteral("OK "))) << flood.mid(0, 60).join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(flood.count(QStringLiteral("ERR sample already named")), 49);
    EXPECT_EQ(flood.count(QStringLiteral("ERR too many marks")), 250);
    EXPECT_GE(sub().door->refusedCount(), 250);
    EXPECT_GT(paints, 0) << "the graph went on painting";

    // A client that never reads: the door stops taking its requests, and closes it once nothing
    // moved for a minute.
    const QStringList silent = client({QStringLiteral("silent")}, &paints);
    EXPECT_EQ(silent, (QStringList{QStringLiteral("held"), QStringLiteral("closed")}));
    EXPECT_EQ(sub().door->clientCount(), 0);
    EXPECT_GT(paints, 0) << "the graph went on painting while the client did not read";
    EXPECT_GT(rec().recordLength, before + 10) << "samples kept arriving";
    // The flood's budget was its own: another client marks at once.
    const QStringList after = client({QStringLiteral("lines"), QStringLiteral("MARK after")});
    EXPECT_EQ(after, QStringList{okOf(rec().userEventNotes.back())});
    EXPECT_EQ(rec().userEventNotes.back().label, "after");
}

// STATUS while one of two sensors falls silent for 20 s: its link state goes from measuring to
// silent to lost with the age of its latest sample, its last values are not given as current, and
// the other sensor's values go on; when it comes back it is measuring again.
TEST_F(EventDoorTest, StatusTellsASilentAndLostSensorApart) {
    measure({"000101-001", "000102-001"});
    const auto second = [this] {
        run(1000);
        form->Timer1Timer();
    };
    const auto status = [this] {
        const QStringList r = client({QStringLiteral("lines"), QStringLiteral("STATUS")});
        EXPECT_EQ(r.size(), 1);
        return r.value(0);
    };
    for (int s = 0; s < 2; ++s)
        second();
    QString st = status();
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelStatus c = channelStatus(st, ch);
        EXPECT_EQ(c.link, QStringLiteral("measuring")) << st.toStdString();
        EXPECT_TRUE(c.values.startsWith(QStringLiteral("StO2="))) << st.toStdString();
        EXPECT_GE(c.age, 0.0);
        EXPECT_LT(c.age, 1.0);
    }

    sensor(1).faults().silent = true;
    const std::map<int, QString> expected = {{3, QStringLiteral("silent")}, {10, QStringLiteral("silent")},
                                             {12, QStringLiteral("lost")}, {20, QStringLiteral("lost")}};
    for (int s = 1; s <= 20; ++s) {
        second();
        const auto it = expected.find(s);
        if (it == expected.end()) continue;
        st = status();
        const ChannelStatus silent = channelStatus(st, 1);
        EXPECT_EQ(silent.link, it->second) << s << ": " << st.toStdString();
        EXPECT_EQ(silent.values, QStringLiteral("-")) << s << ": " << st.toStdString();
        // The age is the time since its latest sample when the reply was made, which was before now.
        const double sinceLatest =
            static_cast<double>(toMilliseconds(clock.now()) - toMilliseconds(rec().latest[1].time)) / 1000.0;
        EXPECT_GE(silent.age, s) << s << ": " << st.toStdString();
        EXPECT_LE(silent.age, sinceLatest) << s << ": " << st.toStdString();
        const ChannelStatus other = channelStatus(st, 0);
        EXPECT_EQ(other.link, QStringLiteral("measuring")) << s << ": " << st.toStdString();
        EXPECT_TRUE(other.values.startsWith(QStringLiteral("StO2="))) << s << ": " << st.toStdString();
        EXPECT_LT(other.age, 1.0) << s << ": " << st.toStdString();
    }

    sensor(1).faults().silent = false;
    second();
    second();
    st = status();
    const ChannelStatus back = channelStatus(st, 1);
    EXPECT_EQ(back.link, QStringLiteral("measuring")) << st.toStdString();
    EXPECT_TRUE(back.values.startsWith(QStringLiteral("StO2="))) << st.toStdString();
    EXPECT_LT(back.age, 1.0) << st.toStdString();
}

} // namespace mirava::test
