/*
 * Checks SettingsFile against real files in a temporary folder. Some tests write raw INI text and
 * read it through the class, which shows how bad values are treated. Others write through the
 * class, read the values back, and open the same file with plain QSettings or as bytes, so that a
 * mistake made alike in writing and reading still shows. Reading has to cope with any content: a
 * missing, malformed or unreadable value becomes its default, and a number outside its range moves
 * to the nearest limit.
 */
#include "app/SettingsFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace mirava {
namespace {

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder and no
// settings file.
class SettingsFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString iniPath() const { return dir.filePath(QStringLiteral("mirava.ini")); }
    // Replaces the whole file, since WriteOnly truncates. The text is on disk when this returns,
    // because f closes at the end of the scope. A failing ASSERT leaves only this helper, and the
    // calling test goes on.
    void writeIni(const QByteArray& text) {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

// The last extension gives way to .ini, and a name without one gets it added: mirava and
// mirava.exe share mirava.ini, while mirava-demo has a file of its own.
TEST_F(SettingsFileTest, IniFileLiesBesideTheProgramWithItsExtensionReplaced) {
    EXPECT_EQ(SettingsFile::pathForProgram(dir.filePath(QStringLiteral("mirava"))), iniPath());
    EXPECT_EQ(SettingsFile::pathForProgram(dir.filePath(QStringLiteral("mirava.exe"))), iniPath());
    EXPECT_EQ(SettingsFile::pathForProgram(dir.filePath(QStringLiteral("mirava-demo"))),
              dir.filePath(QStringLiteral("mirava-demo.ini")));
}

TEST_F(SettingsFileTest, ProgramFolderThatCannotBeWrittenMovesTheIniToTheUserConfigFolder) {
    // Test mode points QStandardPaths at separate test folders, so the user's real configuration
    // stays untouched. It must be on both for the call and for the expected path below, or the two
    // would differ.
    QStandardPaths::setTestModeEnabled(true);
    // The folder "gone" is never created, so no file can be written there.
    const QString path = SettingsFile::pathForProgram(dir.filePath(QStringLiteral("gone/mirava")));
    EXPECT_EQ(path, QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                        .filePath(QStringLiteral("mirava.ini")));
    // The folder has to exist when the path is returned, so that the caller can write there at
    // once.
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath()).exists());
    QStandardPaths::setTestModeEnabled(false);
}

TEST_F(SettingsFileTest, ReadOnlyProgramFolderMovesTheIniToTheUserConfigFolder) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    QStandardPaths::setTestModeEnabled(true);
    const QString programDir = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(programDir));
    // Without the write bit the folder can still be entered and listed, but no file can be created
    // in it.
    QFile::setPermissions(programDir, QFile::ReadOwner | QFile::ExeOwner);
    const QString path = SettingsFile::pathForProgram(programDir + QStringLiteral("/mirava"));
    QFile::setPermissions(programDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(path, QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                        .filePath(QStringLiteral("mirava.ini")));
    QStandardPaths::setTestModeEnabled(false);
}

TEST_F(SettingsFileTest, MissingFileReadsTheDefaults) {
    const SettingsFile file(iniPath());
    EXPECT_EQ(file.readMainWindow(), MainWindowSettings{});
    EXPECT_EQ(file.readConnection(), ConnectionSettings{});
    // These two numbers are spelled out because a comparison with a default-built struct would
    // follow any change made to the struct itself.
    EXPECT_EQ(file.readConnection().thick, 30);
    EXPECT_EQ(file.readMainWindow().top, -1);
}

// A settings file that is a FIFO (reading it would wait for a writer for ever) or is far too large
// is neither read nor written: the defaults hold and the file is left alone.
TEST_F(SettingsFileTest, AFifoOrAHugeFileIsNeitherReadNorWritten) {
    // If the class did open the FIFO, this test would hang instead of failing an expectation.
    ASSERT_EQ(::mkfifo(QFile::encodeName(iniPath()).constData(), 0600), 0);
    {
        const SettingsFile file(iniPath());
        EXPECT_EQ(file.readMainWindow(), MainWindowSettings{});
        EXPECT_EQ(file.readConnection(), ConnectionSettings{});
        EXPECT_TRUE(file.readLanguage().isEmpty());
        file.writeLanguage(QStringLiteral("en"));
        file.writeConnection(ConnectionSettings{});
        EXPECT_TRUE(QFileInfo(iniPath()).exists() && !QFileInfo(iniPath()).isFile()) << "still the FIFO";
    }
    // The FIFO has to go first: writeIni would open it for writing and wait for a reader that
    // never comes.
    QFile::remove(iniPath());
    writeIni("[Language]\nLang=en\n");
    {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::Append));
        // Grows the file to 300 MiB (314572800 bytes). Its start is still a valid section with
        // Lang=en, so the empty language read below shows that the content was not used at all.
        ASSERT_TRUE(f.resize(qint64{300} << 20));
    }
    const SettingsFile file(iniPath());
    EXPECT_TRUE(file.readLanguage().isEmpty());
    file.writeLanguage(QStringLiteral("ja"));
    EXPECT_EQ(QFileInfo(iniPath()).size(), qint64{300} << 20);
}

