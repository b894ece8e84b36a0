#pragma once

#include "fileformat/LineReader.h"
#include "record/MeasurementRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirava {

/// Reads a measurement file into the measurement record: the full layout the program writes (one or
/// two channels) and the short one-channel layout without motion data. Lines are parsed in place;
/// nothing is allocated per line. A file that can be read at any offset has its data lines read in
/// two halves, one on a second thread; the record is the same as a reading from the front.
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

    /// Fills buf with up to n bytes of the file from `offset`; returns the count, 0 at the end of the
    /// file, below 0 on an error. Called from two threads at once.
    using RangeSource = std::function<std::ptrdiff_t(char* buf, std::size_t n, std::uint64_t offset)>;

    /// As read() above for a file of about `size` bytes that `source` reads at any offset. The data
    /// lines are split at a line end near their middle and both halves are read at once; when the
    /// second half's place in the record cannot be told from its first sequence number, or turns out
    /// wrong, the data are read again from the front. `afterBlock` runs on the calling thread only.
    static Result read(MeasurementRecord& rec, const RangeSource& source, std::uint64_t size,
                       const std::function<void()>& afterBlock = {},
                       std::uint64_t parallelFrom = kParallelFrom);

    /// Bytes of data lines below which a second thread does not pay.
    static constexpr std::uint64_t kParallelFrom = std::uint64_t{1} << 20;

    /// Reads the file open on `fd`: a regular file through `pread` by halves, anything else from the
    /// front. `readError` is the errno of a read that failed (0 when none did); the descriptor stays
    /// open.
    static Result readDescriptor(MeasurementRecord& rec, int fd, int& readError,
                                 const std::function<void()>& afterBlock = {});
};

} // namespace mirava
