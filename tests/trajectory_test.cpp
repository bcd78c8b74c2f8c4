// Whole trajectories of all eight programs with this build's arithmetic
// against those of the x87 (tests/golden/trajectories.txt): every state of
// 10^5 steps, bit for bit, folded into one hash per program.
//
// With ORBITS_WRITE_GOLDEN=FILE set (on an x87 build), it writes the hashes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <variant>

#include "core/runge_kutta.h"
#include "core/state_hash.h"
#include "programs/catalogue.h"

namespace {

constexpr std::uint64_t kSteps = 100000;

template <Model M>
std::uint64_t TrajectoryHash(const VariantParameters<M>& p) {
  ModelState<M> s = p.initialState;
  StateHash h;
  for (std::uint64_t k = 0;; ++k) {
    h.Add<M>(s);
    if (k == kSteps) break;
    RungeKuttaStep<M>(s, p);
  }
  return h.value();
}

std::uint64_t TrajectoryHash(const CatalogueEntry& e) {
  return std::visit([](const auto& p) { return TrajectoryHash<std::decay_t<decltype(p)>::model>(p); }, e.parameters);
}

TEST(Trajectories, AreTheX87sBitForBit) {
  std::map<std::string, std::uint64_t> golden;
  std::ifstream in(std::string(ORBITS_SOURCE_DIR) + "/tests/golden/trajectories.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    std::uint64_t steps = 0, hash = 0;
    fields >> name >> steps >> std::hex >> hash;
    if (steps == kSteps) golden[name] = hash;
  }
  const char* write = std::getenv("ORBITS_WRITE_GOLDEN");
  std::ofstream out;
  if (write != nullptr) out.open(write), out << "# program steps FNV-1a of every state's binary64 bits, from the x87\n";
  for (const CatalogueEntry& e : kCatalogue) {
    const std::uint64_t hash = TrajectoryHash(e);
    if (write != nullptr)
      out << e.name << ' ' << kSteps << ' ' << std::hex << hash << std::dec << '\n';
    else
      EXPECT_EQ(hash, golden[std::string(e.name)]) << e.name << ": " << std::hex << hash;
  }
}

}  // namespace
