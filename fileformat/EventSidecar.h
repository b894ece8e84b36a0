#pragma once

#include "record/EventNotes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirava {

class MeasurementRecord;

/// One row of the events file beside a measurement file ("NAME_events.tsv"), in the columns of a
/// BIDS events file plus where the row came from. Event labels are rows of the sources "key",
/// "button" and "remote"; other parts of the program may add rows of sources of their own (episodes
/// with a duration), which the reader hands back untouched in `otherRows`.
struct SidecarRow {
    double onset = 0.0;    ///< seconds from the record's start (line `sample` x interval)
    double duration = 0.0; ///< seconds; 0 for a mark
    std::string trialType; ///< the label
    std::string value = "n/a";
    std::int64_t sample = 0; ///< line of the measurement file (its SEQ)
    std::string source;      ///< lower-case letters and "_"
    std::string arrivalTime = "n/a"; ///< remote marks: local time the mark arrived, ms
    /// Values of the file's further columns (see format), in their order; missing ones are "n/a".
    std::vector<std::string> extra;

    friend bool operator==(const SidecarRow&, const SidecarRow&) = default;
};

/// The events file of a measurement file: the user marks' labels, durations and researchers' extra
/// columns (and rows of other sources), written beside the CSV and read back the way BIDS readers
/// read an events file, so that it can be corrected by hand or in a spreadsheet: a row that does not
/// fit is reported and skipped, the others are taken; only a file that is unsafe to read as a
/// whole (too large, too many rows, not an events file at all) is refused whole.
namespace sidecar {

inline constexpr std::string_view kHeader = "onset\tduration\ttrial_type\tvalue\tsample\tsource\tarrival_time\n";
/// A larger file, or one with more rows, is refused without being parsed.
inline constexpr std::size_t kMaxBytes = 1u << 20;
inline constexpr std::size_t kMaxRows = 4096;

/// "dir/NAME_events.tsv" for "dir/NAME.csv" (any case of ".csv"; another name gets the suffix added).
std::string pathFor(std::string_view csvPath);

/// The file line (sequence number) of channel 0's sample `index`, or -1 when channel 0 has no such
/// sample (the measurement file writes user marks on channel 0's samples only).
std::int64_t lineOfUserEvent(const MeasurementRecord& rec, std::int32_t index);

/// The rows of the record's user events with a note that its measurement file holds: the label
/// ("n/a" for none), the duration, the value and the extra columns' values.
std::vector<SidecarRow> labelRows(const MeasurementRecord& rec);

/// Each lost stretch of a channel of at least a second as a row: trial_type "link_loss", its onset
/// and duration, the channel's number (1, 2) as value, source "link".
std::vector<SidecarRow> linkLossRows(const MeasurementRecord& rec);

/// The file's text: the header (with `extraColumns` after the file's own columns), then the rows
/// ordered by onset and line (rows of equal place keep their order). Tabs, line ends and other
/// control characters in a text field become "?"; a text field starting with a double quote is
/// written quoted (its quotes doubled), as spreadsheets write it, so that it reads back as itself.
std::string format(std::vector<SidecarRow> rows, const std::vector<std::string>& extraColumns = {});

/// A figure of the whole record kept in the data dictionary (never a row: rows are spans of time).
struct Total {
    std::string key;         ///< "TimeBelowLowLimitSecondsCH1", ...
    std::string value;       ///< a number in its shortest form
    std::string description; ///< English, naming the unit
};

/// "dir/NAME_events.json" for "dir/NAME_events.tsv": the events file's data dictionary.
std::string dictionaryPathFor(std::string_view eventsPath);

/// The data dictionary (JSON) of the events file holding `rows`: every column described, each
/// trial_type value the rows use with its meaning, and the totals as keys of their own, each an
/// object with "Description" and "Value".
std::string dictionary(const std::vector<SidecarRow>& rows, const std::vector<Total>& totals,
                       const std::vector<std::string>& extraColumns = {});

/// Writes the rows to `path` and the data dictionary beside it (dictionaryPathFor), each through
/// SafeFileOutput (temporary file, sync, rename, 0600); no rows: removes both files left there so
/// that no stale labels stay beside the CSV (a name too long for the folder holds no file: nothing
/// to remove). False with the errno in *error on failure.
bool write(const std::string& path, const std::vector<SidecarRow>& rows, int* error = nullptr);
bool write(const std::string& path, const std::vector<SidecarRow>& rows, const std::vector<Total>& totals,
           int* error = nullptr);
bool write(const std::string& path, const std::vector<SidecarRow>& rows, const std::vector<Total>& totals,
           const std::vector<std::string>& extraColumns, int* error = nullptr);

/// "2025-03-04T09:00:01.250" (local time) and back; nothing when the text is not exactly that form
/// of an existing moment.
std::string formatArrival(std::int64_t ms);
std::optional<std::int64_t> parseArrival(std::string_view text);

/// Why a row of an events file was skipped.
enum class RowFault : std::uint8_t {
    Fields,    ///< more fields than the header names
    Text,      ///< a field is not printable UTF-8 text of at most 1024 bytes
    Onset,     ///< no onset, or not a number from 0 on
    Duration,  ///< a duration that is not a number from 0 on (or too long)
    Sample,    ///< a sample that is not a whole number from 0 on
    Disagree,  ///< onset and sample more than half a sample interval apart
    Source,    ///< a source that is no name of lower-case letters and "_"
    NoMark,    ///< no sample of channel 1 at the row's line to put a mark on (or the mark list is full)
    Duplicate, ///< a second row for the same mark
    Label,     ///< a label that is not valid (isValidEventLabel)
    Arrival,   ///< an arrival time that is not one, or one on a mark not from the event door
};

/// A row that was not taken: its line in the file (1 = header) and why.
struct SkippedRow {
    int line = 0;
    RowFault fault = RowFault::Fields;
    friend bool operator==(const SkippedRow&, const SkippedRow&) = default;
};

struct Reading {
    enum class Status {
        Absent,  ///< no file: the record has no labels
        Valid,   ///< notes and otherRows hold the file's rows that fit; `skipped` the others
        Invalid, ///< refused whole: `line` is the line at fault (1 = header), 0 for the whole file
    };
    /// Why an Invalid file was refused.
    enum class Fault {
        None,
        Content,  ///< its text: `line` tells where (the header, or the row past kMaxRows)
        NotPlain, ///< not a plain file (a folder, a FIFO, a device, also through a link)
        TooLarge, ///< more than kMaxBytes
        Unread,   ///< it could not be opened or read: `error`
    };
    Status status = Status::Absent;
    Fault fault = Fault::None;
    int line = 0;
    int error = 0; ///< errno when the file could not be read
    std::vector<EventNote> notes;
    /// User marks the file names that the record lacks (channel 0 sample indexes, in file order):
    /// the events file is the richer record, so they become marks again (see apply).
    std::vector<std::int32_t> restored;
    std::vector<SkippedRow> skipped;
    std::size_t markRows = 0; ///< rows taken as user marks (with a note or not)
    std::vector<std::string> extraColumns; ///< the header's names after the file's own columns
    std::vector<SidecarRow> otherRows;
};

/// Reads a sidecar's text against the record read from its measurement file. The header starts
/// with "onset" and "duration"; the other columns are found by their names in any order, and
/// columns of other names are kept as extra columns (a header naming a column twice, or an empty
/// or unprintable name, is refused). A UTF-8 byte order mark and CRLF line ends are accepted, and
/// fields quoted as spreadsheets quote them. Numbers in any decimal form ("9", "9.0", "9.000",
/// "9e0"); an empty field or "n/a" is no value. A row of the sources "key", "button" or "remote"
/// (or of no source) is a user mark: at the line its `sample` gives or, without one, the line its
/// onset falls on (within half a sample interval); a mark the record lacks is restored when
/// channel 0 has a sample there. What does not fit skips its row (in `skipped`); at most kMaxRows
/// rows. Rows of other sources go to otherRows.
Reading parse(std::string_view text, const MeasurementRecord& rec);
/// Puts what a Valid reading holds into the record: the restored marks into its user event list,
/// the notes, and the extra columns' names. Returns the number of marks restored.
int apply(Reading& reading, MeasurementRecord& rec);
/// Reads and parses the file at path: a plain file of at most kMaxBytes, else Invalid with the
/// fault. No file, also a name too long to be one: Absent. Never waits (a FIFO is not opened for
/// reading as one).
Reading read(const std::string& path, const MeasurementRecord& rec);

} // namespace sidecar
} // namespace mirava
