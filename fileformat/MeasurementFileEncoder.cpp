#include "fileformat/MeasurementFileEncoder.h"

#include "fileformat/FixedFormat.h"
#include "record/IndexTables.h"
#include "record/MissingSample.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace mirava {

namespace {

// Room one data line may take: TIME and SEQ plus, per channel, 11 numbers of the widest kind and
// the texts between them.
constexpr std::size_t kMaxLineChars = 64 + kMaxChannels * (11 * kMaxFixedChars + 16);

constexpr std::string_view kColumnNames = ",BATT[V],EVENT,ERROR,OXHb[mM],DXHb[mM],TOHb[mM],Sto2[%]"
                                          ",AccX[G],AccY[G],AccZ[G],GyrX[deg/s],GyrY[deg/s],GyrZ[deg/s]";

int headerChannels(const MeasurementRecord& rec) {
    return std::clamp(rec.channelCount, 1, kMaxChannels);
}

char* put(char* p, std::string_view s) {
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    return p + s.size();
}

// printf("%*d"): blanks in front up to the width.
char* putIntWidth(char* p, int v, int width) {
    char tmp[24];
    const auto len = static_cast<int>(formatInt(tmp, v) - tmp);
    for (int i = len; i < width; ++i)
        *p++ = ' ';
    return put(p, {tmp, static_cast<std::size_t>(len)});
}

// A serial number as one field of the 7-bit ASCII file: every character outside printable ASCII
// (one UTF-8 sequence, a control character such as CR or LF) and every comma becomes one "?", so
// the field can neither split nor add a line.
void appendAscii(std::string& out, const std::string& text) {
    int rest = 0; // continuation bytes still due to the current UTF-8 sequence
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) == 0x80 && rest > 0) {
            --rest;
            continue;
        }
        rest = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        out += b >= 0x20 && b < 0x7F && c != ',' ? c : '?';
    }
}

void appendDateTime(std::string& out, std::string_view label, DateTime t) {
    const DateTimeParts d = decodeDateTime(t);
    char buf[64];
    char* p = put(buf, label);
    p = putIntWidth(p, d.year, 4);
    *p++ = '/';
    p = formatInt(p, d.month, 2);
    *p++ = '/';
    p = formatInt(p, d.day, 2);
    *p++ = ' ';
    p = formatInt(p, d.hour, 2);
    *p++ = ':';
    p = formatInt(p, d.minute, 2);
    *p++ = ':';
    p = formatInt(p, d.second, 2);
    out.append(buf, p);
}

void appendDateLine(std::string& out, const MeasurementRecord& rec, std::string_view label,
                    const std::array<DateTime, kMaxChannels>& times) {
    appendDateTime(out, label, times[0]);
    if (headerChannels(rec) == 2) {
        out += ",,,,,,,,,,,,,,,";
        appendDateTime(out, label, times[1]);
    }
    out += "\r\n";
}

// The sequence numbers that carry an event mark of a list, ascending. An entry names a sample of
// the channel; entries at or beyond its sample count name nothing.
std::vector<std::int32_t> markedSequences(const EventList& list, const MeasurementRecord& rec, int ch) {
    std::vector<std::int32_t> seqs;
    const std::span<const SampleRecord> samples = rec.samples(ch);
    for (const std::int32_t e : list) {
        if (e == -1) break;
        if (e >= 0 && static_cast<std::size_t>(e) < samples.size())
            seqs.push_back(samples[static_cast<std::size_t>(e)].seq);
    }
    std::sort(seqs.begin(), seqs.end());
    return seqs;
}

// The lines of the user event marks: channel 0's marked samples, and in a time-indexed record the
// moments past channel 0's samples where the other channel goes on.
std::vector<std::int32_t> userEventLines(const MeasurementRecord& rec) {
    std::vector<std::int32_t> seqs;
    for (const std::int32_t e : rec.userEvents) {
        if (e == -1) break;
        const std::int64_t line = rec.userEventLine(e);
        if (line >= 0) seqs.push_back(static_cast<std::int32_t>(line));
    }
    std::sort(seqs.begin(), seqs.end());
    return seqs;
}

