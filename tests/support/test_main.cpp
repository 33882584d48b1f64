#include <QCoreApplication>
#include <QTimeZone>

#include <gtest/gtest.h>

// One QCoreApplication for every test program, so Qt's event loop and objects work.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
