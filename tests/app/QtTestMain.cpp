#include <gtest/gtest.h>

#include <QApplication>

// The windows under test need an application object for their whole life. Test discovery runs
// the program at build time without CTest's environment, so it falls back to the offscreen
// platform itself.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
