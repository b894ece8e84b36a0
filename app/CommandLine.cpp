/*
 * Turns the argument list into a CommandLine value that says whether to run, to end with a text,
 * or to read the arguments again later. parse() works in a fixed order (help, version, parse
 * errors, language, batch options, files) and returns at the first problem. The batch table feeds
 * the option list, the help text and the file count check, so these stay in step. finish() does
 * the printing, while arguments() and batchFileBytes() deal with file names as raw bytes.
 */
#include "app/CommandLine.h"

#include "app/Version.h"
#include "display/AnalysisReport.h"
#include "files/FileNames.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace mirava::commandline {

namespace {

const QCommandLineOption kHelp({QStringLiteral("h"), QStringLiteral("help")},
                               QStringLiteral("Show this help and exit."));
const QCommandLineOption kVersion({QStringLiteral("v"), QStringLiteral("version")},
                                  QStringLiteral("Show the version and exit."));
const QCommandLineOption
    kLang(QStringLiteral("lang"),
          QStringLiteral("User interface language: ja (Japanese, the default) or en (English); "
                         "overrides the Lang setting of the settings file."),
          QStringLiteral("language"));

// The maximum in this text is the same constant that parse() enforces.
const QCommandLineOption kNotes(QStringLiteral("notes"),
                                QStringLiteral("With --report: notes printed at the top of each page (subject or patient "
                                               "reference, operator, free text; at most %1 characters).").arg(AnalysisReport::kMaxNotes),
                                QStringLiteral("text"));
const QCommandLineOption
    kLowLimit(QStringLiteral("low-limit"),
              QStringLiteral("With a batch command: the low StO2 limit in percent (0 to 100) for both channels, in place of "
                             "the alarm settings the window keeps in the settings file; the time and area below it are "
                             "computed."),
              QStringLiteral("percent"));
const QCommandLineOption
    kRelativeLimit(QStringLiteral("relative-limit"),
                   QStringLiteral("With a batch command: the alarm on a fall from the baseline, in percent of it (0 to "
                                  "100), for both channels, in place of the settings file's."),
                   QStringLiteral("percent"));

// The batch commands: options without a value whose files are the positional arguments.
struct Batch {
    BatchCommand command;
    QCommandLineOption option;
    QString files; ///< as --help shows them
    // parse() demands exactly this many positional arguments, so it has to agree with the names in
    // files.
    int fileCount;
};

// Built at the first call and never changed afterwards, so the pointer to an entry that parse()
// keeps stays valid.
const std::vector<Batch>& batches() {
    static const std::vector<Batch> all{
        {BatchCommand::ExportSnirf,
         QCommandLineOption(QStringLiteral("export-snirf"),
                            QStringLiteral("Write the measurement file IN as the SNIRF file OUT, without a window.")),
         QStringLiteral("IN OUT"), 2},
        {BatchCommand::Segments,
         QCommandLineOption(QStringLiteral("segments"), QStringLiteral("Print the segment table of the measurement "
                                                                       "file IN as tab-separated text.")),
         QStringLiteral("IN"), 1},
        {BatchCommand::Report,
         QCommandLineOption(QStringLiteral("report"),
                            QStringLiteral("Write the analysis report of the measurement file IN as the PDF OUT.")),
         QStringLiteral("IN OUT"), 2},
    };
    return all;
}

const QString kFileArgument = QStringLiteral("file");
const QString kFileDescription =
    QStringLiteral("Measurement file (.csv) to open at start, as \"Open\" in the "
                   "File menu does.");

// Takes the last part of the path, so "/usr/bin/mirava-demo" gives "mirava-demo". An empty list or
// an empty name falls back to "mirava".
QString programName(const QStringList& arguments) {
    const QString name = arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return name.isEmpty() ? QStringLiteral("mirava") : name;
}

CommandLine usageError(const QString& program, const QString& message) {
    CommandLine r;
    r.outcome = CommandLine::Outcome::Exit;
    r.exitStatus = kUsageError;
    r.error = QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(program, message);
    return r;
}

// Gives the left column of the help, such as "-h, --help" or "--report IN OUT". An option carries
// no link to the batch table, so its files are found by comparing the names.
QString namesOf(const QCommandLineOption& o) {
    QStringList names;
    for (const QString& n : o.names())
        names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    QString text = names.join(QStringLiteral(", "));
    if (!o.valueName().isEmpty()) text += QStringLiteral(" <%1>").arg(o.valueName());
    for (const Batch& b : batches())
        if (b.option.names() == o.names()) text += u' ' + b.files;
    return text;
}

// Unlike usageError(), this shows the usage line of the one command and ends with
// kBatchUsageError, so a wrong number of files has a different exit status from other mistakes.
CommandLine batchUsageError(const QString& program, const Batch& b) {
    CommandLine r;
    r.outcome = CommandLine::Outcome::Exit;
    r.exitStatus = kBatchUsageError;
    r.error = QStringLiteral("usage: %1 --%2 %3\nTry '%1 --help' for more information.\n")
                  .arg(program, b.option.names().first(), b.files);
    return r;
}

} // namespace

