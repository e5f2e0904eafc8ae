// Entry point of ostrel_wireframe.
#include "cli/run.h"
#include "mesh/isolated_run.h"

int main(int argc, char** argv) {
    // A copy of this program that the mesh reader started to import one file alone (Windows).
    if (ostrel::is_isolated_child(argc, argv)) return ostrel::run_isolated_child(argc, argv);
    return ostrel::run(argc, argv);
}
