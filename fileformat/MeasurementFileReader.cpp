#include "fileformat/MeasurementFileReader.h"

#include "fileformat/ExactDecimal.h"
#include "fileformat/FixedFormat.h"
#include "record/IndexTables.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace mirava {

namespace {

using Result = MeasurementFileReader::Result;

constexpr int kShortFields = 7;
constexpr int kFullFields = 15;
constexpr int kFullTwoChannelFields = 28;
constexpr int kSnFullTwoChannelFields = 19;
constexpr int kBlockColumns = 13;

// One line cut at its commas; a field the line does not have reads empty.
struct Fields {
    std::array<std::string_view, MeasurementFileReader::kMaxFields> f;
    int count = 0;

    explicit Fields(std::string_view line) {
        // Fields are a few bytes long: a plain scan beats a library search per field.
        const char* const data = line.data();
        const std::size_t size = line.size();
        std::size_t start = 0;
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] != ',') continue;
            f[static_cast<std::size_t>(count++)] = {data + start, i - start};
            start = i + 1;
            if (count == MeasurementFileReader::kMaxFields) return;
        }
        f[static_cast<std::size_t>(count++)] = {data + start, size - start};
    }
    std::string_view operator[](int i) const {
        return i < count ? f[static_cast<std::size_t>(i)] : std::string_view{};
    }
};

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

using exactdecimal::divided;

template <typename T>
constexpr std::uint64_t kExactLimit = std::uint64_t{1} << std::numeric_limits<T>::digits;

// Plain decimals ("-12.345") of few enough digits are converted exactly as a whole number divided by a
// power of ten.
template <typename T> std::optional<T> plainDecimal(std::string_view s) {
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) ++i;
    std::uint64_t n = 0;
    int digits = 0;
    int decimals = -1;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            if (++digits > 18) return std::nullopt;
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
            if (decimals >= 0) ++decimals;
        } else if (c == '.' && decimals < 0) {
            decimals = 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || n >= kExactLimit<T> || decimals > 10) return std::nullopt;
    return divided<T>(n, decimals < 0 ? 0 : decimals, negative);
}

