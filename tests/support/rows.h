// The catalogue rows that the tests and benchmarks name.
#pragma once

#include "programs/catalogue.h"

inline constexpr const SpatialParameters& kOrbit3dA = Row<Model::Spatial>("orbit3d-a");
inline constexpr const SpatialParameters& kOrbit3dB = Row<Model::Spatial>("orbit3d-b");
inline constexpr const PlanarParameters& kOrbit2dA = Row<Model::Planar>("orbit2d-a");
inline constexpr const PlanarParameters& kOrbit2dD = Row<Model::Planar>("orbit2d-d");
inline constexpr const PlanarParameters& kOrbit2dE = Row<Model::Planar>("orbit2d-e");
