// The mesh tests' entry: as the tool's own main does, a child that run_isolated started runs
// its task instead of the tests (on Windows the child is this program started again).
#include <gtest/gtest.h>

#include "mesh/isolated_run.h"

int main(int argc, char** argv) {
    if (ostrel::is_isolated_child(argc, argv)) return ostrel::run_isolated_child(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
