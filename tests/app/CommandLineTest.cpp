/*
 * Checks how a command line turns into a request to run, an answer to print or a refusal with an
 * exit status, and what the built program then does with it. Most tests hand a list of words to
 * the parser and inspect the outcome, options, output and error it returns; one carries the
 * options on into the batch choices together with a settings file. The flag qtMayClaim tells apart
 * the reading before QApplication exists, which may leave a word undecided, from the reading after
 * it. The last tests go beyond parsing: one starts the program as a process without a display, the
 * other calls the SNIRF export directly with several names of one file.
 */
#include "app/CommandLine.h"
#include "app/SnirfExportCommand.h"
#include "files/FileNames.h"

#include "app/Program.h"
#include "app/SettingsFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirava {
namespace {

using Outcome = CommandLine::Outcome;

// Gives each test a fresh temporary folder with one measurement file in it. GoogleTest builds a
// new fixture object per test, so files made by one test are not seen by the next.
class CommandLineTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Absolute path of an empty file. Opening a file by argument needs it to exist and be
    // readable, but the parser does not look at its contents.
    QString csv;

    // Creating the file is enough: it is closed when f goes out of scope, before the test body
    // runs. A failed open ends the test here instead of showing up later as a "no such file"
    // message.
    void SetUp() override {
        csv = dir.filePath(QStringLiteral("record.csv"));
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    // Puts a program path in front, because the parser expects the whole argument vector with the
    // program name first. The list is taken by value so that the caller's words stay unchanged. By
    // default this is the final reading, in which an unknown option is a mistake.
    static CommandLine parse(QStringList args, bool qtMayClaim = false) {
        args.prepend(QStringLiteral("/usr/bin/mirava"));
        return commandline::parse(args, qtMayClaim);
    }
};

TEST_F(CommandLineTest, NoArgumentsRunsInJapaneseWithoutAFile) {
    const CommandLine r = parse({});
    EXPECT_EQ(r.outcome, Outcome::Run);
    EXPECT_TRUE(r.options.file.isEmpty());
    EXPECT_EQ(r.options.language, QStringLiteral("ja"));
    EXPECT_TRUE(r.output.isEmpty());
    EXPECT_TRUE(r.error.isEmpty());
}

TEST_F(CommandLineTest, AFileIsOpenedByItsAbsolutePath) {
    EXPECT_EQ(parse({csv}).options.file, csv);
    // The current folder belongs to the whole process, so it is put back straight after the parse
    // and before the checks. The path has to be made absolute during parsing, as the later
    // comparison is made from the old folder again.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const CommandLine relative = parse({QStringLiteral("record.csv")});
    QDir::setCurrent(previous);
    EXPECT_EQ(relative.outcome, Outcome::Run);
    EXPECT_EQ(relative.options.file, QFileInfo(csv).absoluteFilePath());
    // Options may follow the file.
    const CommandLine both = parse({csv, QStringLiteral("--lang"), QStringLiteral("ja")});
    EXPECT_EQ(both.outcome, Outcome::Run);
    EXPECT_EQ(both.options.file, csv);
}

TEST_F(CommandLineTest, VersionIsTheProjectVersionNamedAfterTheProgram) {
    const CommandLine r = parse({QStringLiteral("--version")});
    EXPECT_EQ(r.outcome, Outcome::Exit);
    EXPECT_EQ(r.exitStatus, 0);
    // The macro is a string literal that the compiler joins with its neighbours, so the whole line
    // is compared, including the newline at its end. The fixture's "/usr/bin/mirava" shows up here
    // as plain "mirava".
    EXPECT_EQ(r.output, QStringLiteral("mirava " MIRAVA_TEST_PROJECT_VERSION "\n"));
    // Calls the parser directly, since the fixture's helper would put its own program name in
    // front and "mirava-demo" would become an argument.
    const CommandLine demo = commandline::parse({QStringLiteral("mirava-demo"), QStringLiteral("-v")});
    EXPECT_EQ(demo.output, QStringLiteral("mirava-demo " MIRAVA_TEST_PROJECT_VERSION "\n"));
}

TEST_F(CommandLineTest, HelpListsEveryOptionAndTheFileArgument) {
    for (const char* flag : {"--help", "-h"}) {
        // The unknown option beside it shows that a request for help wins over a mistake on the
        // same line: the status is 0 and not the usage error.
        const CommandLine r = parse({QString::fromLatin1(flag), QStringLiteral("--no-such-option")});
        EXPECT_EQ(r.outcome, Outcome::Exit) << flag;
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_TRUE(r.output.startsWith(QStringLiteral("Usage: mirava [options] [file]\n")));
        // Walks the parser's own option table instead of a list written here, so an option added
        // there is checked against the help text without a change to this test.
        for (const QCommandLineOption& o : commandline::options())
            for (const QString& name : o.names())
                EXPECT_TRUE(r.output.contains(name)) << name.toStdString();
        EXPECT_TRUE(r.output.contains(QStringLiteral("--lang <language>")));
    }
}

// One refused command line. The words may hold the placeholders {csv} and {dir}, because the table
// is built when the tests are registered, long before a fixture has made its temporary folder.
struct BadCase {
    const char* name;
    QStringList args;
    const char* errorPart;
};

// Joins the fixture with the parameter interface alone. TestWithParam would bring in a second
// ::testing::Test base beside the one CommandLineTest already has.
class CommandLineErrorTest : public CommandLineTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(CommandLineErrorTest, MistakesEndWithAClearMessageAndStatus2) {
    QStringList args = GetParam().args;
    // Placeholders are replaced inside words as well as when they are the whole word:
    // "{dir}/none.csv" becomes a path in the temporary folder that names no file, and "{dir}"
    // alone becomes the folder itself.
    args.replaceInStrings(QStringLiteral("{csv}"), csv);
    args.replaceInStrings(QStringLiteral("{dir}"), dir.path());
    const CommandLine r = parse(args);
    EXPECT_EQ(r.outcome, Outcome::Exit);
    EXPECT_EQ(r.exitStatus, commandline::kUsageError);
    // The message belongs in error alone; output is kept for answers that were asked for, such as
    // the help text.
    EXPECT_TRUE(r.output.isEmpty());
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("mirava: "))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(GetParam().errorPart))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("mirava --help")));
}

