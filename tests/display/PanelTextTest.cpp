/*
 * Pins the texts, colours and visibility that PanelText derives from a MeasurementRecord, without
 * any widget. The data panels read the latest sample while live and the selected stored sample
 * otherwise; the message and battery panels show something only while live. An optional left empty
 * means that the panel keeps what it has, which differs from dashes, the text for a value that is
 * not available. The cases alter the record between calls, so later expectations build on earlier
 * settings.
 */
#include "graph/PanelText.h"

#include "RecordFill.h"
#include "record/MeasurementRecord.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mirava;

// The fraction becomes a whole percentage, rounded (0.999 gives 100) and padded to two characters
// (0.07 gives a space and 7). Large values stop at 100; 1e30 has to be limited before any
// conversion to int, which could not hold it.
TEST(PanelText, Sto2Texts) {
    struct Case {
        float v;
        const char* text;
    } cases[] = {{0.999f, "100"}, {0.07f, " 7"},
                 {10.0f, "100"},  {0.75f, "75"},
                 {0.0f, " 0"},    {1.0f, "100"},
                 {-0.05f, "-5"},  {-0.5f, "-50"},
                 {-1.0f, "100"},  {std::numeric_limits<float>::quiet_NaN(), "--"},
                 {1e30f, "100"}};
    for (const auto& c : cases)
        EXPECT_EQ(PanelText::sto2Text(c.v), c.text) << c.v;
}

// The text is a point followed by the value in hundredths, with at least two digits: 0.05 gives
// .05 and 1.23 gives .123.
TEST(PanelText, HaemoglobinTexts) {
    struct Case {
        float v;
        const char* text;
    } cases[] = {{0.45f, ".45"},   {0.05f, ".05"}, {1.23f, ".123"},
                 {-0.25f, ".-25"}, {0.0f, ".00"},  {std::numeric_limits<float>::quiet_NaN(), ".--"}};
    for (const auto& c : cases)
        EXPECT_EQ(PanelText::hbText(c.v), c.text) << c.v;
}

// Each boundary belongs to the better colour: yellow starts at 2.50 and lime at 2.60. The type of
// the limit matters, because 2.60f is slightly below the double 2.6 and would come out yellow if
// compared with that.
TEST(PanelText, BatteryColoursAtTheirBoundaries) {
    struct Case {
        float v;
        Rgb colour;
    } cases[] = {
        {2.49f, colour::kRed}, {2.50f, colour::kYellow}, {2.59f, colour::kYellow}, {2.60f, colour::kLime}};
    for (const auto& c : cases)
        EXPECT_EQ(PanelText::battColour(c.v), c.colour) << c.v;
    EXPECT_EQ(PanelText::battText(3.1f), "3.1[V]");
}

TEST(PanelText, DataPanelLookFollowsEmphasisAndChoice) {
    MeasurementRecord r;
    r.channelCount = 2;
    // Channel 0 is emphasised here, so it gets the bright colour of each pair and channel 1 the
    // dark one. The index picks the colours, while the string only supplies the title.
    auto look = PanelText::dataPanelLook(r, 1, "DXHb");
    EXPECT_EQ(look.hbTitle, "DXHb[mM]");
    EXPECT_EQ(look.hbTitleColour, colour::kBlue);
    EXPECT_EQ(look.sto2Colour, (std::array<Rgb, 2>{colour::kFuchsia, colour::kPurple}));
    EXPECT_EQ(look.hbColour, (std::array<Rgb, 2>{colour::kBlue, colour::kNavy}));
    EXPECT_TRUE(look.namesVisible);
    EXPECT_TRUE(look.secondVisible);

    r.emphasised = 1;
    look = PanelText::dataPanelLook(r, 0, "OXHb");
    EXPECT_EQ(look.sto2Colour, (std::array<Rgb, 2>{colour::kPurple, colour::kFuchsia}));
    EXPECT_EQ(look.hbColour, (std::array<Rgb, 2>{colour::kMaroon, colour::kRed}));
    // The title keeps the bright colour whichever channel is emphasised.
    EXPECT_EQ(look.hbTitleColour, colour::kRed);

    r.channelCount = 1;
    EXPECT_FALSE(PanelText::dataPanelLook(r, 2, "TOHb").secondVisible);
    // Channel 1 is still the emphasised one, so channel 0 stays dark even as the only channel.
    EXPECT_EQ(PanelText::dataPanelLook(r, 2, "TOHb").hbColour[0], colour::kGreen);
    r.sensorCheck = true;
    r.channelCount = 2;
    look = PanelText::dataPanelLook(r, 2, "TOHb");
    EXPECT_FALSE(look.namesVisible);
    EXPECT_FALSE(look.secondVisible);
}

