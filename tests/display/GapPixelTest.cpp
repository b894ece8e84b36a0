// A record with missing samples (a stretch of empty blocks, as a file's gap loads, and a stretch
// the sensor marked with a measurement error) drawn in the scrolling view, the whole-record view
// and a picture: no trace crosses the missing stretches, the other channel's goes on, and a
// selected missing sample shows dashes.
#include "DisplayFixture.h"
#include "display/QtTextMetrics.h"
#include "graph/GraphGeometry.h"
#include "graph/WholeViewLayout.h"

#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

using namespace mirava;

namespace {

constexpr int kSamples = 1000;
constexpr int kGapFirst = 300, kGapEnd = 400;     // empty blocks
constexpr int kErrorFirst = 600, kErrorEnd = 650; // measurement error

class GapPixels : public test::DisplayFixture {
protected:
    void SetUp() override {
        c.AmpComboBox->setCurrentIndex(2); // x1
        test::fill(record, 0, kSamples, [](int i) {
            if (i >= kGapFirst && i < kGapEnd) return SampleRecord{};
            SampleRecord s = test::sample(0.6f, 0.1f);
            if (i >= kErrorFirst && i < kErrorEnd) {
                // Stored values that would lie elsewhere on the plot if they were drawn.
                s = test::sample(0.9f, 0.25f);
                s.flags = flag::kMeasureError | flag::kNG3;
            }
            return s;
        });
        test::fill(record, 1, kSamples, [](int) { return test::sample(0.25f, 0.2f); });
        display->panels.SetDataPanel();
        c.ScrollBar1->setRange(0, kSamples);
        c.ScrollBar1->setValue(250);
        c.ScrollBar1->show();
    }

    QImage paint(QSize size = {836, 399}) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setFont(font);
        display->graph.PaintBox1Paint(p, size);
        return image;
    }
    QImage picture(QSize size) {
        QImage image(size, QImage::Format_RGB32);
        QPainter p(&image);
        p.setFont(font);
        display->drawPicture(p, size);
        return image;
    }
    GraphGeometry geometry(QSize size) const {
        return GraphGeometry(size.width(), size.height(), QtTextMetrics(font).height(), false);
    }

    // Pixels of the colour in columns x0 .. x1 (inclusive) of the upper plot.
    static int count(const QImage& img, const GraphGeometry& g, int x0, int x1, Rgb colour) {
        int n = 0;
        for (int x = x0; x <= x1; ++x)
            for (int y = g.y0; y <= g.y1; ++y)
                if ((img.pixel(x, y) & 0xFFFFFFu) == colour) ++n;
        return n;
    }

    // Channel 0's traces (fuchsia, red) are absent inside both missing stretches and present
    // outside them; channel 1's (purple) runs on through them. xOf: the x of a sample.
    template <class XOf>
    void expectBroken(const QImage& img, const GraphGeometry& g, XOf xOf, int lastSample, const std::string& what) {
        SCOPED_TRACE(what);
        const int pen = 3;
        struct Stretch {
            int first, end;
        };
        for (Stretch s : {Stretch{kGapFirst, kGapEnd}, Stretch{kErrorFirst, std::min(kErrorEnd, lastSample)}}) {
            const int x0 = xOf(s.first) + pen, x1 = xOf(s.end - 1) - pen;
            ASSERT_LT(x0, x1);
            EXPECT_EQ(count(img, g, x0, x1, colour::kFuchsia), 0) << "StO2 across " << s.first;
            EXPECT_EQ(count(img, g, x0, x1, colour::kRed), 0) << "OXHb across " << s.first;
            EXPECT_GT(count(img, g, x0, x1, colour::kPurple), x1 - x0) << "channel 2 goes on at " << s.first;
        }
        // Drawn where the samples are: before the gap and between the stretches.
        for (int i : {kGapFirst - 30, (kGapEnd + kErrorFirst) / 2}) {
            EXPECT_GT(count(img, g, xOf(i) - 1, xOf(i) + 1, colour::kFuchsia), 0) << "StO2 at " << i;
            EXPECT_GT(count(img, g, xOf(i) - 1, xOf(i) + 1, colour::kRed), 0) << "OXHb at " << i;
        }
    }

    QFont font{"DejaVu Sans"};
};

} // namespace

TEST_F(GapPixels, ScrollingViewAndItsPictureBreakTheTrace) {
    for (int ave : {0, 2, 5}) { // stored values, 5 and 11 points: averages skip, never bridge
        c.AveComboBox->setCurrentIndex(ave);
        const QSize box(836, 399);
        const GraphGeometry g = geometry(box);
        const int start = 250;
        const auto xOf = [&](int i) { return g.sampleX(i - start); };
        // An average of up to 11 points reaches 10 samples past the start of a missing stretch.
        const auto xAveraged = [&](int i) { return g.sampleX(i - start) + (i == kGapFirst || i == kErrorFirst ? 2 * 2 * ave : 0); };
        expectBroken(paint(box), g, xAveraged, start + g.visibleCount, "screen, average " + std::to_string(ave));
        (void)xOf;
        const QSize big(1300, 520);
        const GraphGeometry gb = geometry(big);
        const auto xBig = [&](int i) { return gb.sampleX(i - start) + (i == kGapFirst || i == kErrorFirst ? 2 * 2 * ave : 0); };
        expectBroken(picture(big), gb, xBig, start + gb.visibleCount, "picture, average " + std::to_string(ave));
    }
}

TEST_F(GapPixels, WholeViewAndItsPictureDrawNothingOverMissingColumns) {
    view().visibleCount = 398;
    view().wholeView = true;
    view().wholeViewLength = kSamples;
    for (QSize size : {QSize(836, 399), QSize(1300, 520)}) {
        const GraphGeometry g = geometry(size);
        const std::uint32_t span = WholeViewLayout::timeSpan(kSamples, g.plotWidth, record.intervalMs());
        const auto xOf = [&](int i) { return g.x0 + WholeViewLayout::sampleOffset(i, g.plotWidth, record.intervalMs(), span); };
        const QImage img = size == QSize(836, 399) ? paint(size) : picture(size);
        expectBroken(img, g, xOf, kSamples, "whole view " + std::to_string(size.width()));
    }
}

TEST_F(GapPixels, SelectedMissingSampleShowsDashes) {
    struct Case {
        int sample;
        const char* sto2;
        const char* hb;
    };
    const Case cases[] = {
        {kGapFirst - 1, "60", ".10"},
        {kGapFirst, "--", ".--"},      // an empty block, not "0" / ".00"
        {kGapEnd - 1, "--", ".--"},
        {kErrorFirst + 3, "--", ".--"}, // measurement error
        {kErrorEnd, "60", ".10"},
    };
    for (const Case& k : cases) {
        view().selectedSample = k.sample;
        display->panels.UpdateDataPanel();
        EXPECT_EQ(c.Data1Panel->text().toStdString(), k.sto2) << k.sample;
        EXPECT_EQ(c.Data2Panel->text().toStdString(), k.hb) << k.sample;
        // Channel 2 has its values there.
        EXPECT_EQ(c.Data12Panel->text().toStdString(), "25") << k.sample;
        EXPECT_EQ(c.Data22Panel->text().toStdString(), ".20") << k.sample;
    }
}
