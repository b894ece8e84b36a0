// The whole-record view as painted (pixel columns summarized) against the same picture with
// every trace drawn through every sample: the two images must be identical.
#include "DisplayFixture.h"
#include "graph/GraphGeometry.h"
#include "display/QtTextMetrics.h"
#include "display/ScenePainter.h"
#include "graph/WholeViewLayout.h"
#include "record/IndexTables.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

using namespace mirava;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Steep steps and one-sample spikes, with not-a-number runs and single not-a-numbers.
SampleRecord steep(int i, int ch) {
    SampleRecord s{};
    const int k = i + 101 * ch;
    const float wave = static_cast<float>((k * 7919) % 1000) / 1000.0f;
    s.StO2 = k % 2000 < 300 ? kNaN : (k / 700) % 2 ? 0.95f : 0.05f + 0.02f * wave;
    s.OXHb = k % 16 == 7 ? kNaN : -0.15f + 0.5f * wave;
    s.DXHb = (k / 50) % 2 ? 0.25f : -0.05f;
    s.TOHb = s.OXHb + s.DXHb;
    s.AccX = k % 333 == 0 ? kNaN : 2.5f * (wave - 0.5f);
    s.AccY = (k / 4000) % 2 ? 0.9f : -0.9f;
    s.AccZ = -1.0f;
    s.batt = 3.0f;
    return s;
}

class WholeViewPixels : public test::DisplayFixture {
protected:
    void SetUp() override {
        c.AmpComboBox->setCurrentIndex(2);    // x1
        c.SensorComboBox->setCurrentIndex(1); // acceleration
        display->panels.SetDataPanel();
        view().visibleCount = 398;
        view().wholeView = true;
    }

    void grow(int n) {
        for (int ch = 0; ch < 2; ++ch)
            test::fill(record, ch, n, [ch](int i) { return steep(i, ch); });
        view().wholeViewLength = record.recordLength;
    }

    QImage painted() {
        QImage image(836, 399, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setFont(font);
        display->graph.PaintBox1Paint(p, image.size());
        return image;
    }

    // The scene just painted, with each trace replaced by a polyline through all its samples.
    QImage everySample() {
        const GraphScene& drawn = display->wholeView.scene();
        QImage probe(1, 1, QImage::Format_RGB32);
        QPainter fontOfPaint(&probe);
        fontOfPaint.setFont(font);
        const QtTextMetrics metrics(fontOfPaint.font());
        const GraphGeometry g = GraphLayout(metrics).geometry(record, display->graph.options(), 836, 399);
        const int ms = record.intervalMs();
        const int length = view().wholeViewLength;
        const std::uint32_t span = WholeViewLayout::timeSpan(length, g.plotWidth, ms);
        const double range = kAccRangeG[static_cast<std::size_t>(record.accRangeIndex)];
        struct Trace {
            int ch;
            std::function<int(const SampleRecord&)> y;
        };
        std::vector<Trace> traces;
        for (int ch = 0; ch < 2; ++ch) {
            traces.push_back({ch, [&](const SampleRecord& s) { return g.sto2Y(s.StO2); }});
            traces.push_back({ch, [&](const SampleRecord& s) { return g.hbY(s.OXHb, 1.0); }});
        }
        traces.push_back({record.emphasised, [&](const SampleRecord& s) { return g.motionY(s.AccX, range); }});
        traces.push_back({record.emphasised, [&](const SampleRecord& s) { return g.motionY(s.AccY, range); }});
        traces.push_back({record.emphasised, [&](const SampleRecord& s) { return g.motionY(s.AccZ, range); }});

        GraphScene full;
        std::size_t t = 0;
        for (const SceneItem& item : drawn.items) {
            if (item.kind != SceneItem::Kind::Polyline) {
                full.items.push_back(item);
                continue;
            }
            EXPECT_LT(t, traces.size());
            if (t >= traces.size()) break;
            const Trace& trace = traces[t++];
            full.beginPolyline(item.colour, item.penWidth);
            const int n = std::min(length, record.sampleCount[static_cast<std::size_t>(trace.ch)]);
            for (int i = 0; i < n; ++i)
                full.point(g.x0 + WholeViewLayout::sampleOffset(i, g.plotWidth, ms, span),
                           trace.y(record.buffer(trace.ch)[i]));
        }
        EXPECT_EQ(t, traces.size());

        QImage image(836, 399, QImage::Format_RGB32);
        image.fill(Qt::white); // the paint box is white before each paint
        QPainter p(&image);
        p.setFont(font);
        ScenePainter(ScenePainter::Mode::Stroked).draw(p, full);
        return image;
    }

    QFont font{"DejaVu Sans"};
};

} // namespace

TEST_F(WholeViewPixels, SummarizedPictureEqualsEverySamplePicture) {
    // Lengths on and off the summary's blocks; the record grows between paints.
    for (int more : {1000, 15'017, 1, 64, 120'000}) {
        grow(more);
        SCOPED_TRACE(record.recordLength);
        const QImage image = painted();
        EXPECT_TRUE(image == everySample());
    }
}

