/*
 * Checks the texts and byte values sent to a sensor as commands, from the single text up to the
 * whole write. Most tests run a table of inputs and expected literals through one function, so a
 * change of field width, order or limit shows up as a differing string. The later tests build on
 * the earlier ones: a start text checked alone is then framed between STX and ETX, with or without
 * a time sync ahead of it. The last test covers which channels get a stop and which are
 * disconnected.
 */
#include "protocol/Commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mirava;

namespace {

// The result is dereferenced unchecked, so pass only dates and times that encodeDateTime accepts.
DateTime at(int y, int mo, int d, int h, int mi, int s, int ms) {
    return *encodeDateTime({y, mo, d, h, mi, s, ms});
}

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Kept apart from the command texts because a hex escape takes every hex digit that follows: in
// "\x02ED" the E and D would become part of the escape.
const std::string kStxText(1, '\x02');
const std::string kEtxText(1, '\x03');

} // namespace

TEST(Commands, TimeSyncRoundsToTheNearestSecondAcrossEveryBoundary) {
    struct Case {
        DateTime now;
        const char* text;
    };
    // Half a second rounds up and the carry runs through all fields: 499 ms leaves second 56, 500
    // ms gives 57, and 23:59:59.500 on the last day of 2099 becomes 2100, written 00.
    const Case cases[] = {
        {at(2020, 10, 20, 12, 34, 56, 700), "RS,201020123457"},
        {at(2020, 10, 20, 12, 34, 56, 499), "RS,201020123456"},
        {at(2020, 10, 20, 12, 34, 56, 500), "RS,201020123457"},
        {at(2020, 10, 20, 12, 59, 59, 600), "RS,201020130000"}, // minute and hour
        {at(2021, 2, 28, 23, 59, 59, 500), "RS,210301000000"},  // day and month
        {at(2020, 2, 28, 23, 59, 59, 500), "RS,200229000000"},  // leap day
        {at(2019, 12, 31, 23, 59, 59, 999), "RS,200101000000"}, // year
        {at(2099, 12, 31, 23, 59, 59, 500), "RS,000101000000"}, // year modulo 100
        {at(2009, 1, 2, 3, 4, 5, 0), "RS,090102030405"},        // every field zero-padded
    };
    for (const auto& c : cases) {
        const std::string text = SyncDateTimeString(c.now);
        EXPECT_EQ(text, c.text) << formatDateTime(c.now);
        // "RS," and six two-digit fields make 15 characters, whatever the date.
        EXPECT_EQ(text.size(), kSyncTextLength);
    }
}

