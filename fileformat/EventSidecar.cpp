/*
 * Turns a record's event notes and link losses into a tab-separated events file with a JSON
 * dictionary beside it, and reads such a file back. Going out, labelRows and linkLossRows build
 * rows, and write hands them to dictionary and format, or removes both files when there are no
 * rows. Coming in, read fetches the bytes, parse judges them against a record it leaves unchanged,
 * and apply then alters the record. The Reading passed between them holds sample indices, so apply
 * needs the record that parse saw. A bad header or size refuses the whole file; a bad row is only
 * skipped and noted.
 */
#include "fileformat/EventSidecar.h"

#include "record/LinkLoss.h"

#include "fileformat/SafeFileOutput.h"
#include "record/DateTime.h"
#include "record/LinkLoss.h"
#include "record/MeasurementRecord.h"
#include "record/MissingSample.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirava::sidecar {

namespace {

// Three decimals match the whole milliseconds that wholeMs keeps on reading: 1.25 is written as
// "1.250".
std::string fixed3(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// A text field: control characters become "?"; one that starts with a double quote is quoted, its
// quotes doubled, as a spreadsheet writes it (and the reader takes it back).
void putField(std::string& out, std::string_view text) {
    // Only a quote at the start calls for quoting. The text 5" tube goes out unchanged, while "A"
    // run becomes """A"" run".
    const bool quoted = !text.empty() && text.front() == '"';
    if (quoted) out += '"';
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        out += u < 0x20 || u == 0x7F ? '?' : c;
        if (quoted && c == '"') out += '"';
    }
    if (quoted) out += '"';
}

// A field as read: one quoted the way spreadsheets quote ("a ""b"""), unquoted; anything else as it is.
std::string unquote(std::string_view f) {
    // A field of one quote character has it as both front and back; the length test keeps that
    // from being read as an empty quoted field.
    if (f.size() < 2 || f.front() != '"' || f.back() != '"') return std::string(f);
    std::string out;
    for (std::size_t i = 1; i + 1 < f.size(); ++i) {
        if (f[i] == '"') {
            // The look-ahead stops short of the closing quote, so that one is never used as half
            // of a doubled pair: "a"" is returned as it stands, while "a""" gives a".
            if (i + 2 >= f.size() || f[i + 1] != '"') return std::string(f); // a lone quote: not quoting
            ++i;
        }
        out += f[i];
    }
    return out;
}

// Splits a line at tabs, each field unquoted.
void splitFields(std::string_view line, std::vector<std::string>& fields) {
    fields.clear();
    std::size_t from = 0;
    // Yields one field more than there are tabs, so a tab at the end gives a last empty field and
    // an empty line gives one empty field. Tabs split even inside quotes, which suits the writer,
    // since putField turns a tab within a field into "?".
    for (;;) {
        const std::size_t tab = line.find('\t', from);
        fields.push_back(unquote(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from)));
        if (tab == std::string_view::npos) break;
        from = tab + 1;
    }
}

// No value: an empty field or "n/a" (any case).
bool isNone(std::string_view f) {
    return f.empty() || (f.size() == 3 && (f[0] | 0x20) == 'n' && f[1] == '/' && (f[2] | 0x20) == 'a');
}

// A number in any decimal form ("9", "9.0", "9.000", "9e0"), spaces around it allowed: from 0 up to
// a billion.
std::optional<double> number(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty() || text.size() > 64) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // The whole text must be used up, so "9s" is refused. from_chars also reads "inf" and "nan",
    // which the finite test turns away, and a number too large or too small for a double comes
    // back as an error.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < 0 || v >= 1e9)
        return std::nullopt;
    return v == 0.0 ? 0.0 : v; // "-0" is 0
}

// Seconds as the file keeps them: whole milliseconds.
double wholeMs(double v) { return std::round(v * 1000.0) / 1000.0; }

// A whole number in any decimal form ("12", "12.0"), at most the largest sample index.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
    // Going through number lets "12.0" and "1.2e1" pass as 12, while "12.5" fails the floor test.
    // A double holds whole numbers of this size exactly, so the cast loses nothing.
    const auto v = number(text);
    if (!v || *v != std::floor(*v) || *v > 2147483647.0) return std::nullopt;
    return static_cast<std::int64_t>(*v);
}