TEST_F(WholeViewPixels, NewMeasurementIsNotDrawnFromTheOldSummary) {
    grow(50'000);
    painted();
    record.resetForRealMode({});
    for (int ch = 0; ch < 2; ++ch)
        test::fill(record, ch, 60'000, [ch](int i) { return steep(i + 999, 1 - ch); });
    view().wholeViewLength = record.recordLength;
    const QImage image = painted();
    EXPECT_TRUE(image == everySample());
}

TEST_F(WholeViewPixels, EventMarksOverTheTracesAsEveryMarkDrawnInTurn) {
    grow(40'000);
    // Full lists: runs of marks on one pixel column and on neighbouring ones, and marks entered
    // after the view was entered, which land right of the plot and beyond the paint box.
    for (int k = 0; k < kEventListSize; ++k) {
        const int e = k < 300 ? 1000 + k : k < 900 ? 5000 + 50 * k : 40'000 + 30 * (k - 900);
        MeasurementRecord::addEventMark(record.userEvents, e);
        MeasurementRecord::addEventMark(record.sensorEvents[0], e / 2);
    }
    const QImage image = painted();
    EXPECT_TRUE(image == everySample());
}

TEST_F(WholeViewPixels, KeptPictureStandsOnlyForAnUnchangedView) {
    grow(30'000);
    const QImage first = painted();
    EXPECT_TRUE(first == everySample());
    // Unchanged: the kept picture is put back, and it is the same picture.
    const int kept = display->wholeView.keptPicturePaints();
    const int drawn = display->wholeView.dataPictureDraws();
    EXPECT_TRUE(painted() == first);
    EXPECT_EQ(display->wholeView.keptPicturePaints(), kept + 1);
    // Each change is drawn anew; the marks go over the kept data picture. Changes: a new event
    // mark, another scale, samples beyond the frozen length (not drawn), a longer whole view,
    // another emphasised channel (its sensor marks), a mark of that channel.
    struct Change {
        std::function<void()> make;
        bool newData;
    };
    const Change changes[] = {
        {[&] { MeasurementRecord::addEventMark(record.userEvents, 12'345); }, false},
        {[&] { c.AmpComboBox->setCurrentIndex(3); }, true},
        {[&] { test::fill(record, 0, 500, [](int i) { return steep(i, 0); }); }, false},
        {[&] { view().wholeViewLength = record.recordLength; }, true},
        {[&] { MeasurementRecord::addEventMark(record.sensorEvents[1], 20'000); }, false},
        {[&] { record.emphasised = 1; }, true},
        {[&] { MeasurementRecord::addEventMark(record.sensorEvents[1], 100); }, false},
    };
    for (const Change& change : changes) {
        const int before = display->wholeView.dataPictureDraws();
        change.make();
        const QImage image = painted();
        EXPECT_TRUE(image == everySample());
        EXPECT_EQ(display->wholeView.dataPictureDraws(), before + (change.newData ? 1 : 0));
    }
    EXPECT_GT(display->wholeView.dataPictureDraws(), drawn);
}

TEST_F(WholeViewPixels, PicturesOnAHighDensityScreenEqualTheSceneDrawnThere) {
    grow(20'000);
    for (int k = 0; k < 40; ++k)
        MeasurementRecord::addEventMark(record.userEvents, 300 * k + 7);
    // At twice the pixels: through the kept pictures (a first paint, a paint after a new mark, an
    // unchanged paint), against the scene each paint laid out stroked by QPainter item by item, and
    // against the scene drawn by the view for another painter (an exported picture).
    const auto white = [] {
        QImage image(836 * 2, 399 * 2, QImage::Format_RGB32);
        image.setDevicePixelRatio(2);
        image.fill(Qt::white);
        return image;
    };
    const auto check = [&] {
        QImage viaPictures = white();
        {
            QPainter p(&viaPictures);
            p.setFont(font);
            display->graph.PaintBox1Paint(p, QSize(836, 399));
        }
        QImage stroked = white();
        {
            QPainter p(&stroked);
            p.setFont(font);
            ScenePainter(ScenePainter::Mode::Stroked).draw(p, display->wholeView.scene());
        }
        QImage exported = white();
        {
            QPainter p(&exported);
            p.setFont(font);
            display->wholeView.paintScene(p, QSize(836, 399));
        }
        EXPECT_TRUE(viaPictures == stroked);
        EXPECT_TRUE(viaPictures == exported);
    };
    const int drawn = display->wholeView.dataPictureDraws();
    check();
    MeasurementRecord::addEventMark(record.userEvents, 19'000);
    check();
    const int kept = display->wholeView.keptPicturePaints();
    check();
    EXPECT_EQ(display->wholeView.dataPictureDraws(), drawn + 1);
    EXPECT_EQ(display->wholeView.keptPicturePaints(), kept + 1);
}
