// Entry point of ostrel_wireframe.
#include "cli/run.h"

int main(int argc, char** argv) { return ostrel::run(argc, argv); }
