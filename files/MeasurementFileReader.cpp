/*
 * Parses a measurement file line by line into a MeasurementRecord. The read function cuts a line
 * into Fields and hands it to one Loader, which checks the five header lines in fixed order and
 * then takes data lines. The first line must come first because it sets the channel count and the
 * full or short layout that the later checks and the column positions depend on. The record is
 * changed in place from the moment a first line exists, so a line that fails its check leads to
 * leaveEmpty rather than to the previous contents.
 */
#include "files/MeasurementFileReader.h"

#include "files/FixedFormat.h"
#include "record/IndexTables.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <type_traits>

namespace mirava {

namespace {

using Result = MeasurementFileReader::Result;

// Field counts that identify a line's layout. A full data line has 2 leading fields and 13 per
// channel: 2 + 13 = 15 for one channel, 2 + 26 = 28 for two.
constexpr int kShortFields = 7;
constexpr int kFullFields = 15;
constexpr int kFullTwoChannelFields = 28;
constexpr int kSnFullTwoChannelFields = 19;
constexpr int kBlockColumns = 13;

// One line cut at its commas; a field the line does not have reads empty.
struct Fields {
    // Views into the line's own text, not copies: a Fields object must not be used after that text
    // is gone or overwritten.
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
        // Reading past the end is allowed on purpose, so callers can ask for an optional column
        // without checking the count first.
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

// Plain decimals ("-12.345") of few enough digits are converted exactly as a whole number divided by a
// power of ten: both are exact in T, and IEEE division rounds once, correctly, like from_chars.
template <typename T> std::optional<T> plainDecimal(std::string_view s) {
    // Whole numbers below this limit are exact in T: 2^24 = 16777216 for float, 2^53 for double.
    // "16777.216" read as float gives n = 16777216, which reaches the limit and is refused here.
    constexpr std::uint64_t kExactLimit = std::uint64_t{1} << std::numeric_limits<T>::digits;
    constexpr std::array<T, 11> kScale = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    std::size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) ++i;
    std::uint64_t n = 0;
    int digits = 0;
    // Stays -1 until the point is seen, then counts the digits after it: "-12.345" ends with n =
    // 12345 and decimals = 3, so 12345 / 1000. A second point is refused because decimals is no
    // longer negative.
    int decimals = -1;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            // Eighteen digits keep n below 10^18, which fits 64 bits, so the multiplication cannot
            // wrap. Leading zeros count as digits too.
            if (++digits > 18) return std::nullopt;
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
            if (decimals >= 0) ++decimals;
        } else if (c == '.' && decimals < 0) {
            decimals = 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || n >= kExactLimit || decimals > 10) return std::nullopt;
    const T v = static_cast<T>(n) / kScale[static_cast<std::size_t>(decimals < 0 ? 0 : decimals)];
    return negative ? -v : v;
}

// A number that fills the whole field, blanks around it allowed; nothing when it does not convert.
template <typename T> std::optional<T> number(std::string_view field) {
    const std::string_view s = trimmed(field);
    if constexpr (std::is_floating_point_v<T>) {
        // Nothing from plainDecimal does not mean a bad number: exponents and long fractions still
        // get their chance in from_chars below.
        if (const auto v = plainDecimal<T>(s)) return v;
    }
    T v{};
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // pointer has to be compared to refuse "12x".
    if (s.empty() || r.ec != std::errc{} || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// A value column: empty reads 0.
template <typename T> std::optional<T> value(std::string_view field) {
    // Only a blank field becomes 0; text that is not a number still fails, and with it the whole
    // file.
    if (trimmed(field).empty()) return T{};
    return number<T>(field);
}

// Position of v in the table. A value the table lacks gives 0, the same as its first entry, so an
// unknown interval or range does not refuse the file.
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
        // number() drops blanks, so the gap between a label and the year does no harm.
        const auto v = number<int>(text.substr(pos, end - pos));
        if (!v) return std::nullopt;
        parts[i] = *v;
        pos = std::min(end + 1, text.size());
    }
    return encodeDateTime({parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], 0});
}

