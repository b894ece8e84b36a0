#pragma once

#include "graph/GraphScene.h"
#include "display/StrokeLayer.h"

#include <memory>

#include <QFont>
#include <QImage>
#include <QGlyphRun>
#include <QLine>
#include <QRect>
#include <QStaticText>
#include <QTimer>
#include <QVector>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class QPainter;
class QPaintDevice;

namespace mirava {

/// Draws a graph scene with a QPainter: the thin pass after the layout, shared by the screen, the
/// whole-record view and printing. Keeps its buffers between paints.
///
/// Lines can go two ways with the same pixels: stroked by QPainter, or written into a stroke layer
/// that is put on the painter at once (see StrokeLayer), which costs far less for the whole-record
/// view and less for the scrolling view. The layer is used when the painter draws on a raster
/// device scaled by a whole device pixel ratio and moved by whole device pixels (no opacity, plain
/// source-over), and the lines are dense enough for it to pay. Texts are drawn by QPainter either
/// way; while lines go to the layer, a text is held back until the layer is drawn, unless a later
/// line touches it, so the order of overlapping things is always the scene's.
class ScenePainter {
public:
    enum class Mode {
        Automatic, ///< the layer when the painter allows it and the lines are dense enough to pay
        Layered,   ///< the layer whenever the painter allows it
        Stroked,   ///< every line stroked by QPainter, in scene order
    };

    /// Device pixels per line below which the layer is used in Automatic mode: the layer costs a
    /// pass over the pixels it covers, QPainter a cost per line and per pixel of its length (a
    /// line counts once more per kLineLengthPerLine device pixels). The scrolling view has about
    /// one line per 120 pixels of an 836 x 399 box, one per 480 device pixels at twice the density,
    /// where QPainter is faster; the whole view's data and marks have several times more lines,
    /// and its marks run across the plot.
    static constexpr int kPixelsPerLineForLayer = 256;
    static constexpr int kLineLengthPerLine = 32;

    explicit ScenePainter(Mode mode = Mode::Automatic) : m_mode(mode) {}
    ~ScenePainter();
    // The release timer calls back into this painter: it stays where it was made.
    ScenePainter(const ScenePainter&) = delete;
    ScenePainter& operator=(const ScenePainter&) = delete;

    /// How long the layer's pixels are kept after the last paint that used them: a paint box's
    /// worth of memory is held only while paints follow each other (a view being scrolled, the live
    /// view's full repaints), not while the window shows a record and waits. Released by a timer of
    /// the painter's thread, so only where that thread runs an event loop.
    static constexpr int kKeepLayerMs = 2000;
    void setKeepLayerMs(int ms) { m_keepLayerMs = ms; }
    /// Bytes of layer pixels held now (for tests and benchmarks).
    qsizetype layerBytes() const { return m_layer.pixelBytes(); }

    void setMode(Mode mode) { m_mode = mode; }
    Mode mode() const { return m_mode; }

    /// Draws the scene's items from first up to (not including) end: a scene drawn in parts, in
    /// order, gives the picture of the whole scene drawn at once.
    void draw(QPainter& painter, const GraphScene& scene, std::size_t first = 0, std::size_t end = SIZE_MAX);

    /// Largest device pixel ratio the layer serves.
    static constexpr int kMaxLayerScale = 4;
    /// The whole scale (1 .. kMaxLayerScale) from scene pixels to device pixels when the painter
    /// draws onto a raster device scaled by it and moved by whole device pixels if at all, with no
    /// opacity and plain source-over; else 0.
    static int layerScale(const QPainter& painter);
    /// True when the layer can be used on the painter.
    static bool layerAllowed(const QPainter& painter) { return layerScale(painter) != 0; }
    /// True when the layer is allowed and the scene's items from first to end are dense enough
    /// for it to pay (Automatic mode).
    static bool layerPays(const QPainter& painter, const GraphScene& scene, std::size_t first, std::size_t end);
    /// Size of a device in its own pixels.
    static QSize devicePixels(const QPaintDevice& device);

    /// Puts the source rectangle of an image (in its own pixels) onto the painter's device pixels
    /// from the device position of the painter's logical point at, unscaled; the painter must be
    /// one that layerAllowed accepts.
    static void blit(QPainter& painter, QPoint at, const QImage& image, const QRect& source);

private:
    struct Text {
        QStaticText text;
        PixelBox ink; ///< pixels the text can cover, drawn at (0, 0)
        /// Its glyphs and their places from (0, 0), when it lays out as one run: repeats of the
        /// text are then drawn together as one run (the whole view's event labels).
        QList<quint32> glyphs;
        QList<QPointF> places;
        QRawFont font;
    };
    struct HeldText {
        const Text* text;
        int x, y;
        QRgb colour;
    };

    void drawStroked(QPainter& painter, const GraphScene& scene, std::size_t first, std::size_t end);
    void drawLayered(QPainter& painter, const GraphScene& scene, std::size_t first, std::size_t end);
    /// Adds a line to the layer, or draws it directly after everything before it.
    void layerLine(QPainter& painter, int x1, int y1, int x2, int y2, int penWidth, QRgb colour);
    /// Draws the layer and then the held texts.
    void flush(QPainter& painter);
    const Text& text(const std::string& utf8);

    Mode m_mode;
    int m_scale = 1;       ///< device pixels per scene pixel while the layer is used
    int m_dx = 0, m_dy = 0; ///< device position of the scene's origin
    QVector<QLine> m_segments;
    /// Laid-out texts by their UTF-8 text: the whole view draws the same "E" for every event mark.
    std::unordered_map<std::string, Text> m_texts;
    QFont m_textFont;
    StrokeLayer m_layer;
    int m_keepLayerMs = kKeepLayerMs;
    std::unique_ptr<QTimer> m_releaseLayer; ///< made at the first layered paint
    std::vector<HeldText> m_held;
    /// Bounds of the held texts, one per run of equal rows (texts on one line merge).
    std::vector<PixelBox> m_heldBands;
    QGlyphRun m_run;
    QList<quint32> m_runGlyphs;
    QList<QPointF> m_runPlaces;
};

} // namespace mirava
