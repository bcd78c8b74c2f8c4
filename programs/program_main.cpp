// The entry point of every program: the driver with the catalogue row that
// the build names (ORBITS_PROGRAM, one compile of this file per program).
// Only that row's model is compiled in. Arguments are ignored.
#include <variant>

#include "programs/catalogue.h"
#include "programs/driver.h"
#include "runtime/runtime.h"

namespace {
constexpr std::size_t kIndex = IndexOf(ORBITS_PROGRAM);
static_assert(kIndex < kCatalogue.size(), "ORBITS_PROGRAM names no row of the catalogue");
constexpr const CatalogueEntry& kEntry = kCatalogue[kIndex];
}  // namespace

int ProgramMain(int, char**) { return RunProgram(std::get<kEntry.parameters.index()>(kEntry.parameters)); }
