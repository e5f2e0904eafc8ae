// The run flow: console set-up, help, options, then one file or the whole directory.
#pragma once

namespace ostrel {

// Runs the tool and returns its exit status: 0, or 1 when the current directory cannot be
// listed. Reads the whole command line before converting anything.
int run(int argc, const char* const* argv);

}  // namespace ostrel
