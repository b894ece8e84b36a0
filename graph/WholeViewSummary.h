#pragma once

#include "record/MeasurementRecord.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace mirava {

/// A sample quantity the whole-record view can draw.
enum class TraceQuantity { StO2, OXHb, DXHb, TOHb, Raw20, Raw30, AccX, AccY, AccZ, GyrX, GyrY, GyrZ };
inline constexpr int kTraceQuantityCount = 12;

/// Lowest and highest value of some samples of one quantity, in stored units, with not-a-number
/// counted as +infinity: every scale of the graph draws both at the top of its plot, so the pair
/// still gives the column's top and bottom pixel. Missing samples (WholeViewSummary::present) are
/// left out; samples that are all missing give an empty range (low above high).
/// Trivial, so the summary's block array is allocated without being touched: its pages become
/// resident only as blocks are summarized (a record never shown whole costs nothing).
struct ValueRange {
    float low;
    float high;

    bool empty() const { return low > high; }
};
static_assert(std::is_trivial_v<ValueRange>);

/// Which samples share a pixel column: sample i lies at offset i x n / d from the left frame.
struct ColumnMap {
    std::int64_t n = 0; ///< plot width x interval
    std::int64_t d = 1; ///< 1000 x span, never 0

    int offset(int i) const { return static_cast<int>(i * n / d); }
    /// First sample beyond the column at offset x: the least i with i x n >= (x + 1) x d.
    int nextColumn(int x) const {
        if (n == 0) return std::numeric_limits<int>::max();
        const std::int64_t i = ((x + 1) * d + n - 1) / n;
        return static_cast<int>(std::min<std::int64_t>(i, std::numeric_limits<int>::max()));
    }
    friend bool operator==(const ColumnMap&, const ColumnMap&) = default;
};

/// One pixel column of a trace: the values (as WholeViewSummary::key orders them) of its first
/// and last sample and its extremes over the samples that are not missing.
struct ColumnValues {
    int offset = 0; ///< x offset of the column from the left frame
    float first = 0.0f;
    float last = 0.0f;
    ValueRange range{};  ///< empty when every sample of the column is missing
    bool firstMissing = false; ///< the column's first sample is missing (first is not a value)
    bool lastMissing = false;  ///< the column's last sample is missing (last is not a value)
};

/// Summaries of fixed blocks of samples (lowest and highest value per block, per channel and
/// quantity) that let the whole-record view find the extremes of a pixel column without reading
/// every sample of it. Allocated once at the buffers' full size; blocks are summarized on first
/// use and as the record grows, and all are forgotten when the record's generation changes (a
/// reset or a load). Owned by the whole-record view; touched from one thread only.
class WholeViewSummary {
public:
    /// Samples per summarized block.
    static constexpr int kBlockSize = 64;
    static constexpr int kBlocksPerChannel = kBufferCapacity / kBlockSize;

    WholeViewSummary();

    /// Value of a quantity of one sample as the summary orders it (not-a-number as +infinity; raw
    /// readings as floats, which hold them exactly).
    static float key(const SampleRecord& s, TraceQuantity q);
    /// Whether a sample has a value of quantity q to draw: saturation and haemoglobin are missing
    /// in an empty block and in a sample marked with a measurement error (isMissingSample), motion
    /// only in an empty block; raw readings are always there.
    static bool present(const SampleRecord& s, TraceQuantity q);

    /// Extremes of quantity q over samples first .. last - 1 of channel ch, 0 <= first < last <=
    /// the channel's sample count. Summarizes the blocks it needs that are not yet summarized.
    ValueRange range(const MeasurementRecord& record, int ch, TraceQuantity q, int first, int last);

    /// Samples 0 .. count - 1 of quantity q of channel ch, reduced to their pixel columns, 0 < count
    /// <= the channel's sample count. The result is kept: the repaints of a whole view whose span
    /// and samples stayed the same read no sample.
    const std::vector<ColumnValues>& columns(const MeasurementRecord& record, int ch, TraceQuantity q, int count,
                                             const ColumnMap& map);

private:
    struct Columns {
        int count = 0; ///< 0: nothing kept
        ColumnMap map;
        std::vector<ColumnValues> values;
    };

    void follow(const MeasurementRecord& record, int ch);
    void extend(const MeasurementRecord& record, int ch, TraceQuantity q, int blocks);
    ValueRange* blocks(int ch, TraceQuantity q) {
        return m_blocks.get() +
               (static_cast<std::size_t>(ch) * kTraceQuantityCount + static_cast<std::size_t>(q)) *
                   kBlocksPerChannel;
    }

    std::unique_ptr<ValueRange[]> m_blocks; ///< [channel][quantity][block]
    std::array<std::array<Columns, kTraceQuantityCount>, kMaxChannels> m_columns;
    /// Summarized blocks per channel and quantity, all from the start of the buffer.
    std::array<std::array<int, kTraceQuantityCount>, kMaxChannels> m_done{};
    std::uint64_t m_generation = 0;
    bool m_known = false; ///< m_generation has been taken from a record
};

} // namespace mirava
