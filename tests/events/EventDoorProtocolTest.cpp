/*
 * Exercises the text protocol through which a client marks events and asks for the state, without
 * a connection or a running measurement. LineAssembler cuts incoming bytes into lines, parseLine
 * turns a line into a request or a refusal, FloodGate decides from request times whether one is
 * admitted, and okReply and statusReply write the answers. Each piece is tested by itself.
 * LineAssembler and FloodGate keep state between calls, so the order of calls in their tests
 * matters, while the status tests build a MeasurementRecord by hand and pass in the current time.
 */
#include "events/EventDoorProtocol.h"

#include "record/MeasurementRecord.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace mirava;
using namespace mirava::door;

TEST(EventDoorProtocolTest, LinesAndWhatTheyAsk) {
    struct Case {
        std::string line;
        Request::Kind kind;
        // Compared with the label when the request is a Mark and with the error text otherwise, so
        // a Status row also requires an empty error.
        std::string labelOrError;
    };
    // MARK alone has no label, while MARK and one space has an empty one, which is refused as bad.
    // Request words are case-sensitive, and a CR at the end of the line is not part of the label.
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
        // Beginnings that break the events file for its readers, and "no value".
        {"MARK \"quoted\" start", Request::Kind::Refused, "bad label"},
        {"MARK =HYPERLINK(\"x\")", Request::Kind::Refused, "bad label"},
        {"MARK +1", Request::Kind::Refused, "bad label"},
        {"MARK -5 mmHg", Request::Kind::Refused, "bad label"},
        {"MARK @cuff", Request::Kind::Refused, "bad label"},
        {"MARK n/a", Request::Kind::Refused, "bad label"},
        {"MARK N/A", Request::Kind::Refused, "bad label"},
        // The same characters elsewhere are kept.
        {"MARK say \"hi\"", Request::Kind::Mark, "say \"hi\""},
        {"MARK 1-2=3+4 @5", Request::Kind::Mark, "1-2=3+4 @5"},
        {"MARK n/a/b", Request::Kind::Mark, "n/a/b"},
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
        // The view is copied into a string at once, so the collected lines do not depend on how
        // long the assembler keeps its bytes.
        a.feed(bytes, [&](std::string_view l) { lines.emplace_back(l); }, [&] { ++tooLong; });
    };
    // STATUS arrives in two pieces: STA has to be kept until the next call brings the rest and the
    // LF.
    feed("MARK a\nSTA");
    feed("TUS\n");
    // 256 bytes and a CR are a whole line; 257 are not, and the rest of that line is no request.
    feed(std::string(kMaxLineBytes, 'x') + "\r\n");
    // No line end is sent here, so the assembler must still be skipping when the next call starts.
    // MARK hidden is then the tail of the y line, and its LF ends the skipping, so MARK b is read
    // normally.
    feed(std::string(kMaxLineBytes + 1, 'y'));
    feed("MARK hidden\nMARK b\n");
    feed(std::string(100'000, 'z') + "\nMARK c\n");
    // The LF is removed but the CR stays in the line; parseLine is what drops it.
    EXPECT_EQ(lines, (std::vector<std::string>{"MARK a", "STATUS", std::string(kMaxLineBytes, 'x') + "\r", "MARK b",
                                               "MARK c"}));
    // Counted once for an overlong line, not once per call or per extra byte: the y line came in
    // two calls and the z line in one, which makes 2.
    EXPECT_EQ(tooLong, 2);
}

TEST(EventDoorProtocolTest, FloodGateAdmitsFiftyRequestsInAnySecondAndHoldsOffAClientThatNeverPauses) {
    FloodGate gate;
    int admitted = 0;
    for (int i = 0; i < 200; ++i)
        admitted += gate.admit(1000 + i) ? 1 : 0; // 200 marks within 200 ms
    // The requests at 1000 to 1049 get in and the other 150 do not.
    EXPECT_EQ(admitted, kMaxMarksPerSecond);
    // The refused requests count too: not a second after the first admitted one (2000), but only
    // once a second has passed since the 50th latest request (1152, after those at 2000 and 2150).
    EXPECT_FALSE(gate.admit(2000));
    // The refused request at 2000 moved the 50th latest from 1150 to 1151, so only 999 ms have
    // passed.
    EXPECT_FALSE(gate.admit(2150));
    // 2152 - 1152 = 1000: exactly one second is enough.
    EXPECT_TRUE(gate.admit(2152));

    // A client asking every 5 ms for ten seconds gets its first 50 only.
    FloodGate looping;
    // At a 5 ms step the 50th latest request is just 250 ms old, so the gate stays shut while the
    // client keeps asking.
    admitted = 0;
    for (int t = 0; t < 10'000; t += 5)
        admitted += looping.admit(t) ? 1 : 0;
    EXPECT_EQ(admitted, kMaxMarksPerSecond);
    // The last request was at 9995 and the 50th latest at 9750, which is 1250 ms before this one.
    EXPECT_TRUE(looping.admit(10'000 + 1000)) << "a second's pause lets it in again";

    // A steady 40 marks a second is never refused.
    FloodGate steady;
    // The 50th latest request is 50 * 25 = 1250 ms old, above the one-second limit.
    for (int i = 0; i < 400; ++i)
        EXPECT_TRUE(steady.admit(i * 25)) << i;
}

TEST(EventDoorProtocolTest, Replies) {
    // 1234 samples of 50 ms each are 61.700 s.
    EXPECT_EQ(okReply(1234, 50), "OK 1234 61.700");
    MeasurementRecord rec;
    // A record that was not set up for any channel gives no CH part.
    EXPECT_EQ(statusReply("idle", false, rec, 0.0), "STATUS idle samples=0");
}

// STATUS says each channel's link state and the age of its latest sample, and gives values only
// while they are current.
TEST(EventDoorProtocolTest, StatusTellsEachChannelsLinkAndGivesOnlyCurrentValues) {
    const DateTime t0 = *encodeDateTime({2025, 3, 4, 9, 0, 0, 0});
    // TOHb is rounded from its own 0.0615, so it reads 0.062 although the two printed parts add up
    // to 0.061.
    constexpr const char* kValues = " StO2=67.0 OXHb=0.041 DXHb=0.020 TOHb=0.062 batt=3.7";
    struct Case {
        const char* what;
        bool live = true;
        int rateIndex = 0;
        bool sensorCheck = false;
        int idleTicks = 0;
        bool lost = false;
        std::uint16_t flags = 0;
        float batt = 3.7f;
        bool stored = true;      ///< channel 1 has a sample
        std::int64_t ageMs = 40; ///< now minus the latest sample's time
        std::string ch1;         ///< what follows " CH1"
    };
    // Silence follows idleTicks, not the age. The limit is two ticks beyond the interval: at rate
    // index 0, 2 ticks still count as measuring and 3 are silent; at index 5, 7 pass and 8 do not.
    // The lost flag alone does not make a link lost, since with idleTicks at 0 it reads as
    // measuring. A negative age is written as 0.000 and does not hide the values.
    const Case cases[] = {
        {"streaming", true, 0, false, 0, false, 0, 3.7f, true, 40, std::string(kValues) + " link=measuring age=0.040"},
        {"low battery: values still current", true, 0, false, 0, false, 0, 2.45f, true, 40,
         " StO2=67.0 OXHb=0.041 DXHb=0.020 TOHb=0.062 batt=2.5 link=low_battery age=0.040"},
        {"error flag: haemoglobin not valid", true, 0, false, 0, false, 0x0041, 3.7f, true, 40,
         " - link=error age=0.040"},
        {"error flag in a sensor check is no error", true, 0, true, 0, false, 0x0041, 3.7f, true, 40,
         std::string(kValues) + " link=measuring age=0.040"},
        {"two silent ticks are within two seconds", true, 0, false, 2, false, 0, 3.7f, true, 2040,
         std::string(kValues) + " link=measuring age=2.040"},
        {"silent", true, 0, false, 3, false, 0, 3.7f, true, 3040, " - link=silent age=3.040"},
        {"silent longer, before it is lost", true, 0, false, 10, false, 0, 3.7f, true, 10'040,
         " - link=silent age=10.040"},
        {"lost", true, 0, false, 11, true, 0, 3.7f, true, 20'050, " - link=lost age=20.050"},
        {"lost flag, but a packet came since", true, 0, false, 0, true, 0, 3.7f, true, 40,
         std::string(kValues) + " link=measuring age=0.040"},
        {"5 s interval: three ticks between packets", true, 5, false, 3, false, 0, 3.7f, true, 3040,
         std::string(kValues) + " link=measuring age=3.040"},
        {"5 s interval: seven ticks are within two seconds beyond it", true, 5, false, 7, false, 0, 3.7f, true,
         7040, std::string(kValues) + " link=measuring age=7.040"},
        {"5 s interval: silent", true, 5, false, 8, false, 0, 3.7f, true, 8040, " - link=silent age=8.040"},
        {"nothing arrived yet", true, 0, false, 0, false, 0, 3.7f, false, 40, " - link=silent age=-"},
        {"no measurement runs", false, 0, false, 0, false, 0, 3.7f, true, 40, " - link=off age=-"},
        {"a clock that went back", true, 0, false, 0, false, 0, 3.7f, true, -5000,
         std::string(kValues) + " link=measuring age=0.000"},
    };
    for (const Case& c : cases) {
        MeasurementRecord rec;
        RealModeSettings s;
        // Channel 2 is set up but gets no sample, so its part of the reply depends only on whether
        // a measurement is live.
        s.channelCount = 2;
        s.rateIndex = c.rateIndex;
        s.sensorCheck = c.sensorCheck;
        rec.resetForRealMode(s);
        // Filled even when the case stores nothing: values in latest must not show up in the reply
        // until append has counted a sample.
        SampleRecord& l = rec.latest[0];
        l = SampleRecord{};
        l.time = t0;
        l.StO2 = 0.6701f;
        l.OXHb = 0.0412f;
        l.DXHb = 0.0203f;
        l.TOHb = 0.0615f;
        l.batt = c.batt;
        l.flags = c.flags;
        if (c.stored) rec.append(0);
        // Set directly, so a case can combine any tick count with any sample age without waiting
        // for real time.
        rec.link[0].idleTicks = c.idleTicks;
        rec.link[0].lost = c.lost;
        const std::string state = c.live ? "measuring" : "idle";
        EXPECT_EQ(statusReply(state, c.live, rec, addMilliseconds(t0, c.ageMs)),
                  "STATUS " + state + " samples=" + (c.stored ? "1" : "0") + " CH1" + c.ch1 + " CH2 - link=" +
                      (c.live ? "silent" : "off") + " age=-")
            << c.what;
    }
}

// A packet may carry any float. Values no sensor gives are "-", so that even the longest STATUS
// (both channels, the longest live state, every value at its widest) stays one line within the
// request limit; plain values at the edge keep their figures.
TEST(EventDoorProtocolTest, StatusWritesValuesNoSensorGivesAsMissingAndStaysWithinTheLineLimit) {
    const DateTime t0 = *encodeDateTime({2025, 3, 4, 9, 0, 0, 0});
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        const char* hb; ///< how OXHb = DXHb = value is written
    };
    const Case cases[] = {
        {3.0e38f, "-"}, {-3.0e38f, "-"}, {kInf, "-"}, {std::numeric_limits<float>::quiet_NaN(), "-"},
        {10000.5f, "-"}, {-9999.0f, "-9999.000"}, {0.041f, "0.041"},
    };
    for (const Case& c : cases) {
        MeasurementRecord rec;
        RealModeSettings s;
        s.channelCount = 2;
        rec.resetForRealMode(s);
        for (int ch = 0; ch < 2; ++ch) {
            SampleRecord& l = rec.latest[static_cast<std::size_t>(ch)];
            l = SampleRecord{};
            l.time = t0;
            l.StO2 = c.value;
            l.OXHb = l.DXHb = c.value;
            // At 3.0e38 the sum exceeds the float range and becomes infinity, so one reply mixes a
            // huge finite value with an infinite one.
            l.TOHb = c.value + c.value;
            l.batt = 3.7f;
            rec.append(ch);
        }
        // The age of 4,000,000 s makes that field wide too, and its millisecond count does not fit
        // in 32 bits signed.
        const std::string reply = statusReply("sensor_check", true, rec, addMilliseconds(t0, 4'000'000'000));
        EXPECT_LE(reply.size(), kMaxLineBytes) << c.hb;
        // The space after the DXHb value makes the match cover the whole figure: without it, a
        // wanted "-" would also match the start of -9999.000.
        EXPECT_NE(reply.find(std::string(" OXHb=") + c.hb + " DXHb=" + c.hb + " "), std::string::npos) << reply;
        EXPECT_EQ(reply.find('\n'), std::string::npos);
    }
}
