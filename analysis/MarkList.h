#pragma once

#include "analysis/SegmentAnalysis.h"

#include <string>
#include <vector>

namespace mirava::analysis {

/// One event mark of the record as the report lists it.
struct MarkLine {
    double seconds = 0.0; ///< its line in the measurement file x the sampling interval
    std::int64_t line = 0;
    int channel = -1;     ///< -1: a user mark (of the record); 0, 1: a sensor's own mark
    std::string name;     ///< the label, else "S1#n" / "S2#n" as the analysis names it
    std::string source;   ///< "key", "button", "remote" for a named user mark, "sensor", or "" when unknown
    double durationSeconds = 0.0; ///< a user mark's length (0: an instant)
};

/// Every mark of the record in file order: the user marks (on the lines the measurement file and
/// the events file give them) and each channel's sensor marks; marks without a line are left out.
std::vector<MarkLine> markList(const MeasurementRecord& record, const AnalysisOptions& options = {});

} // namespace mirava::analysis