// "EN" is refused although "en" exists: language names are compared with their case. The case
// names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Errors, CommandLineErrorTest,
    ::testing::Values(
        BadCase{"UnknownLanguage", {"--lang", "xx"}, "unknown language 'xx' (available: ja, en)"},
        BadCase{"UnknownLanguageWithEquals", {"--lang=EN"}, "unknown language 'EN'"},
        BadCase{"LanguageWithoutValue", {"--lang"}, "lang"},
        BadCase{"UnknownOption", {"--frobnicate"}, "frobnicate"},
        BadCase{"TwoFiles", {"{csv}", "{csv}"}, "only one measurement file"},
        BadCase{"MissingFile", {"{dir}/none.csv"}, "none.csv: no such file"},
        BadCase{"AFolder", {"{dir}"}, "not a readable file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandLineTest, LanguageIsKept) {
    for (const QStringList& args : {QStringList{"--lang", "ja"}, QStringList{"--lang=ja"}}) {
        const CommandLine r = parse(args);
        EXPECT_EQ(r.outcome, Outcome::Run);
        EXPECT_EQ(r.options.language, QStringLiteral("ja"));
        // "ja" is also the default, so the language alone cannot tell a choice from its absence.
        // This flag does, and it must be set even when the value given equals the default.
        EXPECT_TRUE(r.options.languageGiven);
    }
    for (const QStringList& args : {QStringList{"--lang", "en"}, QStringList{"--lang=en"}}) {
        const CommandLine r = parse(args);
        EXPECT_EQ(r.outcome, Outcome::Run);
        EXPECT_EQ(r.options.language, QStringLiteral("en"));
        EXPECT_TRUE(r.options.languageGiven);
    }
    EXPECT_FALSE(parse({}).options.languageGiven) << "the settings file decides";
}

TEST_F(CommandLineTest, QtsOwnOptionsWaitForTheSecondReading) {
    // Before QApplication has taken "-platform offscreen", it is only unknown, not a mistake.
    const CommandLine first = parse({QStringLiteral("-platform"), QStringLiteral("offscreen"), csv}, true);
    // Unknown is neither Run nor Exit: the words are to be read again once Qt has removed its own.
    // The error stays empty because nothing has been found wrong yet.
    EXPECT_EQ(first.outcome, Outcome::Unknown);
    EXPECT_TRUE(first.error.isEmpty());
    // --help and --version are still answered at once, without a display.
    EXPECT_EQ(
        parse({QStringLiteral("-style"), QStringLiteral("x"), QStringLiteral("--version")}, true).outcome,
        Outcome::Exit);
    // A wrong value of our own option is a mistake in either reading.
    EXPECT_EQ(parse({QStringLiteral("--lang"), QStringLiteral("xx")}, true).exitStatus,
              commandline::kUsageError);
}

// A name that is not valid UTF-8 (a Latin-1 "café.csv") names the file it names: its bytes are
// kept for the open, not replaced by what their decoding shows.
TEST_F(CommandLineTest, ANameThatIsNotUtf8IsFoundByItsBytes) {
    // The byte E9 is "é" in Latin-1, but in UTF-8 it would have to be followed by continuation
    // bytes, and "." is not one. The full stop also ends the hexadecimal escape, as it is no
    // hexadecimal digit.
    const QByteArray bytes = QFile::encodeName(dir.path()) + "/caf\xe9.csv";
    // Uses the system call because the exact bytes must reach the file system, without a detour
    // through QString. O_EXCL makes the call fail if the name is already there, and mode 0600
    // leaves the file readable to its owner, which parsing requires.
    const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // argv holds pointers to writable characters, so the program name is an array and the file
    // name a separate copy. Both must live until arguments() has read them. The count 2 leaves out
    // the closing null pointer.
    char program[] = "/usr/bin/mirava";
    QByteArray copy = bytes;
    char* argv[] = {program, copy.data(), nullptr};
    const CommandLine r = commandline::parse(commandline::arguments(2, argv));
    ASSERT_EQ(r.outcome, Outcome::Run) << r.error.toStdString();
    EXPECT_EQ(filenames::encode(r.options.file), bytes);
    // The decoding alone names no file: it is the bytes that were kept.
    struct stat st{};
    // The counterpart to the next check: Qt's own encoding of the same string gives different
    // bytes, for which stat fails. Code that opens such a file therefore has to go through
    // filenames::encode.
    EXPECT_NE(::stat(QFile::encodeName(r.options.file).constData(), &st), 0);
    EXPECT_EQ(::stat(filenames::encode(r.options.file).constData(), &st), 0);
}

// Every batch command has one line of --help with the files it takes.
TEST_F(CommandLineTest, HelpListsEveryBatchCommandOnALineOfItsOwn) {
    const QString help = parse({QStringLiteral("--help")}).output;
    const QStringList lines = help.split(u'\n');
    for (const char* command : {"--export-snirf IN OUT", "--segments IN", "--report IN OUT"}) {
        const QString c = QString::fromLatin1(command);
        // The line must start with two spaces, the command and a space. Those take three
        // characters beyond the command, so a length of more than 12 beyond it leaves at least ten
        // for the description.
        const auto described = std::count_if(lines.begin(), lines.end(), [&](const QString& l) {
            return l.startsWith(QStringLiteral("  ") + c + u' ') && l.size() > c.size() + 12;
        });
        EXPECT_EQ(described, 1) << command << "\n" << help.toStdString();
        // Ending with the command and its file words means nothing may follow them on the usage
        // line. For --report the line carries [--notes <text>] between this common beginning and
        // the command, so only the two ends are compared.
        const auto usage = std::count_if(lines.begin(), lines.end(), [&](const QString& l) {
            return l.trimmed().startsWith(QStringLiteral("mirava [--lang <language>] [--low-limit <percent>] [--relative-limit <percent>]")) &&
                   l.endsWith(c);
        });
        EXPECT_EQ(usage, 1) << command << "\n" << help.toStdString();
    }
    // The options the batch commands take, each described on a line of its own.
    for (const char* option : {"--notes <text>", "--low-limit <percent>", "--relative-limit <percent>"}) {
        const QString o = QString::fromLatin1(option);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(QStringLiteral("  ") + o + u' '); }), 1)
            << option << "\n" << help.toStdString();
    }
    EXPECT_TRUE(help.contains(QStringLiteral("[--notes <text>] --report IN OUT")));
}

