// The live graph scrolls the pixels the window keeps and paints only the new strips: after every step
// of each sequence (arrivals, scroll-back and return, resizes, choices, events, not-a-number values,
// a covered box, a grab between an arrival and its paint) what the window shows of the box must
// equal a full paint of the same view.
#include "DisplayFixture.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QPixmap>
#include <QWindow>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace mirava;

namespace {

class IncrementalGraph;

struct Step {
    std::string what;
    std::function<void(IncrementalGraph&)> act;
    /// What the step's change tells the display afterwards: samples arrived, or a choice, mark or
    /// view changed (a repaint), or nothing (the step did).
    enum class Then { Repaint, Arrival, Nothing } then = Then::Repaint;
};

struct Sequence {
    std::string name;
    std::vector<Step> steps;
    int leastIncremental = 1; ///< paints that must have drawn only strips
};

// Values that wander over the scales, with a not-a-number now and then when asked.
SampleRecord wavy(int i, int ch, bool gaps) {
    SampleRecord s{};
    const double t = i * 0.37 + ch * 1.3;
    s.StO2 = static_cast<float>(0.55 + 0.3 * std::sin(t) + 0.01 * std::sin(i * 7.1));
    s.OXHb = static_cast<float>(0.1 + 0.12 * std::cos(t * 0.7));
    s.DXHb = static_cast<float>(0.05 + 0.05 * std::sin(t * 1.9));
    s.TOHb = s.OXHb + s.DXHb;
    s.AccX = static_cast<float>(std::sin(t * 2.0));
    s.AccY = static_cast<float>(std::cos(t * 1.5));
    s.AccZ = static_cast<float>(0.3 * std::sin(t * 0.3));
    s.GyrX = s.AccX * 40.0f;
    s.GyrY = s.AccY * 40.0f;
    s.GyrZ = s.AccZ * 40.0f;
    s.batt = 3.0f;
    s.Raw20 = static_cast<std::uint16_t>(32000 + 25000 * std::sin(t * 0.9));
    s.Raw30 = static_cast<std::uint16_t>(30000 + 34000 * std::cos(t * 0.6));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    if (gaps && i % 53 == 17) s.StO2 = nan;
    if (gaps && i % 71 == 5) s.OXHb = s.TOHb = nan;
    return s;
}

class IncrementalGraph : public test::DisplayFixture, public ::testing::WithParamInterface<Sequence> {
public:
    void append(int n, std::initializer_list<int> channels = {0, 1}) {
        for (int ch : channels)
            test::fill(record, ch, n, [this, ch](int i) { return withMissing(wavy(i, ch, gaps), i, ch); });
    }
    /// Missing samples when asked: stretches of empty blocks (as a file's gaps load), of samples
    /// marked with a measurement error, and lone valid samples between missing ones.
    SampleRecord withMissing(SampleRecord s, int i, int ch) const {
        if (!missing) return s;
        const int k = (i + 11 * ch) % 97;
        if ((k >= 10 && k < 16) || k == 40 || k == 42 || k == 70) return SampleRecord{};
        if ((k >= 25 && k < 29) || k == 60 || k == 62) s.flags |= flag::kMeasureError | flag::kNG1;
        return s;
    }
    bool missing = false;
    /// What the decoder reports after a notification's samples are stored.
    void arrived() {
        for (int ch = 0; ch < record.channelCount; ++ch)
            display->sampleArrived(ch, true);
    }
    /// The window's own paint events, as the event loop delivers them.
    void paintPending() { QCoreApplication::processEvents(); }
    /// A part of the window covers the box's left end (Qt cannot scroll a covered box).
    void cover(bool on) {
        c.MsgPanel->setGeometry(c.PaintBox1->x() + 100, c.PaintBox1->y() + 50, 177, 57);
        c.MsgPanel->setAutoFillBackground(true);
        c.MsgPanel->raise();
        c.MsgPanel->setVisible(on);
    }
    void panelAside() { c.MsgPanel->move(c.PaintBox1->x() + c.PaintBox1->width() + 20, 0); }
    void userMark() { record.markUserEvent(); }
    void namedMark(const char* label) {
        record.markUserEvent();
        addEventNote(record, {record.recordLength, label, EventSource::Key, 0});
    }
    void sensorMark(int ch) {
        MeasurementRecord::addEventMark(record.sensorEvents[static_cast<std::size_t>(ch)],
                                        record.sampleCount[static_cast<std::size_t>(ch)]);
    }
    void choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        if (box == c.DataComboBox) display->options.DataComboBoxChange();
    }
    QComboBox* ave() { return c.AveComboBox; }
    QComboBox* amp() { return c.AmpComboBox; }
    QComboBox* data() { return c.DataComboBox; }
    QComboBox* sensor() { return c.SensorComboBox; }
    void otherChannel() { display->options.CHselButtonClick(); }
    void resize(int w, int h) { c.PaintBox1->resize(w, h); }
    void grab() { (void)c.PaintBox1->grab(); }
    void lookBack(int pixels) {
        display->navigation.PaintBox1MouseDown(Qt::LeftButton, 400, 100);
        display->navigation.PaintBox1MouseMove(Qt::LeftButton, 400 + pixels, 100);
        display->navigation.PaintBox1MouseUp(Qt::LeftButton, 400 + pixels, 100);
    }
    void backToLive() { c.ScrollBar1->setValue(c.ScrollBar1->maximum()); }
    void font(int pixels) {
        QFont f = c.PaintBox1->font();
        f.setPixelSize(pixels);
        c.PaintBox1->setFont(f);
    }
    /// Values beyond every scale: StO2 far below the plot and infinite, haemoglobin beyond both ends.
    void offScale(int n) {
        test::fill(record, 0, n, [](int i) {
            SampleRecord s = wavy(i, 0, false);
            const float inf = std::numeric_limits<float>::infinity();
            s.StO2 = i % 5 == 0 ? -40.0f : i % 5 == 1 ? inf : i % 5 == 2 ? -inf : s.StO2;
            s.OXHb = s.TOHb = i % 3 == 0 ? 1.0e30f : i % 3 == 1 ? -1.0e30f : s.OXHb;
            return s;
        });
        test::fill(record, 1, n, [this](int i) { return wavy(i, 1, gaps); });
    }
    void sensorCheck() { record.sensorCheck = true; }
    bool gaps = true;

protected:
    void SetUp() override {
        live = true;
        record.channelCount = 2;
        QFont f("DejaVu Sans");
        f.setPixelSize(11);
        c.PaintBox1->setFont(f);
        display->panels.SetDataPanel();
        // Shown, below the other controls (which the fixture leaves at the top left), so that Qt
        // keeps the box's pixels in the window's backing store and can scroll them.
        window.resize(1200, 900);
        c.PaintBox1->move(0, 200);
        c.UploadPanel->hide(); // shown only during a readout
        window.show();
        for (int i = 0; i < 100 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i)
            QCoreApplication::processEvents();
        ASSERT_TRUE(window.windowHandle() && window.windowHandle()->isExposed());
        paintPending();
    }

