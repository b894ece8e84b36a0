#include "events/EventDoorProtocol.h"

#include "record/MeasurementRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mirava;
using namespace mirava::door;

TEST(EventDoorProtocolTest, LinesAndWhatTheyAsk) {
    struct Case {
        std::string line;
        Request::Kind kind;
        std::string labelOrError;
    };
    const Case cases[] = {
        {"MARK cuff", Request::Kind::Mark, "cuff"},
        {"MARK カフ加圧\r", Request::Kind::Mark, "カフ加圧"},
        {"MARK drug A 1 mg", Request::Kind::Mark, "drug A 1 mg"},
        {"STATUS", Request::Kind::Status, ""},
        {"STATUS\r", Request::Kind::Status, ""},
        {"MARK", Request::Kind::Refused, "missing label"},
        {"MARK ", Request::Kind::Refused, "bad label"},
        {"MARK  padded", Request::Kind::Refused, "bad label"},
        {"MARK a\tb", Request::Kind::Refused, "bad label"},
        {"MARK " + std::string(121, 'x'), Request::Kind::Refused, "bad label"},
        {"MARK \xff\xfe", Request::Kind::Refused, "not UTF-8"},
        {"mark cuff", Request::Kind::Refused, "unknown request"},
        {"OPEN /etc/passwd", Request::Kind::Refused, "unknown request"},
        {"", Request::Kind::Refused, "unknown request"},
    };
    for (const Case& c : cases) {
        const Request r = parseLine(c.line);
        EXPECT_EQ(r.kind, c.kind) << c.line;
        EXPECT_EQ(r.kind == Request::Kind::Mark ? r.label : std::string(r.error), c.labelOrError) << c.line;
    }
}

TEST(EventDoorProtocolTest, LinesAreCutAndOverlongOnesSkippedToTheirEnd) {
    LineAssembler a;
    std::vector<std::string> lines;
    int tooLong = 0;
    const auto feed = [&](std::string_view bytes) {
        a.feed(bytes, [&](std::string_view l) { lines.emplace_back(l); }, [&] { ++tooLong; });
    };
    feed("MARK a\nSTA");
    feed("TUS\n");
    // 256 bytes and a CR are a whole line; 257 are not, and the rest of that line is no request.
    feed(std::string(kMaxLineBytes, 'x') + "\r\n");
    feed(std::string(kMaxLineBytes + 1, 'y'));
    feed("MARK hidden\nMARK b\n");
    feed(std::string(100'000, 'z') + "\nMARK c\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"MARK a", "STATUS", std::string(kMaxLineBytes, 'x') + "\r", "MARK b",
                                               "MARK c"}));
    EXPECT_EQ(tooLong, 2);
}

TEST(EventDoorProtocolTest, FloodGateAdmitsFiftyMarksInAnySecond) {
    FloodGate gate;
    int admitted = 0;
    for (int i = 0; i < 200; ++i)
        admitted += gate.admit(1000 + i) ? 1 : 0; // 200 marks within 200 ms
    EXPECT_EQ(admitted, kMaxMarksPerSecond);
    EXPECT_FALSE(gate.admit(1999));
    EXPECT_TRUE(gate.admit(2000)) << "a second after the first admitted mark";
    // A steady 40 marks a second is never refused.
    FloodGate steady;
    for (int i = 0; i < 400; ++i)
        EXPECT_TRUE(steady.admit(i * 25)) << i;
}

TEST(EventDoorProtocolTest, Replies) {
    EXPECT_EQ(okReply(1234, 50), "OK 1234 61.700");
    MeasurementRecord rec;
    EXPECT_EQ(statusReply("idle", rec), "STATUS idle samples=0");
    RealModeSettings s;
    s.channelCount = 2;
    rec.resetForRealMode(s);
    rec.latest[0].StO2 = 0.6701f;
    rec.latest[0].OXHb = 0.0412f;
    rec.latest[0].DXHb = 0.0203f;
    rec.latest[0].TOHb = 0.0615f;
    rec.latest[0].batt = 3.7f;
    rec.append(0);
    EXPECT_EQ(statusReply("measuring", rec),
              "STATUS measuring samples=1 CH1 StO2=67.0 OXHb=0.041 DXHb=0.020 TOHb=0.062 batt=3.7 CH2 -");
}