QList<QCommandLineOption> options() {
    QList<QCommandLineOption> all{kHelp, kVersion, kLang};
    for (const Batch& b : batches())
        all << b.option;
    all << kNotes << kLowLimit << kRelativeLimit;
    return all;
}

QString helpText(const QString& program) {
    const QList<QCommandLineOption> all = options();
    // The width starts from the argument's name because the "Arguments" line at the end is padded
    // to the same column as the options.
    qsizetype column = kFileArgument.size();
    for (const QCommandLineOption& o : all)
        column = std::max(column, namesOf(o).size());
    column += 2;
    QString text = QStringLiteral("Usage: %1 [options] [%2]\n").arg(program, kFileArgument);
    for (const Batch& b : batches())
        text += QStringLiteral("       %1 [--lang <language>] [--low-limit <percent>] [--relative-limit <percent>]%4 --%2 %3\n")
                    .arg(program, b.option.names().first(), b.files,
                         b.command == BatchCommand::Report ? QStringLiteral(" [--notes <text>]") : QString());
    text += QStringLiteral("Measurement program for wearable tissue-oximetry sensors over Bluetooth LE");
    text += program.endsWith(QStringLiteral("-demo")) ? QStringLiteral(", here with simulated sensors.\n")
                                                      : QStringLiteral(".\n");
    text += QStringLiteral("\nOptions:\n");
    for (const QCommandLineOption& o : all)
        text += QStringLiteral("  ") + namesOf(o).leftJustified(column) + o.description() + u'\n';
    text +=
        QStringLiteral("\nArguments:\n  ") + kFileArgument.leftJustified(column) + kFileDescription + u'\n';
    text += QStringLiteral("\nThe batch commands need no display. Their exit status: 0 done, 1 no input, 2 not a "
                           "measurement file, 3 cannot write, 64 wrong arguments.\n");
    return text;
}