TEST_F(SettingsFileTest, NonNumbersReadAsDefaults) {
    // 12.5, 1e3 and 3.0 are numbers, but not plain integers, and count as invalid. Thick tells the
    // two treatments apart: taken as 3 it would be limited to 10, while the default is 30.
    writeIni("[Form]\nTop=abc\nLeft=\nWidth=12.5\nHeight=1e3\n"
             "[Settings]\nAverage=x\nThick=3.0\nRate=one\n");
    const SettingsFile file(iniPath());
    EXPECT_EQ(file.readMainWindow(), MainWindowSettings{});
    EXPECT_EQ(file.readConnection(), ConnectionSettings{});
}

// One line of the [Settings] section and the number it must be read as. The stored value is text
// because it goes into the file unchanged.
struct LimitCase {
    const char* key;
    const char* stored;
    int expected;
};

class SettingsLimitTest : public SettingsFileTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(SettingsLimitTest, ValuesAreLimitedToTheirRangesOnReading) {
    const LimitCase c = GetParam();
    writeIni(QByteArray("[Settings]\n") + c.key + "=" + c.stored + "\n");
    const SettingsFile file(iniPath());
    const MainWindowSettings m = file.readMainWindow();
    const ConnectionSettings d = file.readConnection();
    // Collects the fields of both structs under their INI keys, so that one test body serves all
    // cases. at() throws for a key not listed here, so a misspelt case fails.
    const std::map<std::string, int> read = {{"Average", m.average},   {"Amplifier", m.amplifier},
                                             {"DataDisp", m.dataDisp}, {"SensorDisp", m.sensorDisp},
                                             {"Rate", d.rate},         {"Thick", d.thick},
                                             {"Thick2", d.thick2},     {"RangeA", d.rangeA},
                                             {"RangeG", d.rangeG},     {"AutoOff", d.autoOff}};
    EXPECT_EQ(read.at(c.key), c.expected) << c.key << "=" << c.stored;
}

// The cases lie beyond and within the ranges. For Thick, 5 and 0 rise to 10, 111 falls to 110 and
// 55 stays. RangeA ends at 3 but RangeG at 4, so the two limits must not be swapped.
INSTANTIATE_TEST_SUITE_P(Keys, SettingsLimitTest,
                         ::testing::Values(LimitCase{"Average", "9", 5}, LimitCase{"Average", "-1", 0},
                                           LimitCase{"Average", "3", 3}, LimitCase{"Amplifier", "5", 4},
                                           LimitCase{"DataDisp", "7", 2}, LimitCase{"SensorDisp", "-4", 0},
                                           LimitCase{"Rate", "6", 5}, LimitCase{"Rate", "2", 2},
                                           LimitCase{"Thick", "5", 10}, LimitCase{"Thick", "0", 10},
                                           LimitCase{"Thick", "111", 110}, LimitCase{"Thick", "55", 55},
                                           LimitCase{"Thick2", "1000", 110}, LimitCase{"RangeA", "4", 3},
                                           LimitCase{"RangeG", "5", 4}, LimitCase{"RangeG", "4", 4},
                                           LimitCase{"AutoOff", "4", 3}, LimitCase{"AutoOff", "-1", 0}));