// Whether a sorted list of sequence numbers holds k; `pos` only moves forward since k only grows.
bool marked(const std::vector<std::int32_t>& seqs, std::size_t& pos, std::int64_t k) {
    while (pos < seqs.size() && seqs[pos] < k)
        ++pos;
    return pos < seqs.size() && seqs[pos] == k;
}

char* putSample(char* p, const SampleRecord& s, std::string_view event) {
    *p++ = ',';
    p = formatFixedAs<3, 1>(p, s.batt);
    *p++ = ',';
    p = put(p, event);
    *p++ = ',';
    if ((s.flags & flag::kMeasureError) != 0) *p++ = 'E';
    *p++ = ',';
    p = formatFixedAs<7, 4>(p, s.OXHb);
    *p++ = ',';
    p = formatFixedAs<7, 4>(p, s.DXHb);
    *p++ = ',';
    p = formatFixedAs<7, 4>(p, s.TOHb);
    *p++ = ',';
    // The percentage is the float product, as the expression on the float field gives it.
    p = formatFixedAs<6, 2>(p, s.StO2 * 100.0f);
    for (const float a : {s.AccX, s.AccY, s.AccZ}) {
        *p++ = ',';
        p = formatFixedAs<7, 3>(p, a);
    }
    for (const float g : {s.GyrX, s.GyrY, s.GyrZ}) {
        *p++ = ',';
        p = formatFixedAs<7, 1>(p, g);
    }
    return p;
}

} // namespace

std::string MeasurementFileEncoder::headerLines(const MeasurementRecord& rec) {
    const int channels = headerChannels(rec);
    std::string out;
    out.reserve(1024);
    // A thickness read from a file may be any double, hundreds of digits wide.
    char buf[64 + kMaxFixedDoubleChars];

    out += "S/N,";
    appendAscii(out, rec.serialNumber[0]);
    char* p = put(buf, ",RATE,");
    p = formatInt(p, rec.intervalMs());
    p = put(p, ",TH,");
    p = formatFixed(p, rec.thickness[0], 4, 1);
    p = put(p, ",RANGE,");
    p = formatInt(p,
                  kAccRangeG[static_cast<std::size_t>(std::clamp(rec.accRangeIndex, 0, kAccRangeCount - 1))]);
    *p++ = ',';
    p = formatInt(
        p, kGyrRangeDps[static_cast<std::size_t>(std::clamp(rec.gyrRangeIndex, 0, kGyrRangeCount - 1))]);
    out.append(buf, p);
    if (channels == 2) {
        out += ",,,,,,,S/N,";
        appendAscii(out, rec.serialNumber[1]);
        p = put(buf, ",TH,");
        p = formatFixed(p, rec.thickness[1], 4, 1);
        out.append(buf, p);
    }
    out += "\r\n";

    appendDateLine(out, rec, "START ", rec.startTime);
    appendDateLine(out, rec, "END   ", rec.endTime);

    out += channels == 2 ? ",,CH1,,,,,,,,,,,,,CH2\r\n" : ",,CH1\r\n";

    out += "TIME,SEQ";
    for (int ch = 0; ch < channels; ++ch)
        out += kColumnNames;
    out += "\r\n";
    return out;
}

