#include "app/Program.h"

#include "app/AnalysisCommand.h"
#include "app/Language.h"
#include "app/QtPrompts.h"
#include "app/SettingsFile.h"
#include "app/SnirfExportCommand.h"
#include "app/Subsystems.h"
#include "app/TForm2.h"
#include "dialogs/TForm3.h"
#include "link/ble/SystemClock.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace mirava {

int runProgram(QApplication& app, BleCentral& central, const TForm1::Options& givenOptions,
               const CommandLineOptions& commandLine) {
    TForm1::Options options = givenOptions;
    // The language is chosen before any window exists: every text is translated as it is made.
    // Qt's own dialogs (file, print, message buttons) speak the same language.
    options.language = language::choose(
        commandLine, SettingsFile(SettingsFile::pathForProgram(QCoreApplication::applicationFilePath())));
    const language::Translation translation(options.language);
    QtPrompts prompts;
    SystemClock clock;
    TForm1 form1(central, prompts, clock, QCoreApplication::applicationFilePath(), options);
    prompts.setParent(&form1);
    TForm2 form2(TForm1::kVersion, &form1);
    form1.setAboutBox(&form2);
    TForm3 form3(form1.settings(), prompts, &form1);
    form1.attach(form3, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    if (options.whenAttached) options.whenAttached(form1);
    form1.show();
    // Asked once the window is on the screen, so the question has a window to belong to; a file
    // named on the command line is opened after that, by the rules of "開く(&O)".
    QTimer::singleShot(0, &form1, [&form1, file = commandLine.file] {
        form1.subsystems()->offerRecovery();
        if (!file.isEmpty()) form1.openMeasurementFile(file);
    });
    return app.exec();
}

void setDesktopIdentity(const QString& desktopFileName) {
    QGuiApplication::setDesktopFileName(desktopFileName);
    QIcon builtIn;
    for (int size : {48, 64, 128, 256})
        builtIn.addFile(QStringLiteral(":/icons/mirava-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("mirava"), builtIn));
}

BatchChoices batchChoices(const CommandLineOptions& options, const SettingsFile& settings) {
    BatchChoices choices;
    choices.notes = options.notes;
    // The limits the window watches with, unless the command line gives them.
    choices.alarms = settings.readAlarms();
    for (monitoring::ChannelLimits& c : choices.alarms.channel) {
        if (options.lowLimit) {
            c.lowOn = true;
            c.lowPercent = *options.lowLimit;
        }
        if (options.relativeLimit) {
            c.relativeOn = true;
            c.relativePercent = *options.relativeLimit;
        }
    }
    choices.alarms = choices.alarms.limited();
    // Said on standard error, so that a figure below a limit can be traced to where the limit came from.
    QStringList limits;
    for (std::size_t ch = 0; ch < choices.alarms.channel.size(); ++ch) {
        const monitoring::ChannelLimits& c = choices.alarms.channel[ch];
        if (c.lowOn) limits << QCoreApplication::translate("BatchCommand", "CH%1 下限 %2 %").arg(ch + 1).arg(c.lowPercent);
        if (c.relativeOn) limits << QCoreApplication::translate("BatchCommand", "CH%1 低下率 %2 %").arg(ch + 1).arg(c.relativePercent);
        if (c.highOn) limits << QCoreApplication::translate("BatchCommand", "CH%1 上限 %2 %").arg(ch + 1).arg(c.highPercent);
    }
    const bool given = options.lowLimit || options.relativeLimit;
    const QString from = given ? QCoreApplication::translate("BatchCommand", "コマンドラインと設定ファイル %1")
                                     .arg(QDir::toNativeSeparators(settings.path()))
                               : QCoreApplication::translate("BatchCommand", "設定ファイル %1").arg(QDir::toNativeSeparators(settings.path()));
    if (!limits.isEmpty())
        std::fprintf(stderr, "mirava: %s\n",
                     QCoreApplication::translate("BatchCommand", "アラームの限界値: %1（%2）")
                         .arg(limits.join(QCoreApplication::translate("BatchCommand", "、")), from)
                         .toUtf8()
                         .constData());
    return choices;
}

int runBatchCommand(int argc, char* argv[], const CommandLineOptions& options) {
    // Nothing is shown. Fonts and the PDF writer of the report want a GUI application: on the
    // offscreen platform it needs no display, whatever the environment names. The others need no
    // GUI at all.
    std::unique_ptr<QCoreApplication> app;
    if (options.batch == BatchCommand::Report) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Messages and the report in the window's language: --lang, else the settings file's.
    const language::Translation translation(language::choose(
        options, SettingsFile(SettingsFile::pathForProgram(QCoreApplication::applicationFilePath()))));
    const QList<QByteArray> files = commandline::batchFileBytes(argc, argv, options.batchFiles);
    const BatchChoices choices = batchChoices(options, SettingsFile(SettingsFile::pathForProgram(QCoreApplication::applicationFilePath())));
    switch (options.batch) {
    case BatchCommand::ExportSnirf:
        return runSnirfExport(files.at(0), files.at(1), choices.alarms);
    case BatchCommand::Segments:
        return runSegments(files.at(0), choices);
    case BatchCommand::Report:
        return runReport(files.at(0), files.at(1), choices);
    case BatchCommand::None:
        break;
    }
    return commandline::kBatchUsageError;
}

int programMain(int argc, char* argv[], const QString& applicationName, const QString& desktopFileName,
                const std::function<int(QApplication&, const CommandLineOptions&)>& run) {
    const CommandLine early = commandline::parse(commandline::arguments(argc, argv), true);
    if (early.outcome == CommandLine::Outcome::Exit) return commandline::finish(early);
    if (early.outcome == CommandLine::Outcome::Run && early.options.batch != BatchCommand::None)
        return runBatchCommand(argc, argv, early.options);
    QApplication app(argc, argv);
    QApplication::setApplicationName(applicationName);
    QApplication::setApplicationVersion(programVersion());
    setDesktopIdentity(desktopFileName);
    // Qt has taken its own options (-platform, -style ...): what is left must all be ours.
    const CommandLine line = commandline::parse(QApplication::arguments());
    if (line.outcome != CommandLine::Outcome::Run) return commandline::finish(line);
    return run(app, line.options);
}

} // namespace mirava
