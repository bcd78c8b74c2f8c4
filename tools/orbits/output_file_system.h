// The system's part of OutputFile (tools/orbits/output_file_posix.cpp or
// output_file_win32.cpp, which hold OutputFile::Open as well). Commit and
// Abandon (tools/orbits/output_file.cpp) are the same everywhere.
#pragma once

#include <cstdio>
#include <string>

namespace output_file {

// "cannot write 'PATH': REASON", the reason from an errno value (portable).
std::string Reason(const std::string& path, int error);

// The temporary file's data on the disk: 0 or an errno value.
int SyncToDisk(FILE* stream);
// Moves the temporary file over `target` in one step: 0 or an errno value.
int MoveTemporaryOver(const std::string& target);
// Removes the temporary file, if any (also the exit hook).
void RemoveTemporary();
// The temporary file has become the target: nothing to remove.
void ForgetTemporary();

}  // namespace output_file
