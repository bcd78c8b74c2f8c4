// orbits list, orbits trace: the catalogue and a trajectory as text.
//
// A trace line is the state after some steps (all of them, or every K-th and
// the last), as core/state_text.h writes it. Other tools diff this. A
// run-time error ends it after its last whole line, the report on standard
// error.
#include <cstdio>
#include <variant>

#include "core/runge_kutta.h"
#include "core/state_text.h"
#include "tools/orbits/commands.h"
#include "tools/orbits/output.h"

namespace {

template <Model M>
void WriteState(const ModelState<M>& s) {
  char text[kStateTextSize];
  output::Write(text, static_cast<std::size_t>(StateText<M>(s, text)));
  output::Put('\n');
}

// Line 0, then every `every`-th state and always the last.
template <Model M>
void Trace(const VariantParameters<M>& p, std::uint64_t steps, std::uint64_t every) {
  ModelState<M> s = p.initialState;
  WriteState<M>(s);
  // A failed write ends the work too: nothing more would reach the output.
  for (std::uint64_t k = 1; k <= steps && !output::Failed(); ++k) {
    RungeKuttaStep<M>(s, p);
    if (k % every == 0 || k == steps) WriteState<M>(s);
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

int TraceCommand(const CatalogueEntry& program, std::uint64_t steps, std::uint64_t every) {
  // Standard output carries the trace: a run-time error is reported beside
  // it, on standard error, after the whole lines before it.
  runtime::SetReportDescriptor(runtime::kStandardError);
  std::visit([&](const auto& p) { Trace<std::decay_t<decltype(p)>::model>(p, steps, every); }, program.parameters);
  return output::Finish();
}
