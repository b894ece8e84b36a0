/*
 * Checks how the display's option controls act on the record's emphasised channel, on the label
 * colours and on the drawn curve. Most steps call a handler directly after setting the record or a
 * list; one goes through the button to check the connection.
 */
#include "DisplayFixture.h"
#include "display/QtColours.h"

using namespace mirava;

using DisplayOptionsTest = test::DisplayFixture;

TEST_F(DisplayOptionsTest, ChannelButtonWithOneChannelKeepsChannel1) {
    record.channelCount = 1;
    display->options.resetChannelButton();
    EXPECT_FALSE(c.CHselButton->isEnabled());
    // The direct call gets past the disabled button, so the handler itself must keep to the single
    // channel.
    display->options.CHselButtonClick();
    EXPECT_EQ(record.emphasised, 0);
    EXPECT_EQ(c.CHselButton->text(), "CH1");
}

TEST_F(DisplayOptionsTest, ChannelButtonCyclesTwoChannels) {
    record.channelCount = 2;
    // Starts from channel 2 so that the reset to channel 1 can be seen.
    record.emphasised = 1;
    display->options.resetChannelButton();
    EXPECT_TRUE(c.CHselButton->isEnabled());
    EXPECT_EQ(record.emphasised, 0);
    display->options.CHselButtonClick();
    EXPECT_EQ(record.emphasised, 1);
    EXPECT_EQ(c.CHselButton->text(), "CH2");
    EXPECT_EQ(fontColour(c.Data12Panel), colour::kFuchsia);
    EXPECT_EQ(fontColour(c.Data1Panel), colour::kPurple);
    c.CHselButton->click(); // through the installed connection
    EXPECT_EQ(record.emphasised, 0);
    EXPECT_EQ(c.CHselButton->text(), "CH1");
}

TEST_F(DisplayOptionsTest, DataChoiceSetsTitleAndColours) {
    record.channelCount = 2;
    c.DataComboBox->setCurrentIndex(1);
    display->options.DataComboBoxChange();
    EXPECT_EQ(c.Data2NameLabel->text(), "DXHb[mM]");
    EXPECT_EQ(fontColour(c.Data2NameLabel), colour::kBlue);
    EXPECT_EQ(fontColour(c.Data2Panel), colour::kBlue);
    EXPECT_EQ(fontColour(c.Data22Panel), colour::kNavy);
}

TEST_F(DisplayOptionsTest, ListsAreReadAtEveryPaint) {
    // Samples alternate between 0 and 1, so three neighbours average 1/3 or 2/3 and smoothing must
    // move the points.
    test::fill(record, 0, 20, [](int i) { return test::sample(i % 2 ? 1.0f : 0.0f, 0.0f); });
    QImage image(836, 399, QImage::Format_RGB32);
    // Paints once and returns the heights of the second and fourth points of the first polyline.
    // The painter ends with each call, which frees the image for the next. Without a polyline both
    // calls give {0, 0} and the comparison fails.
    auto firstPoints = [&] {
        QPainter p(&image);
        display->graph.PaintBox1Paint(p, image.size());
        const GraphScene& s = display->graph.scene();
        for (const auto& item : s.items)
            if (item.kind == SceneItem::Kind::Polyline)
                return std::pair{s.points[static_cast<std::size_t>(item.first + 1)].y,
                                 s.points[static_cast<std::size_t>(item.first + 3)].y};
        return std::pair{0, 0};
    };
    const auto plain = firstPoints();
    c.AveComboBox->setCurrentIndex(1); // averaging over 3 points
    display->options.AveComboBoxChange();
    const auto averaged = firstPoints();
    EXPECT_NE(plain, averaged);
    EXPECT_EQ(record.buffer(0)[1].StO2, 1.0f); // the record is unchanged
}