CommandLine parse(const QStringList& arguments, bool qtMayClaim) {
    const QString program = programName(arguments);
    QCommandLineParser parser;
    parser.addOptions(options());
    parser.addPositionalArgument(kFileArgument, kFileDescription, QStringLiteral("[file]"));
    // parse() neither prints nor exits, unlike QCommandLineParser::process(), so a mistake can be
    // returned as a value. Options it did recognise can still be queried after it has failed.
    const bool parsed = parser.parse(arguments);

    CommandLine r;
    // Help and version are tested before the parse result, so "--help" next to a misspelt option
    // still prints the help.
    if (parser.isSet(kHelp)) {
        r.outcome = CommandLine::Outcome::Exit;
        r.output = helpText(program);
        return r;
    }
    if (parser.isSet(kVersion)) {
        r.outcome = CommandLine::Outcome::Exit;
        r.output = QStringLiteral("%1 %2\n").arg(program, programVersion());
        return r;
    }
    const bool batchGiven =
        std::any_of(batches().begin(), batches().end(), [&](const Batch& b) { return parser.isSet(b.option); });
    if (!parsed) {
        // A batch command makes no QApplication that could take Qt's options: all must be ours.
        if (qtMayClaim && !batchGiven && !parser.unknownOptionNames().isEmpty()) {
            r.outcome = CommandLine::Outcome::Unknown;
            return r;
        }
        return usageError(program, parser.errorText());
    }

    if (parser.isSet(kLang)) {
        const QString language = parser.value(kLang);
        if (!kLanguages.contains(language))
            return usageError(program, QStringLiteral("unknown language '%1' (available: %2)")
                                           .arg(language, kLanguages.join(QStringLiteral(", "))));
        r.options.language = language;
        // Tells an explicit "--lang ja" from the default, which is also "ja".
        r.options.languageGiven = true;
    }

    const QStringList files = parser.positionalArguments();
    const Batch* batch = nullptr;
    for (const Batch& b : batches())
        if (parser.isSet(b.option)) {
            // The message names the two commands in table order, not in the order typed: "--report
            // --segments" is reported as "--segments and --report".
            if (batch)
                return usageError(program, QStringLiteral("--%1 and --%2 cannot be combined")
                                               .arg(batch->option.names().first(), b.option.names().first()));
            batch = &b;
        }
    // A limit in percent: a number from 0 to 100.
    const auto percent = [&](const QCommandLineOption& o, std::optional<double>& into) -> bool {
        if (!parser.isSet(o)) return true;
        bool ok = false;
        const double v = parser.value(o).toDouble(&ok);
        if (!ok || !(v >= 0.0 && v <= 100.0)) return false;
        into = v;
        return true;
    };
    for (const QCommandLineOption* o : {&kLowLimit, &kRelativeLimit}) {
        if (!parser.isSet(*o)) continue;
        // Checked before the number itself, so a limit without a batch command is reported as
        // misplaced even if its value is also wrong.
        if (!batch)
            return usageError(program, QStringLiteral("--%1 is for the batch commands (--export-snirf, --segments, --report)")
                                           .arg(o->names().first()));
        // The loop runs over the addresses of the two constants, so comparing the address is
        // enough to pick the field to fill.
        if (!percent(*o, o == &kLowLimit ? r.options.lowLimit : r.options.relativeLimit))
            return usageError(program, QStringLiteral("--%1 takes a percentage from 0 to 100, not '%2'")
                                           .arg(o->names().first(), parser.value(*o)));
    }
    if (parser.isSet(kNotes)) {
        if (!batch || batch->command != BatchCommand::Report)
            return usageError(program, QStringLiteral("--notes is for --report"));
        // Line breaks and runs of spaces become single spaces before the length is measured, so
        // the maximum applies to the text as it is passed on.
        r.options.notes = parser.value(kNotes).simplified();
        if (r.options.notes.size() > AnalysisReport::kMaxNotes)
            return usageError(program, QStringLiteral("--notes takes at most %1 characters").arg(AnalysisReport::kMaxNotes));
    }
    if (batch) {
        // Batch files are counted here but not looked up; the command opens them itself and
        // reports failures with its own exit codes.
        if (files.size() != batch->fileCount) return batchUsageError(program, *batch);
        r.options.batch = batch->command;
        r.options.batchFiles = files;
        return r;
    }
    if (files.size() > 1)
        return usageError(program, QStringLiteral("only one measurement file can be opened"));
    if (files.size() == 1) {
        // Looked at by its bytes: a name that is not valid UTF-8 has them remembered.
        QByteArray bytes = filenames::encode(files.first());
        // Made absolute as bytes, without passing the name through a QString, because these bytes
        // may be what is remembered below and the file option holds an absolute path.
        if (!bytes.startsWith('/')) bytes = QFile::encodeName(QDir::currentPath()) + '/' + bytes;
        struct stat st{};
        // stat() follows symbolic links, so a link to a regular file is accepted and a dangling
        // link counts as missing.
        if (::stat(bytes.constData(), &st) != 0)
            return usageError(program, QStringLiteral("%1: no such file").arg(files.first()));
        // Directories, pipes and devices are turned away here, as are files the user may not read.
        if (!S_ISREG(st.st_mode) || ::access(bytes.constData(), R_OK) != 0)
            return usageError(program, QStringLiteral("%1: not a readable file").arg(files.first()));
        const QString absolute = QFileInfo(files.first()).absoluteFilePath();
        // A name that survives decoding and encoding unchanged is passed on as an ordinary path.
        // If the bytes differ after the round trip, the QString alone could not lead back to the
        // file, so the bytes go through filenames::remember().
        r.options.file =
            QFile::encodeName(QFile::decodeName(bytes)) == bytes ? absolute : filenames::remember(bytes);
    }
    return r;
}

// Empty texts are skipped, so a result that asks the program to run prints nothing and returns 0.
int finish(const CommandLine& result) {
    if (!result.output.isEmpty()) std::fputs(result.output.toLocal8Bit().constData(), stdout);
    if (!result.error.isEmpty()) std::fputs(result.error.toLocal8Bit().constData(), stderr);
    return result.exitStatus;
}

QList<QByteArray> batchFileBytes(int argc, char* argv[], const QStringList& files) {
    QList<QByteArray> out;
    // Starts after the program name and moves past each match. In "mirava --report A B", A is
    // found at index 2, so the search for B begins at 3 and cannot take A again, even if both
    // decode to the same text.
    int next = 1;
    for (const QString& file : files) {
        // Stays in use if no argument matches the name.
        QByteArray bytes = filenames::encode(file);
        // The next argument (or the value after "=" of an option) that reads as this file.
        for (int i = next; i < argc; ++i) {
            QByteArray arg(argv[i]);
            // The part up to "=" is cut off just when the whole argument does not match, so a file
            // whose own name looks like "--x=y" is still found.
            if (QFile::decodeName(arg) != file && arg.startsWith("--") && arg.contains('='))
                arg = arg.mid(arg.indexOf('=') + 1);
            if (QFile::decodeName(arg) == file) {
                bytes = arg;
                next = i + 1;
                break;
            }
        }
        out << bytes;
    }
    return out;
}

QStringList arguments(int argc, char* argv[]) {
    QStringList list;
    // The program's name at index 0 is kept, as parse() takes it from the first entry.
    for (int i = 0; i < argc; ++i)
        list << filenames::remember(QByteArray(argv[i]));
    return list;
}

} // namespace mirava::commandline