// A batch run watches with the limits the window keeps in the settings file; the command line's
// take their place for both channels and leave the other limits as the file has them.
TEST_F(CommandLineTest, BatchLimitsComeFromTheSettingsFileUnlessGiven) {
    const QString ini = dir.filePath(QStringLiteral("limits.ini"));
    // The two channels differ on purpose: the first has only a low limit, the second only a high
    // one. That shows which values a command-line limit replaces, which it switches on and which
    // it leaves alone.
    monitoring::AlarmSettings kept;
    kept.channel[0].lowOn = true;
    kept.channel[0].lowPercent = 60;
    kept.channel[1].highOn = true;
    kept.channel[1].highPercent = 90;
    SettingsFile(ini).writeAlarms(kept);
    CommandLineOptions options;
    EXPECT_EQ(batchChoices(options, SettingsFile(ini)).alarms, kept.limited());
    options.lowLimit = 45.0;
    const monitoring::AlarmSettings given = batchChoices(options, SettingsFile(ini)).alarms;
    // The first channel's 60 from the file becomes 45, and the second channel, whose low limit was
    // off, gets it switched on at 45. The relative limit stays off, as neither the file nor the
    // options set it.
    for (const auto& c : given.channel) {
        EXPECT_TRUE(c.lowOn);
        EXPECT_EQ(c.lowPercent, 45.0);
        EXPECT_FALSE(c.relativeOn);
    }
    EXPECT_TRUE(given.channel[1].highOn) << "the file's other limits stay";
    // Starts again from empty options, or the 45 set above would carry over. The low limit of the
    // first channel is then the file's 60 again, because giving a relative limit must not disturb
    // it.
    options = {};
    options.relativeLimit = 12.0;
    options.notes = QStringLiteral("S-7");
    const BatchChoices relative = batchChoices(options, SettingsFile(ini));
    EXPECT_TRUE(relative.alarms.channel[0].relativeOn && relative.alarms.channel[1].relativeOn);
    EXPECT_EQ(relative.alarms.channel[1].relativePercent, 12.0);
    EXPECT_EQ(relative.alarms.channel[0].lowPercent, 60.0);
    EXPECT_EQ(relative.notes, QStringLiteral("S-7"));
}

