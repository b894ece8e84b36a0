#pragma once

#include "graph/GraphLayout.h"
#include "graph/ViewState.h"
#include "graph/WholeViewSummary.h"

#include <cstdint>

namespace mirava {

/// The painting layout of the whole-record view: the record as it was when the view was entered
/// (its whole-view length) compressed into the plot width, with time lines in round steps. Frame,
/// scales, titles and motion plot are those of the scrolling view. Samples that share a pixel
/// column are reduced to the column's first, lowest, highest and last point, so the drawing costs
/// at most four points per column whatever the record length; the lowest and highest come from
/// block summaries, so a paint reads only the samples at the columns' edges.
class WholeViewLayout {
public:
    explicit WholeViewLayout(const TextMetrics& metrics) : m_layout(metrics) {}

    /// The whole-record view into out (cleared first). Reads the view's frozen whole-view length and
    /// the visible sample count last stored by the scrolling view (for the time-line step).
    /// summary: kept by the caller between paints of the same record, extended here as the record
    /// grows.
    void layout(const MeasurementRecord& record, const ViewState& view, const GraphOptions& options, int width,
                int height, WholeViewSummary& summary, GraphScene& out) const {
        layoutData(record, view, options, width, height, summary, out);
        addMarks(record, view, options, width, height, out);
    }
    /// The view without its event marks (frame, labels, time lines, traces) into out (cleared
    /// first): what depends on the samples, kept as a picture by the view.
    void layoutData(const MeasurementRecord& record, const ViewState& view, const GraphOptions& options,
                    int width, int height, WholeViewSummary& summary, GraphScene& out) const;
    /// The event marks, appended to out: they are drawn last, over everything else.
    void addMarks(const MeasurementRecord& record, const ViewState& view, const GraphOptions& options, int width,
                  int height, GraphScene& out) const;

    /// Time span in whole seconds that the plot covers: the whole-view length of samples, or the
    /// plot width in samples when the record is shorter, so a short record keeps about one pixel
    /// per sample. Rounded up, so that every sample lies inside the frame.
    static std::uint32_t timeSpan(int wholeViewLength, int plotWidth, int intervalMs);
    /// x offset from the left frame of sample i: i x plotWidth x interval / span, in exact integer
    /// arithmetic.
    static int sampleOffset(std::int64_t i, int plotWidth, int intervalMs, std::uint32_t span);

private:
    GraphLayout m_layout;
};

} // namespace mirava
