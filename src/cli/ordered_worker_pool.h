// Converting many layouts on several cores, with the output of converting them one at a time.
#pragma once

#include <functional>
#include <string>

#include "cli/console.h"
#include "convert/convert.h"
#include "plan/image_plan.h"
#include "plan/run_plan.h"

namespace ostrel {

// Hands out the run's inputs, in order: true and the next one, or false at the end.
using InputSource = std::function<bool(PlannedInput* input)>;

// The most workers a run starts: four for each processor the system reports.
int most_workers();

// Converts every input that `next` yields with up to `jobs` conversions at once, and returns
// whether all of them were converted (or had nothing to draw). A refused input says its
// refusal and counts as failed; a repeated one says its note. What the run prints, and which
// files it leaves, are exactly what converting them one at a time in that order gives:
// - each conversion's lines are kept and printed when every layout before it has printed its
//   own, so no line of one layout comes between those of another or after a later one's;
// - every layout writes its own files (derived names), so they may be written in any order;
//   with -o, where all images go to one target in turn, the layouts convert one at a time;
// - a layout that runs out of memory beside others is converted again alone, once those still
//   running have finished, and only then reported as they report it.
// `jobs` 1 converts one layout at a time on this thread, as the tool always has.
bool convert_inputs(const InputSource& next, const ConversionOptions& options, int jobs,
                    Console& console);

}  // namespace ostrel
