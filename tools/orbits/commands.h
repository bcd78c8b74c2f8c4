// The orbits tool's commands. Each returns the process exit status.
#pragma once

#include <cstdint>
#include <string_view>

#include "programs/catalogue.h"
#include "runtime/runtime.h"

// Exit statuses: bad input, and work that could not be done (an output that
// cannot be written, too little memory).
inline constexpr int kUsageError = 2;
inline constexpr int kFailure = runtime::kExitFailure;

// Writes "orbits: " and the message to standard error; returns kUsageError.
int UsageError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes "orbits: " and the message, one line, its control bytes escaped
// (\xNN), to standard error.
void SayError(std::string_view message);

int ListCommand();
// A trace's lines: exact (%a, space-separated), or CSV with a header and
// decimals that read back to the same values.
enum class TraceFormat { Hex, Csv, Hash };
int TraceCommand(const CatalogueEntry& program, std::uint64_t steps, std::uint64_t every, TraceFormat format);

// What render and record draw, and where the file goes.
struct PictureOptions {
  std::uint64_t passes;
  int width;
  int height;
  const char* output;
  bool quiet;  // no progress line
};
int RenderCommand(const CatalogueEntry& program, const PictureOptions& options);
int RecordCommand(const CatalogueEntry& program, const PictureOptions& options, std::uint64_t every);
