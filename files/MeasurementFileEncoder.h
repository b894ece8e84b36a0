#pragma once

#include "record/MeasurementRecord.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace mirava {

/// Turns a measurement record into the text of a measurement file: five header lines and one data
/// line per sequence number, every line ended by CR LF, numbers byte-identical to the printf formats
/// of the file format. The text is built in one large buffer and handed out in big blocks; nothing is
/// allocated per line.
class MeasurementFileEncoder {
public:
    /// Receives the text in order, in blocks of about kBlockSize bytes. Returns false when the block
    /// could not be written; encoding then stops.
    using BlockSink = std::function<bool(std::string_view block)>;

    /// Text handed to the sink at a time, bytes.
    static constexpr std::size_t kBlockSize = std::size_t{1} << 20;

    /// Writes the whole file of `rec` to `sink`. The record must already be finished for saving
    /// (sequence numbers renumbered, end times recomputed); it is only read. `afterBlock`, when set,
    /// runs after each block so that a long record does not freeze the user interface. Returns false
    /// when the sink refused a block.
    static bool encode(const MeasurementRecord& rec, const BlockSink& sink,
                       const std::function<void()>& afterBlock = {});

    /// The five header lines of `rec` (S/N and settings, START, END, channel labels, column names).
    static std::string headerLines(const MeasurementRecord& rec);
};

} // namespace mirava
