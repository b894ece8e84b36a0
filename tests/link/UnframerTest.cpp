/*
 * Checks how Unframer cuts a byte stream into frames and how appendFramed builds one. A frame
 * opens with 0x7B and closes with 0x7D; 0x7C escapes the byte after it, which is sent with bit
 * 0x20 flipped. An Unframer keeps its open frame and pending escape between feed calls, so a frame
 * may span notifications and the table test takes a new one per case.
 */
#include "protocol/PacketEncoder.h"
#include "protocol/Unframer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mirava;

namespace {

struct Frame {
    std::vector<std::uint8_t> bytes;
    int left;
};

// Copies the bytes inside the callback, because data() and length() describe the frame just closed
// and the next frame replaces it.
std::vector<Frame> feed(Unframer& u, const std::vector<std::uint8_t>& value, bool deliver = true) {
    std::vector<Frame> out;
    u.feed(value, deliver, [&](int left) { out.push_back({{u.data(), u.data() + u.length()}, left}); });
    return out;
}

} // namespace

TEST(Unframer, FrameSplitOverTwoNotifications) {
    Unframer u;
    std::vector<std::uint8_t> packet(29);
    for (int i = 0; i < 29; ++i) packet[i] = static_cast<std::uint8_t>(i + 1);
    std::vector<std::uint8_t> wire;
    appendFramed(wire, packet);
    // The values 1 to 29 need no escaping, so the wire is 31 bytes: the first part holds the
    // opening byte and 11 packet bytes.
    const std::vector<std::uint8_t> a(wire.begin(), wire.begin() + 12), b(wire.begin() + 12, wire.end());
    EXPECT_TRUE(feed(u, a).empty());
    const auto frames = feed(u, b);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, packet);
    EXPECT_EQ(frames[0].left, 0);
}

TEST(Unframer, EscapesAndDelimiters) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> wire;
        std::vector<std::vector<std::uint8_t>> frames;
    };
    // In the first case 0x7C 0x5B becomes 0x7B, since 0x5B ^ 0x20 = 0x7B. A real 0x7B or 0x7D
    // after an escape keeps its framing role, and the escape is dropped. An escape outside a frame
    // has no effect on the opening byte that follows.
    const Case cases[] = {
        {"escaped delimiters", {0x7B, 0x7C, 0x5B, 0x7C, 0x5D, 0x7C, 0x5C, 0x41, 0x7D}, {{0x7B, 0x7D, 0x7C, 0x41}}},
        {"escape then opening brace starts anew", {0x7B, 0x31, 0x7C, 0x7B, 0x32, 0x7D}, {{0x32}}},
        {"escape then closing brace closes", {0x7B, 0x31, 0x7C, 0x7D, 0x7B, 0x33, 0x7D}, {{0x31}, {0x33}}},
        {"escape pending across notifications", {0x7B, 0x7C}, {}},
        {"closing brace with no frame", {0x7D, 0x31, 0x7D}, {}},
        {"empty frame", {0x7B, 0x7D}, {}},
        {"bytes outside frames ignored", {0x31, 0x7C, 0x7B, 0x32, 0x7D, 0x33}, {{0x32}}},
        {"unfinished frame discarded by a new one", {0x7B, 0x31, 0x32, 0x7B, 0x33, 0x7D}, {{0x33}}},
    };
    for (const auto& c : cases) {
        Unframer u;
        const auto frames = feed(u, c.wire);
        ASSERT_EQ(frames.size(), c.frames.size()) << c.name;
        for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].bytes, c.frames[i]) << c.name;
    }
}

TEST(Unframer, LeftCountsBytesAfterTheClosingBrace) {
    Unframer u;
    const auto frames = feed(u, {0x7B, 1, 0x7D, 0x7B, 2, 0x7D, 0x7B, 3, 0x7D});
    ASSERT_EQ(frames.size(), 3u);
    // The first frame closes at the third of 9 wire bytes, leaving 6; delimiters of later frames
    // are counted too.
    EXPECT_EQ(frames[0].left, 6);
    EXPECT_EQ(frames[1].left, 3);
    EXPECT_EQ(frames[2].left, 0);
}

TEST(Unframer, LongFramesAreCutAt256AndEscapeSurvivesTheCut) {
    Unframer u;
    std::vector<std::uint8_t> wire{0x7B};
    // The 44 bytes beyond 256 are dropped, yet the frame is still delivered when it closes.
    wire.insert(wire.end(), 300, 0x41);
    wire.push_back(0x7D);
    auto frames = feed(u, wire);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes.size(), 256u);

    // At 256 bytes an escape is set but its byte dropped; the escape stays pending.
    std::vector<std::uint8_t> w2{0x7B};
    w2.insert(w2.end(), 256, 0x41);
    w2.push_back(0x7C);
    w2.push_back(0x5B);
    // The closing byte ends the frame even though an escape is pending.
    w2.push_back(0x7D);
    frames = feed(u, w2);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes.size(), 256u);
}

TEST(Unframer, FramesAreNotDeliveredWhenNotDecoding) {
    Unframer u;
    // Undelivered frames are still parsed to their end, so the unframer is outside a frame
    // afterwards and the next one is read normally.
    EXPECT_TRUE(feed(u, {0x7B, 1, 2, 0x7D}, false).empty());
    EXPECT_FALSE(u.inFrame());
    EXPECT_EQ(feed(u, {0x7B, 3, 0x7D}).size(), 1u);
}

TEST(PacketEncoder, EscapesEveryDelimiterValue) {
    std::vector<std::uint8_t> wire;
    // 0x00 and 0x20 are not framing values and pass unchanged; the other three take two bytes
    // each, so 5 bytes become 8 plus the two delimiters.
    const std::uint8_t packet[] = {0x7B, 0x00, 0x7C, 0x7D, 0x20};
    appendFramed(wire, packet);
    EXPECT_EQ(wire, (std::vector<std::uint8_t>{0x7B, 0x7C, 0x5B, 0x00, 0x7C, 0x5C, 0x7C, 0x5D, 0x20, 0x7D}));
}

TEST(Unframer, EscapeCarriesOverIntoTheNextNotification) {
    Unframer u;
    EXPECT_TRUE(feed(u, {0x7B, 0x41, 0x7C}).empty());
    // The 0x5D completes the escape from the previous call and gives a 0x7D data byte; the plain
    // 0x7D after it closes the frame.
    const auto frames = feed(u, {0x5D, 0x7D});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].bytes, (std::vector<std::uint8_t>{0x41, 0x7D}));
}
