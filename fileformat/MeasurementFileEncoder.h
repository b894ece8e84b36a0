#pragma once

#include "record/MeasurementRecord.h"

#include <cstddef>
#include <cstdint>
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

    /// Receives a block of the text and its offset from the start of the text. Called from any of
    /// the formatting threads, from several at the same time and in no particular order; every byte
    /// of the text is handed over once. Returns false when the block could not be written.
    using PlacedSink = std::function<bool(std::uint64_t offset, std::string_view block)>;

    /// Most threads `encodeAt` formats on.
    static constexpr int kMaxEncodeThreads = 16;

    /// Writes the whole file of `rec` to `sink` like `encode`, but on `threads` threads (the calling
    /// one included, at most kMaxEncodeThreads) that each format stretches of lines and hand them to
    /// the sink themselves, at their offsets, in blocks of one stretch (a few hundred kilobytes).
    /// `afterBlock` runs on the calling thread once for every block any thread handed over, between
    /// the calling thread's own steps (a hand-over wakes it when it waits). Returns false when
    /// the sink refused a block; the other threads then stop after the block they are at. An
    /// exception of the sink on any thread is passed on to the caller once all threads stopped.
    static bool encodeAt(const MeasurementRecord& rec, const PlacedSink& sink,
                         const std::function<void()>& afterBlock = {}, int threads = 2);

    /// The five header lines of `rec` (S/N and settings, START, END, channel labels, column names).
    static std::string headerLines(const MeasurementRecord& rec);
};

} // namespace mirava