namespace {

// What formatting any stretch of data lines needs: the channels' samples and the sequence numbers
// that carry event marks.
struct LineSource {
    const MeasurementRecord& rec;
    int channels;
    std::int64_t interval;
    std::array<std::span<const SampleRecord>, kMaxChannels> samples;
    std::array<std::vector<std::int32_t>, kMaxChannels> s1Seqs;
    std::array<std::vector<std::int32_t>, kMaxChannels> s2Seqs;
};

// Where the formatting of the line of sequence number k stands in each list.
struct Cursors {
    std::array<std::size_t, kMaxChannels> sample{};
    std::array<std::size_t, kMaxChannels> s1{};
    std::array<std::size_t, kMaxChannels> s2{};
};

// The cursors of a reading from k = 0 as they stand when line k is formatted. With sequence numbers
// that never fall (as a record finished for saving has them) each is the first entry not below k.
Cursors cursorsAt(const LineSource& src, std::int64_t k) {
    Cursors c;
    for (std::size_t ch = 0; ch < kMaxChannels; ++ch) {
        const auto& samples = src.samples[ch];
        c.sample[ch] =
            static_cast<std::size_t>(std::partition_point(samples.begin(), samples.end(),
                                                          [k](const SampleRecord& s) { return s.seq < k; }) -
                                     samples.begin());
        c.s1[ch] = static_cast<std::size_t>(
            std::lower_bound(src.s1Seqs[ch].begin(), src.s1Seqs[ch].end(), k) - src.s1Seqs[ch].begin());
        c.s2[ch] = static_cast<std::size_t>(
            std::lower_bound(src.s2Seqs[ch].begin(), src.s2Seqs[ch].end(), k) - src.s2Seqs[ch].begin());
    }
    return c;
}

// The data lines of sequence numbers [from, to) at out; returns their end.
char* formatLines(const LineSource& src, Cursors& cur, std::int64_t from, std::int64_t to, char* p) {
    for (std::int64_t k = from; k < to; ++k) {
        const std::int64_t s = k * src.interval / 1000;
        const std::int64_t hours = s / 3600;
        if (hours < 100 && k < 100'000'000) {
            // Pairs of digits by table, the sequence number eight digits at once.
            auto pair = [&p](std::int64_t v) {
                std::memcpy(p, &detail::kDigitPairs[static_cast<std::size_t>(v) * 2], 2);
                p += 2;
            };
            pair(hours);
            *p++ = ':';
            pair(s % 3600 / 60);
            *p++ = ':';
            pair(s % 60);
            *p++ = ',';
            const auto seq = static_cast<std::uint32_t>(k);
            const int log10Guess = (std::bit_width(seq | 1) * 1233) >> 12; // floor(log10) or one above
            const int digits =
                seq < 10 ? 1
                         : log10Guess + 1 -
                               (seq < detail::kPow10Full[static_cast<std::size_t>(log10Guess)] ? 1 : 0);
            std::uint64_t text = detail::eightDigitsText(seq) >> (8 * (8 - digits));
            if constexpr (std::endian::native == std::endian::big) text = __builtin_bswap64(text);
            std::memcpy(p, &text, sizeof text);
            p += digits;
        } else {
            p = formatInt(p, hours, 2);
            *p++ = ':';
            p = formatInt(p, s % 3600 / 60, 2);
            *p++ = ':';
            p = formatInt(p, s % 60, 2);
            *p++ = ',';
            p = formatInt(p, k);
        }

        for (int ch = 0; ch < src.channels; ++ch) {
            const auto c = static_cast<std::size_t>(ch);
            const auto samples = src.samples[c];
            std::size_t& i = cur.sample[c];
            while (i < samples.size() && samples[i].seq < k)
                ++i;
            std::string_view event;
            if (marked(src.s1Seqs[c], cur.s1[c], k))
                event = "S1";
            else if (marked(src.s2Seqs[c], cur.s2[c], k))
                event = "S2";
            // A repeated counter gives two samples one sequence number; the first of them is written.
            // A moment without a sample (a lost packet, the empty block that stands for it) has empty
            // fields, and keeps a mark made at that moment.
            if (i >= samples.size() || samples[i].seq > k || isEmptyBlock(samples[i])) {
                if (event.empty()) {
                    p = put(p, ",,,,,,,,,,,,,");
                } else {
                    p = put(p, ",,");
                    p = put(p, event);
                    p = put(p, ",,,,,,,,,,,");
                }
                continue;
            }
            p = putSample(p, samples[i], event);
        }
        *p++ = '\r';
        *p++ = '\n';
    }
    return p;
}

// Lines formatted at a time: a few hundred kilobytes, so both threads keep the disk fed.
constexpr std::int64_t kChunkLines = 4096;
// Chunks formatted ahead of the one being written.
constexpr int kChunksAhead = 4;
// Stretches a thread of encodeAt may hold formatted before it hands them over.
constexpr std::size_t kBuffersPerThread = 3;

// Room for the text of one stretch.
constexpr std::size_t kChunkCapacity = static_cast<std::size_t>(kChunkLines) * kMaxLineChars;

struct Chunk {
    std::unique_ptr<char[]> text;
    std::size_t size = 0;
    bool ready = false;
};

// The data lines of a record: what formatting them needs, how many there are and whether the
// sequence numbers rise (then any stretch can start from cursors found by binary search).
struct Lines {
    LineSource src;
    std::int64_t count = 0;
    bool rising = true;

