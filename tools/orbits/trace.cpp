// orbits list, orbits trace: the catalogue and a trajectory as text.
//
// A trace line is the state after some steps (all of them, or every K-th and
// the last), as core/state_text.h writes it: exact (%a) by default, which
// other tools diff; as CSV, a header naming the columns and then the step,
// the simulated time and the components in decimal, for a plot or a
// spreadsheet; as hashes, the step and the fingerprint of all states up to
// it (core/state_hash.h), for the page's check of a browser. A run-time
// error ends it after its last whole line, the report on standard error.
#include <cstdio>
#include <cstring>
#include <variant>

#include "core/runge_kutta.h"
#include "core/state_hash.h"
#include "core/state_text.h"
#include "tools/orbits/commands.h"
#include "tools/orbits/output.h"

namespace {

template <Model M>
void WriteHex(std::uint64_t, const ModelState<M>& s, const StateHash&) {
  char text[kStateTextSize];
  output::Write(text, static_cast<std::size_t>(StateText<M>(s, text)));
  output::Put('\n');
}

void WriteDecimal(double value) {
  char text[kDecimalSize];
  output::Write(text, static_cast<std::size_t>(Decimal(value, text)));
}

template <Model M>
void WriteCsvHeader() {
  output::Write("pass,time", 9);
  for (const char* name : ModelConstants<M>::componentNames) {
    output::Put(',');
    output::Write(name, std::strlen(name));
  }
  output::Put('\n');
}

template <Model M>
void WriteCsv(std::uint64_t step, const ModelState<M>& s, const StateHash&) {
  char count[24];
  output::Write(count, static_cast<std::size_t>(
                           std::snprintf(count, sizeof count, "%llu,", static_cast<unsigned long long>(step))));
  WriteDecimal(static_cast<double>(step) * D(ModelConstants<M>::stepSize));
  for (ComponentIndex i = 1; i <= ModelConstants<M>::N; ++i) {
    output::Put(',');
    WriteDecimal(s[i]);
  }
  output::Put('\n');
}

template <Model M>
void WriteHash(std::uint64_t step, const ModelState<M>&, const StateHash& h) {
  FingerprintLine line;
  output::Write(line, WriteFingerprintLine(line, step, h));
}

// Line 0, then every `every`-th state and always the last.
template <Model M>
void Trace(const VariantParameters<M>& p, std::uint64_t steps, std::uint64_t every, TraceFormat format) {
  const auto write = format == TraceFormat::Csv    ? WriteCsv<M>
                     : format == TraceFormat::Hash ? WriteHash<M>
                                                   : WriteHex<M>;
  if (format == TraceFormat::Csv) WriteCsvHeader<M>();
  // The fingerprint covers every state, so only its own format pays for it.
  const bool hashing = format == TraceFormat::Hash;
  ModelState<M> s = p.initialState;
  StateHash h;
  if (hashing) h.Add<M>(s);
  write(0, s, h);
  // A failed write ends the work too: nothing more would reach the output.
  for (std::uint64_t k = 1; k <= steps && !output::Failed(); ++k) {
    RungeKuttaStep<M>(s, p);
    if (hashing) h.Add<M>(s);
    if (k % every == 0 || k == steps) write(k, s, h);
  }
}

}  // namespace

int ListCommand() {
  for (const CatalogueEntry& e : kCatalogue) {
    char line[64];
    const std::string_view model = ModelName(ModelOf(e));
    const int n = std::snprintf(line, sizeof line, "%.*s %.*s\n", static_cast<int>(e.name.size()), e.name.data(),
                                static_cast<int>(model.size()), model.data());
    output::Write(line, static_cast<std::size_t>(n));
  }
  return output::Finish();
}

int TraceCommand(const CatalogueEntry& program, std::uint64_t steps, std::uint64_t every, TraceFormat format) {
  // Standard output carries the trace: a run-time error is reported beside
  // it, on standard error, after the whole lines before it.
  runtime::SetReportDescriptor(runtime::kStandardError);
  std::visit([&](const auto& p) { Trace<std::decay_t<decltype(p)>::model>(p, steps, every, format); },
             program.parameters);
  return output::Finish();
}
