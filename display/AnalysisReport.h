#pragma once

#include "analysis/SegmentAnalysis.h"

#include <QByteArray>
#include <QFont>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace mirava {

class MeasurementRecord;

/// "レポート保存": one A4 page (PDF, vector drawing) of a record's analysis: the record's facts, the
/// whole-record picture with its segments and event marks, the segment table and the occlusion
/// figures when the test was chosen. Shows what the analysis computed; computes nothing itself.
class AnalysisReport {
public:
    struct Content {
        QString fileName;        ///< the measurement file's name (without its folder), may be empty
        QString programVersion;
        std::vector<analysis::SegmentFigures> segments;
        std::optional<analysis::OcclusionFigures> occlusion;
        /// The segment drawn highlighted in the picture (number 1 upward), 0 for none, and its
        /// channel: the picture's numbered bands are that channel's segments (without a chosen
        /// segment the emphasised channel's).
        int highlightedSegment = 0;
        int highlightedChannel = -1;
    };

    /// The page as PDF bytes. The record is only read.
    static QByteArray pdf(const MeasurementRecord& record, const Content& content);
    /// Writes the page to `path` through a temporary file put in place once complete (mode 0600 for
    /// a new file). False with the system's reason in `why` when it cannot be written.
    static bool write(const QString& path, const QByteArray& bytes, QString* why = nullptr);

    /// The whole-record picture with the segments of one channel shaded alternately and numbered
    /// (the highlighted segment's channel, else the emphasised one), laid out at width x height
    /// scene pixels on the painter (for the report and tests).
    static void drawPicture(QPainter& painter, const MeasurementRecord& record,
                            const std::vector<analysis::SegmentFigures>& segments, int width, int height,
                            int highlightedSegment = 0, int highlightedChannel = -1);
    /// Rows of the segment table the page shows at most; the rest are counted in a note.
    static constexpr int kMaxTableRows = 40;
};

} // namespace mirava
