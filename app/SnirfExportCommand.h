#pragma once

#include "monitoring/Monitor.h"

#include <QByteArray>

#include <vector>

namespace mirava {

class MeasurementRecord;

/// Exit codes of the batch conversion.
enum SnirfExportExit : int {
    kSnirfExportOk = 0,
    kSnirfExportUsage = 64,       ///< wrong arguments
    kSnirfExportNoInput = 1,      ///< the measurement file cannot be opened, is empty or holds no data
    kSnirfExportFormatError = 2,  ///< the measurement file does not have the measurement file format
    kSnirfExportCannotWrite = 3,  ///< the SNIRF file cannot be written
};

/// Reads a measurement file for a command that runs without a window: kSnirfExportOk, or says what
/// went wrong on standard error and returns kSnirfExportNoInput or kSnirfExportFormatError. `in` is
/// the name's bytes as given; anything but a plain file (a FIFO, a folder, a device) is refused
/// without waiting. The events file beside it is read as the window reads it (sidecar::parse): its
/// labels, durations and restored marks go into the record, its skipped rows and restored marks are
/// told, one refused whole is told for what it is; its rows of other sources (watching's baselines)
/// go to `otherRows` when given.
int readMeasurementFileForBatch(const QByteArray& in, MeasurementRecord& record,
                                std::vector<SidecarRow>* otherRows = nullptr);

/// kSnirfExportOk, or kSnirfExportUsage after saying so when the output `out` would replace the
/// input `in` or the events file beside it (recordfiles::replaced).
int refuseInputAsOutput(const QByteArray& in, const QByteArray& out);

/// `mirava --export-snirf IN.csv OUT.snirf`: reads a measurement file with the reader's rules and
/// writes it as a SNIRF file, without a window. Says what went wrong on standard error and returns
/// one of the exit codes above. Names are bytes, written and read exactly as given. What watching
/// with `alarms` finds goes into the metadata tags, as the window's export writes them.
int runSnirfExport(const QByteArray& in, const QByteArray& out, const monitoring::AlarmSettings& alarms = {});

} // namespace mirava
