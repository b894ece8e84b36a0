#include "app/CommandLine.h"
#include "app/SnirfExportCommand.h"
#include "files/FileNames.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirava {
namespace {

using Outcome = CommandLine::Outcome;

class CommandLineTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString csv;

    void SetUp() override {
        csv = dir.filePath(QStringLiteral("record.csv"));
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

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
    EXPECT_EQ(r.output, QStringLiteral("mirava " MIRAVA_TEST_PROJECT_VERSION "\n"));
    const CommandLine demo = commandline::parse({QStringLiteral("mirava-demo"), QStringLiteral("-v")});
    EXPECT_EQ(demo.output, QStringLiteral("mirava-demo " MIRAVA_TEST_PROJECT_VERSION "\n"));
}

TEST_F(CommandLineTest, HelpListsEveryOptionAndTheFileArgument) {
    for (const char* flag : {"--help", "-h"}) {
        const CommandLine r = parse({QString::fromLatin1(flag), QStringLiteral("--no-such-option")});
        EXPECT_EQ(r.outcome, Outcome::Exit) << flag;
        EXPECT_EQ(r.exitStatus, 0);
        EXPECT_TRUE(r.output.startsWith(QStringLiteral("Usage: mirava [options] [file]\n")));
        for (const QCommandLineOption& o : commandline::options())
            for (const QString& name : o.names())
                EXPECT_TRUE(r.output.contains(name)) << name.toStdString();
        EXPECT_TRUE(r.output.contains(QStringLiteral("--lang <language>")));
    }
}

struct BadCase {
    const char* name;
    QStringList args;
    const char* errorPart;
};

class CommandLineErrorTest : public CommandLineTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(CommandLineErrorTest, MistakesEndWithAClearMessageAndStatus2) {
    QStringList args = GetParam().args;
    args.replaceInStrings(QStringLiteral("{csv}"), csv);
    args.replaceInStrings(QStringLiteral("{dir}"), dir.path());
    const CommandLine r = parse(args);
    EXPECT_EQ(r.outcome, Outcome::Exit);
    EXPECT_EQ(r.exitStatus, commandline::kUsageError);
    EXPECT_TRUE(r.output.isEmpty());
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("mirava: "))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(GetParam().errorPart))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QStringLiteral("mirava --help")));
}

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
    const QByteArray bytes = QFile::encodeName(dir.path()) + "/caf\xe9.csv";
    const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    char program[] = "/usr/bin/mirava";
    QByteArray copy = bytes;
    char* argv[] = {program, copy.data(), nullptr};
    const CommandLine r = commandline::parse(commandline::arguments(2, argv));
    ASSERT_EQ(r.outcome, Outcome::Run) << r.error.toStdString();
    EXPECT_EQ(filenames::encode(r.options.file), bytes);
    // The decoding alone names no file: it is the bytes that were kept.
    struct stat st{};
    EXPECT_NE(::stat(QFile::encodeName(r.options.file).constData(), &st), 0);
    EXPECT_EQ(::stat(filenames::encode(r.options.file).constData(), &st), 0);
}

// The batch conversion never writes its export over its input, whatever name reaches it.
TEST_F(CommandLineTest, TheBatchExportRefusesToWriteOverItsInput) {
    const QString input = dir.filePath(QStringLiteral("two_channel_head.csv"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MIRAVA_TEST_SOURCE_DIR "/tests/data/files/two_channel_head.csv"), input));
    ASSERT_TRUE(QFile::link(input, dir.filePath(QStringLiteral("soft.csv"))));
    ASSERT_EQ(::link(QFile::encodeName(input).constData(),
                     QFile::encodeName(dir.filePath(QStringLiteral("hard.csv"))).constData()),
              0);
    QFile original(input);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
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
    EXPECT_EQ(runSnirfExport(QFile::encodeName(input), QFile::encodeName(dir.filePath(QStringLiteral("out.snirf")))),
              kSnirfExportOk);
}

} // namespace
} // namespace mirava
