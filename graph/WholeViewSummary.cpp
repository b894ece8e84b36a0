/*
 * Reduces a trace to its pixel columns, with the first and last sample of each and the extremes
 * over the whole column. A request first checks that what is kept still belongs to the record,
 * then returns the kept columns or rebuilds them, taking wide columns from block extremes and
 * reading single samples only at the edges. Blocks are summarized on demand from the start of a
 * buffer without gaps, so one number per channel and quantity tells which of them hold values.
 */
#include "graph/WholeViewSummary.h"

#include "record/MissingSample.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirava {

namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// A NaN compares false with everything, so std::min and std::max would pass over it here; as
// infinity it counts as the highest value.
float ordered(float v) { return std::isnan(v) ? kInfinity : v; }

// Calls f with an accessor of the quantity, so the loops over samples are specialised per field.
template <class F>
decltype(auto) withField(TraceQuantity q, F&& f) {
    using Q = TraceQuantity;
    const auto field = [&f](float SampleRecord::*m) {
        return f([m](const SampleRecord& s) { return ordered(s.*m); });
    };
    switch (q) {
    case Q::StO2: return field(&SampleRecord::StO2);
    case Q::OXHb: return field(&SampleRecord::OXHb);
    case Q::DXHb: return field(&SampleRecord::DXHb);
    case Q::TOHb: return field(&SampleRecord::TOHb);
    case Q::Raw20: return f([](const SampleRecord& s) { return static_cast<float>(s.Raw20); });
    case Q::Raw30: return f([](const SampleRecord& s) { return static_cast<float>(s.Raw30); });
    case Q::AccX: return field(&SampleRecord::AccX);
    case Q::AccY: return field(&SampleRecord::AccY);
    case Q::AccZ: return field(&SampleRecord::AccZ);
    case Q::GyrX: return field(&SampleRecord::GyrX);
    case Q::GyrY: return field(&SampleRecord::GyrY);
    case Q::GyrZ: break;
    }
    return field(&SampleRecord::GyrZ);
}

// Widens r by samples first to last - 1. r must start with low at +infinity and high at -infinity,
// or hold earlier extremes; it stays as it was when all samples are missing.
template <class Get>
void include(ValueRange& r, const SampleRecord* s, int first, int last, TraceQuantity q, Get get) {
    for (int i = first; i < last; ++i) {
        if (!WholeViewSummary::present(s[i], q)) continue;
        const float v = get(s[i]);
        r.low = std::min(r.low, v);
        r.high = std::max(r.high, v);
    }
}

} // namespace

// The blocks start uninitialised, so entries at or beyond m_done must not be read.
WholeViewSummary::WholeViewSummary()
    : m_blocks(std::make_unique_for_overwrite<ValueRange[]>(static_cast<std::size_t>(kMaxChannels) *
                                                            kTraceQuantityCount * kBlocksPerChannel)) {}

float WholeViewSummary::key(const SampleRecord& s, TraceQuantity q) {
    return withField(q, [&s](auto get) { return get(s); });
}

bool WholeViewSummary::present(const SampleRecord& s, TraceQuantity q) {
    using Q = TraceQuantity;
    switch (q) {
    case Q::StO2:
    case Q::OXHb:
    case Q::DXHb:
    case Q::TOHb:
        return !isMissingSample(s);
    case Q::Raw20:
    case Q::Raw30:
        return true;
    case Q::AccX:
    case Q::AccY:
    case Q::AccZ:
    case Q::GyrX:
    case Q::GyrY:
    case Q::GyrZ:
        break;
    }
    return !isMissingMotion(s);
}

// Drops whatever no longer matches the record, so it must run before kept data is used. 200
// samples hold 3 whole blocks, so 4 summarized ones mean the channel was refilled.
void WholeViewSummary::follow(const MeasurementRecord& record, int ch) {
    if (!m_known || record.generation != m_generation) {
        for (auto& c : m_done)
            c.fill(0);
        for (auto& channel : m_columns)
            for (Columns& c : channel)
                c.count = 0;
        m_generation = record.generation;
        m_known = true;
    }
    // Buffers only grow between resets; a channel that holds fewer samples than were summarized
    // was refilled without one, so nothing of it can be trusted.
    auto& done = m_done[static_cast<std::size_t>(ch)];
    const int whole = record.sampleCount[static_cast<std::size_t>(ch)] / kBlockSize;
    if (*std::max_element(done.begin(), done.end()) > whole) {
        done.fill(0);
        for (Columns& c : m_columns[static_cast<std::size_t>(ch)])
            c.count = 0;
    }
    // Kept columns of more samples than the channel holds now are stale for the same reason.
    for (Columns& c : m_columns[static_cast<std::size_t>(ch)])
        if (c.count > record.sampleCount[static_cast<std::size_t>(ch)]) c.count = 0;
}