class DataPanelTexts : public ::testing::Test {
protected:
    void SetUp() override {
        test::fill(r, 0, 3, [](int i) { return test::sample(0.5f + i * 0.1f, 0.1f * i); });
        // Flags the stored sample only after fill() has appended it; r.latest holds sample 2 and
        // is not touched.
        r.buffer(0)[1].flags = flag::kMeasureError;
    }
    MeasurementRecord r;
    int selected = -1; ///< the graph's selection
};

TEST_F(DataPanelTexts, LiveShowsLatestSamples) {
    // Replaced without append(), so these texts can only come from latest and not from the buffer.
    r.latest[0] = test::sample(0.07f, 0.45f);
    auto t = PanelText::dataPanelTexts(r, true, 0, selected);
    EXPECT_EQ(t.sto2[0], " 7");
    EXPECT_EQ(t.hb[0], ".45");
    EXPECT_FALSE(t.sto2[1].has_value()); // one channel: the second panels are left alone
    r.latest[0].flags = flag::kMeasureError | flag::kNG2;
    t = PanelText::dataPanelTexts(r, true, 0, selected);
    EXPECT_EQ(t.sto2[0], "--");
    EXPECT_EQ(t.hb[0], ".--");

    // Now that the channel counts, its texts are written, as dashes, instead of being left empty.
    r.channelCount = 2; // second channel has no samples yet
    t = PanelText::dataPanelTexts(r, true, 0, selected);
    EXPECT_EQ(t.sto2[1], "--");
    EXPECT_EQ(t.hb[1], ".--");
}

TEST_F(DataPanelTexts, SelectedSampleOfEveryChannel) {
    selected = 2;
    auto t = PanelText::dataPanelTexts(r, false, 2, selected);
    EXPECT_EQ(t.sto2[0], "70");
    // Choice 2 takes TOHb, which sample() makes as OXHb + 0.1. Sample 2 has an OXHb of 0.2, so the
    // sum is formed in the same way here.
    EXPECT_EQ(t.hb[0], PanelText::hbText(0.2f + 0.1f));
    EXPECT_EQ(t.sto2[1], "--"); // written although the record has one channel
    EXPECT_EQ(t.hb[1], ".--");

    selected = 1; // stored with the measurement error bit
    t = PanelText::dataPanelTexts(r, false, 0, selected);
    EXPECT_EQ(t.sto2[0], "--");
    // Three samples end at index 2, so 3 is the first index out of range.
    selected = 3; // beyond the record
    EXPECT_EQ(PanelText::dataPanelTexts(r, false, 0, selected).hb[0], ".--");
    selected = -1;
    EXPECT_EQ(PanelText::dataPanelTexts(r, false, 0, selected).sto2[0], "--");
}

TEST_F(DataPanelTexts, SensorCheckShowsDashes) {
    r.sensorCheck = true;
    selected = 0;
    const auto live = PanelText::dataPanelTexts(r, true, 0, selected);
    EXPECT_EQ(live.sto2[0], "--");
    // Sensor check writes dashes for the second channel too, although a live record with one
    // channel otherwise leaves it empty.
    EXPECT_EQ(live.hb[1], ".--");
}

class MessagePanel : public ::testing::Test {
protected:
    // Both channels need a sample, as one without any is skipped, and a battery voltage that
    // raises no message.
    void SetUp() override {
        for (int ch : {0, 1}) {
            test::fill(r, ch, 1, [](int) { return test::sample(0.7f, 0.1f); });
            r.latest[static_cast<std::size_t>(ch)].batt = 3.0f;
        }
    }
    MeasurementRecord r;
};

TEST_F(MessagePanel, PriorityWithinAChannel) {
    // The rows run from the highest priority to the lowest. Several set two conditions at once to
    // show which wins: a lost link beats a low battery, and NG4 beats NG1. A measurement error
    // without an NG bit gets the last text.
    struct Case {
        std::function<void(MeasurementRecord&)> set;
        const char* text;
        Rgb colour;
    } cases[] = {
        {[](auto& m) { m.link[0].lost = true, m.latest[0].batt = 2.0f; }, "(1)通信途絶", colour::kRed},
        {[](auto& m) { m.link[0].gap = true, m.link[0].capacity = true; }, "(1)通信不良", colour::kRed},
        {[](auto& m) { m.latest[0].batt = 2.49f, m.link[0].capacity = true; }, "(1)電池電圧下限",
         colour::kRed},
        {[](auto& m) { m.link[0].capacity = true, m.latest[0].flags = flag::kMeasureError; },
         "(1)記録容量オーバー", colour::kRed},
        {[](auto& m) { m.latest[0].flags = flag::kMeasureError | flag::kNG4 | flag::kNG1; }, "(1)測定ＮＧ４",
         colour::kYellow},
        {[](auto& m) { m.latest[0].flags = flag::kMeasureError | flag::kNG3; }, "(1)測定ＮＧ３",
         colour::kYellow},
        {[](auto& m) { m.latest[0].flags = flag::kMeasureError | flag::kNG2 | flag::kNG1; }, "(1)測定ＮＧ２",
         colour::kYellow},
        {[](auto& m) { m.latest[0].flags = flag::kMeasureError | flag::kNG1; }, "(1)測定ＮＧ１",
         colour::kYellow},
        {[](auto& m) { m.latest[0].flags = flag::kMeasureError; }, "(1)センサー不良", colour::kYellow},
    };
    for (const auto& c : cases) {
        MeasurementRecord& m = r;
        // Clears what the previous row set; a leftover condition of higher priority would hide the
        // one under test.
        m.link = {};
        m.latest[0].batt = 3.0f;
        m.latest[0].flags = 0;
        c.set(m);
        const auto look = PanelText::messagePanel(m, true);
        EXPECT_EQ(look.text, c.text);
        EXPECT_TRUE(look.visible);
        EXPECT_EQ(look.colour, c.colour);
    }
}

