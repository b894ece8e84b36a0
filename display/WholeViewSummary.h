#pragma once

#include "record/MeasurementRecord.h"

#include <array>
#include <cstdint>
#include <memory>

namespace mirava {

/// A sample quantity the whole-record view can draw.
enum class TraceQuantity { StO2, OXHb, DXHb, TOHb, Raw20, Raw30, AccX, AccY, AccZ, GyrX, GyrY, GyrZ };
inline constexpr int kTraceQuantityCount = 12;

/// Lowest and highest value of some samples of one quantity, in stored units, with not-a-number
/// counted as +infinity: every scale of the graph draws both at the top of its plot, so the pair
/// still gives the column's top and bottom pixel.
struct ValueRange {
    float low = 0.0f;
    float high = 0.0f;
};

/// Summaries of fixed blocks of samples (lowest and highest value per block, per channel and
/// quantity) that let the whole-record view find the extremes of a pixel column without reading
/// every sample of it. Allocated once at the buffers' full size; blocks are summarized on first
/// use and as the record grows, and all are forgotten when the record's generation changes (a
/// reset or a load). Owned by the whole-record view; touched from one thread only.
class WholeViewSummary {
public:
    /// Samples per summarized block.
    static constexpr int kBlockSize = 16;
    static constexpr int kBlocksPerChannel = kBufferCapacity / kBlockSize;

    WholeViewSummary();

    /// Value of a quantity of one sample as the summary orders it (not-a-number as +infinity; raw
    /// readings as floats, which hold them exactly).
    static float key(const SampleRecord& s, TraceQuantity q);

    /// Extremes of quantity q over samples first .. last - 1 of channel ch, 0 <= first < last <=
    /// the channel's sample count. Summarizes the blocks it needs that are not yet summarized.
    ValueRange range(const MeasurementRecord& record, int ch, TraceQuantity q, int first, int last);

private:
    void follow(const MeasurementRecord& record, int ch);
    void extend(const MeasurementRecord& record, int ch, TraceQuantity q, int blocks);
    ValueRange* blocks(int ch, TraceQuantity q) {
        return m_blocks.get() +
               (static_cast<std::size_t>(ch) * kTraceQuantityCount + static_cast<std::size_t>(q)) *
                   kBlocksPerChannel;
    }

    std::unique_ptr<ValueRange[]> m_blocks; ///< [channel][quantity][block]
    /// Summarized blocks per channel and quantity, all from the start of the buffer.
    std::array<std::array<int, kTraceQuantityCount>, kMaxChannels> m_done{};
    std::uint64_t m_generation = 0;
    bool m_known = false; ///< m_generation has been taken from a record
};

} // namespace mirava
