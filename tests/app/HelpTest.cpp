#include "app/Help.h"

#include "tests/app/FakeDesktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace mirava {
namespace {

void touch(const QString& path, const QByteArray& content = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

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
    const HelpLocation where{c.chmFile ? kChm : QString(), c.htmlFile ? kHtml : QString()};

    EXPECT_EQ(help::open(where, desktop), c.result);
    if (c.openedLast.isEmpty()) {
        EXPECT_TRUE(desktop.opened.isEmpty());
    } else {
        ASSERT_FALSE(desktop.opened.isEmpty());
        EXPECT_EQ(desktop.opened.back(), QUrl::fromLocalFile(c.openedLast));
    }
}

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

    const QString noViewer = help::failureText(help::Result::NoViewer, {kChm, kHtml});
    for (const char* needed : {"xchm", "xdg-utils", "/data/Mirava_Win_jp.chm", "/data/help/index.html"})
        EXPECT_TRUE(noViewer.contains(QString::fromLatin1(needed))) << needed;
}

TEST(HelpTest, FoundBesideTheProgramBeforeTheInstalledDataFolder) {
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("bin"));
    const QString data = root.filePath(QStringLiteral("share/mirava"));
    QDir().mkpath(bin);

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
    EXPECT_EQ(found.html, data + QStringLiteral("/help/index.html"));
}

TEST(HelpTest, DesktopFilesAndMimeAppsListDeclareHandlers) {
    QTemporaryDir personal, system;
    const QStringList folders{personal.path(), system.path()};
    EXPECT_FALSE(SystemDesktop::declaredInDesktopFiles(folders, kChmAlias));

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
    EXPECT_TRUE(SystemDesktop::declaredInDesktopFiles(folders, kHtmlType));
    EXPECT_FALSE(SystemDesktop::declaredInDesktopFiles(folders, QStringLiteral("application/pdf")));
}

} // namespace
} // namespace mirava