    // What the window shows of the box: its pixels in the window's backing store.
    QImage shown() {
        paintPending();
        auto* image = dynamic_cast<QImage*>(window.backingStore()->paintDevice());
        if (!image) return {};
        const qreal ratio = image->devicePixelRatio();
        const QRect box(c.PaintBox1->mapTo(&window, QPoint(0, 0)) * ratio, c.PaintBox1->size() * ratio);
        QImage pixels = image->copy(box).convertToFormat(QImage::Format_RGB32);
        pixels.setDevicePixelRatio(ratio);
        return pixels;
    }

    /// Pixels of the box that a visible sibling covers, blanked (what the window shows there is the
    /// sibling's).
    void blankCovered(QImage& image) {
        if (!c.MsgPanel->isVisible()) return;
        QPainter p(&image);
        p.fillRect(c.MsgPanel->geometry().translated(-c.PaintBox1->pos()), Qt::black);
    }

    // The same view in full: at one device pixel per pixel drawn on a fresh canvas, as a picture or
    // a print draws it; at other densities, where a fresh canvas renders texts a little differently
    // from the window, the box repainted in full on the window itself (so each step is checked from
    // a full picture there, not from the scrolled ones before it).
    QImage reference() {
        if (c.PaintBox1->devicePixelRatio() == 1.0) return fullPaint();
        c.PaintBox1->repaint();
        return shown();
    }

