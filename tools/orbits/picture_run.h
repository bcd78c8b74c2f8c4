// What orbits render and orbits record share: a program started on the
// headless surface and run pass by pass with a progress line, and how a
// picture command fails.
#pragma once

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>

#include "graph/headless.h"
#include "programs/program_pass.h"
#include "tools/orbits/commands.h"
#include "tools/orbits/output_file.h"
#include "tools/orbits/output_file_system.h"
#include "tools/orbits/progress.h"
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

// The program's pause per pass.
inline std::uint16_t DelayMsOf(const CatalogueEntry& program) {
  return std::visit([](const auto& p) { return ModelConstants<std::decay_t<decltype(p)>::model>::delayMs; },
                    program.parameters);
}

// Starts the program on a headless surface of the asked size and calls
// run(passes, delayMs), where passes(n) runs the program's passes up to the
// n-th, showing progress, and delayMs is the program's pause per pass.
template <typename Run>
void WithProgram(const CatalogueEntry& program, const PictureOptions& o, Run run) {
  SetHeadlessSize(o.width, o.height);
  std::visit(
      [&](const auto& p) {
        StartProgram(p);
        Progress progress(program.name.data(), o.passes, o.quiet);
        std::uint64_t done = 0;
        auto passes = [&](std::uint64_t until) {
          for (; done < until; ++done) {
            RunPass(p);
            progress.Update(done);
          }
        };
        run(passes, ModelConstants<std::decay_t<decltype(p)>::model>::delayMs);
      },
      program.parameters);
}