// Tests the form of a source name, not whether it is a known one. The caller turns it to lower
// case first, so "Key" passes, while "key2" makes the row be skipped.
bool sourceName(std::string_view s) {
    return !s.empty() && s.size() <= 32 &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}


} // namespace

// The ending is compared in a lower-case copy, so "Run1.CSV" gives "Run1_events.tsv" with the case
// of the rest kept. Another ending stays in the name: "run.txt" becomes "run.txt_events.tsv".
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

// Makes rows from notes, not from marks, so an event without a note gets no row here. A note whose
// index has no line in the record, or that is not valid, is left out rather than written at a
// false position.
std::vector<SidecarRow> labelRows(const MeasurementRecord& rec) {
    std::vector<SidecarRow> rows;
    if (rec.userEventNotes.empty()) return rows;
    const double interval = rec.intervalMs();
    for (const EventNote& n : rec.userEventNotes) {
        const std::int64_t line = rec.userEventLine(n.index);
        if (line < 0 || !isValidEventNote(n)) continue;
        SidecarRow r;
        r.onset = static_cast<double>(line) * interval / 1000.0;
        r.duration = n.durationSeconds;
        r.trialType = n.label;
        if (!n.value.empty()) r.value = n.value;
        r.sample = line;
        r.source = std::string(eventSourceName(n.source));
        // Of the user's marks only a remote one may carry an arrival time; parseRows skips a row
        // that gives one with another user source. An arrivalMs of 0 means there is none.
        if (n.source == EventSource::Remote && n.arrivalMs != 0) r.arrivalTime = formatArrival(n.arrivalMs);
        r.extra = n.extra;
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

// The rows are taken by value, so sorting leaves the caller's list as it was. Rows with equal
// onsets go by sample, and full ties keep the order they were given in.
std::string format(std::vector<SidecarRow> rows, const std::vector<std::string>& extraColumns) {
    std::stable_sort(rows.begin(), rows.end(), [](const SidecarRow& a, const SidecarRow& b) {
        return a.onset != b.onset ? a.onset < b.onset : a.sample < b.sample;
    });
    // The last character of the header is left off so that extra column names can follow on the
    // same line; the line end is added after them.
    std::string out(kHeader.substr(0, kHeader.size() - 1));
    for (const std::string& name : extraColumns) {
        out += '\t';
        putField(out, name);
    }
    out += '\n';
    // Gives a view into its argument, not a copy, so the row must outlive the use. Empty texts are
    // written as "n/a", which isNone takes back as no value.
    const auto text = [](const std::string& t) { return t.empty() ? std::string_view("n/a") : std::string_view(t); };
    for (const SidecarRow& r : rows) {
        out += fixed3(r.onset);
        out += '\t';
        out += fixed3(r.duration);
        out += '\t';
        putField(out, text(r.trialType));
        out += '\t';
        putField(out, text(r.value));
        out += '\t';
        out += std::to_string(r.sample);
        out += '\t';
        putField(out, r.source);
        out += '\t';
        putField(out, text(r.arrivalTime));
        for (std::size_t k = 0; k < extraColumns.size(); ++k) {
            out += '\t';
            // A row may have fewer extra values than there are columns; labelRows passes on an
            // empty list when the note has none. Filling up with "n/a" keeps the row as wide as
            // the header.
            putField(out, k < r.extra.size() ? text(r.extra[k]) : std::string_view("n/a"));
        }
        out += '\n';
    }
    return out;
}

// The ending must match exactly here, as pathFor writes it in lower case: "run_events.tsv" gives
// "run_events.json".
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
        // The last "_ch" counts, so "baseline_ch2" gives " of channel 2".
        const std::size_t at = t.rfind("_ch");
        return at == std::string::npos ? std::string() : " of channel " + t.substr(at + 3);
    };
    if (t == "link_loss") return "A stretch of at least a second with no sample of a channel (value: the channel)";
    // With position 0, rfind can match only at the very start, which makes this and the tests
    // below prefix tests.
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

// Describes each distinct trial_type once, by the first row that has it: a label set first by key
// and later by button is listed with source key. The levels follow the order of the rows as
// passed, not the sorted order that format gives the events file.
std::string dictionary(const std::vector<SidecarRow>& rows, const std::vector<Total>& totals,
                       const std::vector<std::string>& extraColumns) {
    std::string out = "{\n";
    out += "  \"onset\": {\"Description\": \"Start of the event from the record's first line (line x interval)\", \"Units\": \"s\"},\n";
    out += "  \"duration\": {\"Description\": \"Length of the event; 0 for a mark\", \"Units\": \"s\"},\n";
    out += "  \"trial_type\": {\"Description\": \"What the row is\", \"Levels\": {";
    std::vector<std::string> seen;
    for (const SidecarRow& row : rows) {
        if (std::find(seen.begin(), seen.end(), row.trialType) != seen.end()) continue;
        // This has to look at seen before the new name is added, so that the first level gets no
        // comma ahead of it.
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
    for (const std::string& name : extraColumns)
        out += ",\n  " + jsonString(name) + ": {\"Description\": \"A column added to the events file; kept as it was read\"}";
    // The value of a total is put in as it is, without quotes or escapes, so the caller must
    // supply valid JSON, such as 12.5.
    for (const Total& t : totals)
        out += ",\n  " + jsonString(t.key) + ": {\"Description\": " + jsonString(t.description) + ", \"Value\": " + t.value + "}";
    out += "\n}\n";
    return out;
}

namespace {

bool removeFile(const std::string& path, int* error) {
    // A file that is not there is already the result wanted. A name too long for the file system
    // cannot belong to an existing file, so that counts as done too.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENAMETOOLONG) return true;
    if (error) *error = errno;
    return false;
}

bool writeFile(const std::string& path, const std::string& text, int* error) {
    // The steps stop at the first failure, and the reason then comes from the output object rather
    // than from errno.
    SafeFileOutput out(path);
    if (out.open() && out.write(text) && out.commit()) return true;
    if (error) *error = out.error();
    return false;
}

} // namespace

bool write(const std::string& path, const std::vector<SidecarRow>& rows, int* error) {
    return write(path, rows, {}, {}, error);
}

bool write(const std::string& path, const std::vector<SidecarRow>& rows, const std::vector<Total>& totals, int* error) {
    return write(path, rows, totals, {}, error);
}

bool write(const std::string& path, const std::vector<SidecarRow>& rows, const std::vector<Total>& totals,
           const std::vector<std::string>& extraColumns, int* error) {
    const std::string dictionaryPath = dictionaryPathFor(path);
    // Without rows neither file may stay, or those of an earlier write would pass for the present
    // state. Totals alone do not keep the dictionary. When the events file cannot be removed, the
    // dictionary is left with it.
    if (rows.empty()) return removeFile(path, error) && removeFile(dictionaryPath, error);
    // The dictionary first: its name is the longer one, so a name too long for the folder leaves
    // neither file rather than an events file without its dictionary.
    return writeFile(dictionaryPath, dictionary(rows, totals, extraColumns), error) &&
           writeFile(path, format(rows, extraColumns), error);
}

// A four-digit year gives exactly 23 characters, the length parseArrival asks for.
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
    // Reads n digits at a fixed place, giving -1 at the first character that is no digit; the
    // range tests below turn that into a refusal. The length test above keeps these positions
    // inside the text.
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
    // The time is written out again and must equal the input, so a value that the conversion moved
    // to another day or hour is refused instead of being kept as a time the file did not state.
    if (formatArrival(ms) != text) return std::nullopt;
    return ms;
}

namespace {

// An arrival time as the writer gives it, or as a spreadsheet saves it again: a space for the "T",
// fewer digits of the second's fraction, or none.
std::optional<std::int64_t> readArrival(std::string_view text) {
    // Lengths 19 to 23 run from whole seconds to full milliseconds. The length is tested first,
    // since text[10] is read in the same condition.
    if (text.size() < 19 || text.size() > 23 || (text[10] != 'T' && text[10] != ' ')) return std::nullopt;
    std::string full(text);
    full[10] = 'T';
    if (full.size() == 19) full += '.';
    if (full[19] != '.') return std::nullopt;
    // Zeros fill the fraction from the right, so a time ending in "09.5" ends in "09.500", and one
    // ending in "09", given its dot above, ends in "09.000".
    full.resize(23, '0');
    return parseArrival(full);
}

// Where the file's own columns stand in its header (-1: absent), and its further columns.
struct Columns {
    int trialType = -1, value = -1, sample = -1, source = -1, arrival = -1;
    std::vector<int> extra;
    std::size_t count = 0;
};

// The header: "onset" and "duration" first, then any columns, each named once.
std::optional<Columns> readHeader(const std::vector<std::string>& names, std::vector<std::string>& extraNames) {
    if (names.size() < 2 || names[0] != "onset" || names[1] != "duration") return std::nullopt;
    Columns c;
    c.count = names.size();
    for (std::size_t k = 2; k < names.size(); ++k) {
        const std::string& n = names[k];
        // The search covers the names before this one, "onset" and "duration" among them, so a
        // repeated name refuses the header. Names must match in case as well: "Sample" becomes an
        // extra column.
        if (n.empty() || n.size() > 64 || !isPrintableText(n) ||
            std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(k), n) != names.begin() + static_cast<std::ptrdiff_t>(k))
            return std::nullopt;
        const int at = static_cast<int>(k);
        if (n == "trial_type") c.trialType = at;
        else if (n == "value") c.value = at;
        else if (n == "sample") c.sample = at;
        else if (n == "source") c.source = at;
        else if (n == "arrival_time") c.arrival = at;
        else {
            // Position and name are added together, so entry k of one list belongs to entry k of
            // the other. The extra values of notes and rows keep that order too.
            c.extra.push_back(at);
            extraNames.push_back(n);
        }
    }
    return c;
}

// The next line of the text (without its line end, CRLF or LF); false at the end.
bool nextLine(std::string_view& text, std::string_view& line) {
    if (text.empty()) return false;
    // A last line without a line end is still returned: find gives npos, substr takes the rest,
    // and the text is then empty. The line is a view into the caller's text.
    const std::size_t end = text.find('\n');
    line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

// Starts as a refusal and becomes Valid only at the very end, so an early return has to set no
// more than its fault and line. Once the header and the row count pass, a bad row is noted in
// skipped and the loop goes on. The record is only read.
Reading parseRows(std::string_view text, const MeasurementRecord& rec) {
    Reading r;
    r.status = Reading::Status::Invalid;
    r.fault = Reading::Fault::TooLarge;
    if (text.size() > kMaxBytes) return r;
    r.fault = Reading::Fault::Content;
    r.line = 1;
    // A UTF-8 byte order mark would otherwise become part of the first name, and "onset" would not
    // be recognised.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::string_view lineText;
    std::vector<std::string> f;
    if (!nextLine(text, lineText)) return r;
    splitFields(lineText, f);
    const std::optional<Columns> columns = readHeader(f, r.extraColumns);
    if (!columns) return r;
    const Columns& c = *columns;
    {
        // Too many rows: refused before any is read.
        std::size_t rows = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        if (!text.empty() && text.back() != '\n') ++rows;
        if (rows > kMaxRows) {
            r.line = static_cast<int>(kMaxRows) + 2;
            return r;
        }
    }
    // Each user event of the file, by its line: its index, and whether a row named it.
    std::vector<std::pair<std::int64_t, std::int32_t>> events;
    for (const std::int32_t e : rec.userEvents) {
        // A negative entry ends the used part of the list.
        if (e < 0) break;
        if (const std::int64_t line = rec.userEventLine(e); line >= 0) events.emplace_back(line, e);
    }
    std::sort(events.begin(), events.end());
    // Runs parallel to the sorted events, so it must be made after the sort and share its
    // positions.
    std::vector<bool> named(events.size(), false);
    std::vector<std::int64_t> restoredLines;
    // The entries of the list still unused. A restored mark takes one of them, so no more marks
    // than this are restored.
    const int freeEntries = static_cast<int>(rec.userEvents.size()) - MeasurementRecord::eventCount(rec.userEvents);
    const double interval = rec.intervalMs() / 1000.0;
    const std::span<const SampleRecord> channel0 =
        rec.channelCount > 0 ? rec.samples(0) : std::span<const SampleRecord>();

    int line = 1;
    while (nextLine(text, lineText)) {
        // Counted before the blank-line test, so the numbers in skipped match the lines an editor
        // shows.
        ++line;
        if (lineText.empty()) continue; // a blank line is no row
        const auto skip = [&](RowFault fault) { r.skipped.push_back({line, fault}); };
        splitFields(lineText, f);
        if (f.size() > c.count) {
            skip(RowFault::Fields);
            continue;
        }
        f.resize(c.count); // cells left empty at the end of a row
        if (!std::all_of(f.begin(), f.end(), [](const std::string& t) { return t.size() <= 1024 && isPrintableText(t); })) {
            skip(RowFault::Text);
            continue;
        }
        // A column the header lacks reads as empty, which isNone takes as no value, so the code
        // below need not ask whether a column exists.
        const auto field = [&f](int at) { return at < 0 ? std::string_view() : std::string_view(f[static_cast<std::size_t>(at)]); };
        const auto onset = number(f[0]);
        if (!onset) {
            skip(RowFault::Onset);
            continue;
        }
        const auto duration = isNone(f[1]) ? std::optional<double>(0.0) : number(f[1]);
        if (!duration) {
            skip(RowFault::Duration);
            continue;
        }
        // No source counts as the button, so a file with nothing but onset and duration can still
        // give user marks.
        std::string source(isNone(field(c.source)) ? eventSourceName(EventSource::Button) : field(c.source));
        std::transform(source.begin(), source.end(), source.begin(),
                       [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; });
        if (!sourceName(source)) {
            skip(RowFault::Source);
            continue;
        }
        std::optional<std::int64_t> sample;
        if (!isNone(field(c.sample))) {
            sample = wholeNumber(field(c.sample));
            if (!sample) {
                skip(RowFault::Sample);
                continue;
            }
        }
        std::optional<std::int64_t> arrival;
        if (!isNone(field(c.arrival))) {
            arrival = readArrival(field(c.arrival));
            if (!arrival) {
                skip(RowFault::Arrival);
                continue;
            }
        }
        std::vector<std::string> extra;
        for (const int at : c.extra) extra.emplace_back(isNone(field(at)) ? std::string_view() : field(at));
        // The two kinds of row part here. A user source goes on to be matched with the record's
        // events; another name, such as the "link" of linkLossRows, is handed out in otherRows
        // without that check.
        const auto userSource = eventSourceFromName(source);
        if (!userSource) {
            // Another part of the program's row: kept as read.
            SidecarRow o;
            o.onset = wholeMs(*onset);
            o.duration = wholeMs(*duration);
            if (!isNone(field(c.trialType))) o.trialType = std::string(field(c.trialType));
            else o.trialType = "n/a";
            if (!isNone(field(c.value))) o.value = std::string(field(c.value));
            // Without a sample: the first line at or after the onset.
            o.sample = sample ? *sample : static_cast<std::int64_t>(std::ceil(o.onset / interval - 1e-6));
            o.source = std::move(source);
            if (arrival) o.arrivalTime = formatArrival(*arrival);
            for (std::string& e : extra)
                if (e.empty()) e = "n/a";
            o.extra = std::move(extra);
            r.otherRows.push_back(std::move(o));
            continue;
        }
        // A user mark: at its sample's line, or where its onset falls.
        const std::int64_t at = sample ? *sample : std::llround(*onset / interval);
        // The onset may be at most half an interval from the line. At 0.1 s per line, sample 12
        // fits an onset of 1.2 but not 1.3. The 1e-9 keeps an onset exactly halfway from failing
        // through rounding.
        if (std::abs(*onset - static_cast<double>(at) * interval) > interval / 2 + 1e-9) {
            skip(sample ? RowFault::Disagree : RowFault::Onset);
            continue;
        }
        EventNote note;
        note.source = *userSource;
        if (!isNone(field(c.trialType))) {
            note.label = std::string(field(c.trialType));
            if (!isValidEventLabel(note.label)) {
                skip(RowFault::Label);
                continue;
            }
        }
        // Rounded before the limit is tested, so the value judged is the one that is kept.
        note.durationSeconds = wholeMs(*duration);
        if (note.durationSeconds > kMaxEventDurationSeconds) {
            skip(RowFault::Duration);
            continue;
        }
        if (arrival && note.source != EventSource::Remote) {
            skip(RowFault::Arrival);
            continue;
        }
        note.arrivalMs = arrival.value_or(0);
        if (!isNone(field(c.value))) note.value = std::string(field(c.value));
        // Stays an empty list when no extra cell has a value; format fills the columns with "n/a"
        // again.
        if (std::any_of(extra.begin(), extra.end(), [](const std::string& e) { return !e.empty(); }))
            note.extra = std::move(extra);
        // The pairs are sorted by line and then index. Searching with index -1, below any real
        // one, finds the first event on that line.
        const auto it = std::lower_bound(events.begin(), events.end(), std::pair{at, std::int32_t{-1}});
        if (it != events.end() && it->first == at) {
            // The element of a vector<bool> is a proxy, not a bool&. Binding it with auto&& lets
            // the assignment below reach the vector; a plain bool would change only a copy.
            auto&& taken = named[static_cast<std::size_t>(it - events.begin())];
            if (taken) {
                skip(RowFault::Duplicate);
                continue;
            }
            taken = true;
            note.index = it->second;
        } else {
            // A mark the measurement file lacks: on channel 0's sample at that line, when it has one.
            if (std::find(restoredLines.begin(), restoredLines.end(), at) != restoredLines.end()) {
                skip(RowFault::Duplicate);
                continue;
            }
            // The binary search relies on channel 0's samples being in ascending order of seq.
            const auto s = std::lower_bound(channel0.begin(), channel0.end(), at,
                                            [](const SampleRecord& x, std::int64_t l) { return x.seq < l; });
            // The line must exist exactly and hold a sample that is not empty. Without a free
            // entry the mark is skipped too, as apply could not add it.
            if (s == channel0.end() || s->seq != at || isEmptyBlock(*s) ||
                static_cast<int>(restoredLines.size()) >= freeEntries) {
                skip(RowFault::NoMark);
                continue;
            }
            note.index = static_cast<std::int32_t>(s - channel0.begin());
            restoredLines.push_back(at);
            r.restored.push_back(note.index);
        }
        // Counts marks that were matched or restored, even when the note fails the test below.
        // Such a row still claims its event but hands out no note.
        ++r.markRows;
        if (isValidEventNote(note)) r.notes.push_back(std::move(note));
    }
    r.status = Reading::Status::Valid;
    r.fault = Reading::Fault::None;
    r.line = 0;
    return r;
}

} // namespace

Reading parse(std::string_view text, const MeasurementRecord& rec) {
    // parseRows may have stored extra column names before it refused the file, so on a refusal
    // only status, fault, line and error are carried over.
    Reading r = parseRows(text, rec);
    if (r.status != Reading::Status::Valid) {
        // Refused whole: none of its rows is handed out.
        r = Reading{r.status, r.fault, r.line, r.error, {}, {}, {}, 0, {}, {}};
    }
    return r;
}

// Puts a valid Reading into the record and returns how many marks were added; a refused one
// changes nothing. Marks go in before notes, so a note on a restored event is added when its mark
// is in place. The notes are moved out of the Reading, while otherRows stays there for the caller.
int apply(Reading& reading, MeasurementRecord& rec) {
    if (reading.status != Reading::Status::Valid) return 0;
    const int before = MeasurementRecord::eventCount(rec.userEvents);
    for (const std::int32_t index : reading.restored)
        MeasurementRecord::addEventMark(rec.userEvents, index);
    // Only the used part is sorted below. The negative entries behind it would otherwise move to
    // the front, where the first of them ends the list.
    const int count = MeasurementRecord::eventCount(rec.userEvents);
    // The list stays in the order of the record, as a file or a measurement gives it.
    if (count != before) std::sort(rec.userEvents.begin(), rec.userEvents.begin() + count);
    for (EventNote& n : reading.notes)
        addEventNote(rec, std::move(n));
    reading.notes.clear();
    rec.eventColumns = reading.extraColumns;
    return count - before;
}

Reading read(const std::string& path, const MeasurementRecord& rec) {
    Reading r;
    // O_NONBLOCK keeps the open from waiting when the path is a pipe without a writer; the file
    // type is tested only afterwards.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // A file that does not exist, or whose name is too long to exist, is no fault: the Reading
        // goes back as it was created.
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
    // Asks the open descriptor, not the path, so the file judged is the one that is read even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        r.fault = Reading::Fault::Unread;
        r.error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        r.fault = Reading::Fault::NotPlain;
    } else if (static_cast<std::uint64_t>(st.st_size) > kMaxBytes) {
        r.fault = Reading::Fault::TooLarge;
    } else {
        // The one byte of room beyond the limit shows whether the file grew after fstat: filling
        // it means the file is too large.
        text.resize(kMaxBytes + 1);
        std::size_t got = 0;
        while (got < text.size()) {
            // One call may deliver less than asked, so reading goes on from the bytes already held
            // until it returns 0 or fails. A call interrupted by a signal is repeated and is not
            // an error.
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
    // Only a complete read goes on; part of a file must not be parsed as if it were all of it.
    if (r.fault != Reading::Fault::None) return r;
    return parse(text, rec);
}

} // namespace mirava::sidecar
