// Scenes drawn through the stroke layer against the same scenes stroked by QPainter item by item:
// the pictures must be identical, whatever the lines' offsets, pen widths, positions and overlaps,
// and whatever the order of lines and texts.
#include "display/ScenePainter.h"

#include <QImage>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <gtest/gtest.h>

#include <random>

using namespace mirava;

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 200;

// The scene drawn in a mode on a picture of kWidth x kHeight that holds something already, as the
// paint box holds its background; the painter may be moved first.
QImage drawn(const GraphScene& scene, ScenePainter::Mode mode, QPointF origin = {}, int ratio = 1) {
    QImage image(kWidth * ratio, kHeight * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(40, 40, 100, 60, QColor(200, 220, 240));
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    p.setFont(font);
    p.translate(origin);
    ScenePainter painter(mode);
    painter.draw(p, scene);
    // A second paint of the same scene with the same painter reuses its layer and shapes.
    painter.draw(p, scene);
    return image;
}

::testing::AssertionResult samePicture(const GraphScene& scene, QPointF origin = {}, int ratio = 1) {
    const QImage stroked = drawn(scene, ScenePainter::Mode::Stroked, origin, ratio);
    const QImage layered = drawn(scene, ScenePainter::Mode::Layered, origin, ratio);
    if (stroked == layered) return ::testing::AssertionSuccess();
    int differing = 0;
    QPoint firstAt;
    for (int y = 0; y < stroked.height(); ++y)
        for (int x = 0; x < stroked.width(); ++x)
            if (stroked.pixel(x, y) != layered.pixel(x, y) && differing++ == 0) firstAt = QPoint(x, y);
    return ::testing::AssertionFailure() << differing << " pixels differ, the first at (" << firstAt.x() << ", "
                                         << firstAt.y() << ")";
}

} // namespace

// The scenes below are drawn at one and at two device pixels per scene pixel (a high-density
// screen), where the layer works in device pixels.
class ScenePainterTest : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(PixelRatio, ScenePainterTest, ::testing::Values(1, 2));

TEST(ScenePainterLayer, ServesWholeScalesOfRasterDevices) {
    struct Case {
        qreal ratio;
        QPointF moved;
        qreal opacity;
        int scale;
    };
    const Case cases[] = {{1, {}, 1, 1},      {2, {}, 1, 2},          {3, {-4, 2}, 1, 3}, {1.5, {}, 1, 0},
                          {2, {0.25, 0}, 1, 0}, {1, {0.5, 0}, 1, 0}, {2, {}, 0.5, 0}};
    for (const Case& c : cases) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.setDevicePixelRatio(c.ratio);
        QPainter p(&image);
        p.translate(c.moved);
        p.setOpacity(c.opacity);
        EXPECT_EQ(ScenePainter::layerScale(p), c.scale) << c.ratio << " " << c.moved.x() << " " << c.opacity;
    }
}

TEST_P(ScenePainterTest, LinesOfEveryOffsetAndWidthCoverQPaintersPixels) {
    // Every offset up to 12 pixels each way, for the pen widths the graph uses and a wider one.
    for (int width : {1, 2, 3}) {
        SCOPED_TRACE(width);
        GraphScene scene;
        const Rgb colours[] = {colour::kRed, colour::kBlue, colour::kTeal};
        int k = 0;
        for (int dy = -12; dy <= 12; ++dy)
            for (int dx = -12; dx <= 12; ++dx, ++k) {
                const int x = 20 + (k % 17) * 15;
                const int y = 20 + (k / 17) % 11 * 15;
                scene.line(x, y, x + dx, y + dy, colours[k % 3], width);
            }
        EXPECT_TRUE(samePicture(scene, {}, GetParam()));
    }
}