// The notes and the limits of the batch commands: taken anywhere on the line, refused with the
// usage status and a reason when they are out of range or given without a command that uses them.
TEST_F(CommandLineTest, NotesAndLimitsBelongToTheBatchCommandsThatUseThem) {
    // A line that runs is compared by its limits and notes, where an empty optional means the
    // limit was not given. A refused line is compared by errorPart alone, which is why only those
    // rows set it.
    struct Case {
        QStringList args;
        bool runs;
        std::optional<double> low, relative;
        QString notes;
        const char* errorPart = nullptr;
    };
    const QString notes = QStringLiteral("Subject S-7, operator A");
    // The rows sit on the edges of what is accepted: 0 and 100 are taken, -1 and 101 are not, and
    // 301 characters of notes are one too many. "nan" is a row of its own because it reads as a
    // number but lies in no range. Runs of spaces in the notes shrink to one and those at the ends
    // go, so "  two   spaces  " becomes "two spaces".
    const std::vector<Case> cases = {
        {{"--report", "in.csv", "out.pdf", "--notes", notes, "--low-limit", "55"}, true, 55.0, {}, notes},
        {{"--low-limit=42.5", "--segments", "in.csv"}, true, 42.5, {}, {}},
        {{"--export-snirf", "--relative-limit", "20", "in.csv", "out.snirf"}, true, {}, 20.0, {}},
        {{"--segments", "in.csv", "--low-limit", "0", "--relative-limit", "100"}, true, 0.0, 100.0, {}},
        {{"--report", "in.csv", "out.pdf", "--notes", "  two   spaces  "}, true, {}, {}, QStringLiteral("two spaces")},
        {{"--segments", "in.csv", "--low-limit", "101"}, false, {}, {}, {}, "--low-limit takes a percentage"},
        {{"--segments", "in.csv", "--relative-limit", "-1"}, false, {}, {}, {}, "--relative-limit takes a percentage"},
        {{"--segments", "in.csv", "--low-limit", "fifty"}, false, {}, {}, {}, "not 'fifty'"},
        {{"--segments", "in.csv", "--low-limit", "nan"}, false, {}, {}, {}, "--low-limit takes a percentage"},
        {{"--segments", "in.csv", "--notes", "x"}, false, {}, {}, {}, "--notes is for --report"},
        {{"--low-limit", "50"}, false, {}, {}, {}, "is for the batch commands"},
        {{"--report", "in.csv", "out.pdf", "--notes", QString(301, u'x')}, false, {}, {}, {}, "at most 300 characters"},
    };
    for (const Case& c : cases) {
        const std::string what = c.args.join(u' ').toStdString();
        const CommandLine r = parse(c.args);
        if (!c.runs) {
            EXPECT_EQ(r.outcome, Outcome::Exit) << what;
            EXPECT_EQ(r.exitStatus, commandline::kUsageError) << what;
            EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.errorPart))) << what << ": " << r.error.toStdString();
            // A refused line has no options worth comparing, so the checks below are left to the
            // lines that run.
            continue;
        }
        ASSERT_EQ(r.outcome, Outcome::Run) << what << r.error.toStdString();
        EXPECT_EQ(r.options.lowLimit, c.low) << what;
        EXPECT_EQ(r.options.relativeLimit, c.relative) << what;
        EXPECT_EQ(r.options.notes, c.notes) << what;
    }
}