    // The same view drawn in full on a fresh canvas.
    QImage fullPaint() {
        // In the window's device pixels (QT_SCALE_FACTOR=2 runs these tests at twice the density).
        const qreal ratio = c.PaintBox1->devicePixelRatio();
        QImage image(c.PaintBox1->size() * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        QPainter p(&image);
        p.setFont(c.PaintBox1->font());
        display->drawPicture(p, image.size());
        return image;
    }
};

// Where two pictures of one size differ, for the failure message.
std::string difference(const QImage& a, const QImage& b) {
    QRect box;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                box |= QRect(x, y, 1, 1);
                ++count;
            }
    return std::to_string(count) + " pixels differ within x " + std::to_string(box.left()) + ".." +
           std::to_string(box.right()) + ", y " + std::to_string(box.top()) + ".." + std::to_string(box.bottom());
}

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.name; }

Step appendBoth(int n) {
    return {"append " + std::to_string(n), [n](IncrementalGraph& t) { t.append(n); }, Step::Then::Arrival};
}
Step appendOne(int ch, int n) {
    return {"append " + std::to_string(n) + " to channel " + std::to_string(ch),
            [ch, n](IncrementalGraph& t) { t.append(n, {ch}); }, Step::Then::Arrival};
}
// Something happens between an arrival and the paint it asked for.
Step beforeThePaint(std::string what, std::function<void(IncrementalGraph&)> f) {
    return {std::move(what),
            [f = std::move(f)](IncrementalGraph& t) {
                t.append(1);
                t.arrived();
                f(t);
            },
            Step::Then::Nothing};
}
Step act(std::string what, std::function<void(IncrementalGraph&)> f) {
    return {std::move(what), std::move(f)};
}
Step arrival(std::string what, std::function<void(IncrementalGraph&)> f) {
    return {std::move(what), std::move(f), Step::Then::Arrival};
}
// Appends one sample at a time, count times: the live view's own rhythm.
std::vector<Step> ticks(int count, int perTick = 1) {
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i)
        steps.push_back(appendBoth(perTick));
    return steps;
}
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Sequence> kSequences = {
    {"FillingThenScrolling", ticks(5) + std::vector<Step>{appendBoth(380)} + ticks(30) + ticks(4, 3) + ticks(2, 17)},
    {"ChannelsOutOfStep",
     {appendBoth(500), appendOne(0, 1), appendOne(1, 1), appendOne(0, 2), appendOne(0, 1), appendOne(1, 3),
      appendOne(1, 1), appendOne(0, 5), appendOne(1, 5)},
     4},
    {"OneChannelFallsSilent", std::vector<Step>{appendBoth(450)} + std::vector<Step>{appendOne(0, 1), appendOne(0, 1),
                                                                                       appendOne(0, 4), appendOne(0, 30)}},
    {"MovingAverageLengths",
     std::vector<Step>{act("11 points", [](IncrementalGraph& t) { t.choose(t.ave(), 5); }), appendBoth(420)} +
         ticks(6) + std::vector<Step>{act("3 points", [](IncrementalGraph& t) { t.choose(t.ave(), 1); })} + ticks(6) +
         std::vector<Step>{act("7 points", [](IncrementalGraph& t) { t.choose(t.ave(), 3); })} + ticks(3, 2)},
    {"MotionPlotAndEventMarks",
     std::vector<Step>{act("acceleration", [](IncrementalGraph& t) { t.choose(t.sensor(), 1); }), appendBoth(410),
                       act("user mark", [](IncrementalGraph& t) { t.userMark(); }), appendBoth(1), appendBoth(1),
                       act("sensor mark", [](IncrementalGraph& t) { t.sensorMark(0); }), appendBoth(1),
                       act("other channel's mark", [](IncrementalGraph& t) { t.sensorMark(1); }), appendBoth(2)} +
         ticks(12) +
         std::vector<Step>{act("angular rate", [](IncrementalGraph& t) { t.choose(t.sensor(), 2); }),
                           act("marks in a row",
                               [](IncrementalGraph& t) {
                                   t.userMark();
                                   t.append(1);
                                   t.userMark();
                               })} +
         ticks(20)},
    // Labels reach past the strips: they scroll along, are shortened when the next mark comes and
    // leave the view with their mark.
    {"NamedEventMarks",
     std::vector<Step>{appendBoth(410),
                       act("named mark", [](IncrementalGraph& t) { t.namedMark("カフ加圧 (right arm, 200 mmHg)"); }),
                       appendBoth(1), appendBoth(1),
                       act("named mark, a mark soon after",
                           [](IncrementalGraph& t) {
                               t.namedMark("drug A 1 mg in 10 ml saline");
                               t.append(6);
                               t.userMark();
                           })} +
         ticks(12) +
         std::vector<Step>{act("named near a time line", [](IncrementalGraph& t) { t.namedMark("運動開始"); })} +
         ticks(70, 6)},
    {"ScrollBackAndReturn",
     std::vector<Step>{appendBoth(900), appendBoth(1),
                       act("look back", [](IncrementalGraph& t) { t.lookBack(120); })} +
         ticks(3) + std::vector<Step>{act("back to live", [](IncrementalGraph& t) { t.backToLive(); })} + ticks(5)},
    {"Resizes",
     std::vector<Step>{appendBoth(700)} + ticks(2) +
         std::vector<Step>{act("narrower", [](IncrementalGraph& t) { t.resize(640, 360); })} + ticks(3) +
         std::vector<Step>{act("wider", [](IncrementalGraph& t) { t.resize(1100, 480); })} + ticks(3) +
         std::vector<Step>{act("tiny", [](IncrementalGraph& t) { t.resize(60, 50); }), appendBoth(1),
                           act("back", [](IncrementalGraph& t) { t.resize(836, 399); })} +
         ticks(3)},
    {"ChoicesAndChannel",
     std::vector<Step>{appendBoth(600)} + ticks(2) +
         std::vector<Step>{act("amplifier x4", [](IncrementalGraph& t) { t.choose(t.amp(), 4); })} + ticks(2) +
         std::vector<Step>{act("DXHb", [](IncrementalGraph& t) { t.choose(t.data(), 1); })} + ticks(2) +
         std::vector<Step>{act("channel 2", [](IncrementalGraph& t) { t.otherChannel(); })} + ticks(2) +
         std::vector<Step>{act("larger font", [](IncrementalGraph& t) { t.font(14); })} + ticks(2)},
    {"ValuesOffTheScales",
     std::vector<Step>{arrival("off the scales", [](IncrementalGraph& t) { t.offScale(420); })} +
         std::vector<Step>{arrival("more", [](IncrementalGraph& t) { t.offScale(1); }),
                           arrival("more", [](IncrementalGraph& t) { t.offScale(3); }),
                           arrival("more", [](IncrementalGraph& t) { t.offScale(1); }),
                           act("5-point average", [](IncrementalGraph& t) { t.choose(t.ave(), 2); }),
                           arrival("more", [](IncrementalGraph& t) { t.offScale(2); }),
                           arrival("more", [](IncrementalGraph& t) { t.offScale(1); })}},
    {"SensorCheckMode",
     std::vector<Step>{act("sensor check", [](IncrementalGraph& t) { t.sensorCheck(); }), appendBoth(300)} +
         ticks(4) + std::vector<Step>{appendBoth(150)} + ticks(4, 2) +
         std::vector<Step>{act("channel 2", [](IncrementalGraph& t) { t.otherChannel(); })} + ticks(3)},
    // Hundreds of scrolls in a row.
    {"LongRun", std::vector<Step>{appendBoth(500)} + ticks(70, 7) + ticks(40), 100},
    {"NoGapsAndBigSteps",
     std::vector<Step>{act("no gaps", [](IncrementalGraph& t) { t.gaps = false; }), appendBoth(10), appendBoth(200),
                       appendBoth(187)} +
         ticks(3, 150) + ticks(3, 199) + ticks(3)},
    {"SeveralArrivalsBeforeAPaint",
     std::vector<Step>{appendBoth(450)} + ticks(2) +
         std::vector<Step>{beforeThePaint("another arrival",
                                          [](IncrementalGraph& t) {
                                              t.append(1);
                                              t.arrived();
                                          }),
                           beforeThePaint("three more, one channel ahead",
                                          [](IncrementalGraph& t) {
                                              t.append(2);
                                              t.arrived();
                                              t.append(1, {1});
                                              t.arrived();
                                          }),
                           beforeThePaint("a grab of the box", [](IncrementalGraph& t) { t.grab(); }),
                           beforeThePaint("a grab after more samples",
                                          [](IncrementalGraph& t) {
                                              t.append(1);
                                              t.grab();
                                          })} +
         ticks(3),
     3},
    // The message panel, which the latest sample's error or low battery shows and hides at the
    // paint, stands aside: CoveredBox covers the box.
    {"MissingSamples",
     std::vector<Step>{act("missing samples",
                           [](IncrementalGraph& t) {
                               t.missing = true;
                               t.panelAside();
                           }),
                       appendBoth(420)} +
         ticks(40) + ticks(6, 3) + std::vector<Step>{appendOne(0, 7), appendOne(1, 2), appendOne(0, 1)} +
         std::vector<Step>{act("5 points", [](IncrementalGraph& t) { t.choose(t.ave(), 2); })} + ticks(30) +
         std::vector<Step>{act("acceleration", [](IncrementalGraph& t) { t.choose(t.sensor(), 1); })} + ticks(30, 2),
     60},
    {"CoveredBox",
     std::vector<Step>{appendBoth(450)} + ticks(2) +
         std::vector<Step>{act("covered", [](IncrementalGraph& t) { t.cover(true); })} + ticks(3) +
         std::vector<Step>{act("covered: 5 points", [](IncrementalGraph& t) { t.choose(t.ave(), 2); }),
                           act("covered: look back", [](IncrementalGraph& t) { t.lookBack(60); }),
                           act("covered: back to live", [](IncrementalGraph& t) { t.backToLive(); })} +
         ticks(2) +
         std::vector<Step>{act("uncovered", [](IncrementalGraph& t) { t.cover(false); })} + ticks(3)},
};

