#include "fileformat/SnirfWriter.h"

#include "record/MissingSample.h"

#include "fileformat/SafeFileOutput.h"
#include "record/IndexTables.h"
#include "record/LinkLoss.h"

#include <hdf5.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace mirava {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
/// The in-memory file grows by this much at a time.
constexpr std::size_t kImageIncrement = std::size_t{4} << 20;
/// mM of the record to mol/L of the file.
constexpr double kMolPerMilliMol = 1e-3;

/// An HDF5 identifier closed by its own close function.
class Handle {
public:
    Handle() = default;
    Handle(hid_t id, herr_t (*close)(hid_t)) : m_id(id), m_close(close) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& o) noexcept : m_id(o.m_id), m_close(o.m_close) { o.m_id = H5I_INVALID_HID; }
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            m_id = o.m_id;
            m_close = o.m_close;
            o.m_id = H5I_INVALID_HID;
        }
        return *this;
    }
    ~Handle() { reset(); }
    void reset() {
        if (m_id >= 0 && m_close) m_close(m_id);
        m_id = H5I_INVALID_HID;
    }
    hid_t get() const { return m_id; }
    bool ok() const { return m_id >= 0; }
    /// Gives the identifier up without closing it.
    hid_t release() {
        const hid_t id = m_id;
        m_id = H5I_INVALID_HID;
        return id;
    }

private:
    hid_t m_id = H5I_INVALID_HID;
    herr_t (*m_close)(hid_t) = nullptr;
};