// --lang stands anywhere around a batch command and its files: before, between, after.
TEST_F(CommandLineTest, LanguageGoesBeforeBetweenOrAfterABatchCommand) {
    struct Command {
        BatchCommand command;
        QStringList words; ///< the option and its files, in order
    };
    const std::vector<Command> commands = {
        {BatchCommand::ExportSnirf, {"--export-snirf", "in.csv", "out.snirf"}},
        {BatchCommand::Segments, {"--segments", "in.csv"}},
        {BatchCommand::Report, {"--report", "in.csv", "out.pdf"}},
    };
    // The position runs up to and including the number of words, so the last round puts the
    // language after everything. With 3, 2 and 3 words that makes 4 + 3 + 4 = 11 positions, and
    // with two spellings and two readings 44 parses.
    for (const Command& c : commands)
        for (qsizetype at = 0; at <= c.words.size(); ++at)
            for (const QStringList& lang : {QStringList{"--lang", "en"}, QStringList{"--lang=en"}}) {
                QStringList args = c.words;
                // Inserting from the back at one fixed position keeps the order of the words. At
                // position 1 of "--segments in.csv", first "en" goes in and then "--lang" in front
                // of it, giving "--segments --lang en in.csv".
                for (qsizetype i = lang.size() - 1; i >= 0; --i)
                    args.insert(at, lang[i]);
                const std::string what = args.join(u' ').toStdString();
                // Both readings must agree: a batch command is decided at the first one, as it
                // runs without a QApplication.
                for (const bool qtMayClaim : {true, false}) {
                    const CommandLine r = parse(args, qtMayClaim);
                    ASSERT_EQ(r.outcome, Outcome::Run) << what << r.error.toStdString();
                    EXPECT_EQ(r.options.batch, c.command) << what;
                    // Leaves out the option itself, so only the files are expected. A language
                    // value taken for a file by mistake would show up here.
                    EXPECT_EQ(r.options.batchFiles, c.words.mid(1)) << what;
                    EXPECT_EQ(r.options.language, QStringLiteral("en")) << what;
                    EXPECT_TRUE(r.options.languageGiven) << what;
                }
            }
    EXPECT_EQ(parse({QStringLiteral("--segments"), QStringLiteral("in.csv")}).options.languageGiven, false);
}