TEST_F(MessagePanel, EmphasisedChannelFirst) {
    r.latest[0].batt = 2.0f;
    r.latest[1].batt = 2.0f;
    r.emphasised = 1;
    EXPECT_EQ(PanelText::messagePanel(r, true).text, "(2)電池電圧下限");
    r.emphasised = 0;
    r.link[1].lost = true; // the emphasised channel's message wins even over a worse one
    EXPECT_EQ(PanelText::messagePanel(r, true).text, "(1)電池電圧下限");
    // With channel 0 quiet, channel 1 gets its turn, and its lost link outranks its own low
    // battery.
    r.latest[0].batt = 3.0f;
    EXPECT_EQ(PanelText::messagePanel(r, true).text, "(2)通信途絶");
}

TEST_F(MessagePanel, ChannelWithoutSamplesIsSkipped) {
    r.sampleCount[1] = 0;
    r.link[1].lost = true;
    const auto look = PanelText::messagePanel(r, true);
    EXPECT_EQ(look.text, "");
    EXPECT_FALSE(look.visible);
    // No colour is given, so the caller has nothing to change it to.
    EXPECT_FALSE(look.colour.has_value());
}

TEST_F(MessagePanel, SensorCheckIgnoresMeasurementErrors) {
    r.sensorCheck = true;
    r.latest[0].flags = flag::kMeasureError;
    EXPECT_FALSE(PanelText::messagePanel(r, true).visible);
    // Battery messages still come through, unlike measurement errors.
    r.latest[0].batt = 2.4f;
    EXPECT_EQ(PanelText::messagePanel(r, true).text, "(1)電池電圧下限");
}

TEST_F(MessagePanel, HiddenWhenNotLive) {
    r.link[0].lost = true;
    const auto look = PanelText::messagePanel(r, false);
    EXPECT_FALSE(look.visible);
    EXPECT_EQ(look.text, "");
}

TEST(BattPanels, ShownPerChannelWhileLive) {
    MeasurementRecord r;
    r.channelCount = 2;
    test::fill(r, 0, 1, [](int) { return test::sample(0.7f, 0.1f); });
    r.latest[0].batt = 2.55f;
    auto looks = PanelText::battPanels(r, true);
    EXPECT_TRUE(looks[0].visible);
    // 2.55f is stored slightly below 2.55, so one decimal gives 2.5.
    EXPECT_EQ(looks[0].text, "2.5[V]");
    EXPECT_EQ(looks[0].colour, colour::kYellow);
    EXPECT_FALSE(looks[1].visible); // no samples on channel 1 yet

    test::fill(r, 1, 1, [](int) { return test::sample(0.7f, 0.1f); });
    r.latest[1].batt = 3.3f;
    looks = PanelText::battPanels(r, true);
    EXPECT_TRUE(looks[1].visible);
    EXPECT_EQ(looks[1].colour, colour::kLime);
    r.channelCount = 1;
    // Channel 1 still has its sample; the channel count alone hides the panel.
    EXPECT_FALSE(PanelText::battPanels(r, true)[1].visible);
    looks = PanelText::battPanels(r, false);
    EXPECT_FALSE(looks[0].visible);
    EXPECT_FALSE(looks[1].visible);
}

// A bright colour gives its dark partner and a dark one gives black, so applying it twice to red
// ends at black.
TEST(BrightDown, DarkPartners) {
    EXPECT_EQ(BrightDown(colour::kRed), colour::kMaroon);
    EXPECT_EQ(BrightDown(colour::kLime), colour::kGreen);
    EXPECT_EQ(BrightDown(colour::kBlue), colour::kNavy);
    EXPECT_EQ(BrightDown(colour::kFuchsia), colour::kPurple);
    EXPECT_EQ(BrightDown(colour::kTeal), colour::kBlack);
    EXPECT_EQ(BrightDown(colour::kMaroon), colour::kBlack);
}
