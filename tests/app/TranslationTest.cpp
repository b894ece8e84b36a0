// The user interface in English: how the language is chosen, the windows with the English
// translation loaded (no Japanese text left), and the translation file itself.
#include "app/CommandLine.h"
#include "app/DemoFaultMenu.h"
#include "app/Language.h"
#include "app/SettingsFile.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "dialogs/TForm3.h"
#include "link/ble/SimulatedCentral.h"
#include "record/Clock.h"
#include "tests/app/Controls.h"
#include "tests/app/NullCentral.h"
#include "tests/app/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace mirava {
namespace {

// True if one character falls in the ranges of kana with CJK punctuation, common kanji, or
// full-width and half-width forms. So a full-width bracket left in an English text counts as
// Japanese, an ASCII one does not.
bool hasJapanese(const QString& text) {
    static const QRegularExpression kana(
        QStringLiteral("[\\x{3000}-\\x{30ff}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return text.contains(kana);
}

struct ChooseCase {
    const char* name;
    QStringList arguments; ///< after the program
    const char* kept;      ///< [Language] Lang; nullptr: the key is absent
    const char* expected;
};

class LanguageChoiceTest : public ::testing::TestWithParam<ChooseCase> {};

TEST_P(LanguageChoiceTest, CommandLineWinsOverTheSettingWhichWinsOverJapanese) {
    QTemporaryDir dir;
    const SettingsFile settings(dir.filePath(QStringLiteral("mirava.ini")));
    // A file of an older version: other sections, no language.
    QSettings(settings.fileName(), QSettings::IniFormat).setValue(QStringLiteral("Settings/Rate"), 2);
    if (GetParam().kept) {
        // The block ends the life of ini, and its destructor writes the value to the file before
        // the choice is made.
        QSettings ini(settings.fileName(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Language/Lang"), QString::fromLatin1(GetParam().kept));
    }
    QStringList arguments = GetParam().arguments;
    arguments.prepend(QStringLiteral("/usr/bin/mirava"));
    const CommandLine line = commandline::parse(arguments);
    ASSERT_EQ(line.outcome, CommandLine::Outcome::Run) << line.error.toStdString();
    EXPECT_EQ(language::choose(line.options, settings), QString::fromLatin1(GetParam().expected));
}

// The lambda makes each case's name the end of its test name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageChoiceTest,
    ::testing::Values(ChooseCase{"OlderFileReadsAsJapanese", {}, nullptr, "ja"},
                      ChooseCase{"SettingSelectsEnglish", {}, "en", "en"},
                      ChooseCase{"SettingIsReadWithoutCaseOrSpaces", {}, " EN ", "en"},
                      ChooseCase{"UnknownSettingReadsAsJapanese", {}, "fr", "ja"},
                      ChooseCase{"CommandLineSelectsEnglish", {"--lang", "en"}, nullptr, "en"},
                      ChooseCase{"CommandLineWinsOverEnglishSetting", {"--lang=ja"}, "en", "ja"},
                      ChooseCase{"CommandLineWinsOverJapaneseSetting", {"--lang", "en"}, "ja", "en"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFileLanguage, WrittenLanguageIsReadBackBesideTheOtherSections) {
    QTemporaryDir dir;
    const SettingsFile settings(dir.filePath(QStringLiteral("mirava.ini")));
    EXPECT_EQ(settings.readLanguage(), QString());
    settings.writeConnection(ConnectionSettings{});
    settings.writeLanguage(QStringLiteral("en"));
    EXPECT_EQ(settings.readLanguage(), QStringLiteral("en"));
    EXPECT_EQ(settings.readConnection(), ConnectionSettings{});
}

TEST(QtOwnTexts, SpeakTheChosenLanguageAndAreRemovedWithTheTranslation) {
    // The button texts of Qt's message boxes and file dialogs.
    const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    {
        // Each Translation lives in a block of its own, so its destructor has run before the next
        // one is built and before the last check below.
        const language::Translation japanese(language::kJapanese);
        EXPECT_TRUE(hasJapanese(cancel())) << cancel().toStdString();
    }
    {
        const language::Translation english(language::kEnglish);
        EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
        // The source texts are Japanese themselves, so a lookup without a translator returns 接続
        // unchanged, which the last check relies on.
        EXPECT_EQ(QCoreApplication::translate("TForm1", "接続"), QStringLiteral("Connect"));
    }
    EXPECT_EQ(QCoreApplication::translate("TForm1", "接続"), QStringLiteral("接続")) << "removed again";
}

/// Every text a user reads in the widgets under root (and their menus and actions) that still
/// contains Japanese, with where it is.
QStringList japaneseTexts(QWidget* root) {
    QStringList found;
    // One line per finding: class, object name, property and text. All four go into a single arg
    // call, so a %1 inside the text is not taken for a placeholder.
    auto check = [&](const QObject* o, const char* what, const QString& text) {
        if (hasJapanese(text))
            found << QStringLiteral("%1 %2 %3: %4")
                         .arg(QString::fromLatin1(o->metaObject()->className()), o->objectName(),
                              QString::fromLatin1(what), text);
    };
    // findChildren goes down through all levels but leaves out root itself, hence the prepend;
    // without it the window's own title would go unchecked.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        check(w, "windowTitle", w->windowTitle());
        check(w, "toolTip", w->toolTip());
        check(w, "statusTip", w->statusTip());
        check(w, "whatsThis", w->whatsThis());
        if (auto* l = qobject_cast<QLabel*>(w)) check(l, "text", l->text());
        if (auto* b = qobject_cast<QAbstractButton*>(w)) check(b, "text", b->text());
        if (auto* g = qobject_cast<QGroupBox*>(w)) check(g, "title", g->title());
        if (auto* m = qobject_cast<QMenu*>(w)) check(m, "title", m->title());
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i) {
                check(t, "tab", t->tabText(i));
                check(t, "tabToolTip", t->tabToolTip(i));
            }
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                check(c, "item", c->itemText(i));
        // Actions are not widgets, so they are reached through the widgets that hold them. An
        // action without a tool tip of its own returns its text there, so one forgotten text can
        // show up under both names.
        for (QAction* a : w->actions()) {
            check(a, "text", a->text());
            check(a, "toolTip", a->toolTip());
            check(a, "statusTip", a->statusTip());
            if (a->menu()) check(a->menu(), "title", a->menu()->title());
        }
    }
    // A menu can be reached both as a widget and through its action, and an action can sit on
    // several widgets, which gives equal lines.
    found.removeDuplicates();
    return found;
}

// Builds the main form under the English translation. english is the first member, so it exists
// before a test creates a window and is destroyed last. A form held in a test's local variable
// ends before the central, prompts and clock it was given.
class EnglishWindowsTest : public ::testing::Test {
protected:
    const language::Translation english{language::kEnglish};
    QTemporaryDir dir;
    test::NullCentral central;
    test::ScriptedPrompts prompts;
    FixedClock clock;

    // Works on a copy of options and overwrites startDirectory and language in it, so a caller's
    // values for these two are lost.
    std::unique_ptr<TForm1> makeForm(const TForm1::Options& options = {}) {
        TForm1::Options o = options;
        o.startDirectory = dir.path();
        o.language = language::kEnglish;
        auto form =
            std::make_unique<TForm1>(central, prompts, clock, dir.filePath(QStringLiteral("mirava")), o);
        form->show();
        QApplication::processEvents();
        return form;
    }
};

TEST_F(EnglishWindowsTest, TranslationIsBuiltIntoTheProgram) {
    EXPECT_TRUE(english.programLoaded());
}

TEST_F(EnglishWindowsTest, MenuAndMessagesAreEnglish) {
    const auto form = makeForm();
    EXPECT_EQ(test::control<QMenu>(*form, "F1")->title(), QStringLiteral("&File"));
    EXPECT_EQ(test::control<QAction>(*form, "O1")->text(), QStringLiteral("&Open..."));
    EXPECT_EQ(test::control<QMenu>(*form, "H1")->title(), QStringLiteral("&Help"));
    EXPECT_EQ(test::control<QPushButton>(*form, "ConnectButton")->text(), QStringLiteral("Connect"));
    EXPECT_TRUE(form->close());
    EXPECT_EQ(prompts.shown,
              QStringList{QStringLiteral("The program ends. Please switch the sensors off after use!")});
}

TEST_F(EnglishWindowsTest, NoTextOfTheWindowsStaysJapanese) {
    SimulatedCentral simulated;
    TForm1::Options options;
    // QT_TRANSLATE_NOOP returns the Japanese text as it is and only marks it for extraction; the
    // English title expected below comes from a lookup at run time.
    options.captionSuffix = QString::fromUtf8(QT_TRANSLATE_NOOP("TForm1", "（デモ：模擬センサー）"));
    const auto form = makeForm(options);
    new DemoFaultMenu(*test::control<QMenuBar>(*form, "MainMenu1"),
                      test::control<QMenu>(*form, "H1")->menuAction(), simulated);
    EXPECT_EQ(japaneseTexts(form.get()).join(u'\n').toStdString(), "");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Mirava (demo: simulated sensors)"));

    TForm2 about(TForm1::kVersion, form.get());
    about.show();
    EXPECT_EQ(japaneseTexts(&about).join(u'\n').toStdString(), "");

    TForm3 dialog(form->settings(), prompts, form.get());
    dialog.setSensorLines({QStringLiteral("   000101-001"), QStringLiteral("   000102-001")});
    dialog.show();
    QListWidget* const list = test::sensorList(dialog);
    // setCurrentRow emits no click, so the handler is called by hand for each row before the texts
    // are collected.
    for (int row : {0, 1}) {
        list->setCurrentRow(row);
        dialog.ListBox1Click();
    }
    EXPECT_EQ(japaneseTexts(&dialog).join(u'\n').toStdString(), "");
}

/// The placeholders, line breaks, channel prefixes and units of a text, which its translation keeps.
QStringList fixedParts(const QString& text) {
    // For example, "(1) StO2 [%]" gives "(1)", "StO2" and "[%]". A bracketed unit is taken whole,
    // so a change inside it is noticed.
    static const QRegularExpression parts(
        QStringLiteral("%\\d|\\n|\\(\\d\\)|\\[[^\\]]*\\]|\\(\\*\\.[a-z]+\\)|StO2|OXHb|DXHb|TOHb|code="));
    QStringList found;
    for (auto it = parts.globalMatch(text); it.hasNext();)
        found << it.next().captured();
    // Sorted, as a translation may put %2 before %1; repeats stay in the list, so a dropped second
    // %1 still shows as a difference.
    found.sort();
    return found;
}

TEST(EnglishTranslationFile, EveryTextIsTranslatedAndKeepsItsPlaceholdersAndUnits) {
    QFile file(QStringLiteral(MIRAVA_TEST_SOURCE_DIR "/translations/mirava_en.ts"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString context, source;
    int messages = 0;
    // context and source keep their values from one element to the next: in a .ts file the name
    // comes before its messages and the source before its translation.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QStringLiteral("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QStringLiteral("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QStringLiteral("translation")) {
            // Read before readElementText, which moves the reader past the start tag and its
            // attributes. Any type counts, so entries marked obsolete or vanished fail as well.
            const bool unfinished = !xml.attributes().value(QStringLiteral("type")).isEmpty();
            const QString translation = xml.readElementText();
            const std::string where = (context + QStringLiteral(": ") + source).toStdString();
            ++messages;
            EXPECT_FALSE(unfinished) << where;
            EXPECT_FALSE(translation.isEmpty()) << where;
            EXPECT_FALSE(hasJapanese(translation)) << where;
            EXPECT_EQ(fixedParts(translation), fixedParts(source)) << where;
            // A translation such as "&File" has one mark, so its source must have exactly one too.
            EXPECT_EQ(source.count(u'&'), translation.count(u'&')) << where << " (mnemonic)";
        }
    }
    // atEnd is also true after a parse error, so without this check a broken file could end the
    // loop early and still pass.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // The checks on the texts run only inside the loop, so a file with no messages would pass them
    // all.
    EXPECT_GT(messages, 100);
}

} // namespace
} // namespace mirava
