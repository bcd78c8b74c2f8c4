// What orbits render and orbits record share: how a picture command fails,
// and how it says what it wrote.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "tools/orbits/commands.h"
#include "tools/orbits/output_file.h"
#include "tools/orbits/output_file_system.h"
#include "tools/orbits/user_text.h"

// Drops the output and says why; the tool's failure status.
inline int PictureFailure(OutputFile& out, const std::string& message) {
  out.Abandon();
  SayError(message);
  return kFailure;
}

inline std::string OutOfMemory(const PictureOptions& o) {
  return "not enough memory for a " + std::to_string(o.width) + "x" + std::to_string(o.height) + " picture";
}

// A writer's failure as the tool says it: the memory line for ENOMEM, else
// "cannot write 'PATH': REASON".
inline std::string WriteFailure(const PictureOptions& o, int error) {
  return error == ENOMEM ? OutOfMemory(o) : output_file::Reason(o.output, error);
}

// Says on standard error what a picture command wrote to a named file
// ("orbits: wrote 'FILE': DETAILS, N bytes"), when a person watches there:
// a terminal, and no --quiet.
inline void SayWritten(const PictureOptions& o, const OutputFile& out, const std::string& details) {
  if (o.quiet || std::string_view(o.output) == "-" || !runtime::IsTerminal(runtime::kStandardError)) return;
  std::string line = "wrote '" + std::string(o.output) + "': " + std::to_string(o.width) + "x" +
                     std::to_string(o.height) + ", " + details;
  if (out.size() >= 0) line += ", " + Counted(static_cast<std::uint64_t>(out.size()), "byte", "bytes");
  SayError(line);
}