// Wrong files end with the batch commands' usage status; anything unknown beside a batch command is
// a mistake at once (there is no QApplication to take it, and no display to open).
TEST_F(CommandLineTest, BatchMistakesEndAtOnce) {
    struct Case {
        QStringList args;
        int status;
        const char* errorPart;
    };
    // Two statuses are kept apart: a wrong number of files gives the batch usage status and the
    // command's own usage line, while wrong options, languages or combinations give the general
    // one. "-platform" is refused even in the first reading, where without a batch command it
    // would be left to Qt.
    const std::vector<Case> cases = {
        {{"--segments"}, commandline::kBatchUsageError, "usage: mirava --segments IN"},
        {{"--segments", "a.csv", "b.csv"}, commandline::kBatchUsageError, "usage: mirava --segments IN"},
        {{"--report", "a.csv"}, commandline::kBatchUsageError, "usage: mirava --report IN OUT"},
        {{"--lang", "en", "--export-snirf", "a.csv"}, commandline::kBatchUsageError,
         "usage: mirava --export-snirf IN OUT"},
        {{"--segments", "a.csv", "--report", "b.csv"}, commandline::kUsageError, "cannot be combined"},
        {{"--segments", "a.csv", "--lang", "xx"}, commandline::kUsageError, "unknown language 'xx'"},
        {{"--segments", "a.csv", "--frobnicate"}, commandline::kUsageError, "frobnicate"},
        {{"-platform", "xcb", "--report", "a.csv", "b.pdf"}, commandline::kUsageError, "Unknown option"},
    };
    for (const Case& c : cases)
        for (const bool qtMayClaim : {true, false}) {
            const CommandLine r = parse(c.args, qtMayClaim);
            const std::string what = c.args.join(u' ').toStdString();
            EXPECT_EQ(r.outcome, Outcome::Exit) << what;
            EXPECT_EQ(r.exitStatus, c.status) << what;
            EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.errorPart))) << what << ": " << r.error.toStdString();
            EXPECT_TRUE(r.error.contains(QStringLiteral("mirava --help"))) << what;
        }
}

