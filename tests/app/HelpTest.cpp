/*
 * Checks how the help files are found, how they are opened and how registered programs are
 * detected. help::open runs through a table of cases against a FakeDesktop, which records requests
 * and starts nothing, while the search and the handler detection work on real files in temporary
 * folders. The last fixture puts its own script first in PATH and points XDG_CONFIG_HOME at an
 * empty folder, then restores both. Those variables belong to the whole process, so its tests must
 * not share a process with others running at the same time.
 */
#include "app/Help.h"

#include "tests/app/FakeDesktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QThread>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace mirava {
namespace {

// Creates the folders on the way and replaces any content the file had. The ASSERT leaves only
// this helper, not the calling test, and it needs the void return type.
void touch(const QString& path, const QByteArray& content = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// The paths need not exist: FakeDesktop only records the URL it is given.
const QString kChm = QStringLiteral("/data/Mirava_Win_jp.chm");
const QString kHtml = QStringLiteral("/data/help/index.html");
const QString kChmType = QStringLiteral("application/vnd.ms-htmlhelp");
const QString kChmAlias = QStringLiteral("application/x-chm");
const QString kHtmlType = QStringLiteral("text/html");

struct OpenCase {
    const char* name;
    bool chmFile;
    bool htmlFile;
    QStringList handled; ///< MIME types with a registered program
    bool openSucceeds;
    // Both the result and the last file asked for are checked, since NoViewer can come about with
    // or without an attempt to open something.
    help::Result result;
    QString openedLast; ///< the file the last open asked for; empty: nothing was opened
};

class HelpOpenTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(HelpOpenTest, ChmWhereAViewerIsRegisteredElseHtmlElseAMessage) {
    const OpenCase& c = GetParam();
    test::FakeDesktop desktop;
    for (const QString& t : c.handled)
        desktop.handled.insert(t);
    desktop.openSucceeds = c.openSucceeds;
    // An empty path stands for a file that was not found.
    const HelpLocation where{c.chmFile ? kChm : QString(), c.htmlFile ? kHtml : QString()};

    EXPECT_EQ(help::open(where, desktop), c.result);
    if (c.openedLast.isEmpty()) {
        EXPECT_TRUE(desktop.opened.isEmpty());
    } else {
        ASSERT_FALSE(desktop.opened.isEmpty());
        // Only the last request is compared, so a case may have earlier ones that failed.
        EXPECT_EQ(desktop.opened.back(), QUrl::fromLocalFile(c.openedLast));
    }
}

// The cases differ in which files exist, which types have a program and whether opening works.
// With both files and only text/html handled, for example, the CHM is passed over and the HTML
// opened. When both types are handled but opening fails, the HTML is still the last file tried and
// the result is NoViewer. The last argument turns each case name into part of the test name, so
// names must be unique and hold only ASCII letters and digits.
INSTANTIATE_TEST_SUITE_P(
    LookupOrder, HelpOpenTest,
    ::testing::Values(
        OpenCase{"ChmViewerPresent", true, true, {kChmType, kHtmlType}, true, help::Result::Chm, kChm},
        OpenCase{"ChmViewerUnderTheOlderName", true, true, {kChmAlias}, true, help::Result::Chm, kChm},
        OpenCase{"ChmViewerAbsentBrowserPresent", true, true, {kHtmlType}, true, help::Result::Html, kHtml},
        OpenCase{"BrowserKnownOnlyForWebAddresses",
                 true,
                 true,
                 {QStringLiteral("x-scheme-handler/http")},
                 true,
                 help::Result::Html,
                 kHtml},
        OpenCase{"NothingRegistered", true, true, {}, true, help::Result::NoViewer, {}},
        OpenCase{"ChmViewerFailsThenBrowserFails",
                 true,
                 true,
                 {kChmType, kHtmlType},
                 false,
                 help::Result::NoViewer,
                 kHtml},
        OpenCase{"OnlyTheHtmlInstalled", false, true, {kChmType, kHtmlType}, true, help::Result::Html, kHtml},
        OpenCase{"OnlyTheChmWithoutViewer", true, false, {kHtmlType}, true, help::Result::NoViewer, {}},
        OpenCase{"NoHelpAtAll", false, false, {kChmType, kHtmlType}, true, help::Result::NotFound, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HelpTest, FailureTextsSayWhatIsMissingOrWhatToInstall) {
    const QString notFound = help::failureText(help::Result::NotFound, {});
    EXPECT_TRUE(notFound.contains(QStringLiteral("Mirava_Win_jp.chm"))) << notFound.toStdString();

    // With files present but no program for them, the text has to name what to install and where
    // both files lie, so the user can open them by hand.
    const QString noViewer = help::failureText(help::Result::NoViewer, {kChm, kHtml});
    for (const char* needed : {"xchm", "xdg-utils", "/data/Mirava_Win_jp.chm", "/data/help/index.html"})
        EXPECT_TRUE(noViewer.contains(QString::fromLatin1(needed))) << needed;
}

TEST(HelpTest, FoundBesideTheProgramBeforeTheInstalledDataFolder) {
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("bin"));
    const QString data = root.filePath(QStringLiteral("share/mirava"));
    QDir().mkpath(bin);

    // The data folder does not exist yet, so the list holds candidates whether or not they are
    // there. It is derived from the program folder: <root>/bin gives <root>/share/mirava.
    EXPECT_EQ(help::searchFolders(bin), (QStringList{bin, data}));
    EXPECT_TRUE(help::find(bin).html.isEmpty());

    // Installed: <prefix>/bin and <prefix>/share/mirava.
    touch(data + QStringLiteral("/Mirava_Win_jp.chm"));
    touch(data + QStringLiteral("/help/index.html"));
    HelpLocation found = help::find(bin);
    EXPECT_EQ(found.chm, data + QStringLiteral("/Mirava_Win_jp.chm"));
    EXPECT_EQ(found.html, data + QStringLiteral("/help/index.html"));

    // A build tree: the help beside the program wins.
    touch(bin + QStringLiteral("/Mirava_Win_jp.chm"));
    found = help::find(bin);
    EXPECT_EQ(found.chm, bin + QStringLiteral("/Mirava_Win_jp.chm"));
    // Each file is looked up on its own: the CHM now comes from the program folder, while the
    // HTML, which is missing there, still comes from the data folder.
    EXPECT_EQ(found.html, data + QStringLiteral("/help/index.html"));
}

TEST(HelpTest, DesktopFilesAndMimeAppsListDeclareHandlers) {
    QTemporaryDir personal, system;
    const QStringList folders{personal.path(), system.path()};
    EXPECT_FALSE(SystemDesktop::declaredInDesktopFiles(folders, kChmAlias));

    // The file lies in a subfolder, so the search has to descend. Its second group names text/html
    // only to show that an action's types are not taken for the program's.
    touch(system.filePath(QStringLiteral("viewers/chmviewer.desktop")),
          "[Desktop Entry]\nType=Application\nName=CHM\nExec=chmviewer "
          "%f\nMimeType=text/plain;application/x-chm;\n"
          "\n[Desktop Action New]\nMimeType=text/html;\n");
    EXPECT_TRUE(SystemDesktop::declaredInDesktopFiles(folders, kChmAlias));
    EXPECT_FALSE(SystemDesktop::declaredInDesktopFiles(folders, kChmType));
    EXPECT_FALSE(SystemDesktop::declaredInDesktopFiles(folders, kHtmlType)) << "only the main entry counts";

    // The user hid the program: its types are not offered.
    touch(system.filePath(QStringLiteral("hidden.desktop")),
          "[Desktop Entry]\nType=Application\nName=B\nExec=b\nHidden=true\nMimeType=text/html;\n");
    EXPECT_FALSE(SystemDesktop::declaredInDesktopFiles(folders, kHtmlType));

    touch(personal.filePath(QStringLiteral("mimeapps.list")),
          "[Default Applications]\ntext/html=browser.desktop\n\n[Removed "
          "Associations]\napplication/pdf=x.desktop\n");
    // The default entry counts although no browser.desktop exists in either folder; the list is
    // taken at its word.
    EXPECT_TRUE(SystemDesktop::declaredInDesktopFiles(folders, kHtmlType));
    EXPECT_FALSE(SystemDesktop::declaredInDesktopFiles(folders, QStringLiteral("application/pdf")));
}

// Files that are there but are no small plain files (a FIFO, which would block open(2) until a
// writer comes; a 300 MB one-line file) are passed over at once; the others still count.
TEST(HelpTest, FifosAndHugeFilesAmongTheDesktopFilesArePassedOver) {
    QTemporaryDir personal, system;
    const QStringList folders{personal.path(), system.path()};
    // Both FIFOs lie in the first folder, so a search that opened one would hang before it reached
    // the second folder.
    ASSERT_EQ(::mkfifo(QFile::encodeName(personal.filePath(QStringLiteral("mimeapps.list"))).constData(), 0600), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(personal.filePath(QStringLiteral("pipe.desktop"))).constData(), 0600), 0);
    {
        QFile huge(system.filePath(QStringLiteral("mimeapps.list")));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        huge.write("[Default Applications]\ntext/html=browser.desktop ");
        // 300 << 20 is 314,572,800 bytes. Growing the file leaves a hole that reads as zeros and
        // takes next to no disk space; the block closes the file before the search.
        ASSERT_TRUE(huge.resize(qint64{300} << 20)); // one line, sparse
    }
    // The huge file does name text/html, so false shows that it was left out and not merely
    // searched in vain.
    EXPECT_FALSE(SystemDesktop::declaredInDesktopFiles(folders, kHtmlType));
    touch(system.filePath(QStringLiteral("browser.desktop")),
          "[Desktop Entry]\nType=Application\nName=B\nExec=b\nMimeType=text/html;\n");
    EXPECT_TRUE(SystemDesktop::declaredInDesktopFiles(folders, kHtmlType));
}

// xdg-mime is a script with pipelines of its own: one that does not answer in time ends with all
// its processes; one that would read a FIFO or a huge mimeapps.list is not asked at all.
class XdgMimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        oldPath = qgetenv("PATH");
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        // The script notes that it ran, starts a child that sleeps for ten minutes, stores the
        // child's process ID and waits. Killing only the shell would leave the sleep running,
        // which is what the first test looks for.
        touch(bin.filePath(QStringLiteral("xdg-mime")),
              "#!/bin/sh\n"
              "echo run >> \"$MIRAVA_TEST_MARK\"\n"
              "sleep 600 &\n"
              "echo $! > \"$MIRAVA_TEST_PIDS\"\n"
              "wait\n");
        QFile::setPermissions(bin.filePath(QStringLiteral("xdg-mime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The script's folder comes first so that it hides an installed xdg-mime; the system
        // folders stay because the script needs sleep.
        qputenv("PATH", QFile::encodeName(bin.path()) + ":/usr/bin:/bin");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        qputenv("MIRAVA_TEST_MARK", QFile::encodeName(bin.filePath(QStringLiteral("mark"))));
        qputenv("MIRAVA_TEST_PIDS", QFile::encodeName(bin.filePath(QStringLiteral("pids"))));
    }
    void TearDown() override {
        qputenv("PATH", oldPath);
        // qgetenv gives a null array for a variable that was not set, so it is removed again
        // instead of being left behind as an empty one.
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
        qunsetenv("MIRAVA_TEST_MARK");
        qunsetenv("MIRAVA_TEST_PIDS");
    }
    // The mark is written before the script starts to wait, so it is there even if the script was
    // killed.
    bool ran() const { return QFile::exists(bin.filePath(QStringLiteral("mark"))); }

    QTemporaryDir bin, config;
    QByteArray oldPath, oldConfig;
};

TEST_F(XdgMimeTest, AQueryThatHangsEndsWithItsWholeProcessGroup) {
    EXPECT_FALSE(SystemDesktop().hasHandler(kHtmlType));
    // Without this check, a script that never started would also give false above and the test
    // would prove nothing.
    ASSERT_TRUE(ran());
    QFile pids(bin.filePath(QStringLiteral("pids")));
    ASSERT_TRUE(pids.open(QIODevice::ReadOnly));
    const QByteArray pid = pids.readAll().trimmed();
    ASSERT_FALSE(pid.isEmpty());
    // The script's own child is gone too (or only waits to be reaped). A process killed a moment
    // ago may still be on its way out (state R while the kernel tears it down): it is given up to
    // two seconds to get there, which a sleep of 600 s that was never killed does not.
    const QString statPath = QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid));
    QByteArray state;
    for (int tries = 0; tries < 200; ++tries) {
        QFile stat(statPath);
        if (!stat.open(QIODevice::ReadOnly)) {
            state.clear();
            break;
        }
        // The line reads "pid (name) state ...". The name here is (sleep), without a space, so the
        // state is the third field; a name with a space would shift it.
        const QList<QByteArray> fields = stat.readAll().split(' ');
        ASSERT_GT(fields.size(), 2);
        state = fields[2];
        // Z marks a process that has ended and only waits for its parent to collect it.
        if (state == "Z") break;
        QThread::msleep(10);
    }
    // An empty state means the process is gone altogether. Any other state than Z after 200 tries
    // of 10 ms fails here, such as S for a sleep still waiting.
    if (!state.isEmpty()) EXPECT_EQ(state, "Z") << "the pipeline's sleep still runs";
}

TEST_F(XdgMimeTest, AFifoOrAHugeMimeAppsListIsNotGivenToTheScript) {
    const QString list = config.filePath(QStringLiteral("mimeapps.list"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(list).constData(), 0600), 0);
    // The answer is ignored, as it may depend on the programs installed on the machine; only
    // whether the script ran matters.
    SystemDesktop().hasHandler(kHtmlType); // the desktop files are read instead
    EXPECT_FALSE(ran());
    // The FIFO has to go first: opening it for writing below would block until a reader came.
    QFile::remove(list);
    {
        QFile huge(list);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        ASSERT_TRUE(huge.resize(qint64{300} << 20));
    }
    SystemDesktop().hasHandler(kHtmlType);
    EXPECT_FALSE(ran());
}

} // namespace
} // namespace mirava