// Holds what must survive from one line to the next: the record being filled and whether the file
// has the full layout. Its methods rely on snLine having succeeded first.
class Loader {
public:
    explicit Loader(MeasurementRecord& rec) : m_rec(rec) {}

    bool snLine(const Fields& f) {
        if (f.count < 6 || f[0] != "S/N" || !f[1].starts_with(kNamePrefix) || f[2] != "RATE" || f[4] != "TH")
            return false;
        const auto interval = number<int>(f[3]);
        const auto thick0 = number<double>(f[5]);
        if (!interval || !thick0) return false;
        int acc = 0;
        int gyr = 0;
        // Nine fields or more mean the RANGE group is present, which selects the full layout for
        // all later lines. A shorter line leaves both ranges at 0 and the short layout.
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
        // The second channel's group starts at field 15, so its four fields end the line at 15 + 4
        // = 19. Another count is read as one channel.
        if (f.count == kSnFullTwoChannelFields) {
            const auto thick1 = number<double>(f[18]);
            if (f[15] != "S/N" || !f[16].starts_with(kNamePrefix) || f[17] != "TH" || !thick1) return false;
            serial[1] = f[16];
            thick[1] = *thick1;
            channels = 2;
        }

        // The record's fields are written only from here on, after every check of this line has
        // passed.
        m_rec.channelCount = channels;
        for (std::size_t c = 0; c < kMaxChannels; ++c) {
            m_rec.serialNumber[c] = serial[c];
            const std::size_t prefix = std::string_view(kNamePrefix).size();
            // The serial number keeps its prefix, the device number drops it. With one channel the
            // second serial is empty, and substr past its end would throw without the size test.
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
        // One-channel files may hold label and date in one field or the date in a second field.
        // Two-channel files repeat the label at field 15, hence the 16 fields and the ch * 15
        // below.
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

    // The number of fields starting with "CH" must agree with the channel count taken from the
    // first line.
    bool labelLine(const Fields& f) const {
        int labels = 0;
        for (int i = 0; i < f.count; ++i)
            if (f[i].starts_with("CH")) ++labels;
        return labels == m_rec.channelCount;
    }

    // The full layout accepts 15 or 28 fields whatever the channel count. In a two-channel file a
    // 15-field line therefore passes, and the second channel's missing columns read as 0.
    bool dataShape(const Fields& f) const {
        return m_full ? (f.count == kFullFields || f.count == kFullTwoChannelFields)
                      : f.count == kShortFields;
    }

    bool columnLine(const Fields& f) const { return dataShape(f) && f[0] == "TIME"; }

    // One data line as sample i of every channel; false when a number does not convert.
    bool dataLine(const Fields& f) {
        const auto seq = number<std::int32_t>(f[1]);
        if (!seq) return false;
        // The caller has checked that recordLength is below kBufferCapacity, so i is a valid place
        // in the buffers.
        const int i = m_rec.recordLength;
        for (int ch = 0; ch < m_rec.channelCount; ++ch) {
            // First column of the channel's block: 2 for the first channel, 2 + 13 = 15 for the
            // second.
            const int b = 2 + kBlockColumns * ch;
            SampleRecord s{};
            s.seq = *seq;
            // Keeps the low eight bits of the sequence number: 300 becomes 44.
            s.counter = static_cast<std::uint8_t>(*seq);
            const auto batt = value<float>(f[b]);
            if (!batt) return false;
            s.batt = *batt;
            // The second character decides the kind: '1' marks a user event, shared by the
            // channels, '2' a sensor event of this channel. Other or shorter text marks nothing.
            if (const std::string_view event = f[b + 1]; event.size() >= 2) {
                if (event[1] == '1')
                    MeasurementRecord::addEventMark(m_rec.userEvents, i);
                else if (event[1] == '2')
                    MeasurementRecord::addEventMark(m_rec.sensorEvents[static_cast<std::size_t>(ch)], i);
            }
            // Any text in this column sets the flag, even a blank, since the field is not trimmed.
            if (!f[b + 2].empty()) s.flags = flag::kMeasureError;
            const int stO2Column = m_full ? b + 6 : 6;
            const auto stO2 = value<double>(f[stO2Column]);
            if (!stO2) return false;
            // The file holds percent, the record a fraction: 72.5 is stored as 0.725.
            s.StO2 = static_cast<float>(*stO2 / 100.0);
            if (m_full) {
                float* const targets[] = {&s.OXHb, &s.DXHb, &s.TOHb};
                for (int j = 0; j < 3; ++j) {
                    const auto v = value<float>(f[b + 3 + j]);
                    if (!v) return false;
                    *targets[j] = *v;
                }
                float* const motion[] = {&s.AccX, &s.AccY, &s.AccZ, &s.GyrX, &s.GyrY, &s.GyrZ};
                for (int j = 0; j < 6; ++j) {
                    const auto v = value<float>(f[b + 7 + j]);
                    if (!v) return false;
                    *motion[j] = *v;
                }
            } else {
                // The short layout has only the total in field 5 and StO2 in field 6; the
                // remaining values keep what the sample started with.
                const auto total = value<float>(f[5]);
                if (!total) return false;
                s.TOHb = *total;
            }
            m_rec.buffer(ch)[i] = s;
        }
        // Raised only after all channels stored sample i, so the channels stay the same length.
        ++m_rec.recordLength;
        return true;
    }

private:
    MeasurementRecord& m_rec;
    bool m_full = false;
};

// The record as a file starts to fill it, and as a file that fails leaves it.
void clearForLoad(MeasurementRecord& rec) {
    // A changed generation tells holders of a remembered file name that the record no longer comes
    // from that file.
    ++rec.generation;
    rec.recordLength = 0;
    rec.sampleCount.fill(0);
    rec.userEvents.fill(-1);
    for (auto& l : rec.sensorEvents)
        l.fill(-1);
    rec.display.liveScrollBack = false;
    rec.display.wholeView = false;
    rec.emphasised = 0;
    rec.sensorCheck = false;
}

// Also used after a partly read file: besides the clearing, no channel and no serial or device
// number remains.
void leaveEmpty(MeasurementRecord& rec) {
    clearForLoad(rec);
    rec.channelCount = 0;
    for (auto& s : rec.serialNumber)
        s.clear();
    for (auto& s : rec.recordDeviceNumber)
        s.clear();
}

} // namespace

MeasurementFileReader::Result MeasurementFileReader::read(MeasurementRecord& rec,
                                                          const LineReader::ByteSource& source,
                                                          const std::function<void()>& afterBlock) {
    LineReader lines(source, afterBlock);
    std::string_view line = lines.next();
    // Tested before anything is cleared, which is what leaves the record untouched for an empty
    // file.
    if (line.empty()) return Result::NotRead;

    clearForLoad(rec);
    Loader loader(rec);
    // An empty line ends the file, even between data lines; what follows it is not read.
    for (int index = 0; !line.empty(); ++index, line = lines.next()) {
        const Fields f(line);
        bool ok = true;
        if (index == 0) {
            ok = loader.snLine(f);
        } else if (index == 1) {
            ok = loader.dateLine(f, "START", rec.startTime);
        } else if (index == 2) {
            ok = loader.dateLine(f, "END", rec.endTime);
        } else if (index == 3) {
            ok = loader.labelLine(f);
        } else if (index == 4) {
            ok = loader.columnLine(f);
        } else {
            // A line of another shape, or a full record, ends the data quietly.
            if (!loader.dataShape(f) || rec.recordLength >= kBufferCapacity) break;
            ok = loader.dataLine(f);
        }
        if (!ok) {
            leaveEmpty(rec);
            return Result::FormatError;
        }
    }
    // Also reached when the file ends within its header: that counts as loaded, with no channels.
    if (rec.recordLength == 0) {
        rec.channelCount = 0;
        return Result::Loaded;
    }
    for (int ch = 0; ch < rec.channelCount; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        // Set only now, so the sample counts stay 0 while afterBlock runs during the read.
        rec.sampleCount[c] = rec.recordLength;
        // The elapsed-time label reads the latest sample's time against the start.
        rec.latest[c].time = rec.endTime[c];
    }
    return Result::Loaded;
}

} // namespace mirava
