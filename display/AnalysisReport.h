#pragma once

#include "analysis/SegmentAnalysis.h"
#include "monitoring/Monitor.h"

#include <QByteArray>
#include <QFont>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace mirava {

class MeasurementRecord;

/// "レポート保存": the record's analysis on A4 pages (PDF, vector drawing). Page 1 holds what a reader
/// needs at a glance: the record, a legend, the whole-record picture with marks, baselines, alarm
/// bands and the chosen segment, each channel's whole-record figures with the time and area below
/// its low limit, the alarm episodes and the occlusion test with its curve marked. Then the segment
/// table of every channel and the list of marks, on further pages as needed: no row is left out.
/// The notes and the page number stand on every page. Shows what the analysis and watching
/// computed; computes nothing itself.
class AnalysisReport {
public:
    struct Content {
        QString fileName;        ///< the measurement file's name (without its folder), may be empty
        QString programVersion;
        QString notes;           ///< subject or patient reference, operator, free text; on every page
        std::vector<analysis::SegmentFigures> segments;
        std::optional<analysis::OcclusionFigures> occlusion;
        /// The segment drawn highlighted in the picture (number 1 upward), 0 for none, and its
        /// channel: the picture's numbered bands are that channel's segments (without a chosen
        /// segment the emphasised channel's).
        int highlightedSegment = 0;
        int highlightedChannel = -1;
        /// What the analysis was given (the low limits, the names of the marks).
        analysis::AnalysisOptions options;
        /// Watching of the record (baselines, limits, alarm episodes); none: not shown.
        const monitoring::Monitor* monitor = nullptr;
    };

    /// The pages as PDF bytes. The record is only read.
    static QByteArray pdf(const MeasurementRecord& record, const Content& content);
    /// Writes the pages to `path` through a temporary file put in place once complete (mode 0600
    /// for a new file). False with the system's reason in `why` when it cannot be written.
    static bool write(const QString& path, const QByteArray& bytes, QString* why = nullptr);

    /// The whole-record picture with the segments of one channel shaded alternately and numbered
    /// (the highlighted segment's channel, else the emphasised one), and with a monitor each
    /// channel's baselines (dashed, in its StO2 colour) and alarm episodes (bands along the time
    /// axis), laid out at width x height scene pixels on the painter (for the report and tests).
    static void drawPicture(QPainter& painter, const MeasurementRecord& record,
                            const std::vector<analysis::SegmentFigures>& segments, int width, int height,
                            int highlightedSegment = 0, int highlightedChannel = -1,
                            const monitoring::Monitor* monitor = nullptr);
    /// Longest notes (characters) the window and --notes take; they are wrapped on the page.
    static constexpr int kMaxNotes = 300;
};

} // namespace mirava
