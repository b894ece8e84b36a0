#pragma once

namespace mirava {

/// `mirava --segments IN.csv` (the segment table as tab-separated text on standard output) and
/// `mirava --report IN.csv OUT.pdf` (the one-page report), without a window. They read the file
/// with the reader's rules and end with the batch conversion's exit codes (SnirfExportExit).
///
/// Looks for "--segments" or "--report" as the first argument: returns -1 when neither is there
/// (the program runs as usual), otherwise the exit code.
int analysisCommandFromArguments(int argc, char* argv[]);

} // namespace mirava
