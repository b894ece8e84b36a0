// The graph rendered into an image: the traces, marks and lines lie in the colours the
// geometry predicts.
#include "DisplayFixture.h"
#include "graph/GraphGeometry.h"
#include "display/QtTextMetrics.h"

#include <QImage>
#include <QPainter>

using namespace mirava;

namespace {

// Each channel holds 1000 equal samples, so its traces are level lines: one value put through
// GraphGeometry gives the y for whatever filled column a test probes.
class TrendGraphPixels : public test::DisplayFixture {
protected:
    void SetUp() override {
        c.AmpComboBox->setCurrentIndex(2); // x1
        test::fill(record, 0, 1000, [](int) { return test::sample(0.6f, 0.1f); });
        test::fill(record, 1, 1000, [](int) { return test::sample(0.25f, 0.2f); });
        display->panels.SetDataPanel();
    }

    // The image starts black and the paint lays its own white ground, so a pixel still black
    // afterwards was never painted. The same call also refreshes the panels and labels, which is
    // why one test renders and drops the image.
    QImage render() {
        QImage image(836, 399, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setFont(font);
        display->graph.PaintBox1Paint(p, image.size());
        return image;
    }

    // Must use the size and font that render() uses, and a motion flag that agrees with
    // SensorComboBox; otherwise the predicted rows and columns are not those of the picture.
    GraphGeometry geometry(bool motion = false) const {
        return GraphGeometry(836, 399, QtTextMetrics(font).height(), motion);
    }

    // A pen of width 2 covers the line's pixel and one beside it; accept either.
    static bool colourAt(const QImage& img, int x, int y, Rgb c) {
        // The mask drops the alpha byte that QImage::pixel returns as 0xFF, since the colour
        // constants carry none.
        for (int dy : {-1, 0, 1})
            if ((img.pixel(x, y + dy) & 0xFFFFFFu) == c) return true;
        return false;
    }

    QFont font{"DejaVu Sans"};
};

} // namespace

TEST_F(TrendGraphPixels, TracesInTheirChannelsColours) {
    font.setPixelSize(11);
    const QImage img = render();
    const GraphGeometry g = geometry();
    // One pixel right of the sample's column; the trace is level, so the same y still holds there.
    const int x = g.sampleX(50) + 1;
    EXPECT_EQ(img.pixel(5, 5) & 0xFFFFFFu, colour::kWhite);
    EXPECT_TRUE(colourAt(img, x, g.sto2Y(0.6f), colour::kFuchsia));
    EXPECT_TRUE(colourAt(img, x, g.hbY(0.1f, 1.0), colour::kRed));
    EXPECT_TRUE(colourAt(img, x, g.sto2Y(0.25), colour::kPurple));
    EXPECT_TRUE(colourAt(img, x, g.hbY(0.2f, 1.0), colour::kMaroon));
    // The paint writes the number of samples that fit back into the view state.
    EXPECT_EQ(view().visibleCount, g.visibleCount);
}

TEST_F(TrendGraphPixels, ChannelButtonSwapsBrightAndDark) {
    // Emphasis moves to channel 1: it takes fuchsia and red, while channel 0 falls back to purple
    // and maroon.
    display->options.CHselButtonClick();
    EXPECT_EQ(c.CHselButton->text(), "CH2");
    const QImage img = render();
    const GraphGeometry g = geometry();
    const int x = g.sampleX(120) + 1;
    EXPECT_TRUE(colourAt(img, x, g.sto2Y(0.6f), colour::kPurple));
    EXPECT_TRUE(colourAt(img, x, g.hbY(0.1f, 1.0), colour::kMaroon));
    EXPECT_TRUE(colourAt(img, x, g.sto2Y(0.25), colour::kFuchsia));
    EXPECT_TRUE(colourAt(img, x, g.hbY(0.2f, 1.0), colour::kRed));
}

TEST_F(TrendGraphPixels, DataChoiceRecoloursTheHaemoglobinTraces) {
    c.DataComboBox->setCurrentIndex(1);
    display->options.DataComboBoxChange();
    EXPECT_EQ(c.Data2NameLabel->text(), "DXHb[mM]");
    const QImage img = render();
    const GraphGeometry g = geometry();
    // DXHb is 0.1 on both channels: channel 1 is drawn last, over channel 0.
    EXPECT_TRUE(colourAt(img, g.sampleX(10) + 1, g.hbY(0.1f, 1.0), colour::kNavy));
}

TEST_F(TrendGraphPixels, EventMarkAndSelectedSample) {
    MeasurementRecord::addEventMark(record.userEvents, 30);
    view().selectedSample = 40;
    const QImage img = render();
    const GraphGeometry g = geometry();
    const int yFree = g.gridY(1) + 7; // clear of grid lines and traces
    EXPECT_EQ(img.pixel(g.sampleX(30), yFree) & 0xFFFFFFu, colour::kTeal);
    EXPECT_EQ(img.pixel(g.sampleX(40), yFree) & 0xFFFFFFu, colour::kLime);
    // A column between the two marks keeps the white ground, so each mark is a narrow line and not
    // a filled band.
    EXPECT_EQ(img.pixel(g.sampleX(35), yFree) & 0xFFFFFFu, colour::kWhite);
}

TEST_F(TrendGraphPixels, MotionTracesOfTheEmphasisedChannel) {
    for (int i = 0; i < 1000; ++i)
        record.buffer(0)[i].AccX = 1.0f;
    c.SensorComboBox->setCurrentIndex(1);
    const QImage img = render();
    const GraphGeometry g = geometry(true);
    // 1.0 on a range of 2 keeps the X trace off the centre line, where Z is looked for next.
    EXPECT_TRUE(colourAt(img, g.sampleX(60) + 1, g.motionY(1.0, 2), colour::kRed));
    // Z of channel 0 is 0: green on the centre line.
    EXPECT_TRUE(colourAt(img, g.sampleX(60) + 1, (g.y2 + g.y3) / 2, colour::kGreen));
}

TEST_F(TrendGraphPixels, ReadoutDrawsNothing) {
    record.readout = true;
    const QImage img = render();
    EXPECT_EQ(img.pixel(400, 200) & 0xFFFFFFu, colour::kBlack);
}

TEST_F(TrendGraphPixels, PaintRefreshesPanelsAndTimeLabel) {
    const DateTime t0 = *encodeDateTime({2024, 5, 1, 8, 0, 0, 0});
    record.startTime[0] = record.startTime[1] = t0;
    // 90,187 s after the start: the hours run past 24 instead of wrapping. Channel 1 is only one
    // hour in, so the label cannot have come from it.
    record.latest[0].time = addMilliseconds(t0, (25LL * 3600 + 3 * 60 + 7) * 1000);
    record.latest[1].time = addMilliseconds(t0, 3600LL * 1000);
    // As a float this lies just under 2.55, so one decimal gives 2.5 even when rounded.
    record.latest[0].batt = 2.55f;
    // Differs from the 0.6 of sample 3, so the text of Data1Panel tells which source was used:
    // "60" for the selected sample, " 7" for the latest one.
    record.latest[0].StO2 = 0.07f;
    view().selectedSample = 3;
    // Shown first, so that finding it hidden afterwards proves the paint hid it.
    c.BattPanel1->show();
    render();
    EXPECT_EQ(c.TimeLabel->text(), "25:03:07");
    EXPECT_EQ(c.Data1Panel->text(), "60");
    EXPECT_EQ(c.Data12Panel->text(), "25");
    EXPECT_EQ(c.Data22Panel->text(), ".20");
    // Not live: the battery and message panels are hidden.
    EXPECT_TRUE(c.BattPanel1->isHidden());
    EXPECT_TRUE(c.MsgPanel->isHidden());

    live = true;
    // The message counts channels from one, so index 1 appears as "(2)".
    record.link[1].gap = true;
    render();
    EXPECT_FALSE(c.BattPanel1->isHidden());
    EXPECT_EQ(c.BattPanel1->text(), "2.5[V]");
    EXPECT_EQ(toRgb(c.BattPanel1->palette().color(QPalette::Window)), colour::kYellow);
    EXPECT_FALSE(c.MsgPanel->isHidden());
    EXPECT_EQ(c.MsgPanel->text(), "(2)通信不良");
    EXPECT_EQ(c.Data1Panel->text(), " 7"); // live panels show the latest sample
}

TEST_F(TrendGraphPixels, WholeRecordViewAfterDoubleClick) {
    view().visibleCount = 398;
    MeasurementRecord::addEventMark(record.userEvents, 500);
    display->navigation.PaintBox1DblClick();
    // The pixel checks below rest on the whole-record scale, so there is no point in going on
    // without it.
    ASSERT_TRUE(view().wholeView);
    const QImage img = render();
    const GraphGeometry g = geometry();
    // 1000 samples at 50 ms over 796 pixels: a 50 s span, sample 500 at 500 x 796 / 1000.
    const int x = g.x0 + 500 * 796 / 1000;
    EXPECT_EQ(img.pixel(x, g.gridY(1) + 7) & 0xFFFFFFu, colour::kTeal);
    // Column 600 stands for about sample 753 of 1000 (600 x 1000 / 796), so the traces are checked
    // well past the middle of the record.
    EXPECT_TRUE(colourAt(img, g.x0 + 600, g.sto2Y(0.6f), colour::kFuchsia));
    EXPECT_TRUE(colourAt(img, g.x0 + 600, g.sto2Y(0.25), colour::kPurple));
    EXPECT_EQ(view().visibleCount, 398); // the whole view leaves it alone
}