TEST_F(SettingsFileTest, AlarmLimitsAreOffWithoutTheirSectionAndComeBackAsWritten) {
    const SettingsFile ini(iniPath());
    EXPECT_EQ(ini.readAlarms(), monitoring::AlarmSettings{});
    EXPECT_FALSE(ini.readAlarms().anyOn());

    monitoring::AlarmSettings s;
    // The two channels get different switches and percentages, so that a mix-up between them
    // shows.
    s.channel[0].lowOn = true;
    s.channel[0].lowPercent = 48;
    s.channel[1].relativeOn = true;
    s.channel[1].relativePercent = 25;
    s.channel[1].highOn = true;
    s.channel[1].highPercent = 97;
    s.delaySeconds = 12;
    ini.writeAlarms(s);
    EXPECT_EQ(ini.readAlarms(), s);
    // Keys count channels from 1 and the array from 0, so channel[1] is stored as Relative2.
    EXPECT_EQ(QSettings(iniPath(), QSettings::IniFormat).value(QStringLiteral("Alarm/Relative2")).toInt(), 25);
}

TEST_F(SettingsFileTest, DamagedAlarmValuesAreLimitedOrDefaults) {
    writeIni("[Alarm]\nDelay=99\nLow1=-5\nHigh2=250\nLowOn1=yes\nRelative1=abc\nRelativeOn2=1\n");
    const monitoring::AlarmSettings s = SettingsFile(iniPath()).readAlarms();
    EXPECT_EQ(s.delaySeconds, 30);
    EXPECT_EQ(s.channel[0].lowPercent, 0.0);
    EXPECT_EQ(s.channel[1].highPercent, 100.0);
    EXPECT_FALSE(s.channel[0].lowOn) << "not a number: the default";
    EXPECT_EQ(s.channel[0].relativePercent, 20.0);
    EXPECT_TRUE(s.channel[1].relativeOn);
}

TEST_F(SettingsFileTest, WritesAndReadsBackBothGroupsSideBySide) {
    const SettingsFile file(iniPath());
    const MainWindowSettings m{10, 20, 1100, 700, 1, 2, 2, 1};
    const ConnectionSettings d{3, 45, 67, 2, 4, 1};
    // Both structs keep keys in [Settings], so the second write has to leave the keys of the first
    // in place.
    file.writeConnection(d);
    file.writeMainWindow(m);
    EXPECT_EQ(file.readMainWindow(), m);
    EXPECT_EQ(file.readConnection(), d);

    const QSettings raw(iniPath(), QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("Form/Width")).toString(), QStringLiteral("1100"));
    EXPECT_EQ(raw.value(QStringLiteral("Settings/Thick2")).toString(), QStringLiteral("67"));
    EXPECT_EQ(raw.value(QStringLiteral("Settings/SensorDisp")).toString(), QStringLiteral("1"));
    // The raw bytes are checked as well, for literal section names and lines that end in a bare
    // line feed.
    QFile text(iniPath());
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QByteArray all = text.readAll();
    EXPECT_TRUE(all.contains("[Form]\n")) << all.constData();
    EXPECT_TRUE(all.contains("\nTop=10\n")) << all.constData();
    EXPECT_TRUE(all.contains("[Settings]\n")) << all.constData();
}

} // namespace
} // namespace mirava

namespace mirava {

TEST_F(SettingsFileTest, EventLabelsAndTheDoorAreKeptAndLimitedOnReading) {
    const SettingsFile file(iniPath());
    EXPECT_EQ(file.readEvents(), EventSettings{}) << "no labels, the door closed";
    EXPECT_FALSE(file.readEvents().doorOpen);
    EventSettings s;
    // The empty entries between the labels check that each label comes back in its own place and
    // the list does not close up.
    s.labels = {"カフ加圧", "", "運動開始", "", "", "drug A"};
    s.doorOpen = true;
    s.doorPort = 40000;
    file.writeEvents(s);
    EXPECT_EQ(file.readEvents(), s);

    // A hand-edited file: a label with a control character and an overlong one are dropped, ports
    // are limited, anything but 1 keeps the door closed.
    writeIni("[EventLabels]\nLabel1=\"a\\tb\"\nLabel2=" + QByteArray(200, 'x') + "\nLabel3=  ok  \n"
             "[EventDoor]\nEnabled=yes\nPort=80\n");
    // The same object has to see the replaced text. Dropped labels leave their places empty, so
    // "ok", trimmed of its blanks, stays third, and port 80 rises to 1024.
    const EventSettings read = file.readEvents();
    EXPECT_EQ(read.labels, (EventLabelList{"", "", "ok", "", "", ""}));
    EXPECT_FALSE(read.doorOpen);
    EXPECT_EQ(read.doorPort, 1024);
}

} // namespace mirava
