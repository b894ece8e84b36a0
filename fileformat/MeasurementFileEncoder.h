#pragma once

#include "record/MeasurementRecord.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace mirava {

/// Turns a measurement record into the text of a measurement file: five header lines and one data
/// line per sequence number, every line ended by CR LF, numbers byte-identical to the printf formats
/// of the file format. The text is built in large buffers and handed out in big blocks; nothing is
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
    /// The data lines are formatted in stretches of a few thousand lines on `threads` threads (1 or
    /// 2), always handed to the sink in order from the calling thread; the text does not depend on it.
    static bool encode(const MeasurementRecord& rec, const BlockSink& sink,
                       const std::function<void()>& afterBlock = {}, int threads = 2);

    /// The five header lines of `rec` (S/N and settings, START, END, channel labels, column names).
    static std::string headerLines(const MeasurementRecord& rec);
};

} // namespace mirava
