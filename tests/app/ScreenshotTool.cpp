// Draws the main window, the connection dialog, the about box and the help pages of the newer
// features as the program shows them and saves each as a PNG, for looking at the layout and the
// texts without a desktop.
// Usage: mirava_screenshot <output folder> [ja|en]

#include "app/HelpWindow.h"
#include "app/Language.h"
#include "app/TForm1.h"
#include "app/TForm2.h"
#include "dialogs/TForm3.h"
#include "record/Clock.h"
#include "tests/app/Controls.h"
#include "tests/app/NullCentral.h"
#include "tests/app/ScriptedPrompts.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

bool save(QWidget& w, const QString& path) {
    QCoreApplication::processEvents();
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    const mirava::language::Translation translation(argc > 2 ? QString::fromLocal8Bit(argv[2])
                                                             : mirava::language::kJapanese);

    // A private folder, so the program's own settings file is never touched.
    QTemporaryDir home;
    mirava::test::NullCentral central;
    mirava::test::ScriptedPrompts prompts;
    mirava::FixedClock clock;
    mirava::TForm1 form1(central, prompts, clock, home.filePath(QStringLiteral("mirava")),
                         {QString(), home.path()});
    mirava::TForm2 form2(mirava::TForm1::kVersion, &form1);
    mirava::TForm3 form3(form1.settings(), prompts, &form1);
    form1.show();

    form3.setSensorLines({QStringLiteral("   0012"), QStringLiteral("   0031"), QStringLiteral("   0107")});
    form3.show();
    for (int row : {1, 0}) {
        mirava::test::sensorList(form3)->setCurrentRow(row);
        form3.ListBox1Click();
    }
    form2.show();

    bool ok = save(form1, QDir(out).filePath(QStringLiteral("main-window.png")));
    ok = save(form3, QDir(out).filePath(QStringLiteral("connection-dialog.png"))) && ok;
    ok = save(form2, QDir(out).filePath(QStringLiteral("about-box.png"))) && ok;

    // The help pages of named events and the door, baseline and alarms, and the analysis, each
    // drawn whole (taller than the window shows it), and a search that finds nothing.
    const QString language = argc > 2 ? QString::fromLocal8Bit(argv[2]) : mirava::language::kJapanese;
    const QString pages = mirava::HelpWindow::findPages(QStringLiteral(MIRAVA_BUILD_DIR), language);
    if (pages.isEmpty()) {
        std::printf("no help pages under %s\n", MIRAVA_BUILD_DIR);
        return 1;
    }
    mirava::HelpWindow help(pages);
    help.show();
    for (const char* page : {"events", "alarms", "analysis"}) {
        help.resize(900, 1500);
        help.showPage(QString::fromLatin1(page) + QStringLiteral(".html"));
        ok = save(help, QDir(out).filePath(QStringLiteral("help-%1-%2.png").arg(QString::fromLatin1(page), language))) &&
             ok;
    }
    help.resize(900, 400);
    if (auto* edit = help.findChild<QLineEdit*>(QStringLiteral("HelpSearchEdit"))) edit->setText(QStringLiteral("occlusion"));
    help.search(QStringLiteral("occlusion"));
    ok = save(help, QDir(out).filePath(QStringLiteral("help-search-occlusion-%1.png").arg(language))) && ok;
    if (auto* edit = help.findChild<QLineEdit*>(QStringLiteral("HelpSearchEdit"))) edit->setText(QStringLiteral("xyzzy"));
    help.search(QStringLiteral("xyzzy"));
    ok = save(help, QDir(out).filePath(QStringLiteral("help-search-nothing-%1.png").arg(language))) && ok;
    mirava::test::control<QTabWidget>(form1, "PageControl1")->setCurrentIndex(1);
    ok = save(form1, QDir(out).filePath(QStringLiteral("monitor-tab.png"))) && ok;
    form2.hide();
    form3.hide();
    return ok ? 0 : 1;
}
