// Where a command's output goes: standard output, or a file that is written
// whole or not at all.
#pragma once

#include <string>

namespace pointproto::cli {

// Writes `text` to standard output when `path` is empty or "-", and
// otherwise to `path`:
// - "/dev/stdout", "/dev/stderr", "/dev/fd/N" and "/proc/self/fd/N" are the
//   command's own descriptor N, written as it is (a pipe, a terminal, or a
//   file the shell opened, at its offset);
// - a symbolic link is followed to the file it names (the link stays);
// - a target that exists and is not a regular file (a device, a FIFO, a
//   socket) is opened and written directly: nothing replaces it;
// - a regular file, or a name that does not exist yet, is written to a new
//   temporary file in the same folder that is then renamed over it, so that
//   a failed or interrupted run never leaves a partial or clobbered file.
//   The new file keeps the mode (and, where permitted, the owner) of the
//   file it replaces; a new name gets 0666 less the umask.
// While the temporary file exists, SIGINT, SIGTERM and SIGHUP remove it and
// then end the process by the same signal (the shell reports 128 + its
// number). Throws std::runtime_error with "NAME: reason" on failure (a full
// disk, a read-only folder...): the temporary file is removed and the old
// file is left as it was.
void writeOutput(const std::string& path, const std::string& text);

}  // namespace pointproto::cli
