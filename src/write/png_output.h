// A PNG image from rows: libpng's structures first, then the output, the rows encoded, and the
// output finished whole or not at all.
#pragma once

#include <string>

#include "convert/failure.h"
#include "read/input_format.h"
#include "write/output_file.h"
#include "write/row_source.h"

namespace ostrel {

// Encodes width × height rows pulled from `rows` as an 8-bit RGBA PNG at target ("-": standard
// output), never over the input (when given). Returns false with the failures added: the
// output's "<target>: <reason>" or "<target>: libpng error: <message>", and running out of
// memory said of the input (of the target without one). A whole image that commit_check refuses
// is given up, without a failure of its own.
bool write_png(RowSource& rows, int width, int height, const std::string& target,
               const InputFile* input, const CommitCheck& commit_check, Failures* failures);

}  // namespace ostrel
