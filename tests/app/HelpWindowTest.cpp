// The program's own help window: F1 shows it with no browser and no help viewer on the desktop, in
// the user's language; the built pages of both languages are complete.
#include "app/HelpWindow.h"
#include "app/TForm1.h"
#include "record/Clock.h"
#include "tests/app/Controls.h"
#include "tests/app/FakeDesktop.h"
#include "tests/app/NullCentral.h"
#include "tests/app/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolButton>

#include <memory>

namespace mirava {
namespace {

// The macro has to be a string literal, as it is joined to "/help" at compile time. The tests on
// this folder need the help pages to be built beforehand.
const QString kBuiltHelp = QStringLiteral(MIRAVA_TEST_BINARY_DIR "/help");

// Writes UTF-8, which is the charset that page() declares in its header; the two must agree or the
// Japanese text would come out garbled.
void writeFile(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

// The title is also the first heading, so the plain text of a page starts with it. Passing both
// arguments in one arg() call keeps a %1 inside the body from being replaced.
QString page(const QString& title, const QString& body) {
    return QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"
                          "<title>%1</title></head><body><h1>%1</h1>%2</body></html>")
        .arg(title, body);
}

// Runs the main form with a temporary folder as its program folder, so that the help pages written
// there are the ones it finds. The form is declared last and therefore destroyed first, while the
// desktop it points to still exists.
class HelpWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    test::NullCentral central;
    test::ScriptedPrompts prompts;
    FixedClock clock;
    test::FakeDesktop desktop; ///< no browser, no help viewer
    std::unique_ptr<TForm1> form;

    // Builds a form for one language and replaces the former one. The old form's help window is
    // its child and goes with it, so a HelpWindow pointer from before the call must not be used
    // afterwards.
    TForm1& make(const QString& language) {
        TForm1::Options options{{}, dir.path()};
        options.language = language;
        form = std::make_unique<TForm1>(central, prompts, clock, dir.filePath(QStringLiteral("mirava")), options);
        // Has to be set before F1 is pressed, or the form would not ask the fake.
        form->desktop = &desktop;
        return *form;
    }
    /// A help folder beside the program: Japanese pages, and English ones unless told otherwise.
    void writeHelp(bool english) {
        writeFile(dir.filePath(QStringLiteral("help/index.html")),
                  page(QStringLiteral("はじめに"), QStringLiteral("<a href=\"connect.html\">接続</a>")));
        writeFile(dir.filePath(QStringLiteral("help/connect.html")), page(QStringLiteral("接続ダイアログ"), {}));
        if (!english) return;
        writeFile(dir.filePath(QStringLiteral("help/en/index.html")),
                  page(QStringLiteral("Introduction"), QStringLiteral("<a href=\"connect.html\">Connect</a>")));
        writeFile(dir.filePath(QStringLiteral("help/en/connect.html")),
                  page(QStringLiteral("Connection dialog"), QStringLiteral("Press Connect.")));
    }
    // Gives null when no help window was opened, which is how a test sees that the form turned to
    // the desktop instead. A missing action, by contrast, stops the program in control().
    HelpWindow* pressF1() {
        test::control<QAction>(*form, "H2")->trigger();
        return form->findChild<HelpWindow*>();
    }
};

TEST_F(HelpWindowTest, F1ShowsTheHelpWindowInTheUsersLanguageWithNoBrowserInstalled) {
    writeHelp(true);
    struct Case {
        const char* language;
        const char* folder;
        const char* heading;
    };
    for (const Case c : {Case{"ja", "help", "はじめに"}, Case{"en", "help/en", "Introduction"}}) {
        make(QString::fromLatin1(c.language));
        HelpWindow* help = pressF1();
        ASSERT_NE(help, nullptr) << c.language;
        EXPECT_TRUE(help->isVisible());
        // Compared as QDir and not as text, so a different spelling of the same folder does not
        // matter.
        EXPECT_EQ(QDir(help->folder()), QDir(dir.filePath(QString::fromLatin1(c.folder)))) << c.language;
        EXPECT_EQ(help->currentPage(), QStringLiteral("index.html"));
        EXPECT_TRUE(test::control<QTextBrowser>(*help, "HelpBrowser")
                        ->toPlainText()
                        .startsWith(QString::fromUtf8(c.heading)))
            << c.language;
        // The fake desktop handles no type, so a form that turned to it would fail to open
        // anything; these three checks show that it was left alone.
        EXPECT_TRUE(prompts.shown.isEmpty()) << "no message about what to install";
        EXPECT_TRUE(desktop.asked.isEmpty()) << "the desktop is not asked";
        EXPECT_TRUE(desktop.opened.isEmpty());
        // F1 again raises the same window.
        EXPECT_EQ(pressF1(), help);
        EXPECT_EQ(form->findChildren<HelpWindow*>().size(), 1);
    }
}

TEST_F(HelpWindowTest, ALanguageWithoutPagesShowsTheJapaneseOnesAndNoPagesFallBackToTheDesktop) {
    writeHelp(false);
    make(QStringLiteral("en"));
    HelpWindow* help = pressF1();
    ASSERT_NE(help, nullptr);
    // The form asked for English, but help/en was not written, so the window uses the folder above
    // it.
    EXPECT_EQ(QDir(help->folder()), QDir(dir.filePath(QStringLiteral("help"))));

    QDir(dir.filePath(QStringLiteral("help"))).removeRecursively();
    QFile chm(dir.filePath(QStringLiteral("Mirava_Win_jp.chm")));
    ASSERT_TRUE(chm.open(QIODevice::WriteOnly));
    chm.close();
    // A new form is needed, since the first one already owns a help window that pressF1() would
    // find.
    make(QStringLiteral("ja"));
    desktop.handled = {QStringLiteral("application/x-chm")};
    EXPECT_EQ(pressF1(), nullptr);
    // The list spans both forms, so exactly one entry also shows that the first F1 opened nothing
    // outside the program.
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(chm.fileName())}) << "the CHM where a viewer is";
}

