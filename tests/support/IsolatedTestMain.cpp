#include "tests/support/TestIsolation.h"

#include <gtest/gtest.h>

// The main of every test program without one of its own: the process is isolated before any test runs.
int main(int argc, char** argv) {
    IsolateTestProcess();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
