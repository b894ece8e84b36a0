#pragma once

#include "app/TForm1.h"

class QApplication;

namespace mirava {

class BleCentral;

/// Creates the three windows in their order, shows the main window and runs the event loop until
/// it has closed. The central is the only thing the programs differ in.
int runProgram(QApplication& app, BleCentral& central, const TForm1::Options& options);

} // namespace mirava
