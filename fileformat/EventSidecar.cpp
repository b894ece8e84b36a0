#include "fileformat/EventSidecar.h"

#include "record/LinkLoss.h"

#include "fileformat/SafeFileOutput.h"
#include "record/DateTime.h"
#include "record/LinkLoss.h"
#include "record/MeasurementRecord.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirava::sidecar {

namespace {

std::string fixed3(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

void putField(std::string& out, std::string_view text) {
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        out += u < 0x20 || u == 0x7F ? '?' : c;
    }
}

// Splits a line at tabs; false when it has another number of fields than n.
bool splitFields(std::string_view line, std::vector<std::string_view>& fields, std::size_t n) {
    fields.clear();
    std::size_t from = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (fields.size() > n) return false;
        if (tab == std::string_view::npos) break;
        from = tab + 1;
    }
    return fields.size() == n;
}

// A plain decimal in the writer's form ("%.3f" of a value from 0 up to a billion seconds).
std::optional<double> seconds(std::string_view text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < 0 || v >= 1e9)
        return std::nullopt;
    if (fixed3(v) != text) return std::nullopt;
    return v;
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::int64_t v = 0;
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 0) return std::nullopt;
    return v;
}

// A text field of another source's row: printable UTF-8 of reasonable length.
bool plainText(std::string_view text) { return !text.empty() && text.size() <= 1024 && isPrintableText(text); }

bool sourceName(std::string_view s) {
    return !s.empty() && s.size() <= 32 &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}


} // namespace

std::string pathFor(std::string_view csvPath) {
    std::string base(csvPath);
    if (base.size() >= 4) {
        std::string ext = base.substr(base.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".csv") base.resize(base.size() - 4);
    }
    return base + "_events.tsv";
}

std::int64_t lineOfUserEvent(const MeasurementRecord& rec, std::int32_t index) {
    return rec.userEventLine(index);
}

std::vector<SidecarRow> labelRows(const MeasurementRecord& rec) {
    std::vector<SidecarRow> rows;
    if (rec.userEventNotes.empty()) return rows;
    const double interval = rec.intervalMs();
    for (const EventNote& n : rec.userEventNotes) {
        const std::int64_t line = rec.userEventLine(n.index);
        if (line < 0 || !isValidEventLabel(n.label)) continue;
        SidecarRow r;
        r.onset = static_cast<double>(line) * interval / 1000.0;
        r.trialType = n.label;
        r.sample = line;
        r.source = std::string(eventSourceName(n.source));
        if (n.source == EventSource::Remote) r.arrivalTime = formatArrival(n.arrivalMs);
        rows.push_back(std::move(r));
    }
    return rows;
}

std::vector<SidecarRow> linkLossRows(const MeasurementRecord& rec) {
    std::vector<SidecarRow> rows;
    const double interval = rec.intervalMs() / 1000.0;
    for (int ch = 0; ch < rec.channelCount && ch < kMaxChannels; ++ch)
        for (const LostStretch& s : lostStretches(rec, ch, linesOfOneSecond(rec.intervalMs()))) {
            SidecarRow r;
            r.onset = static_cast<double>(s.first) * interval;
            r.duration = static_cast<double>(s.length) * interval;
            r.trialType = "link_loss";
            r.value = std::to_string(ch + 1);
            r.sample = s.first;
            r.source = "link";
            rows.push_back(std::move(r));
        }
    return rows;
}

std::string format(std::vector<SidecarRow> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const SidecarRow& a, const SidecarRow& b) {
        return a.onset != b.onset ? a.onset < b.onset : a.sample < b.sample;
    });
    std::string out(kHeader);
    for (const SidecarRow& r : rows) {
        out += fixed3(r.onset);
        out += '\t';
        out += fixed3(r.duration);
        out += '\t';
        putField(out, r.trialType.empty() ? std::string_view("n/a") : std::string_view(r.trialType));
        out += '\t';
        putField(out, r.value.empty() ? std::string_view("n/a") : std::string_view(r.value));
        out += '\t';
        out += std::to_string(r.sample);
        out += '\t';
        putField(out, r.source);
        out += '\t';
        putField(out, r.arrivalTime.empty() ? std::string_view("n/a") : std::string_view(r.arrivalTime));
        out += '\n';
    }
    return out;
}

std::string dictionaryPathFor(std::string_view eventsPath) {
    std::string base(eventsPath);
    if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".tsv") == 0) base.resize(base.size() - 4);
    return base + ".json";
}