    int chunks() const { return static_cast<int>((count + kChunkLines - 1) / kChunkLines); }
};

Lines planLines(const MeasurementRecord& rec) {
    Lines plan{{rec, headerChannels(rec), rec.intervalMs(), {}, {}, {}}};
    LineSource& src = plan.src;
    // K: the largest sequence number among the last samples of the channels that hold samples.
    std::int64_t last = -1;
    for (int ch = 0; ch < src.channels; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        src.samples[c] = rec.samples(ch);
        const auto samples = src.samples[c];
        if (!samples.empty()) last = std::max<std::int64_t>(last, samples.back().seq);
        plan.rising = plan.rising &&
                      std::is_sorted(samples.begin(), samples.end(),
                                     [](const SampleRecord& a, const SampleRecord& b) { return a.seq < b.seq; });
        src.s2Seqs[c] = markedSequences(rec.sensorEvents[c], rec, ch);
    }
    src.s1Seqs[0] = userEventLines(rec);
    plan.count = last + 1;
    return plan;
}

} // namespace

bool MeasurementFileEncoder::encode(const MeasurementRecord& rec, const BlockSink& sink,
                                    const std::function<void()>& afterBlock, int threads) {
    Lines plan = planLines(rec);
    const LineSource& src = plan.src;
    const bool rising = plan.rising;

    auto give = [&](std::string_view text) {
        // Big stretches go out in blocks of kBlockSize.
        while (!text.empty()) {
            const std::string_view block = text.substr(0, kBlockSize);
            if (!sink(block)) return false;
            if (afterBlock) afterBlock();
            text.remove_prefix(block.size());
        }
        return true;
    };
    if (!give(headerLines(rec))) return false;

    const std::int64_t lines = plan.count;
    const int chunks = plan.chunks();
    std::array<Chunk, kChunksAhead> ring;
    auto textOf = [&](int c) -> Chunk& {
        Chunk& chunk = ring[static_cast<std::size_t>(c % kChunksAhead)];
        if (!chunk.text) chunk.text = std::make_unique_for_overwrite<char[]>(kChunkCapacity);
        return chunk;
    };
    auto format = [&](int c, Cursors& cur) {
        Chunk& chunk = ring[static_cast<std::size_t>(c % kChunksAhead)];
        const std::int64_t from = std::int64_t{c} * kChunkLines;
        const std::int64_t to = std::min(lines, from + kChunkLines);
        chunk.size =
            static_cast<std::size_t>(formatLines(src, cur, from, to, chunk.text.get()) - chunk.text.get());
    };

    auto oneThread = [&] {
        Cursors cur;
        for (int c = 0; c < chunks; ++c) {
            Chunk& chunk = textOf(c);
            format(c, cur);
            if (!give({chunk.text.get(), chunk.size})) return false;
        }
        return true;
    };
    // Sequence numbers that fall now and then (never in a record finished for saving) need the
    // cursors carried from the front: one thread.
    if (threads < 2 || !rising || chunks < 2) return oneThread();

    // Chunks are taken in order by whichever thread is free, at most kChunksAhead ahead of the one
    // being written; this thread alone hands them to the sink, in order.
    for (int c = 0; c < kChunksAhead; ++c)
        textOf(c);
    std::mutex mutex;
    std::condition_variable changed;
    int next = 0;    // the next chunk to format
    int written = 0; // chunks handed out
    bool stop = false;
    auto formatChunk = [&](int c) {
        Cursors cur = cursorsAt(src, std::int64_t{c} * kChunkLines);
        format(c, cur);
    };
    auto help = [&] {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stop || next >= chunks || next < written + kChunksAhead; });
            if (stop || next >= chunks) return;
            const int c = next++;
            lock.unlock();
            formatChunk(c);
            lock.lock();
            ring[static_cast<std::size_t>(c % kChunksAhead)].ready = true;
            changed.notify_all();
        }
    };
    std::thread helper;
    try {
        helper = std::thread(help);
    } catch (const std::system_error&) {
        return oneThread();
    }
    // The helper stops and is joined however this thread leaves, a throwing sink included.
    struct Join {
        std::thread& t;
        std::mutex& m;
        std::condition_variable& cv;
        bool& stop;
        ~Join() {
            {
                const std::lock_guard lock(m);
                stop = true;
            }
            cv.notify_all();
            t.join();
        }
    } join{helper, mutex, changed, stop};
    bool ok = true;
    {
        std::unique_lock lock(mutex);
        while (written < chunks) {
            Chunk& due = ring[static_cast<std::size_t>(written % kChunksAhead)];
            if (due.ready) {
                lock.unlock();
                ok = give({due.text.get(), due.size});
                lock.lock();
                due.ready = false;
                ++written;
                if (!ok) break;
                changed.notify_all();
            } else if (next < chunks && next < written + kChunksAhead) {
                const int c = next++;
                lock.unlock();
                formatChunk(c);
                lock.lock();
                ring[static_cast<std::size_t>(c % kChunksAhead)].ready = true;
            } else {
                changed.wait(lock);
            }
        }
    }
    return ok;
}

