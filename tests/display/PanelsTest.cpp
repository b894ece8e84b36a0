/*
 * Checks that the looks and texts worked out for the panels reach the real Qt widgets. Each test
 * sets up the fixture's record and live flag, calls one update method of display->panels and reads
 * the widgets back. The update has to be called again after every change to the record.
 */
#include "DisplayFixture.h"
#include "display/QtColours.h"

using namespace mirava;

using PanelsTest = test::DisplayFixture;

TEST_F(PanelsTest, SetDataPanelColoursAndVisibility) {
    record.channelCount = 2;
    record.emphasised = 1;
    c.DataComboBox->setCurrentIndex(2);
    display->panels.SetDataPanel();
    EXPECT_EQ(fontColour(c.Data1Panel), colour::kPurple);
    EXPECT_EQ(fontColour(c.Data12Panel), colour::kFuchsia);
    EXPECT_EQ(fontColour(c.Data2Panel), colour::kGreen);
    EXPECT_EQ(fontColour(c.Data22Panel), colour::kLime);
    EXPECT_EQ(c.Data2NameLabel->text(), "TOHb[mM]");
    EXPECT_EQ(fontColour(c.Data2NameLabel), colour::kLime);
    // isHidden() reports only a widget's own hidden state. isVisible() would also be false for a
    // shown panel whose window is not on screen.
    EXPECT_FALSE(c.Data22Panel->isHidden());

    record.channelCount = 1;
    display->panels.SetDataPanel();
    EXPECT_TRUE(c.Data12Panel->isHidden());
    EXPECT_FALSE(c.Data1Panel->isHidden());

    record.sensorCheck = true;
    display->panels.SetDataPanel();
    EXPECT_TRUE(c.Data1Panel->isHidden());
    EXPECT_TRUE(c.Data1NameLabel->isHidden());
    EXPECT_TRUE(c.Data2NameLabel->isHidden());
}

TEST_F(PanelsTest, UntouchedSecondChannelWhileLiveWithOne) {
    test::fill(record, 0, 1, [](int) { return test::sample(0.07f, 0.45f); });
    c.Data12Panel->setText("xx");
    live = true;
    display->panels.UpdateDataPanel();
    EXPECT_EQ(c.Data1Panel->text(), " 7");
    // This is the OXHb value; TOHb of the same sample would read .55.
    EXPECT_EQ(c.Data2Panel->text(), ".45");
    // An empty optional must leave the label's text alone, not clear it.
    EXPECT_EQ(c.Data12Panel->text(), "xx");
}

TEST_F(PanelsTest, MessageColourChangesOnlyWithAMessage) {
    test::fill(record, 0, 1, [](int) { return test::sample(0.7f, 0.1f); });
    live = true;
    record.latest[0].flags = flag::kMeasureError | flag::kNG3;
    display->panels.UpdateMessagePanel();
    EXPECT_EQ(c.MsgPanel->text(), "(1)測定ＮＧ３");
    EXPECT_EQ(panelColour(c.MsgPanel), colour::kYellow);
    EXPECT_FALSE(c.MsgPanel->isHidden());

    record.latest[0].flags = 0;
    display->panels.UpdateMessagePanel();
    EXPECT_EQ(c.MsgPanel->text(), "");
    EXPECT_TRUE(c.MsgPanel->isHidden());
    // Without a message no colour is set, so the yellow of the previous one remains on the hidden
    // panel.
    EXPECT_EQ(panelColour(c.MsgPanel), colour::kYellow);
}

TEST_F(PanelsTest, BatteryPanelsPerChannel) {
    record.channelCount = 2;
    test::fill(record, 0, 1, [](int) { return test::sample(0.7f, 0.1f); });
    record.latest[0].batt = 2.49f;
    live = true;
    display->panels.UpdateBattPanel();
    EXPECT_FALSE(c.BattPanel1->isHidden());
    EXPECT_EQ(c.BattPanel1->text(), "2.5[V]");
    // The text rounds 2.49 up to 2.5, but the colour follows the unrounded voltage, which is below
    // 2.50.
    EXPECT_EQ(panelColour(c.BattPanel1), colour::kRed);
    EXPECT_TRUE(c.BattPanel2->isHidden());
}