Handle group(hid_t loc, const char* name) {
    return {H5Gcreate2(loc, name, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose};
}

/// Writes the datasets of one file; the first failure sticks and everything after it is skipped.
class Out {
public:
    bool failed = false;

    bool check(bool ok) {
        if (!ok) failed = true;
        return ok;
    }

    /// A variable-length, null-terminated UTF-8 string in a scalar dataspace.
    void string(hid_t loc, const char* name, const std::string& value) {
        if (failed) return;
        Handle type(H5Tcopy(H5T_C_S1), H5Tclose);
        if (!check(type.ok()) || !check(H5Tset_size(type.get(), H5T_VARIABLE) >= 0) ||
            !check(H5Tset_cset(type.get(), H5T_CSET_UTF8) >= 0) ||
            !check(H5Tset_strpad(type.get(), H5T_STR_NULLTERM) >= 0))
            return;
        Handle space(H5Screate(H5S_SCALAR), H5Sclose);
        if (!check(space.ok())) return;
        Handle set(H5Dcreate2(loc, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                   H5Dclose);
        const char* text = value.c_str();
        check(set.ok() && H5Dwrite(set.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, &text) >= 0);
    }

    void integer(hid_t loc, const char* name, int value) {
        scalar(loc, name, H5T_STD_I32LE, H5T_NATIVE_INT, &value);
    }

    void number(hid_t loc, const char* name, double value) {
        scalar(loc, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, &value);
    }

    /// A numeric array of rank 1 (cols == 0) or 2, written whole.
    void array(hid_t loc, const char* name, const std::vector<double>& values, hsize_t rows, hsize_t cols = 0) {
        if (failed) return;
        const std::array<hsize_t, 2> dims{rows, cols};
        Handle space(H5Screate_simple(cols == 0 ? 1 : 2, dims.data(), nullptr), H5Sclose);
        if (!check(space.ok())) return;
        Handle set(H5Dcreate2(loc, name, H5T_IEEE_F64LE, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                   H5Dclose);
        if (!check(set.ok())) return;
        if (!values.empty())
            check(H5Dwrite(set.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) >= 0);
    }

    /// A numeric array of rank 1 (cols == 0) or 2 of `rows` rows, written later block by block.
    Handle blockArray(hid_t loc, const char* name, hsize_t rows, hsize_t cols) {
        if (failed) return {};
        const std::array<hsize_t, 2> dims{rows, cols};
        const int rank = cols == 0 ? 1 : 2;
        Handle space(H5Screate_simple(rank, dims.data(), nullptr), H5Sclose);
        Handle props(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
        if (!check(space.ok() && props.ok())) return {};
        const std::array<hsize_t, 2> chunk{std::min<hsize_t>(rows, SnirfWriter::kBlockRows), cols};
        if (chunk[0] > 0) {
            check(H5Pset_chunk(props.get(), rank, chunk.data()) >= 0);
            if (H5Zfilter_avail(H5Z_FILTER_DEFLATE) > 0) check(H5Pset_deflate(props.get(), 4) >= 0);
        }
        Handle set(H5Dcreate2(loc, name, H5T_IEEE_F64LE, space.get(), H5P_DEFAULT, props.get(), H5P_DEFAULT),
                   H5Dclose);
        check(set.ok());
        return set;
    }

    /// Rows [first, first + rows) of a block array from `values` (row after row).
    void writeRows(const Handle& set, hsize_t first, hsize_t rows, hsize_t cols, const double* values) {
        if (failed || rows == 0) return;
        const int rank = cols == 0 ? 1 : 2;
        Handle fileSpace(H5Dget_space(set.get()), H5Sclose);
        const std::array<hsize_t, 2> start{first, 0};
        const std::array<hsize_t, 2> count{rows, cols};
        Handle memSpace(H5Screate_simple(rank, count.data(), nullptr), H5Sclose);
        if (!check(fileSpace.ok() && memSpace.ok())) return;
        if (!check(H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, start.data(), nullptr, count.data(),
                                       nullptr) >= 0))
            return;
        check(H5Dwrite(set.get(), H5T_NATIVE_DOUBLE, memSpace.get(), fileSpace.get(), H5P_DEFAULT, values) >= 0);
    }

private:
    void scalar(hid_t loc, const char* name, hid_t fileType, hid_t memType, const void* value) {
        if (failed) return;
        Handle space(H5Screate(H5S_SCALAR), H5Sclose);
        if (!check(space.ok())) return;
        Handle set(H5Dcreate2(loc, name, fileType, space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Dclose);
        check(set.ok() && H5Dwrite(set.get(), memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, value) >= 0);
    }
};

std::string twoDigits(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string localIso(DateTime t) {
    const DateTimeParts p = decodeDateTime(t);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return buf;
}

/// What one channel contributes to a row: its sample with sequence number k, or none.
// Walks a channel's samples in order of sequence number. A record not yet finished for saving may
// hold a sample that arrived out of order (its number below its predecessor's): `order` then lists
// the samples by number, stable, as saving would place them.
struct ChannelCursor {
    const SampleRecord* samples = nullptr;
    std::vector<std::int32_t> seq;
    std::vector<std::int32_t> order; ///< empty when the numbers never fall
    std::size_t pos = 0;

    void setSequence(std::vector<std::int32_t> s) {
        seq = std::move(s);
        if (std::is_sorted(seq.begin(), seq.end())) return;
        order.resize(seq.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::int32_t>(i);
        std::stable_sort(order.begin(), order.end(), [this](std::int32_t a, std::int32_t b) {
            return seq[static_cast<std::size_t>(a)] < seq[static_cast<std::size_t>(b)];
        });
    }
    std::size_t index(std::size_t p) const { return order.empty() ? p : static_cast<std::size_t>(order[p]); }
    const SampleRecord* at(std::int64_t k) {
        while (pos < seq.size() && seq[index(pos)] < k)
            ++pos;
        if (pos >= seq.size() || seq[index(pos)] != k) return nullptr;
        return &samples[index(pos)];
    }
};

struct Values {
    double hbo, hbr, hbt, sto2;
};

Values valuesOf(const SampleRecord* s) {
    if (!s || isMissingSample(*s)) return {kNaN, kNaN, kNaN, kNaN};
    // The short layout of the measurement file has no OXHb and DXHb: they load as 0 beside a total
    // that is not, which no sensor sends (the total is their sum).
    const bool noParts = s->OXHb == 0.0f && s->DXHb == 0.0f && s->TOHb != 0.0f;
    return {noParts ? kNaN : s->OXHb * kMolPerMilliMol, noParts ? kNaN : s->DXHb * kMolPerMilliMol,
            s->TOHb * kMolPerMilliMol, static_cast<double>(s->StO2) * 100.0};
}

/// Onsets in seconds of a channel's sensor marks, at their samples' lines.
std::vector<double> sensorOnsets(const MeasurementRecord& rec, const EventList& list, const std::vector<std::int32_t>& seq) {
    std::vector<double> out;
    const double interval = rec.intervalMs() / 1000.0;
    for (const std::int32_t index : list) {
        if (index < 0) break;
        if (static_cast<std::size_t>(index) < seq.size()) out.push_back(seq[static_cast<std::size_t>(index)] * interval);
    }
    return out;
}

/// Onsets in seconds of user marks, on the lines the measurement file and the events file give them.
std::vector<double> userOnsets(const MeasurementRecord& rec, const EventList& list) {
    std::vector<double> out;
    const double interval = rec.intervalMs() / 1000.0;
    for (const std::int32_t index : list) {
        if (index < 0) break;
        if (const std::int64_t line = rec.userEventLine(index); line >= 0)
            out.push_back(static_cast<double>(line) * interval);
    }
    return out;
}

bool writeContents(hid_t file, const MeasurementRecord& rec, const std::function<void()>& afterBlock,
                   const SnirfWriter::Tags& extraTags) {
    Out out;
    const int channels = rec.channelCount;
    std::array<std::vector<std::int32_t>, kMaxChannels> seq;
    std::int64_t lastSeq = -1;
    for (int ch = 0; ch < channels; ++ch) {
        seq[static_cast<std::size_t>(ch)] = SnirfWriter::sequenceNumbers(rec, ch);
        for (const std::int32_t k : seq[static_cast<std::size_t>(ch)])
            lastSeq = std::max<std::int64_t>(lastSeq, k);
    }
    const auto rows = static_cast<hsize_t>(lastSeq + 1);
    const double interval = rec.intervalMs() / 1000.0;

    out.string(file, "formatVersion", "1.1");
    Handle nirs = group(file, "nirs");
    if (!out.check(nirs.ok())) return false;

    {
        Handle tags = group(nirs.get(), "metaDataTags");
        if (!out.check(tags.ok())) return false;
        const DateTime start = SnirfWriter::startOf(rec);
        std::string date, time;
        SnirfWriter::utcDateAndTime(start, date, time);
        out.string(tags.get(), "SubjectID", "unknown");
        out.string(tags.get(), "MeasurementDate", date);
        out.string(tags.get(), "MeasurementTime", time);
        out.string(tags.get(), "LengthUnit", "mm");
        out.string(tags.get(), "TimeUnit", "s");
        out.string(tags.get(), "FrequencyUnit", "Hz");
        out.string(tags.get(), "MeasurementStartLocal", localIso(start));
        out.string(tags.get(), "Model", "Lx270");
        out.integer(tags.get(), "SamplingIntervalMs", rec.intervalMs());
        out.integer(tags.get(), "AccelerationRangeG", kAccRangeG[static_cast<std::size_t>(std::clamp(rec.accRangeIndex, 0, kAccRangeCount - 1))]);
        out.integer(tags.get(), "AngularRateRangeDegPerS",
                    kGyrRangeDps[static_cast<std::size_t>(std::clamp(rec.gyrRangeIndex, 0, kGyrRangeCount - 1))]);
        for (int ch = 0; ch < channels; ++ch) {
            const std::string n = std::to_string(ch + 1);
            out.string(tags.get(), ("SerialNumberCH" + n).c_str(), rec.serialNumber[static_cast<std::size_t>(ch)]);
            out.number(tags.get(), ("ThicknessCH" + n).c_str(), rec.thickness[static_cast<std::size_t>(ch)]);
        }
        out.string(tags.get(), "ProbeDescription",
                   "Each sensor is one source and one detector (channel k: source k, detector k). "
                   "The places of the sensors are not recorded and are written as 0; so are the "
                   "wavelengths. HbO, HbR and HbT are the sensor's computed concentrations; StO2 is "
                   "the tissue oxygen saturation in percent. Samples the sensor marked invalid and "
                   "samples that were not received are NaN.");
        for (const auto& [name, text] : extraTags)
            out.string(tags.get(), name.c_str(), text);
    }

    // Data blocks: data1 HbO, HbR; data2 HbT, StO2; two columns per channel.
    const auto cols = static_cast<hsize_t>(2 * channels);
    struct Block {
        Handle group, series, time;
        std::array<const char*, 2> labels;
        std::array<const char*, 2> units;
    };
    std::array<Block, 2> blocks;
    blocks[0].labels = {"HbO", "HbR"};
    blocks[0].units = {"mol/L", "mol/L"};
    blocks[1].labels = {"HbT", "StO2"};
    blocks[1].units = {"mol/L", "%"};
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        Block& block = blocks[b];
        block.group = group(nirs.get(), b == 0 ? "data1" : "data2");
        if (!out.check(block.group.ok())) return false;
        block.series = out.blockArray(block.group.get(), "dataTimeSeries", rows, cols);
        block.time = out.blockArray(block.group.get(), "time", rows, 0);
        for (int k = 0; k < 2 * channels; ++k) {
            const std::string name = "measurementList" + std::to_string(k + 1);
            Handle list = group(block.group.get(), name.c_str());
            if (!out.check(list.ok())) return false;
            out.integer(list.get(), "sourceIndex", k / 2 + 1);
            out.integer(list.get(), "detectorIndex", k / 2 + 1);
            out.integer(list.get(), "wavelengthIndex", 1);
            out.integer(list.get(), "dataType", 99999);
            out.string(list.get(), "dataTypeLabel", block.labels[static_cast<std::size_t>(k % 2)]);
            out.integer(list.get(), "dataTypeIndex", 1);
            out.string(list.get(), "dataUnit", block.units[static_cast<std::size_t>(k % 2)]);
        }
    }

    std::array<ChannelCursor, kMaxChannels> cursors;
    for (int ch = 0; ch < channels; ++ch) {
        cursors[static_cast<std::size_t>(ch)].samples = rec.buffer(ch);
        cursors[static_cast<std::size_t>(ch)].setSequence(seq[static_cast<std::size_t>(ch)]);
    }
    std::vector<double> first, second, time;
    for (hsize_t from = 0; from < rows && !out.failed; from += SnirfWriter::kBlockRows) {
        const hsize_t n = std::min<hsize_t>(SnirfWriter::kBlockRows, rows - from);
        first.assign(n * cols, kNaN);
        second.assign(n * cols, kNaN);
        time.resize(n);
        for (hsize_t r = 0; r < n; ++r) {
            const auto k = static_cast<std::int64_t>(from + r);
            time[r] = static_cast<double>(k) * interval;
            for (int ch = 0; ch < channels; ++ch) {
                const Values v = valuesOf(cursors[static_cast<std::size_t>(ch)].at(k));
                const std::size_t at = r * cols + static_cast<std::size_t>(2 * ch);
                first[at] = v.hbo;
                first[at + 1] = v.hbr;
                second[at] = v.hbt;
                second[at + 1] = v.sto2;
            }
        }
        out.writeRows(blocks[0].series, from, n, cols, first.data());
        out.writeRows(blocks[1].series, from, n, cols, second.data());
        out.writeRows(blocks[0].time, from, n, 0, time.data());
        out.writeRows(blocks[1].time, from, n, 0, time.data());
        if (afterBlock) afterBlock();
    }

    // Event marks, one group per kind that has any.
    struct Stim {
        std::string name;
        std::vector<double> onsets;
        std::vector<double> durations; ///< empty: marks of no duration
    };
    std::vector<Stim> stims;
    // Unnamed user marks as "UserEvent", named ones in a group per label (in order of first use),
    // which MNE reads as annotations described by the label.
    {
        EventList unnamed;
        unnamed.fill(-1);
        std::vector<std::pair<std::string, EventList>> named;
        for (const std::int32_t e : rec.userEvents) {
            if (e < 0) break;
            const EventNote* note = findEventNote(rec.userEventNotes, e);
            EventList* list = &unnamed;
            if (note && !note->label.empty()) {
                auto it = std::find_if(named.begin(), named.end(), [&](const auto& g) { return g.first == note->label; });
                if (it == named.end()) {
                    named.emplace_back(note->label, EventList{});
                    named.back().second.fill(-1);
                    it = named.end() - 1;
                }
                list = &it->second;
            }
            MeasurementRecord::addEventMark(*list, e);
        }
        stims.push_back({"UserEvent", userOnsets(rec, unnamed), {}});
        for (const auto& [label, list] : named)
            stims.push_back({label, userOnsets(rec, list), {}});
    }
    for (int ch = 0; ch < channels; ++ch)
        stims.push_back({"SensorEvent CH" + std::to_string(ch + 1),
                         sensorOnsets(rec, rec.sensorEvents[static_cast<std::size_t>(ch)], seq[static_cast<std::size_t>(ch)]), {}});
    // The stretches a channel's link lost (a second or more): MNE reads the "BAD_" group as bad
    // spans and leaves epochs that overlap them out. Each stretch is written as one-second stims
    // that cover it exactly (the last one ends where it ends), since some readers give every stim
    // a duration of one second whatever the file says (MNE 1.3, Debian 12's).
    {
        Stim loss{"BAD_link_loss", {}, {}};
        for (int ch = 0; ch < channels; ++ch)
            for (const LostStretch& s : lostStretches(rec, ch, linesOfOneSecond(rec.intervalMs()))) {
                const std::int64_t startMs = s.first * rec.intervalMs();
                const std::int64_t lengthMs = s.length * rec.intervalMs();
                const std::int64_t tiles = (lengthMs + 999) / 1000;
                for (std::int64_t k = 0; k < tiles; ++k) {
                    const std::int64_t at = k + 1 < tiles ? startMs + 1000 * k : startMs + lengthMs - 1000;
                    loss.onsets.push_back(static_cast<double>(at) / 1000.0);
                    loss.durations.push_back(1.0);
                }
            }
        stims.push_back(std::move(loss));
    }
    int stimIndex = 0;
    for (const Stim& s : stims) {
        if (s.onsets.empty()) continue;
        const std::string name = "stim" + std::to_string(++stimIndex);
        Handle g = group(nirs.get(), name.c_str());
        if (!out.check(g.ok())) return false;
        out.string(g.get(), "name", s.name);
        std::vector<double> data;
        for (std::size_t k = 0; k < s.onsets.size(); ++k)
            data.insert(data.end(), {s.onsets[k], k < s.durations.size() ? s.durations[k] : 0.0, 1.0});
        out.array(g.get(), "data", data, s.onsets.size(), 3);
    }

    {
        Handle probe = group(nirs.get(), "probe");
        if (!out.check(probe.ok())) return false;
        out.array(probe.get(), "wavelengths", {0.0, 0.0}, 2);
        const std::vector<double> places(static_cast<std::size_t>(3 * channels), 0.0);
        out.array(probe.get(), "sourcePos3D", places, static_cast<hsize_t>(channels), 3);
        out.array(probe.get(), "detectorPos3D", places, static_cast<hsize_t>(channels), 3);
    }
    return !out.failed;
}

} // namespace

std::vector<std::int32_t> SnirfWriter::sequenceNumbers(const MeasurementRecord& rec, int ch) {
    return rec.sequenceNumbers(ch);
}

DateTime SnirfWriter::startOf(const MeasurementRecord& rec) {
    int ch = 0;
    while (ch + 1 < rec.channelCount && rec.sampleCount[static_cast<std::size_t>(ch)] == 0)
        ++ch;
    const std::int64_t ms = toMilliseconds(rec.startTime[static_cast<std::size_t>(ch)]);
    return fromMilliseconds(ms - ((ms % 1000) + 1000) % 1000);
}

void SnirfWriter::utcDateAndTime(DateTime local, std::string& date, std::string& time) {
    const DateTimeParts p = decodeDateTime(local);
    std::tm tm{};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_sec = p.second;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    std::tm utc{};
    if (t == static_cast<std::time_t>(-1) || !gmtime_r(&t, &utc)) {
        date = "unknown";
        time = "unknown";
        return;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday);
    date = buf;
    time = twoDigits(utc.tm_hour) + ":" + twoDigits(utc.tm_min) + ":" + twoDigits(utc.tm_sec) + "Z";
}

bool SnirfWriter::write(const MeasurementRecord& rec, const std::string& path, std::string* error,
                        const std::function<void()>& afterBlock, const Tags& extraTags) {
    auto fail = [error](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (rec.channelCount <= 0 || rec.recordLength <= 0) return fail("the record holds no samples");

    // HDF5 builds the file in memory, where nothing can fail half way through (a full disk, a
    // removed drive); a failed write to a file HDF5 had open would leave it open in the library, which
    // tries the write again when the program exits and crashes there. The finished image is written
    // like a saved measurement file: a private, locked temporary beside the final name (links
    // followed, stale ones of killed exports removed), synced and renamed over it.
    SafeFileOutput out(path);
    if (!out.open()) return fail(std::strerror(out.error() != 0 ? out.error() : EIO));

    // HDF5 prints its error stack by default; failures are reported to the caller instead.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    std::vector<char> image;
    {
        Handle access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
        bool ok = access.ok() && H5Pset_fapl_core(access.get(), kImageIncrement, false) >= 0 &&
                  H5Pset_fclose_degree(access.get(), H5F_CLOSE_STRONG) >= 0;
        // The name only tells the in-memory file apart; nothing is created under it.
        Handle file(ok ? H5Fcreate(out.temporaryPath().c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access.get())
                       : H5I_INVALID_HID,
                    H5Fclose);
        ok = ok && file.ok() && writeContents(file.get(), rec, afterBlock, extraTags);
        ok = ok && H5Fflush(file.get(), H5F_SCOPE_GLOBAL) >= 0;
        const ssize_t size = ok ? H5Fget_file_image(file.get(), nullptr, 0) : -1;
        ok = size > 0;
        if (ok) {
            image.resize(static_cast<std::size_t>(size));
            ok = H5Fget_file_image(file.get(), image.data(), image.size()) == size;
        }
        if (!ok) return fail("the HDF5 library could not build the file");
    }
    if (!out.write({image.data(), image.size()}) || !out.commit())
        return fail(std::strerror(out.error() != 0 ? out.error() : EIO));
    return true;
}

} // namespace mirava
