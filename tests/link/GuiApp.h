#pragma once

#include <QGuiApplication>

namespace mirava::test {

/// Creates the application object once for the whole test program: timers need its event
/// dispatcher, painting text needs its fonts. Tests run with QT_QPA_PLATFORM=offscreen.
inline void ensureGuiApp() {
    static int argc = 1;
    static char arg0[] = "mirava_tests";
    static char* argv[] = {arg0, nullptr};
    // Left alive to the end: destroyed among the static destructors it upsets Qt's thread storage.
    if (!QCoreApplication::instance())
        new QGuiApplication(argc, argv);
}

} // namespace mirava::test