TEST(Commands, StartAndSettingsTextsInBothForms) {
    struct Case {
        MeasurementParameters p;
        const char* longForm;
        const char* shortForm;
    };
    // The third and fourth values share one field, so 1 and 2 give "12"; the fifth appears in the
    // long form only. In the fifth row 9 becomes 5, 5 becomes 010, -1 and 7 become 04, and 90
    // becomes 60.
    const Case cases[] = {
        {{0, 35, 1, 2, 10}, "0,035,12,000,10", "0,035,12,000"},
        {{5, 110, 3, 4, 60}, "5,110,34,000,60", "5,110,34,000"},
        {{2, 10, 0, 0, 0}, "2,010,00,000,00", "2,010,00,000"},
        {{4, 99, 2, 3, 30}, "4,099,23,000,30", "4,099,23,000"},
        // Values beyond their tables are limited so that every field keeps its width.
        {{9, 5, -1, 7, 90}, "5,010,04,000,60", "5,010,04,000"},
        {{-3, 1234, 8, -2, -10}, "0,110,30,000,00", "0,110,30,000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startCommand(c.p, true), std::string("ST") + c.longForm);
        EXPECT_EQ(startCommand(c.p, false), std::string("ST") + c.shortForm);
        EXPECT_EQ(settingsCommand(c.p, true), std::string("SS") + c.longForm);
        EXPECT_EQ(settingsCommand(c.p, false), std::string("SS") + c.shortForm);
    }
}

TEST(Commands, CheckTextAndFixedCommands) {
    EXPECT_EQ(checkCommand(0), "CK0");
    EXPECT_EQ(checkCommand(3), "CK3");
    EXPECT_EQ(checkCommand(5), "CK5");
    // Limited to the highest index, which keeps the argument a single digit.
    EXPECT_EQ(checkCommand(12), "CK5");
    EXPECT_EQ(kStopCommand, "ED");
    EXPECT_EQ(kGetLogCommand, "GS4");
    EXPECT_EQ(kGetLogCancelCommand, "GC");
    EXPECT_EQ(kLogClearCommand, "@CLR");
}

TEST(Commands, PendingStartCommandFollowsCheckModeAndLongFormFlag) {
    const MeasurementParameters p{3, 35, 1, 2, 10};
    struct Case {
        bool sensorCheck;
        bool longForm;
        const char* text;
    };
    // A sensor check uses just the first parameter, here 3, so the long-form flag makes no
    // difference to it.
    const Case cases[] = {
        {false, true, "ST3,035,12,000,10"},
        {false, false, "ST3,035,12,000"},
        {true, true, "CK3"},
        {true, false, "CK3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pendingStartCommand(p, c.sensorCheck, c.longForm), c.text) << c.sensorCheck << c.longForm;
}

TEST(Commands, WriteValueWithTimeSyncIsBothFramesBackToBack) {
    const DateTime now = at(2020, 10, 20, 12, 34, 56, 700);
    const std::string command = startCommand({0, 35, 1, 2, 10}, true);
    const auto value = commandWriteValue(command, true, now);
    EXPECT_EQ(value,
              bytes(kStxText + "RS,201020123457" + kEtxText + kStxText + "ST0,035,12,000,10" + kEtxText));
    // The longest value: 15 + 2 bytes for the framed time sync and 17 + 2 for the framed long
    // start text, 36 in all.
    EXPECT_EQ(value.size(), kMaxWriteValueLength);
}

TEST(Commands, WriteValueWithoutTimeSyncAndEmptyCommand) {
    const DateTime now = at(2020, 10, 20, 12, 34, 56, 700);
    EXPECT_EQ(commandWriteValue(kStopCommand, false, now), bytes(kStxText + "ED" + kEtxText));
    EXPECT_EQ(commandWriteValue(kLogClearCommand, false, now), bytes(kStxText + "@CLR" + kEtxText));
    EXPECT_EQ(commandWriteValue(kGetLogCommand, true, now),
              bytes(kStxText + "RS,201020123457" + kEtxText + kStxText + "GS4" + kEtxText));
    // An empty command writes nothing, its time sync included.
    EXPECT_TRUE(commandWriteValue("", true, now).empty());
    EXPECT_TRUE(commandWriteValue("", false, now).empty());
}

TEST(Commands, StopSendsEdOnlyToLiveChannelsAndDisconnectsAll) {
    struct Case {
        int channelCount;
        std::array<bool, 2> connected;
        std::array<bool, 2> lost;
        std::array<bool, 2> sendStop;
        std::array<bool, 2> disconnect;
    };
    // A stop needs a channel within the count, connected and not lost; disconnecting depends on
    // the count alone, so a lost or never connected channel still gets it.
    const Case cases[] = {
        {2, {true, true}, {false, false}, {true, true}, {true, true}},
        {2, {true, true}, {false, true}, {true, false}, {true, true}},   // channel 1 lost
        {2, {false, true}, {false, false}, {false, true}, {true, true}}, // channel 0 never connected
        {1, {true, true}, {false, false}, {true, false}, {true, false}}, // one channel in use
        {0, {true, true}, {false, false}, {false, false}, {false, false}},
    };
    for (const auto& c : cases) {
        const auto plan = stopPlan(c.channelCount, c.connected, c.lost);
        // Both entries are compared even when the count is 0 or 1, so that a channel outside the
        // count is seen to get neither action.
        for (std::size_t ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(plan[ch].sendStop, c.sendStop[ch]) << "count " << c.channelCount << " ch " << ch;
            EXPECT_EQ(plan[ch].disconnect, c.disconnect[ch]) << "count " << c.channelCount << " ch " << ch;
        }
    }
}
