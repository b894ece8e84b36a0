#pragma once

#include <QString>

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
/// went wrong on standard error and returns kSnirfExportNoInput or kSnirfExportFormatError.
int readMeasurementFileForBatch(const QString& in, MeasurementRecord& record);

/// `mirava --export-snirf IN.csv OUT.snirf`: reads a measurement file with the reader's rules and
/// writes it as a SNIRF file, without a window. Says what went wrong on standard error and returns
/// one of the exit codes above.
int runSnirfExport(const QString& in, const QString& out);

} // namespace mirava
