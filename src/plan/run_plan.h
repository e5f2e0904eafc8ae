// The run's plan, made from the names alone before anything is read or written: which image
// names each input takes, and which inputs are refused because their images would land on an
// earlier input's image, on an input of the run, or under a name that reads as a layout.
#pragma once

#include <string>
#include <vector>

#include "plan/image_plan.h"

namespace ostrel {

// One input of the run, in the run's order.
struct PlannedInput {
    std::string path;
    // Not empty: the input is not read, and this line (without its newline) is its failure.
    std::string refusal;
    // Not empty: a note said in the input's place (it was named before and is converted once).
    std::string note;
    bool convert = true;  // false for a refused input and for a repeated one
};

// The run's plan: its inputs in order, how many are distinct, and whether -o may be used.
struct RunPlan {
    std::vector<PlannedInput> inputs;
    std::size_t distinct = 0;    // the inputs, each counted once however often it is named
    std::string output_refusal;  // not empty: -o names an input of the run (the line to say)
};

// Plans the run over the inputs in their order. Each input reserves the targets its name gives
// (its derived name or the -o target, or for -udim its whole family of tile names 1001 to
// 1999); an input any of whose targets meets an earlier input's targets, is one of the run's
// inputs, or contains a layout's name ending, is refused. Paths are compared as the files they
// name where those exist (device and inode, or volume and file index), else by their
// normalised form. Standard output, devices and FIFOs are never reserved. An input named twice
// is converted once. With check_output, -o naming an input of the run is refused. May throw
// std::bad_alloc.
RunPlan plan_run(const std::vector<std::string>& inputs, const ConversionOptions& options,
                 bool check_output);

// An -o name that reads as a layout may not be used for a run: the refusal line (without its
// newline), or an empty string. `whole_folder` words it for directory mode.
std::string refuse_output_name(const ConversionOptions& options, bool whole_folder);

}  // namespace ostrel
