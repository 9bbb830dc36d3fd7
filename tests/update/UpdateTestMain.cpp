#include "tests/support/TestIsolation.h"
#include "tests/update/UpdateFixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// The process's own configuration folder, where the per-user preference lives.
QString UpdateSettingsFolder() {
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

int main(int argc, char* argv[]) {
    IsolateTestProcess();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
