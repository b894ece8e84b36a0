#pragma once

#include "app/SnirfExportCommand.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace mirava {

/// A command that reads a measurement file and ends without a window (and without a display).
enum class BatchCommand {
    None,
    ExportSnirf, ///< --export-snirf IN.csv OUT.snirf
    Segments,    ///< --segments IN.csv
    Report,      ///< --report IN.csv OUT.pdf
};

/// What the command line asks of a program that runs.
struct CommandLineOptions {
    /// Measurement file to open once the window is shown (absolute path); empty: none.
    QString file;
    /// User interface language: "ja" (the default) or "en".
    QString language = QStringLiteral("ja");
    /// Whether --lang was given (it wins over the language kept in the settings file).
    bool languageGiven = false;
    /// A batch command instead of the window, with its files (as many as it takes).
    BatchCommand batch = BatchCommand::None;
    QStringList batchFiles;
    /// --notes TEXT (with --report): printed at the top of each page of the report.
    QString notes;
    /// --low-limit / --relative-limit PERCENT (with a batch command): the low StO2 limit and the
    /// relative fall from the baseline for both channels, in place of the settings file's.
    std::optional<double> lowLimit;
    std::optional<double> relativeLimit;
};

/// The result of reading the command line: run with the options, or end at once with a text for
/// the terminal (help, version, a mistake) and an exit status.
struct CommandLine {
    enum class Outcome {
        Run,
        Exit,
        /// An option that is not the program's: it may be one of Qt's own (-platform, -style), which
        /// QApplication takes away; read the line again once it has.
        Unknown,
    };
    Outcome outcome = Outcome::Run;
    int exitStatus = 0;
    QString output; ///< for standard output
    QString error;  ///< for standard error
    CommandLineOptions options;
};

namespace commandline {

/// Exit status of a mistake on the command line.
constexpr int kUsageError = 2;
/// Exit status of a batch command given the wrong files (the batch commands' own usage status).
constexpr int kBatchUsageError = kSnirfExportUsage;
/// The languages --lang accepts.
inline const QStringList kLanguages{QStringLiteral("ja"), QStringLiteral("en")};

/// The program's options, in the order --help lists them.
QList<QCommandLineOption> options();

/// Reads arguments (the first is the program). With qtMayClaim (before QApplication has taken its
/// own options) an unknown option gives Outcome::Unknown instead of an error. Options may stand
/// anywhere, before or after a batch command and its files.
CommandLine parse(const QStringList& arguments, bool qtMayClaim = false);

/// The text of --help for the program named program.
QString helpText(const QString& program);

/// Prints what a parse says and returns its exit status.
int finish(const CommandLine& result);

/// The process's arguments, as the first parse reads them (before an application object exists).
QStringList arguments(int argc, char* argv[]);

/// The bytes of the batch command's files as they stand in argv, taken in order: two names that
/// are not valid UTF-8 and look alike when decoded stay two names.
QList<QByteArray> batchFileBytes(int argc, char* argv[], const QStringList& files);

} // namespace commandline

} // namespace mirava
