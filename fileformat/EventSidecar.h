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

    friend bool operator==(const SidecarRow&, const SidecarRow&) = default;
};

/// The events file of a measurement file: the events' labels (and rows of other sources), written
/// beside the CSV and read back strictly — a file that does not fit the record is refused whole.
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

/// The rows of the record's named user events that its measurement file holds.
std::vector<SidecarRow> labelRows(const MeasurementRecord& rec);

/// Each lost stretch of a channel of at least a second as a row: trial_type "link_loss", its onset
/// and duration, the channel's number (1, 2) as value, source "link".
std::vector<SidecarRow> linkLossRows(const MeasurementRecord& rec);

/// The file's text: the header, then the rows ordered by onset and line (rows of equal place keep
/// their order). Tabs, line ends and other control characters in a text field become "?".
std::string format(std::vector<SidecarRow> rows);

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
std::string dictionary(const std::vector<SidecarRow>& rows, const std::vector<Total>& totals);

/// Writes the rows to `path` and the data dictionary beside it (dictionaryPathFor), each through
/// SafeFileOutput (temporary file, sync, rename, 0600); no rows: removes both files left there so
/// that no stale labels stay beside the CSV (a name too long for the folder holds no file: nothing
/// to remove). False with the errno in *error on failure.
bool write(const std::string& path, const std::vector<SidecarRow>& rows, int* error = nullptr);
bool write(const std::string& path, const std::vector<SidecarRow>& rows, const std::vector<Total>& totals,
           int* error = nullptr);

/// "2025-03-04T09:00:01.250" (local time) and back; nothing when the text is not exactly that form
/// of an existing moment.
std::string formatArrival(std::int64_t ms);
std::optional<std::int64_t> parseArrival(std::string_view text);

struct Reading {
    enum class Status {
        Absent,  ///< no file: the record has no labels
        Valid,   ///< notes and otherRows hold the file's rows
        Invalid, ///< refused: `line` is the first line at fault (1 = header), 0 for the whole file
    };
    /// Why an Invalid file was refused.
    enum class Fault {
        None,
        Content,  ///< its text: `line` tells where
        NotPlain, ///< not a plain file (a folder, a FIFO, a device, also through a link)
        TooLarge, ///< more than kMaxBytes
        Unread,   ///< it could not be opened or read: `error`
    };
    Status status = Status::Absent;
    Fault fault = Fault::None;
    int line = 0;
    int error = 0; ///< errno when the file could not be read
    std::vector<EventNote> notes;
    std::vector<SidecarRow> otherRows;
};

/// Checks a sidecar's text against the record read from its measurement file: the exact header;
/// seven fields per row; numbers in the writer's form; a label row's sample naming one of the
/// record's user events (each at most once), its onset that sample's time, a valid label, an
/// arrival time for remote rows only; at most kMaxRows rows. A refused text gives no notes or rows.
Reading parse(std::string_view text, const MeasurementRecord& rec);
/// Reads and parses the file at path: a plain file of at most kMaxBytes, else Invalid with the
/// fault. No file, also a name too long to be one: Absent. Never waits (a FIFO is not opened for
/// reading as one).
Reading read(const std::string& path, const MeasurementRecord& rec);

} // namespace sidecar
} // namespace mirava
