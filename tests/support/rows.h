// The catalogue rows that the tests and benchmarks name.
#pragma once

#include <string>

#include "programs/catalogue.h"

inline constexpr const SpatialParameters& kOrbit3dA = Row<Model::Spatial>("orbit3d-a");
inline constexpr const SpatialParameters& kOrbit3dB = Row<Model::Spatial>("orbit3d-b");
inline constexpr const PlanarParameters& kOrbit2dA = Row<Model::Planar>("orbit2d-a");
inline constexpr const PlanarParameters& kOrbit2dD = Row<Model::Planar>("orbit2d-d");
inline constexpr const PlanarParameters& kOrbit2dE = Row<Model::Planar>("orbit2d-e");

// A program's name as a test name ("orbit3d-a" -> "orbit3d_a"), for suites
// with a program as their parameter.
struct ProgramTestName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    std::string name = info.param;
    for (char& c : name)
      if (c == '-') c = '_';
    return name;
  }
};

// The eight programs' names, for such suites.
#define ORBITS_EIGHT_PROGRAMS \
  "orbit3d-a", "orbit3d-b", "orbit3d-c", "orbit2d-a", "orbit2d-b", "orbit2d-c", "orbit2d-d", "orbit2d-e"