// Only full blocks come here, and samples appended later do not alter them, so each is computed
// once until a reset.
void WholeViewSummary::extend(const MeasurementRecord& record, int ch, TraceQuantity q, int blocksNeeded) {
    int& done = m_done[static_cast<std::size_t>(ch)][static_cast<std::size_t>(q)];
    if (done >= blocksNeeded) return;
    const SampleRecord* s = record.buffer(ch);
    ValueRange* out = blocks(ch, q);
    withField(q, [&](auto get) {
        for (int b = done; b < blocksNeeded; ++b) {
            ValueRange r{kInfinity, -kInfinity};
            include(r, s, b * kBlockSize, (b + 1) * kBlockSize, q, get);
            out[b] = r;
        }
    });
    done = blocksNeeded;
}

ValueRange WholeViewSummary::range(const MeasurementRecord& record, int ch, TraceQuantity q, int first, int last) {
    follow(record, ch);
    const SampleRecord* s = record.buffer(ch);
    ValueRange r{kInfinity, -kInfinity};
    // Samples 100 to 299 round inwards to blocks 2 and 3 (128 to 255), leaving 100 to 127 and 256
    // to 299 to be read singly.
    const int blockFirst = (first + kBlockSize - 1) / kBlockSize;
    const int blockLast = last / kBlockSize;
    // Samples 10 to 99 contain no whole block: both bounds become 1.
    if (blockFirst >= blockLast) {
        withField(q, [&](auto get) { include(r, s, first, last, q, get); });
        return r;
    }
    extend(record, ch, q, blockLast);
    withField(q, [&](auto get) {
        include(r, s, first, blockFirst * kBlockSize, q, get);
        include(r, s, blockLast * kBlockSize, last, q, get);
    });
    const ValueRange* b = blocks(ch, q);
    // A block of missing samples only holds low +infinity and high -infinity, which leave r
    // unchanged.
    for (int k = blockFirst; k < blockLast; ++k) {
        r.low = std::min(r.low, b[k].low);
        r.high = std::max(r.high, b[k].high);
    }
    return r;
}

// The returned reference points into the summary, and a later call for the same channel and
// quantity can refill it.
const std::vector<ColumnValues>& WholeViewSummary::columns(const MeasurementRecord& record, int ch, TraceQuantity q,
                                                          int count, const ColumnMap& map) {
    follow(record, ch);
    Columns& kept = m_columns[static_cast<std::size_t>(ch)][static_cast<std::size_t>(q)];
    if (kept.count == count && kept.map == map) return kept.values;
    kept.values.clear();
    const SampleRecord* s = record.buffer(ch);
    for (int a = 0; a < count;) {
        ColumnValues c;
        c.offset = map.offset(a);
        // nextColumn gives a sample beyond a, so the loop advances; count cuts off the last
        // column. With n 500000 and d 2000000, a full column takes four samples.
        const int b = std::min(count, map.nextColumn(c.offset));
        c.firstMissing = !present(s[a], q);
        c.lastMissing = !present(s[b - 1], q);
        c.first = key(s[a], q);
        c.last = key(s[b - 1], q);
        // One or two samples are already read as first and last, so their extremes need no search.
        if (b - a > 2) {
            c.range = range(record, ch, q, a, b);
        } else {
            c.range = ValueRange{kInfinity, -kInfinity};
            for (const auto& [missing, v] : {std::pair{c.firstMissing, c.first}, {c.lastMissing, c.last}})
                if (!missing) c.range = {std::min(c.range.low, v), std::max(c.range.high, v)};
        }
        kept.values.push_back(c);
        a = b;
    }
    kept.count = count;
    kept.map = map;
    return kept.values;
}

} // namespace mirava
