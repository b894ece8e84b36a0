#pragma once

#include "app/AnalysisCommand.h"
#include "app/CommandLine.h"
#include "app/SettingsFile.h"
#include "app/TForm1.h"

#include <functional>

class QApplication;

namespace mirava {

class BleCentral;

/// Creates the three windows in their order, shows the main window, opens the measurement file the
/// command line named and runs the event loop until the window has closed. The central is the only
/// thing the programs differ in.
int runProgram(QApplication& app, BleCentral& central, const TForm1::Options& options,
               const CommandLineOptions& commandLine = {});

/// Tells the desktop which menu entry the windows belong to (desktopFileName, without ".desktop")
/// and gives them the program's icon: the icon theme's "mirava", else the one built in.
void setDesktopIdentity(const QString& desktopFileName);

/// The alarm limits (the settings file's, or those the command line gives) and notes of a batch
/// command; says on standard error which limits apply and where they come from.
BatchChoices batchChoices(const CommandLineOptions& options, const SettingsFile& settings);
/// A batch command of the command line (--export-snirf, --segments, --report): runs it without a
/// window and without a display, in the language --lang or the settings file names, and returns its
/// exit status.
int runBatchCommand(int argc, char* argv[], const CommandLineOptions& options);

/// The body of both programs' main: reads the command line (--help, --version, mistakes and the
/// batch commands are answered before a display is opened, so they work in any terminal), creates
/// the application named applicationName, sets its desktop identity and hands it to run with the
/// options read.
int programMain(int argc, char* argv[], const QString& applicationName, const QString& desktopFileName,
                const std::function<int(QApplication&, const CommandLineOptions&)>& run);

} // namespace mirava