bool MeasurementFileEncoder::encodeAt(const MeasurementRecord& rec, const PlacedSink& sink,
                                      const std::function<void()>& afterBlock, int threads) {
    const Lines plan = planLines(rec);
    const LineSource& src = plan.src;
    const std::string header = headerLines(rec);
    if (!sink(0, header)) return false;
    if (afterBlock) afterBlock();
    const int chunks = plan.chunks();
    auto formatInto = [&](int c, Cursors& cur, char* text) {
        const std::int64_t from = std::int64_t{c} * kChunkLines;
        const std::int64_t to = std::min(plan.count, from + kChunkLines);
        return static_cast<std::size_t>(formatLines(src, cur, from, to, text) - text);
    };

    // Sequence numbers that fall now and then (never in a record finished for saving) need the
    // cursors carried from the front: one thread.
    threads = std::clamp(threads, 1, kMaxEncodeThreads);
    if (!plan.rising || threads == 1 || chunks < 2) {
        const auto text = std::make_unique_for_overwrite<char[]>(kChunkCapacity);
        Cursors cur;
        std::uint64_t at = header.size();
        for (int c = 0; c < chunks; ++c) {
            const std::size_t size = formatInto(c, cur, text.get());
            if (!sink(at, {text.get(), size})) return false;
            if (afterBlock) afterBlock();
            at += size;
        }
        return true;
    }

    // Every thread, this one included, takes the next stretch, formats it into a buffer of its own
    // and, once the sizes of all stretches before it are known, hands it to the sink at its offset.
    // One thread hands over at a time: the file takes one writer at a time anyway, and a thread that
    // would wait for the file or for an offset formats its next stretch instead, as long as it has
    // a free buffer.
    std::mutex mutex;
    std::condition_variable changed;
    int next = 0;         // the next stretch to take
    int settled = 0;      // stretches whose sizes are all known, from the front
    bool writing = false; // a thread is handing a block to the sink
    bool stop = false;
    std::exception_ptr failure; // what a helper thread threw, passed on
    constexpr std::size_t kUnknown = ~std::size_t{0};
    std::vector<std::size_t> sizes(static_cast<std::size_t>(chunks), kUnknown);
    std::vector<std::uint64_t> starts(static_cast<std::size_t>(chunks) + 1);
    starts[0] = header.size();

    int handed = 0; // blocks the sink took
    // Returns false when a block was refused. The calling thread runs afterBlock once for every
    // block any thread handed over, between its own steps (a hand-over wakes it when it waits).
    auto work = [&](bool caller) {
        struct Formatted {
            int chunk = -1; // -1: the buffer is free
            std::size_t size = 0;
            std::unique_ptr<char[]> text;
        };
        std::array<Formatted, kBuffersPerThread> own;
        int pumped = 0;
        std::unique_lock lock(mutex);
        for (;;) {
            if (stop) return true;
            if (caller && afterBlock && pumped < handed) {
                const int owed = handed - pumped;
                pumped = handed;
                lock.unlock();
                for (int i = 0; i < owed; ++i)
                    afterBlock();
                lock.lock();
                continue;
            }
            // The oldest stretch this thread holds.
            Formatted* due = nullptr;
            Formatted* free = nullptr;
            for (Formatted& f : own) {
                if (f.chunk < 0)
                    free = free ? free : &f;
                else if (!due || f.chunk < due->chunk)
                    due = &f;
            }
            if (due && !writing && settled >= due->chunk) {
                writing = true;
                const std::uint64_t at = starts[static_cast<std::size_t>(due->chunk)];
                lock.unlock();
                const bool ok = sink(at, {due->text.get(), due->size});
                lock.lock();
                writing = false;
                due->chunk = -1;
                changed.notify_all();
                if (!ok) {
                    stop = true;
                    return false;
                }
                ++handed;
            } else if (free && next < chunks) {
                const int c = next++;
                lock.unlock();
                if (!free->text) free->text = std::make_unique_for_overwrite<char[]>(kChunkCapacity);
                Cursors cur = cursorsAt(src, std::int64_t{c} * kChunkLines);
                const std::size_t size = formatInto(c, cur, free->text.get());
                lock.lock();
                free->chunk = c;
                free->size = size;
                sizes[static_cast<std::size_t>(c)] = size;
                for (; settled < chunks && sizes[static_cast<std::size_t>(settled)] != kUnknown; ++settled)
                    starts[static_cast<std::size_t>(settled) + 1] =
                        starts[static_cast<std::size_t>(settled)] + sizes[static_cast<std::size_t>(settled)];
                changed.notify_all();
            } else if (!due && (!caller || handed == chunks)) {
                return true; // nothing left to take, everything handed over
            } else {
                changed.wait(lock);
            }
        }
    };
    auto stopAll = [&] {
        const std::lock_guard lock(mutex);
        stop = true;
        changed.notify_all();
    };

    std::vector<std::thread> helpers;
    std::atomic<bool> helpersOk{true};
    // The helpers stop and are joined however this thread leaves, a throwing sink included.
    struct Join {
        std::vector<std::thread>& helpers;
        std::function<void()> stopAll;
        ~Join() {
            if (std::uncaught_exceptions() > 0) stopAll();
            for (std::thread& t : helpers) t.join();
        }
    } join{helpers, stopAll};
    for (int i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back([&] {
                try {
                    if (!work(false)) helpersOk = false;
                } catch (...) {
                    const std::lock_guard lock(mutex);
                    if (!failure) failure = std::current_exception();
                    stop = true;
                    changed.notify_all();
                }
            });
        } catch (const std::system_error&) {
            break; // fewer threads
        }
    }
    const bool ok = work(true);
    for (std::thread& t : helpers) t.join();
    helpers.clear();
    if (failure) std::rethrow_exception(failure);
    return ok && helpersOk;
}

} // namespace mirava