TEST_P(ScenePainterTest, PolylinesAtRandomOverlapInSceneOrder) {
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1), step(-40, 40), steep(-190, 190);
    GraphScene scene;
    const Rgb colours[] = {colour::kFuchsia, colour::kRed, colour::kGreen, colour::kBlue};
    for (int trace = 0; trace < 12; ++trace) {
        scene.beginPolyline(colours[trace % 4], trace % 3 == 2 ? 1 : 2);
        int px = x(random), py = y(random);
        scene.point(px, py);
        for (int i = 0; i < 60; ++i) {
            // Mostly short hops, some vertical strokes of a column, some long steep ones; lines that
            // leave the picture are clipped by QPainter.
            px += i % 4 == 0 ? 0 : step(random) / 8;
            py += i % 7 == 0 ? steep(random) : step(random);
            scene.point(px, py);
        }
    }
    EXPECT_TRUE(samePicture(scene, {}, GetParam()));
    // The same with the painter moved by whole pixels (the layer follows), and by a fraction (the
    // layer is not used, or at twice the pixels, moved by whole device pixels).
    EXPECT_TRUE(samePicture(scene, QPointF(-7, 13), GetParam()));
    EXPECT_TRUE(samePicture(scene, QPointF(0.5, 0.25), GetParam()));
}

TEST_P(ScenePainterTest, TextsAndLinesKeepTheirOrderWhereTheyMeet) {
    // Event marks on neighbouring and equal columns with their labels below, the pattern of the
    // whole-record view; then lines that run through labels drawn before them, and labels over
    // lines drawn before them.
    GraphScene scene;
    scene.text(5, 2, colour::kBlack, "STO2[%]");
    for (int k = 0; k < 60; ++k) {
        const int x = 30 + k / 2 + (k % 5 == 0 ? 40 : 0);
        scene.line(x, 15, x, 120, colour::kTeal);
        scene.line(x, 140, x, 190, colour::kTeal);
        scene.text(x - 3, 121, colour::kTeal, "E");
    }
    scene.line(20, 125, 280, 130, colour::kRed, 2); // across the labels
    scene.text(150, 60, colour::kBlue, "0:01:30");
    scene.line(148, 50, 200, 75, colour::kGreen, 2); // across a label held back
    for (int y = 72; y < 86; y += 3)
        scene.line(140, y, 230, y, colour::kBlack, 2);
    scene.text(149, 72, colour::kRed, "12:00:00"); // over lines already in the layer
    EXPECT_TRUE(samePicture(scene, {}, GetParam()));
}

TEST(ScenePainterLayer, ShapesAreKeptByOffset) {
    GraphScene scene;
    for (int x = 10; x < 290; x += 2)
        scene.line(x, 20, x + 1, 60, colour::kRed, 2);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    StrokeLayer layer;
    layer.begin(image.size());
    const std::vector<PixelBox> none;
    for (const SceneItem& item : scene.items)
        EXPECT_EQ(layer.add(item.a.x, item.a.y, item.b.x, item.b.y, item.penWidth, 0xFF0000, none),
                  StrokeLayer::Added::Yes);
    EXPECT_EQ(layer.keptShapes(), 1u);
    EXPECT_EQ(layer.add(-1, 20, 0, 60, 2, 0xFF0000, none), StrokeLayer::Added::Outside);
    EXPECT_EQ(layer.add(100, 20, 100, 60, 2, 0xFF0000, {PixelBox{95, 59, 105, 69}}), StrokeLayer::Added::Blocked);
    layer.flush(p);
}

namespace {
void waitMs(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
} // namespace

// The layer's pixels (a paint box's worth) are given back once paints stop for a while, and a paint
// after that makes them again and draws the same picture; paints that follow each other keep them.
TEST(ScenePainterLayer, PixelsAreGivenBackWhilePaintsPauseAndThePictureStaysTheSame) {
    GraphScene scene;
    scene.beginPolyline(colour::kRed, 2);
    for (int i = 0; i < 150; ++i)
        scene.point(2 * i, 100 + (i * 37) % 90 - 45);
    scene.line(10, 10, 290, 10, colour::kTeal);
    const auto paint = [&scene](ScenePainter& painter) {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        painter.draw(p, scene);
        return image;
    };
    ScenePainter painter(ScenePainter::Mode::Layered);
    painter.setKeepLayerMs(50);
    const QImage first = paint(painter);
    EXPECT_GE(painter.layerBytes(), qsizetype{kWidth} * kHeight * 4);

    // Paints closer together than the wait keep the layer.
    for (int i = 0; i < 4; ++i) {
        waitMs(20);
        EXPECT_EQ(paint(painter), first);
        EXPECT_GT(painter.layerBytes(), 0) << i;
    }
    waitMs(200);
    EXPECT_EQ(painter.layerBytes(), 0);
    EXPECT_EQ(paint(painter), first);
    EXPECT_GT(painter.layerBytes(), 0);
}
