// The catalogue rows that the tests and benchmarks name.
#pragma once

#include <vector>

#include "programs/catalogue.h"

inline constexpr const SpatialParameters& kOrbit3dA = Row<Model::Spatial>("orbit3d-a");
inline constexpr const SpatialParameters& kOrbit3dB = Row<Model::Spatial>("orbit3d-b");
inline constexpr const PlanarParameters& kOrbit2dA = Row<Model::Planar>("orbit2d-a");
inline constexpr const PlanarParameters& kOrbit2dD = Row<Model::Planar>("orbit2d-d");
inline constexpr const PlanarParameters& kOrbit2dE = Row<Model::Planar>("orbit2d-e");

// Every program's name, in catalogue order: the parameters of suites that
// run each program.
inline std::vector<const char*> ProgramNames() {
  std::vector<const char*> names;
  for (const CatalogueEntry& e : kCatalogue) names.push_back(e.name.data());  // names are string literals
  return names;
}