namespace {

/// A JSON string: quotes, backslashes and control characters escaped; other bytes (UTF-8) as they are.
std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out += esc;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

/// What a trial_type value stands for: the program's own kinds by their names, a user's label
/// by its source.
std::string trialTypeMeaning(const SidecarRow& row) {
    const std::string& t = row.trialType;
    const auto channel = [&t]() {
        const std::size_t at = t.rfind("_ch");
        return at == std::string::npos ? std::string() : " of channel " + t.substr(at + 3);
    };
    if (t == "link_loss") return "A stretch of at least a second with no sample of a channel (value: the channel)";
    if (t.rfind("below_low_ch", 0) == 0)
        return "A stretch with StO2 below the low limit" + channel() +
               ", from where the trace crossed it to where it came back or the trace broke (value: its area, %*min)";
    if (t.rfind("baseline_ch", 0) == 0) return "A baseline set" + channel() + " (value: StO2 %, n/a when cleared)";
    if (t.rfind("alarm_low_ch", 0) == 0) return "An alarm episode below the low limit" + channel() + " (value: the limit, StO2 %)";
    if (t.rfind("alarm_relative_ch", 0) == 0)
        return "An alarm episode below the relative limit" + channel() + " (value: the threshold, StO2 %)";
    if (t.rfind("alarm_high_ch", 0) == 0) return "An alarm episode above the high limit" + channel() + " (value: the limit, StO2 %)";
    return "An event mark named by the user (source " + row.source + ")";
}

} // namespace

std::string dictionary(const std::vector<SidecarRow>& rows, const std::vector<Total>& totals) {
    std::string out = "{\n";
    out += "  \"onset\": {\"Description\": \"Start of the event from the record's first line (line x interval)\", \"Units\": \"s\"},\n";
    out += "  \"duration\": {\"Description\": \"Length of the event; 0 for a mark\", \"Units\": \"s\"},\n";
    out += "  \"trial_type\": {\"Description\": \"What the row is\", \"Levels\": {";
    std::vector<std::string> seen;
    for (const SidecarRow& row : rows) {
        if (std::find(seen.begin(), seen.end(), row.trialType) != seen.end()) continue;
        out += seen.empty() ? "\n" : ",\n";
        seen.push_back(row.trialType);
        out += "    " + jsonString(row.trialType) + ": " + jsonString(trialTypeMeaning(row));
    }
    out += seen.empty() ? "}},\n" : "\n  }},\n";
    out += "  \"value\": {\"Description\": \"A figure of the row, in the unit its trial_type names; n/a when none\"},\n";
    out += "  \"sample\": {\"Description\": \"Line (SEQ) of the measurement file at the onset, or the first line after it\"},\n";
    out += "  \"source\": {\"Description\": \"Where the row came from\", \"Levels\": {\"key\": \"A key of the keyboard\", "
           "\"button\": \"A button of the window\", \"remote\": \"The event door\", \"link\": \"The link's losses\", "
           "\"monitor\": \"Watching: baselines, alarms, time below the low limit\"}},\n";
    out += "  \"arrival_time\": {\"Description\": \"Local time a remote mark arrived (yyyy-MM-ddTHH:mm:ss.zzz); n/a for other rows\"}";
    for (const Total& t : totals)
        out += ",\n  " + jsonString(t.key) + ": {\"Description\": " + jsonString(t.description) + ", \"Value\": " + t.value + "}";
    out += "\n}\n";
    return out;
}

namespace {

bool removeFile(const std::string& path, int* error) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENAMETOOLONG) return true;
    if (error) *error = errno;
    return false;
}

bool writeFile(const std::string& path, const std::string& text, int* error) {
    SafeFileOutput out(path);
    if (out.open() && out.write(text) && out.commit()) return true;
    if (error) *error = out.error();
    return false;
}

} // namespace

bool write(const std::string& path, const std::vector<SidecarRow>& rows, int* error) {
    return write(path, rows, {}, error);
}

bool write(const std::string& path, const std::vector<SidecarRow>& rows, const std::vector<Total>& totals, int* error) {
    const std::string dictionaryPath = dictionaryPathFor(path);
    if (rows.empty()) return removeFile(path, error) && removeFile(dictionaryPath, error);
    // The dictionary first: its name is the longer one, so a name too long for the folder leaves
    // neither file rather than an events file without its dictionary.
    return writeFile(dictionaryPath, dictionary(rows, totals), error) && writeFile(path, format(rows), error);
}

std::string formatArrival(std::int64_t ms) {
    const DateTimeParts p = decodeDateTime(fromMilliseconds(ms));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second, p.msec);
    return buf;
}

std::optional<std::int64_t> parseArrival(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ss.zzz
    if (text.size() != 23) return std::nullopt;
    const auto num = [&](std::size_t at, std::size_t n) -> int {
        int v = 0;
        for (std::size_t k = at; k < at + n; ++k) {
            if (text[k] < '0' || text[k] > '9') return -1;
            v = v * 10 + (text[k] - '0');
        }
        return v;
    };
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text[19] != '.')
        return std::nullopt;
    DateTimeParts p{num(0, 4), num(5, 2), num(8, 2), num(11, 2), num(14, 2), num(17, 2), num(20, 3)};
    if (p.year < 1900 || p.month < 0 || p.day < 0 || p.hour < 0 || p.minute < 0 || p.second < 0 || p.msec < 0)
        return std::nullopt;
    const auto t = encodeDateTime(p);
    if (!t) return std::nullopt;
    const std::int64_t ms = toMilliseconds(*t);
    if (formatArrival(ms) != text) return std::nullopt;
    return ms;
}