TEST_P(IncrementalGraph, EqualsAFullPaintAfterEveryStep) {
    const Sequence& s = GetParam();
    for (std::size_t i = 0; i < s.steps.size(); ++i) {
        s.steps[i].act(*this);
        if (s.steps[i].then == Step::Then::Arrival)
            arrived();
        else if (s.steps[i].then == Step::Then::Repaint)
            display->repaint(); // as the handlers of the choices, the marks and the navigation do
        QImage screen = shown();
        QImage full = reference();
        blankCovered(screen);
        blankCovered(full);
        ASSERT_EQ(screen.size(), full.size());
        ASSERT_TRUE(screen == full) << "step " << i << ": " << s.steps[i].what << ": " << difference(screen, full);
    }
    EXPECT_GE(display->graph.incrementalPaints(), s.leastIncremental) << "the box's pixels were never scrolled";
}

// Without scrolling, every arrival repaints the whole box: the same pictures, no strip paints.
TEST_F(IncrementalGraph, SwitchedOffPaintsInFull) {
    display->graph.setIncremental(false);
    append(450);
    arrived();
    for (int i = 0; i < 4; ++i) {
        append(1);
        arrived();
        ASSERT_TRUE(shown() == reference()) << "tick " << i;
    }
    EXPECT_EQ(display->graph.incrementalPaints(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sequences, IncrementalGraph, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return info.param.name; });

} // namespace
