#include "app/CommandLine.h"

#include "app/Version.h"
#include "files/FileNames.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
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

const QString kFileArgument = QStringLiteral("file");
const QString kFileDescription =
    QStringLiteral("Measurement file (.csv) to open at start, as \"Open\" in the "
                   "File menu does.");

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

QString namesOf(const QCommandLineOption& o) {
    QStringList names;
    for (const QString& n : o.names())
        names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
    QString text = names.join(QStringLiteral(", "));
    if (!o.valueName().isEmpty()) text += QStringLiteral(" <%1>").arg(o.valueName());
    return text;
}

} // namespace

QList<QCommandLineOption> options() {
    return {kHelp, kVersion, kLang};
}

QString helpText(const QString& program) {
    const QList<QCommandLineOption> all = options();
    qsizetype column = kFileArgument.size();
    for (const QCommandLineOption& o : all)
        column = std::max(column, namesOf(o).size());
    column += 2;
    QString text = QStringLiteral("Usage: %1 [options] [%2]\n").arg(program, kFileArgument);
    text += QStringLiteral("Measurement program for wearable tissue-oximetry sensors over Bluetooth LE");
    text += program.endsWith(QStringLiteral("-demo")) ? QStringLiteral(", here with simulated sensors.\n")
                                                      : QStringLiteral(".\n");
    text += QStringLiteral("\nOptions:\n");
    for (const QCommandLineOption& o : all)
        text += QStringLiteral("  ") + namesOf(o).leftJustified(column) + o.description() + u'\n';
    text +=
        QStringLiteral("\nArguments:\n  ") + kFileArgument.leftJustified(column) + kFileDescription + u'\n';
    return text;
}

CommandLine parse(const QStringList& arguments, bool qtMayClaim) {
    const QString program = programName(arguments);
    QCommandLineParser parser;
    parser.addOptions(options());
    parser.addPositionalArgument(kFileArgument, kFileDescription, QStringLiteral("[file]"));
    const bool parsed = parser.parse(arguments);

    CommandLine r;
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
    if (!parsed) {
        if (qtMayClaim && !parser.unknownOptionNames().isEmpty()) {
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
        r.options.languageGiven = true;
    }

    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        return usageError(program, QStringLiteral("only one measurement file can be opened"));
    if (files.size() == 1) {
        // Looked at by its bytes: a name that is not valid UTF-8 has them remembered.
        QByteArray bytes = filenames::encode(files.first());
        if (!bytes.startsWith('/')) bytes = QFile::encodeName(QDir::currentPath()) + '/' + bytes;
        struct stat st{};
        if (::stat(bytes.constData(), &st) != 0)
            return usageError(program, QStringLiteral("%1: no such file").arg(files.first()));
        if (!S_ISREG(st.st_mode) || ::access(bytes.constData(), R_OK) != 0)
            return usageError(program, QStringLiteral("%1: not a readable file").arg(files.first()));
        const QString absolute = QFileInfo(files.first()).absoluteFilePath();
        r.options.file =
            QFile::encodeName(QFile::decodeName(bytes)) == bytes ? absolute : filenames::remember(bytes);
    }
    return r;
}

int finish(const CommandLine& result) {
    if (!result.output.isEmpty()) std::fputs(result.output.toLocal8Bit().constData(), stdout);
    if (!result.error.isEmpty()) std::fputs(result.error.toLocal8Bit().constData(), stderr);
    return result.exitStatus;
}

QStringList arguments(int argc, char* argv[]) {
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << filenames::remember(QByteArray(argv[i]));
    return list;
}

} // namespace mirava::commandline