namespace {

Reading parseRows(std::string_view text, const MeasurementRecord& rec) {
    Reading r;
    r.status = Reading::Status::Invalid;
    r.fault = Reading::Fault::TooLarge;
    if (text.size() > kMaxBytes) return r;
    r.fault = Reading::Fault::Content;
    r.line = 1;
    if (!text.starts_with(kHeader)) return r;
    text.remove_prefix(kHeader.size());
    if (!text.empty() && text.back() != '\n') {
        // The last line is cut short: find its number.
        r.line = 2 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        return r;
    }
    if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) > kMaxRows) {
        r.line = static_cast<int>(kMaxRows) + 2;
        return r;
    }
    // Each user event of the file, by its line: its index, and whether a row named it.
    std::vector<std::pair<std::int64_t, std::int32_t>> events;
    for (const std::int32_t e : rec.userEvents) {
        if (e < 0) break;
        if (const std::int64_t line = rec.userEventLine(e); line >= 0) events.emplace_back(line, e);
    }
    std::sort(events.begin(), events.end());
    std::vector<bool> named(events.size(), false);
    const double interval = rec.intervalMs();

    std::vector<std::string_view> f;
    std::size_t rows = 0;
    int line = 1;
    while (!text.empty()) {
        ++line;
        r.line = line;
        const std::size_t end = text.find('\n');
        const std::string_view row = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (++rows > kMaxRows || !splitFields(row, f, 7)) return r;
        const auto onset = seconds(f[0]);
        const auto duration = seconds(f[1]);
        const auto sample = wholeNumber(f[4]);
        if (!onset || !duration || !sample || !sourceName(f[5])) return r;
        if (const auto source = eventSourceFromName(f[5])) {
            // A label row: a mark on one of the file's user events, at its time.
            const auto it = std::lower_bound(events.begin(), events.end(), std::pair{*sample, std::int32_t{-1}});
            if (it == events.end() || it->first != *sample) return r;
            auto&& taken = named[static_cast<std::size_t>(it - events.begin())];
            if (taken || *duration != 0.0 || f[0] != fixed3(static_cast<double>(*sample) * interval / 1000.0) ||
                !isValidEventLabel(f[2]) || f[3] != "n/a")
                return r;
            taken = true;
            EventNote note{it->second, std::string(f[2]), *source, 0};
            if (*source == EventSource::Remote) {
                const auto arrival = parseArrival(f[6]);
                if (!arrival) return r;
                note.arrivalMs = *arrival;
            } else if (f[6] != "n/a") {
                return r;
            }
            r.notes.push_back(std::move(note));
        } else {
            if (!plainText(f[2]) || !plainText(f[3]) || (f[6] != "n/a" && !parseArrival(f[6]))) return r;
            r.otherRows.push_back({*onset, *duration, std::string(f[2]), std::string(f[3]), *sample, std::string(f[5]),
                                   std::string(f[6])});
        }
    }
    r.status = Reading::Status::Valid;
    r.fault = Reading::Fault::None;
    r.line = 0;
    return r;
}

} // namespace

Reading parse(std::string_view text, const MeasurementRecord& rec) {
    Reading r = parseRows(text, rec);
    if (r.status != Reading::Status::Valid) {
        // Refused whole: none of the rows before the fault is handed out.
        r.notes.clear();
        r.otherRows.clear();
    }
    return r;
}

Reading read(const std::string& path, const MeasurementRecord& rec) {
    Reading r;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENAMETOOLONG) {
            r.status = Reading::Status::Invalid;
            r.fault = Reading::Fault::Unread;
            r.error = errno;
        }
        return r;
    }
    r.status = Reading::Status::Invalid;
    struct stat st{};
    std::string text;
    if (::fstat(fd, &st) != 0) {
        r.fault = Reading::Fault::Unread;
        r.error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        r.fault = Reading::Fault::NotPlain;
    } else if (static_cast<std::uint64_t>(st.st_size) > kMaxBytes) {
        r.fault = Reading::Fault::TooLarge;
    } else {
        text.resize(kMaxBytes + 1);
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) r.error = errno;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
        if (r.error != 0) r.fault = Reading::Fault::Unread;
        else if (got > kMaxBytes) r.fault = Reading::Fault::TooLarge; // grown since
    }
    ::close(fd);
    if (r.fault != Reading::Fault::None) return r;
    return parse(text, rec);
}

} // namespace mirava::sidecar