// A number that fills the whole field, blanks around it allowed; nothing when it does not convert.
template <typename T> std::optional<T> number(std::string_view field) {
    const std::string_view s = trimmed(field);
    if constexpr (std::is_floating_point_v<T>) {
        if (const auto v = plainDecimal<T>(s)) return v;
    }
    T v{};
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc{} || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// A value column: empty reads 0.
template <typename T> std::optional<T> value(std::string_view field) {
    if (trimmed(field).empty()) return T{};
    return number<T>(field);
}

// Eight bytes at a time. Each helper gives 0x80 in every byte of x that is as asked, and 0 in the
// others, without carries from one byte into the next.
namespace swar {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHigh = 0x8080808080808080;

inline std::uint64_t load(const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    return x;
}

inline std::uint64_t zeroBytes(std::uint64_t x) {
    return ~(((x & ~kHigh) + ~kHigh) | x) & kHigh;
}

inline std::uint64_t bytesEqual(std::uint64_t x, char c) {
    return zeroBytes(x ^ (kOnes * static_cast<unsigned char>(c)));
}

inline std::uint64_t nonDigits(std::uint64_t x) {
    const std::uint64_t t = x ^ (kOnes * '0'); // digits become 0..9
    return (((t & ~kHigh) + kOnes * (0x80 - 10)) | t) & kHigh;
}

// The low n bytes (n 0..8) set.
constexpr std::uint64_t lowBytes(int n) {
    return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
}

// Eight digit characters, the first (most significant) in the low byte, as a number.
inline std::uint32_t eightDigits(std::uint64_t x) {
    x -= kOnes * '0';
    x = (x * 10) + (x >> 8);
    x = (((x & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
         (((x >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
        32;
    return static_cast<std::uint32_t>(x);
}

} // namespace swar

// The field at p runs to the next comma or to the line's end e. For a field of at most 8 bytes that
// holds blanks, an optional minus, digits and at most one point, in that order (the writer's numbers),
// gives the whole number of its digits and its decimals; false for anything else. At least 8 bytes
// after e may be read.
struct PlainField {
    std::uint32_t digits = 0;
    int decimals = 0;
    int length = 0;
    bool negative = false;
};

inline bool plainField(const char* p, const char* e, PlainField& out) {
    const std::uint64_t w = swar::load(p);
    const auto avail = static_cast<std::size_t>(e - p);
    const std::uint64_t commas = swar::bytesEqual(w, ',');
    int length = commas != 0 ? std::countr_zero(commas) / 8 : 8;
    if (static_cast<std::size_t>(length) > avail) length = static_cast<int>(avail);
    if (length == 8 && avail > 8 && p[8] != ',') return false;
    out.length = length;
    if (length == 0) return true;

    const std::uint64_t keep = swar::lowBytes(length) & swar::kHigh;
    const std::uint64_t blanks = swar::bytesEqual(w, ' ') & keep;
    const std::uint64_t minus = swar::bytesEqual(w, '-') & keep;
    const std::uint64_t point = swar::bytesEqual(w, '.') & keep;
    if ((swar::nonDigits(w) & keep) != (blanks | minus | point)) return false;
    // Blanks first, then at most one minus right after them, at most one point.
    const int lead = std::countr_zero(blanks ^ swar::kHigh) / 8; // blanks in front (8: all blanks)
    if (lead >= length || blanks != (swar::lowBytes(lead) & swar::kHigh)) return false;
    if (minus != 0 && minus != (std::uint64_t{0x80} << (8 * lead))) return false;
    if ((point & (point - 1)) != 0) return false;
    const int start = lead + (minus != 0 ? 1 : 0);
    int end = length;
    std::uint64_t x = w;
    out.decimals = 0;
    if (point != 0) {
        const int at = std::countr_zero(point) / 8;
        out.decimals = length - 1 - at;
        const std::uint64_t below = swar::lowBytes(at);
        x = (x & below) | ((x >> 8) & ~below);
        --end;
    }
    const int count = end - start;
    if (count <= 0) return false;
    // The digits moved to the top bytes, zeros in front of them.
    x = (x >> (8 * start)) << (8 * (8 - count));
    if (count < 8) x |= (swar::kOnes * '0') >> (8 * count);
    out.digits = swar::eightDigits(x);
    out.negative = minus != 0;
    return true;
}

// A field as the writer's "%W.Pf" prints a value that fits its width: W bytes up to a comma or the
// line's end, the point P bytes from the end, blanks and at most one minus in front of the digits.
// The common case of plainField, with every place known in advance.
template <int W, int P> inline bool fixedField(const char* p, const char* e, PlainField& out) {
    static_assert(W <= 8 && P >= 1 && W - P - 1 >= 1);
    constexpr int kPoint = W - P - 1;
    if (e - p < W || (e - p > W && p[W] != ',')) return false;
    const std::uint64_t w = swar::load(p);
    if (((w >> (8 * kPoint)) & 0xFF) != '.') return false;
    constexpr std::uint64_t kBelow = swar::lowBytes(kPoint);
    constexpr std::uint64_t kDigits = swar::lowBytes(W - 1);
    std::uint64_t x = (w & kBelow) | ((w >> 8) & kDigits & ~kBelow); // the point taken out
    const std::uint64_t blanks = swar::bytesEqual(x, ' ') & kBelow & swar::kHigh;
    const std::uint64_t minus = swar::bytesEqual(x, '-') & kBelow & swar::kHigh;
    // Every blank and the minus follow a blank or stand first; one minus at most.
    const std::uint64_t afterBlank = (blanks << 8) | 0x80;
    if (((blanks | minus) & ~afterBlank) != 0 || (minus & (minus - 1)) != 0) return false;
    x = (x | (blanks >> 3)) + (minus >> 7) * ('0' - '-'); // blanks and minus read as zeros
    if ((swar::nonDigits(x) & kDigits & swar::kHigh) != 0) return false;
    x = (x << (8 * (9 - W))) | ((swar::kOnes * '0') >> (8 * (W - 1)));
    out.digits = swar::eightDigits(x);
    out.decimals = P;
    out.length = W;
    out.negative = minus != 0;
    return true;
}

template <typename Table> int indexIn(const Table& table, int v) {
    const auto it = std::find(table.begin(), table.end(), v);
    return it == table.end() ? 0 : static_cast<int>(it - table.begin());
}

// "yyyy/mm/dd hh:mm:ss" after the label: each part runs up to its separator; a part whose separator
// is missing reads 0. A part that does not convert, or a moment that does not exist, is no date.
std::optional<DateTime> dateTime(std::string_view text) {
    static constexpr char kSeparators[] = {'/', '/', ' ', ':', ':', '\0'};
    std::array<int, 6> parts{};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t end = kSeparators[i] == '\0' ? text.size() : text.find(kSeparators[i], pos);
        if (end == std::string_view::npos) continue;
        const auto v = number<int>(text.substr(pos, end - pos));
        if (!v) return std::nullopt;
        parts[i] = *v;
        pos = std::min(end + 1, text.size());
    }
    return encodeDateTime({parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], 0});
}

// The header lines: settings, times, labels, column names.
class HeaderLoader {
public:
    explicit HeaderLoader(MeasurementRecord& rec) : m_rec(rec) {}

    bool full() const { return m_full; }

    bool snLine(const Fields& f) {
        if (f.count < 6 || f[0] != "S/N" || !f[1].starts_with(kNamePrefix) || f[2] != "RATE" || f[4] != "TH")
            return false;
        const auto interval = number<int>(f[3]);
        const auto thick0 = number<double>(f[5]);
        if (!interval || !thick0) return false;
        int acc = 0;
        int gyr = 0;
        if (f.count >= 9) {
            const auto a = number<int>(f[7]);
            const auto g = number<int>(f[8]);
            if (f[6] != "RANGE" || !a || !g) return false;
            m_full = true;
            acc = *a;
            gyr = *g;
        }
        std::array<std::string_view, kMaxChannels> serial{f[1], {}};
        std::array<double, kMaxChannels> thick{*thick0, 0.0};
        int channels = 1;
        if (f.count == kSnFullTwoChannelFields) {
            const auto thick1 = number<double>(f[18]);
            if (f[15] != "S/N" || !f[16].starts_with(kNamePrefix) || f[17] != "TH" || !thick1) return false;
            serial[1] = f[16];
            thick[1] = *thick1;
            channels = 2;
        }

        m_rec.channelCount = channels;
        for (std::size_t c = 0; c < kMaxChannels; ++c) {
            m_rec.serialNumber[c] = serial[c];
            const std::size_t prefix = std::string_view(kNamePrefix).size();
            m_rec.recordDeviceNumber[c] =
                serial[c].size() > prefix ? serial[c].substr(prefix) : std::string_view{};
            m_rec.thickness[c] = thick[c];
        }
        m_rec.rateIndex = indexIn(kIntervalMs, *interval);
        m_rec.accRangeIndex = indexIn(kAccRangeG, acc);
        m_rec.gyrRangeIndex = indexIn(kGyrRangeDps, gyr);
        return true;
    }

    bool dateLine(const Fields& f, std::string_view label, std::array<DateTime, kMaxChannels>& out) {
        const bool twoFieldForm = m_rec.channelCount == 1 && f.count == 2;
        if (m_rec.channelCount == 1) {
            if (!((f.count == 1 && f[0].size() > 20) || (twoFieldForm && f[1].size() > 16))) return false;
        } else if (f.count != 16 || f[15].size() <= 20) {
            return false;
        }
        if (!f[0].starts_with(label) || (m_rec.channelCount == 2 && !f[15].starts_with(label))) return false;
        for (int ch = 0; ch < m_rec.channelCount; ++ch) {
            const std::string_view text = twoFieldForm ? f[1] : f[ch * 15].substr(label.size());
            const auto t = dateTime(text);
            if (!t) return false;
            out[static_cast<std::size_t>(ch)] = *t;
        }
        return true;
    }

    bool labelLine(const Fields& f) const {
        int labels = 0;
        for (int i = 0; i < f.count; ++i)
            if (f[i].starts_with("CH")) ++labels;
        return labels == m_rec.channelCount;
    }

    bool dataShape(const Fields& f) const {
        return m_full ? (f.count == kFullFields || f.count == kFullTwoChannelFields)
                      : f.count == kShortFields;
    }

    bool columnLine(const Fields& f) const { return dataShape(f) && f[0] == "TIME"; }

private:
    MeasurementRecord& m_rec;
    bool m_full = false;
};

// An event mark a data line gives: sample index and list (-1 the user list, else the sensor list of
// that channel). Marks are collected while lines are read and entered in the order of the lines.
struct EventMark {
    std::int32_t index;
    std::int32_t list;
};

enum class LineEnd {
    Taken, ///< the line is sample i
    Stop,  ///< the line ends the data quietly
    Error, ///< a number did not convert
};

// The data lines of one file, as samples of the record's channels. Const and stateless apart from
// the record's buffers, so two threads can read lines of one file into different samples at once.
class DataLines {
public:
    DataLines(MeasurementRecord& rec, bool full) : m_channels(rec.channelCount), m_full(full) {
        for (int ch = 0; ch < m_channels; ++ch)
            m_buffers[static_cast<std::size_t>(ch)] = rec.buffer(ch);
    }

    /// Reads `line` as sample i of every channel. At least `slack` bytes after the line may be read.
    LineEnd read(std::string_view line, int i, std::size_t slack, std::vector<EventMark>& events) const {
        if (m_full && slack >= 8 && fastLine(line, i, events)) return LineEnd::Taken;
        return generalLine(line, i, events);
    }

private:
    void mark(std::vector<EventMark>& events, std::string_view event, int i, int ch) const {
        if (event.size() < 2) return;
        if (event[1] == '1')
            events.push_back({i, -1});
        else if (event[1] == '2')
            events.push_back({i, ch});
    }

    // Any line, field by field.
    LineEnd generalLine(std::string_view line, int i, std::vector<EventMark>& events) const {
        const Fields f(line);
        if (!(m_full ? (f.count == kFullFields || f.count == kFullTwoChannelFields)
                     : f.count == kShortFields))
            return LineEnd::Stop;
        const auto seq = number<std::int32_t>(f[1]);
        if (!seq) return LineEnd::Error;
        for (int ch = 0; ch < m_channels; ++ch) {
            const int b = 2 + kBlockColumns * ch;
            SampleRecord s{};
            s.seq = *seq;
            s.counter = static_cast<std::uint8_t>(*seq);
            const auto batt = value<float>(f[b]);
            if (!batt) return LineEnd::Error;
            s.batt = *batt;
            mark(events, f[b + 1], i, ch);
            if (!f[b + 2].empty()) s.flags = flag::kMeasureError;
            const int stO2Column = m_full ? b + 6 : 6;
            const auto stO2 = value<double>(f[stO2Column]);
            if (!stO2) return LineEnd::Error;
            s.StO2 = static_cast<float>(*stO2 / 100.0);
            if (m_full) {
                float* const targets[] = {&s.OXHb, &s.DXHb, &s.TOHb};
                for (int j = 0; j < 3; ++j) {
                    const auto v = value<float>(f[b + 3 + j]);
                    if (!v) return LineEnd::Error;
                    *targets[j] = *v;
                }
                float* const motion[] = {&s.AccX, &s.AccY, &s.AccZ, &s.GyrX, &s.GyrY, &s.GyrZ};
                for (int j = 0; j < 6; ++j) {
                    const auto v = value<float>(f[b + 7 + j]);
                    if (!v) return LineEnd::Error;
                    *motion[j] = *v;
                }
            } else {
                const auto total = value<float>(f[5]);
                if (!total) return LineEnd::Error;
                s.TOHb = *total;
            }
            m_buffers[static_cast<std::size_t>(ch)][i] = s;
        }
        return LineEnd::Taken;
    }

    // The field at p up to its comma (or the line's end e) as a value column written as "%W.Pf"; p
    // moves to that end.
    template <int W, int P, typename T> static bool valueAt(const char*& p, const char* e, T& out) {
        PlainField f;
        if (fixedField<W, P>(p, e, f) || plainField(p, e, f)) {
            p += f.length;
            if (f.length == 0) {
                out = T{};
                return true;
            }
            if (f.digits < kExactLimit<T>) {
                if constexpr (std::is_same_v<T, float>)
                    out = exactdecimal::toFloat(f.digits, f.decimals, f.negative);
                else
                    out = divided<T>(f.digits, f.decimals, f.negative);
                return true;
            }
            return false;
        }
        const auto* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(e - p)));
        const char* const end = comma != nullptr ? comma : e;
        const auto v = value<T>({p, static_cast<std::size_t>(end - p)});
        if (!v) return false;
        out = *v;
        p = end;
        return true;
    }

    // Past the comma that must follow a field (the line's last field ends at e instead).
    static bool comma(const char*& p, const char* e, bool last) {
        if (last) return p == e;
        if (p == e) return false;
        ++p; // plainField and valueAt stop at a comma or at e
        return true;
    }

    // A raw text field (EVENT, ERROR) up to its comma.
    static std::string_view textField(const char*& p, const char* e) {
        const char* const start = p;
        while (p < e && *p != ',')
            ++p;
        return {start, static_cast<std::size_t>(p - start)};
    }

    // The full layout as the program writes it: exactly the fields of the record's channels, numbers
    // as plain decimals. False, having written nothing, for any other line; the general reading then
    // decides about it.
    bool fastLine(std::string_view line, int i, std::vector<EventMark>& events) const {
        const char* p = line.data();
        const char* const e = p + line.size();
        const auto* timeEnd = static_cast<const char*>(std::memchr(p, ',', line.size()));
        if (timeEnd == nullptr) return false;
        p = timeEnd + 1;
        std::uint32_t seq = 0;
        const char* const seqStart = p;
        while (p < e && static_cast<unsigned>(*p - '0') < 10) {
            seq = seq * 10 + static_cast<std::uint32_t>(*p - '0');
            ++p;
        }
        if (p == seqStart || p - seqStart > 9 || p == e || *p != ',') return false;
        ++p;

        std::array<SampleRecord, kMaxChannels> s{};
        std::array<std::string_view, kMaxChannels> event{};
        for (int ch = 0; ch < m_channels; ++ch) {
            const bool lastBlock = ch + 1 == m_channels;
            SampleRecord& x = s[static_cast<std::size_t>(ch)];
            x.seq = static_cast<std::int32_t>(seq);
            x.counter = static_cast<std::uint8_t>(seq);
            if (!valueAt<3, 1>(p, e, x.batt) || !comma(p, e, false)) return false;
            event[static_cast<std::size_t>(ch)] = textField(p, e);
            if (!comma(p, e, false)) return false;
            if (!textField(p, e).empty()) x.flags = flag::kMeasureError;
            if (!comma(p, e, false)) return false;
            float* const hb[] = {&x.OXHb, &x.DXHb, &x.TOHb};
            for (float* v : hb)
                if (!valueAt<7, 4>(p, e, *v) || !comma(p, e, false)) return false;
            double stO2 = 0;
            if (!valueAt<6, 2>(p, e, stO2) || !comma(p, e, false)) return false;
            x.StO2 = static_cast<float>(stO2 / 100.0);
            for (float* v : {&x.AccX, &x.AccY, &x.AccZ})
                if (!valueAt<7, 3>(p, e, *v) || !comma(p, e, false)) return false;
            for (float* v : {&x.GyrX, &x.GyrY})
                if (!valueAt<7, 1>(p, e, *v) || !comma(p, e, false)) return false;
            if (!valueAt<7, 1>(p, e, x.GyrZ) || !comma(p, e, lastBlock)) return false;
        }
        for (int ch = 0; ch < m_channels; ++ch) {
            m_buffers[static_cast<std::size_t>(ch)][i] = s[static_cast<std::size_t>(ch)];
            mark(events, event[static_cast<std::size_t>(ch)], i, ch);
        }
        return true;
    }

    int m_channels;
    bool m_full;
    std::array<SampleRecord*, kMaxChannels> m_buffers{};
};

// What reading a run of data lines came to.
struct DataRun {
    enum class End {
        Stop,   ///< an empty line, a line of another shape, the end of the data or the record's capacity
        Error,  ///< a number did not convert
        RanOut, ///< the run's bytes ended after a whole line (only a part of the data has an end of its own)
        Overflow, ///< the run reached the first sample of the run after it
    };
    End end = End::Stop;
    int taken = 0; ///< samples read
    std::vector<EventMark> events;
    std::exception_ptr failure; ///< an exception of a second thread, passed on
};

// Reads data lines as samples first, first + 1, ... until the data end; `limit` is the first sample
// that belongs to a later run. `partOfData`: the end of the lines is the end of this run, not of the
// data.
DataRun readRun(const DataLines& data, LineReader& lines, int first, int limit, bool partOfData) {
    DataRun run;
    for (;;) {
        const int i = first + run.taken;
        const std::string_view line = lines.next();
        if (line.empty()) {
            run.end = partOfData && lines.ended() ? DataRun::End::RanOut : DataRun::End::Stop;
            return run;
        }
        if (i >= kBufferCapacity) {
            run.end = DataRun::End::Stop;
            return run;
        }
        if (i >= limit) {
            run.end = DataRun::End::Overflow;
            return run;
        }
        const LineEnd end = data.read(line, i, lines.slack(), run.events);
        if (end != LineEnd::Taken) {
            run.end = end == LineEnd::Stop ? DataRun::End::Stop : DataRun::End::Error;
            return run;
        }
        ++run.taken;
    }
}

// The record as a file starts to fill it, and as a file that fails leaves it.
void clearForLoad(MeasurementRecord& rec) {
    ++rec.generation;
    rec.recordLength = 0;
    rec.sampleCount.fill(0);
    rec.userEvents.fill(-1);
    rec.userEventNotes.clear();
    rec.eventColumns.clear();
    for (auto& l : rec.sensorEvents)
        l.fill(-1);
    rec.emphasised = 0;
    rec.sensorCheck = false;
    rec.arrivalTimes = false; // a file's samples carry no arrival times
}

void leaveEmpty(MeasurementRecord& rec) {
    clearForLoad(rec);
    rec.channelCount = 0;
    for (auto& s : rec.serialNumber)
        s.clear();
    for (auto& s : rec.recordDeviceNumber)
        s.clear();
}

enum class HeaderEnd { NotRead, FormatError, DataFollow, NoData };

// Lines 0 to 4. DataFollow: the header matched and the data lines come next.
HeaderEnd readHeader(MeasurementRecord& rec, LineReader& lines, HeaderLoader& loader) {
    std::string_view line = lines.next();
    if (line.empty()) return HeaderEnd::NotRead;
    clearForLoad(rec);
    for (int index = 0; index < 5; ++index) {
        if (index > 0) line = lines.next();
        if (line.empty()) return HeaderEnd::NoData;
        const Fields f(line);
        bool ok = true;
        if (index == 0)
            ok = loader.snLine(f);
        else if (index == 1)
            ok = loader.dateLine(f, "START", rec.startTime);
        else if (index == 2)
            ok = loader.dateLine(f, "END", rec.endTime);
        else if (index == 3)
            ok = loader.labelLine(f);
        else
            ok = loader.columnLine(f);
        if (!ok) {
            leaveEmpty(rec);
            return HeaderEnd::FormatError;
        }
    }
    return HeaderEnd::DataFollow;
}

Result finish(MeasurementRecord& rec, DataRun::End end, int length, const std::vector<EventMark>& events) {
    if (end == DataRun::End::Error) {
        leaveEmpty(rec);
        return Result::FormatError;
    }
    rec.recordLength = length;
    for (const EventMark& m : events)
        MeasurementRecord::addEventMark(
            m.list < 0 ? rec.userEvents : rec.sensorEvents[static_cast<std::size_t>(m.list)], m.index);
    if (rec.recordLength == 0) {
        rec.channelCount = 0;
        return Result::Loaded;
    }
    for (int ch = 0; ch < rec.channelCount; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        rec.sampleCount[c] = rec.recordLength;
        // The elapsed-time label reads the latest sample's time against the start.
        rec.latest[c].time = rec.endTime[c];
    }
    return Result::Loaded;
}

/// What a reading ends with when the header decides it, before any data line; nothing when data follow.
std::optional<Result> resultBeforeData(MeasurementRecord& rec, HeaderEnd end) {
    switch (end) {
    case HeaderEnd::NotRead:
        return Result::NotRead;
    case HeaderEnd::FormatError:
        return Result::FormatError;
    case HeaderEnd::NoData:
        return finish(rec, DataRun::End::Stop, 0, {});
    case HeaderEnd::DataFollow:
        break;
    }
    return std::nullopt;
}

// The sequence number a data line starting at p would give, when it is plain digits.
std::optional<std::int64_t> leadingSeq(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    std::int64_t seq = 0;
    std::size_t i = comma + 1;
    const std::size_t start = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 9; ++i)
        seq = seq * 10 + (text[i] - '0');
    if (i == start || i == text.size() || text[i] != ',') return std::nullopt;
    return seq;
}

// Bytes [from, to) of a range source as a byte source (to = max: up to the end of the file).
LineReader::ByteSource rangeBytes(const MeasurementFileReader::RangeSource& source, std::uint64_t from,
                                  std::uint64_t to) {
    return [&source, pos = from, to](char* buf, std::size_t n) mutable -> std::ptrdiff_t {
        if (pos >= to) return 0;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, to - pos));
        const std::ptrdiff_t got = source(buf, want, pos);
        if (got > 0) pos += static_cast<std::uint64_t>(got);
        return got;
    };
}

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t kPeek = 1024;

