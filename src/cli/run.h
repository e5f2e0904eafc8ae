// The run flow: console set-up, help, options, then one file or the whole directory.
#pragma once

namespace ostrel {

// Runs the tool and returns its exit status: 0 when every layout asked for (named, or found in
// the folder) was converted or had nothing to draw; 2 when any of them failed, an argument was
// not a layout, or standard output could not take what it was given; 1 when the current
// directory cannot be listed; 3 when none of that happened but an image broke a -check rule.
// Reads the whole command line before converting anything.
int run(int argc, const char* const* argv);

}  // namespace ostrel