TEST_F(HelpWindowTest, LinksBackForwardContentsAndSearch) {
    writeHelp(true);
    writeFile(dir.filePath(QStringLiteral("help/en/toc.hhc")),
              QStringLiteral("<UL><LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Introduction\">"
                             "<param name=\"Local\" value=\"index.html\"></OBJECT>"
                             "<LI><OBJECT type=\"text/sitemap\"><param name=\"Name\" value=\"Connection dialog\">"
                             "<param name=\"Local\" value=\"connect.html\"></OBJECT></UL>"));
    // The window is built straight from a folder, without a form, so its contents list comes from
    // the toc.hhc written above.
    HelpWindow help(dir.filePath(QStringLiteral("help/en")));
    auto* contents = test::control<QListWidget>(help, "HelpContents");
    ASSERT_EQ(contents->count(), 2);
    EXPECT_EQ(contents->item(1)->text(), QStringLiteral("Connection dialog"));
    auto* back = test::control<QToolButton>(help, "HelpBackButton");
    auto* forward = test::control<QToolButton>(help, "HelpForwardButton");
    // The first page has nothing before it; only showPage() below adds a step to go back over.
    EXPECT_FALSE(back->isEnabled());

    help.showPage(QStringLiteral("connect.html"));
    EXPECT_EQ(contents->currentRow(), 1) << "the contents follow the page";
    ASSERT_TRUE(back->isEnabled());
    back->click();
    EXPECT_EQ(help.currentPage(), QStringLiteral("index.html"));
    ASSERT_TRUE(forward->isEnabled());
    forward->click();
    EXPECT_EQ(help.currentPage(), QStringLiteral("connect.html"));

    // Goes back to the first page, so that the search has to change the page itself for the check
    // after it to hold.
    help.showPage(QStringLiteral("index.html"));
    // The page says "Press Connect.", so the match ignores case. The first page has the word
    // Connect but not the whole phrase, and its entry is hidden.
    EXPECT_EQ(help.search(QStringLiteral("press connect")), QStringList{QStringLiteral("connect.html")});
    EXPECT_TRUE(contents->item(0)->isHidden());
    EXPECT_EQ(help.currentPage(), QStringLiteral("connect.html"));
    // The search also selects the match in the page. The selection keeps the page's own capitals,
    // hence toLower().
    EXPECT_EQ(test::control<QTextBrowser>(help, "HelpBrowser")->textCursor().selectedText().toLower(),
              QStringLiteral("press connect"));
    EXPECT_TRUE(help.search(QStringLiteral("nowhere")).isEmpty());
    EXPECT_EQ(help.search({}).size(), 2) << "an empty search lists every page again";
    EXPECT_FALSE(contents->item(0)->isHidden());
}

