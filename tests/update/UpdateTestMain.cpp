#include "tests/support/UpdateIsolation.h"
#include "tests/update/UpdateFixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
const QTemporaryDir* settingsFolder = nullptr;
}

QString UpdateSettingsFolder() {
    return settingsFolder->path();
}

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The user's own preferences stay untouched, and nothing leaves this computer.
    const QTemporaryDir folder;
    settingsFolder = &folder;
    KeepUpdateCheckOnLoopback(folder.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