// The program itself, with no display at all (no DISPLAY, no WAYLAND_DISPLAY, QT_QPA_PLATFORM
// unset): each batch command runs, in English with --lang en wherever it stands, in Japanese with
// --lang ja.
TEST_F(CommandLineTest, BatchCommandsRunWithoutADisplayInTheLanguageAsked) {
    // Works on a copy in the temporary folder, because one case below names the input as its own
    // output and the test data must not be at stake.
    const QString input = dir.filePath(QStringLiteral("two_channel_head.csv"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MIRAVA_TEST_SOURCE_DIR "/tests/data/files/two_channel_head.csv"), input));
    const QString broken = QStringLiteral(MIRAVA_TEST_SOURCE_DIR "/tests/data/files/format_error.csv");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Changes only the copy of the environment handed to the child process; the test's own
    // variables stay as they are.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    QTemporaryDir runtime; // a session's own runtime folder, as a login gives one
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    struct Run {
        int status;
        QString out;
        QString err;
    };
    // Runs the program once and waits up to two minutes for it. Standard output and standard error
    // are collected apart, since the segment table goes to the first and messages to the second.
    auto mirava = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MIRAVA_TEST_PROGRAM), args);
        EXPECT_TRUE(p.waitForFinished(120000)) << args.join(u' ').toStdString();
        // An exit code means something only after a normal exit. A crash becomes -1, which matches
        // none of the expected statuses 0, 2 and 64.
        const Run r{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                    QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
        return r;
    };
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    const QString snirf = dir.filePath(QStringLiteral("out.snirf"));
    struct Case {
        QStringList args;
        int status;
        const char* errorPart; ///< nullptr: nothing on standard error
        QString written;       ///< a file the command writes
    };
    // Status 2 stands for data that cannot be read and 64 for a command line or output name that
    // is refused. Status 0 does not imply a silent standard error: limits given on the command
    // line are announced there, for both channels.
    const std::vector<Case> cases = {
        {{"--help"}, 0, nullptr, {}},
        {{"--segments", input, "--lang", "en"}, 0, nullptr, {}},
        {{"--lang", "en", "--report", input, pdf}, 0, nullptr, pdf},
        {{"--export-snirf", input, "--lang=en", snirf}, 0, nullptr, snirf},
        {{"--lang", "en", "--segments", broken}, 2, "format_error.csv: The data format is not recognised!", {}},
        {{"--report", broken, pdf, "--lang", "en"}, 2, "format_error.csv: The data format is not recognised!", {}},
        {{"--lang", "ja", "--segments", broken}, 2, "format_error.csv: データフォーマットが違います！！", {}},
        {{"--export-snirf", input, input, "--lang", "en"}, 64, "The output cannot be written over the measurement data", {}},
        {{"--report", input, "--lang", "en"}, 64, "usage: mirava --report IN OUT", {}},
        // Limits given for the batch run are said, with where they come from.
        {{"--low-limit", "99", "--segments", input}, 0, "CH1 下限 99 %、CH2 下限 99 %", {}},
        {{"--report", input, pdf, "--lang", "en", "--notes", "S-7", "--relative-limit", "15"}, 0, "CH2 relative 15 %", pdf},
    };
    for (const Case& c : cases) {
        // Removes what an earlier case wrote, so that a file found afterwards must come from this
        // run.
        QFile::remove(pdf);
        QFile::remove(snirf);
        const Run r = mirava(c.args);
        const std::string what = c.args.join(u' ').toStdString();
        EXPECT_EQ(r.status, c.status) << what << "\n" << r.err.toStdString();
        if (c.errorPart) {
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.errorPart))) << what << "\n" << r.err.toStdString();
        } else {
            EXPECT_TRUE(r.err.isEmpty()) << what << "\n" << r.err.toStdString();
        }
        if (!c.written.isEmpty()) {
            // QFileInfo gives size 0 for a file that does not exist, so this one check covers both
            // a missing and an empty output.
            EXPECT_GT(QFileInfo(c.written).size(), 0) << what;
        }
        if (c.args.contains(QStringLiteral("--segments")) && c.status == 0) {
            EXPECT_TRUE(r.out.startsWith(QStringLiteral("CH\tSEGMENT\t"))) << r.out.left(200).toStdString();
        }
    }
    // A low limit of the command line gives each segment its time below it (this short file's one
    // valid sample per channel draws no trace, so the figure is 0, but it is there).
    {
        const Run r = mirava({QStringLiteral("--segments"), input, QStringLiteral("--low-limit"), QStringLiteral("99")});
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        // A header and at least one row for each of the two channels. Skipping empty parts drops
        // the piece after the last newline, which would otherwise be checked as a row.
        ASSERT_GE(lines.size(), 3) << r.out.toStdString();
        const QStringList header = lines[0].split(u'\t');
        // Finds the column by its heading, so new columns in front of it do not disturb the test.
        // The check that follows matters: with an index of -1, value() returns an empty string,
        // and the "no figure" comparison would pass without having looked at anything.
        const qsizetype below = header.indexOf(QStringLiteral("BELOW_TIME[s]"));
        ASSERT_GE(below, 0);
        for (const QString& line : lines.mid(1))
            EXPECT_EQ(line.split(u'\t').value(below), QStringLiteral("0.000")) << line.toStdString();
        const Run without = mirava({QStringLiteral("--segments"), input});
        EXPECT_EQ(without.out.split(u'\n').value(1).split(u'\t').value(below), QString()) << "no limit: no figure";
    }
    // The report speaks the language asked (pdftotext is installed by scripts/install-deps).
    for (const char* language : {"en", "ja"}) {
        // Must stop on failure: the PDF of an earlier run lies under the same name, and the text
        // checks would then read that one.
        ASSERT_EQ(mirava({QStringLiteral("--report"), input, pdf, QStringLiteral("--lang"),
                          QString::fromLatin1(language)})
                      .status,
                  0);
        QProcess text;
        // The "-" sends the extracted text to standard output instead of a file. If the tool
        // cannot be started, the wait returns false and the test ends there.
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(60000));
        const QString words = QString::fromUtf8(text.readAllStandardOutput());
        const bool english = QString::fromLatin1(language) == QStringLiteral("en");
        // Each word is required in its own language and forbidden in the other, so a report that
        // mixes the two fails as well as one in the wrong language.
        EXPECT_EQ(words.contains(QStringLiteral("Segment")), english) << language << words.left(400).toStdString();
        EXPECT_EQ(words.contains(QStringLiteral("区間")), !english) << language << words.left(400).toStdString();
    }
}

