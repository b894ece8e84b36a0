#pragma once

#include "record/MeasurementRecord.h"
#include "record/MissingSample.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mirava {

/// Writes a measurement record as a SNIRF file (format version 1.1, HDF5), the exchange format of
/// NIRS analysis tools. The measurement file stays the program's own format; this is an export.
///
/// Layout of what is written:
/// - `/nirs/data1`: HbO and HbR of every channel (processed data, mol/L), two columns per channel.
///   Readers that take only the first data block and only the labels HbO, HbR and dOD there (MNE)
///   read it as it is.
/// - `/nirs/data2`: HbT (mol/L) and StO2 (%) of every channel, two columns per channel.
/// - Time: one row per sequence number k from 0 to the largest last sequence number, at
///   k x sampling interval seconds from the start of channel 0 (whole seconds, as in the
///   measurement file), so rows stay regular. A channel without a sample at k (a lost packet, an
///   empty block of a measurement file) has NaN there; so do samples the sensor marked as invalid
///   (measurement-error bit). HbO and HbR are NaN too where the record has only the total (the
///   short layout of the measurement file).
/// - `stim` groups: "UserEvent" and "SensorEvent CH1" / "SensorEvent CH2", only those with marks,
///   each mark at the time of its sample, duration 0, value 1.
/// - `metaDataTags`: the five required tags (the start as UTC, from the local time of the record),
///   the local start, the serial numbers and the settings.
/// - `probe`: each sensor is one source and one detector (source k and detector k for channel k);
///   their places on the body are not known to the program and are written as 0, and the two
///   wavelengths (readers insist on two) as 0 for "not recorded".
class SnirfWriter {
public:
    /// Rows handed to HDF5 at a time; HDF5 compresses them into the file image as they come, so the
    /// table of numbers is never held whole beside the record (the compressed image is).
    static constexpr std::int64_t kBlockRows = 16'384;

    /// Writes `rec` (read only; its sequence numbers need not be finished) to `path`. HDF5 builds the
    /// file in memory; it is then written as SafeFileOutput writes (private temporary beside it, mode
    /// 0600 or the replaced file's, links followed, synced, renamed), so `path` changes only once the
    /// new file is complete. Returns false with a reason in `error` when the record is empty or the
    /// file cannot be written; `path` is then untouched and nothing of HDF5 is left open.
    /// `afterBlock`, when set, runs after each block of rows so that a long record does not freeze the
    /// user interface (it must not change the record).
    /// `extraTags` are further `metaDataTags` (name, text), e.g. what watching the patient found.
    using Tags = std::vector<std::pair<std::string, std::string>>;
    static bool write(const MeasurementRecord& rec, const std::string& path, std::string* error = nullptr,
                      const std::function<void()>& afterBlock = {}, const Tags& extraTags = {});

    /// Sequence numbers of a channel's samples unwrapped from their counters (as saving does).
    static std::vector<std::int32_t> sequenceNumbers(const MeasurementRecord& rec, int ch);
    /// True for a sample that stands for no data (the record's shared rule, see MissingSample.h).
    static bool isEmptyBlock(const SampleRecord& s) { return mirava::isEmptyBlock(s); }
    /// The start written to the file: channel 0's start (or the first channel with samples),
    /// milliseconds dropped as in the measurement file.
    static DateTime startOf(const MeasurementRecord& rec);
    /// `local` (local time of this computer) as UTC "YYYY-MM-DD" and "hh:mm:ssZ".
    static void utcDateAndTime(DateTime local, std::string& date, std::string& time);
};

} // namespace mirava
