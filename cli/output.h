// Where a command's output goes: standard output, or a file that is written
// whole or not at all.
#pragma once

#include <string>

namespace pointproto::cli {

// Writes `text` to standard output, or, when `path` is not empty, to a new
// temporary file in the folder of `path` that is then renamed to `path`, so
// that a failed run never leaves a partial or clobbered file. The new file
// gets the mode a file created by the shell would get (0666 less the umask).
// Throws std::runtime_error with "NAME: reason" on failure (the temporary
// file is removed then).
void writeOutput(const std::string& path, const std::string& text);

}  // namespace pointproto::cli