/// The pages of toc.hhc in a built help folder.
QStringList contentsPages(const QString& folder) {
    // Returns the page names in the order of the contents, such as "connect.html". A file that
    // can't be opened gives an empty list, which the test below rejects by its minimum count.
    QFile toc(QDir(folder).filePath(QStringLiteral("toc.hhc")));
    if (!toc.open(QIODevice::ReadOnly)) return {};
    QStringList pages;
    // The re delimiter is needed because the pattern itself contains )" and would end a plain raw
    // string there. The pattern wants name before value, with this case and spacing.
    static const QRegularExpression local(QStringLiteral(R"re(name="Local" value="([^"]+)")re"));
    for (auto it = local.globalMatch(QString::fromUtf8(toc.readAll())); it.hasNext();)
        pages << it.next().captured(1);
    return pages;
}

TEST(BuiltHelpTest, BothLanguagesHaveEveryPageAndTheEnglishOnesAreEnglish) {
    const QString english = kBuiltHelp + QStringLiteral("/en");
    const QStringList pages = contentsPages(kBuiltHelp);
    // Two missing contents files would give two equal empty lists and a loop that checks nothing,
    // so a minimum comes first.
    ASSERT_GE(pages.size(), 7);
    EXPECT_EQ(contentsPages(english), pages);
    // Covers hiragana, katakana and the common block of Chinese characters. One such character is
    // enough to mark a page as Japanese.
    static const QRegularExpression japanese(QStringLiteral("[\\x{3040}-\\x{30FF}\\x{4E00}-\\x{9FFF}]"));
    for (const QString& name : pages) {
        for (const QString& folder : {kBuiltHelp, english}) {
            HelpWindow help(folder);
            help.showPage(name);
            const QString text = test::control<QTextBrowser>(help, "HelpBrowser")->toPlainText();
            // Measured on the text without its markup, so a page of tags alone counts as empty.
            EXPECT_GT(text.size(), 100) << (folder + u'/' + name).toStdString();
            if (folder == english) {
                // The match is kept so that a failure can show the first Japanese character left
                // in the page.
                const auto m = japanese.match(text);
                EXPECT_FALSE(m.hasMatch()) << name.toStdString() << ": " << m.captured().toStdString();
            } else {
                EXPECT_TRUE(japanese.match(text).hasMatch()) << name.toStdString();
            }
        }
    }
    // Every key the window answers to is in the English key table.
    HelpWindow help(english);
    // Other pages may mention a key as well, so the test asks only that display.html is among the
    // results.
    for (const char* key : {"F1", "F2", "Ctrl+O", "Ctrl+S", "Ctrl+P", "Ctrl+Q"})
        EXPECT_TRUE(help.search(QString::fromLatin1(key)).contains(QStringLiteral("display.html"))) << key;
}

// The newer features have pages of their own that the search finds by their English terms in both
// languages (the Japanese pages give them in parentheses); a search that finds nothing says so.
TEST(BuiltHelpTest, TheSearchFindsTheNewerFeaturesInBothLanguagesAndSaysWhenNothingIsFound) {
    struct Term {
        const char* text;
        const char* page;
    };
    const std::vector<Term> terms = {{"baseline", "alarms.html"}, {"alarm", "alarms.html"},
                                     {"segment", "analysis.html"}, {"occlusion", "analysis.html"},
                                     {"door", "events.html"},      {"report", "analysis.html"}};
    for (const QString& folder : {kBuiltHelp, kBuiltHelp + QStringLiteral("/en")}) {
        // One window serves all the terms of a language, so each search also has to undo what the
        // former one left behind.
        HelpWindow help(folder);
        auto* result = test::control<QLabel>(help, "HelpSearchResult");
        for (const Term& t : terms) {
            const QStringList found = help.search(QString::fromLatin1(t.text));
            EXPECT_TRUE(found.contains(QString::fromLatin1(t.page)))
                << folder.toStdString() << " " << t.text << ": " << found.join(u' ').toStdString();
            // This window is never shown, so isVisible() would be false in any case; isHidden()
            // tells whether the label itself was hidden.
            EXPECT_TRUE(result->isHidden()) << t.text;
        }
        // A word that no page contains; the message has to repeat it so the user sees what was
        // searched for.
        EXPECT_TRUE(help.search(QStringLiteral("xyzzy")).isEmpty());
        EXPECT_FALSE(result->isHidden()) << folder.toStdString();
        EXPECT_TRUE(result->text().contains(QStringLiteral("xyzzy"))) << result->text().toStdString();
        // Runs straight after the failed search, so the message has to be taken away and not just
        // never set.
        help.search({});
        EXPECT_TRUE(result->isHidden()) << "an empty search says nothing";
    }
}

} // namespace
} // namespace mirava
