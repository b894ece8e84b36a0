#pragma once

#include "files/LineReader.h"
#include "record/MeasurementRecord.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace mirava {

/// Reads a measurement file into the measurement record: the full layout the program writes (one or
/// two channels) and the short one-channel layout without motion data. Lines are parsed in place;
/// nothing is allocated per line.
class MeasurementFileReader {
public:
    enum class Result {
        NotRead,     ///< the first line is empty (or the file is): the record is unchanged
        Loaded,      ///< the record holds the file (possibly no data lines)
        FormatError, ///< a header line or a number did not match: the record is left empty
    };

    /// Most fields of a line; what follows the end of the 32nd field is ignored.
    static constexpr int kMaxFields = 32;

    /// Replaces the record with the file read from `source`. `afterBlock`, when set, runs after each
    /// block read so that the user interface stays responsive. On success every channel's sample count
    /// is the record length (a record of length 0 gets channel count 0), the emphasised channel is 0,
    /// the sensor check flag, live scroll-back and the whole-record view are off. The saved flag keeps
    /// its value.
    static Result read(MeasurementRecord& rec, const LineReader::ByteSource& source,
                       const std::function<void()>& afterBlock = {});

};

} // namespace mirava