// The batch conversion never writes its export over its input, whatever name reaches it.
TEST_F(CommandLineTest, TheBatchExportRefusesToWriteOverItsInput) {
    const QString input = dir.filePath(QStringLiteral("two_channel_head.csv"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MIRAVA_TEST_SOURCE_DIR "/tests/data/files/two_channel_head.csv"), input));
    ASSERT_TRUE(QFile::link(input, dir.filePath(QStringLiteral("soft.csv"))));
    // A hard link is a second directory entry for the same file, with no target to resolve.
    // Comparing paths, even with symbolic links followed, cannot show that it is the input; the
    // identity of the file itself has to be compared.
    ASSERT_EQ(::link(QFile::encodeName(input).constData(),
                     QFile::encodeName(dir.filePath(QStringLiteral("hard.csv"))).constData()),
              0);
    QFile original(input);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    // Keeps the bytes in memory, as a copy on disk is not needed to compare them after each
    // attempt. The file is closed again so that every later reading starts at its beginning.
    const QByteArray before = original.readAll();
    original.close();
    for (const char* out : {"two_channel_head.csv", "soft.csv", "hard.csv", "./two_channel_head.csv"}) {
        EXPECT_EQ(runSnirfExport(QFile::encodeName(input), QFile::encodeName(dir.filePath(QString::fromLatin1(out)))),
                  kSnirfExportUsage)
            << out;
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(original.readAll(), before) << out;
        original.close();
    }
    // The same input under a different output name is converted, which shows that the refusals
    // above came from the names and not from the data.
    EXPECT_EQ(runSnirfExport(QFile::encodeName(input), QFile::encodeName(dir.filePath(QStringLiteral("out.snirf")))),
              kSnirfExportOk);
}

} // namespace
} // namespace mirava