// Reads a few bytes at offset; what arrived.
std::string_view peek(const MeasurementFileReader::RangeSource& source, std::uint64_t offset, char* buf) {
    std::size_t got = 0;
    while (got < kPeek) {
        const std::ptrdiff_t n = source(buf + got, kPeek - got, offset + got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    return {buf, got};
}

} // namespace

MeasurementFileReader::Result MeasurementFileReader::read(MeasurementRecord& rec,
                                                          const LineReader::ByteSource& source,
                                                          const std::function<void()>& afterBlock) {
    LineReader lines(source, afterBlock);
    HeaderLoader loader(rec);
    if (const auto early = resultBeforeData(rec, readHeader(rec, lines, loader))) return *early;
    const DataLines data(rec, loader.full());
    const DataRun run = readRun(data, lines, 0, kBufferCapacity, false);
    return finish(rec, run.end, run.taken, run.events);
}

MeasurementFileReader::Result MeasurementFileReader::read(MeasurementRecord& rec, const RangeSource& source,
                                                          std::uint64_t size,
                                                          const std::function<void()>& afterBlock,
                                                          std::uint64_t parallelFrom) {
    LineReader lines(rangeBytes(source, 0, kMax), afterBlock);
    HeaderLoader loader(rec);
    if (const auto early = resultBeforeData(rec, readHeader(rec, lines, loader))) return *early;
    const DataLines data(rec, loader.full());
    const std::uint64_t dataStart = lines.consumed();

    auto fromTheFront = [&]() {
        LineReader all(rangeBytes(source, dataStart, kMax), afterBlock);
        const DataRun run = readRun(data, all, 0, kBufferCapacity, false);
        return finish(rec, run.end, run.taken, run.events);
    };
    if (size <= dataStart || size - dataStart < parallelFrom) return fromTheFront();

    // The second half starts after the first line end past the middle; the writer numbers its data
    // lines 0, 1, 2, ..., so the sequence number of that line tells its sample index.
    char buf[kPeek];
    const std::uint64_t middle = dataStart + (size - dataStart) / 2;
    const std::string_view around = peek(source, middle, buf);
    const std::size_t lf = around.find('\n');
    if (lf == std::string_view::npos) return fromTheFront();
    const std::uint64_t split = middle + lf + 1;
    const auto firstSeq = leadingSeq(peek(source, dataStart, buf));
    const auto splitSeq = leadingSeq(peek(source, split, buf));
    if (!firstSeq || !splitSeq || *splitSeq <= *firstSeq || *splitSeq - *firstSeq >= kBufferCapacity)
        return fromTheFront();
    const int guess = static_cast<int>(*splitSeq - *firstSeq);

    DataRun second;
    std::thread worker;
    try {
        worker = std::thread([&] {
            try {
                LineReader part(rangeBytes(source, split, kMax));
                second = readRun(data, part, guess, kBufferCapacity, false);
            } catch (...) {
                second.failure = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        return fromTheFront();
    }
    DataRun first;
    try {
        LineReader part(rangeBytes(source, dataStart, split), afterBlock);
        first = readRun(data, part, 0, guess, true);
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();
    if (second.failure) std::rethrow_exception(second.failure);

    if (first.end == DataRun::End::Stop || first.end == DataRun::End::Error)
        return finish(rec, first.end, first.taken, first.events);
    if (first.end == DataRun::End::Overflow || first.taken != guess) return fromTheFront();
    first.events.insert(first.events.end(), second.events.begin(), second.events.end());
    return finish(rec, second.end, guess + second.taken, first.events);
}

MeasurementFileReader::Result MeasurementFileReader::readDescriptor(MeasurementRecord& rec, int fd, int& readError,
                                                                    const std::function<void()>& afterBlock) {
    // Both halves may fail at once: the error is kept atomically, the last one is reported.
    std::atomic<int> error{0};
    auto keep = [&error](ssize_t got) -> std::ptrdiff_t {
        if (got < 0) error.store(errno, std::memory_order_relaxed);
        return got;
    };
    Result result;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        result = read(
            rec,
            [fd, &keep](char* buf, std::size_t n, std::uint64_t offset) -> std::ptrdiff_t {
                for (;;) {
                    const ssize_t got = ::pread(fd, buf, n, static_cast<off_t>(offset));
                    if (got >= 0 || errno != EINTR) return keep(got);
                }
            },
            static_cast<std::uint64_t>(st.st_size), afterBlock);
    } else {
        // A pipe or a device: from the front only.
        result = read(
            rec,
            [fd, &keep](char* buf, std::size_t n) -> std::ptrdiff_t {
                for (;;) {
                    const ssize_t got = ::read(fd, buf, n);
                    if (got >= 0 || errno != EINTR) return keep(got);
                }
            },
            afterBlock);
    }
    readError = error.load();
    return result;
}

} // namespace mirava
