// One Runge–Kutta step from states chosen to reach each kind of event a
// step can meet: the programs' own states, zeros and zero couplings (which
// the software type's fast step keeps), and a subnormal result, a NaN, an
// infinity, a zero divisor, an overflow and an out-of-range coefficient
// (which send it back to the exact general path).
#pragma once

#include <cmath>
#include <limits>
#include <vector>

#include "core/model.h"

namespace step_cases {

template <Model M>
struct StepCase {
  const char* what;
  bool unusual;            // outside the fast step's common case
  VariantParameters<M> p;  // the step starts from p.initialState
};

inline Extended Whole(int v) { return Extended{static_cast<double>(v)}; }

inline VariantParameters<Model::Planar> Planar(ModelState<Model::Planar> s, int g1 = 90, int g2 = 100) {
  return {Whole(-1000), Whole(g1), Whole(g2), s, 200, 175};
}

inline VariantParameters<Model::Spatial> Spatial(ModelState<Model::Spatial> s, int g = -150) {
  return {Whole(-300), Whole(g), s, 200, 100, 300};
}

inline std::vector<StepCase<Model::Planar>> PlanarCases() {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  VariantParameters<Model::Planar> huge = Planar({{415, -1.8, -60, -1.8, 400, -1.8, -60, 1.2}});
  huge.centralCoefficient = Extended::FromBits(0x3FFF + 3000, 0x8000000000000000);  // 2^3000
  VariantParameters<Model::Planar> tiny = huge;
  tiny.centralCoefficient = Extended::FromBits(0xBFFF - 3000, 0xC000000000000000);  // -1.5 * 2^-3000
  return {
      {"orbit2d-a's start", false, Planar({{415, -1.8, -60, -1.8, 400, -1.8, -60, 1.2}})},
      {"zero coordinates and velocities, one zero coupling", false,
       Planar({{150, 0, 0, 2.5, 400, -1, -60, -0.3}}, 0, 4)},
      {"both couplings zero", false, Planar({{80, 0, 0, -5, -80, 0, 0, 7.07}}, 0, 0)},
      {"negative zeros", false, Planar({{-0.0, 1.5, 200, -0.0, 300, -0.0, -0.0, 1}}, 0, 0)},
      {"a subnormal velocity", false, Planar({{415, 0x1p-1074, -60, -1.8, 400, -1.8, -60, 1.2}})},
      {"values just inside binary64's normal range", false,
       Planar({{0x1p-1000, 0x1p-1010, 50, 0x1.8p-1015, 60, 0x1p-1022, -70, 1.2}})},
      {"a subnormal trial coordinate", true, Planar({{0x1p-1060, 0x1p-1040, 50, 0, 60, 0, -70, 1.2}})},
      {"a NaN velocity", true, Planar({{415, nan, -60, -1.8, 400, -1.8, -60, 1.2}})},
      {"an infinite coordinate", true, Planar({{inf, -1.8, -60, -1.8, 400, -1.8, -60, 1.2}})},
      {"two bodies at the same point (0/0)", true, Planar({{50, 1, 7, 2, 50, 1, 7, 2}})},
      {"the same point with zero couplings (0*0/0)", true, Planar({{50, 1, 7, 2, 50, 1, 7, 2}}, 0, 0)},
      {"a body at the origin", true, Planar({{0, 0, 0, 0, 50, 1, 7, 2}})},
      {"a distance cube that underflows to zero (x/0)", true, Planar({{0, 1, 7, 0, 0x1p-370, 1, 7, 0}})},
      {"a distance cube too large for binary64", true, Planar({{1e103, 0, 0, 0, 50, 1, 7, 2}})},
      {"an overflow in a later stage", true, Planar({{1e10, 1.7e308, 0, 0, 50, 1, 7, 2}})},
      {"a coefficient beyond the fast range", true, huge},
      {"a coefficient below the fast range", true, tiny},
  };
}

inline std::vector<StepCase<Model::Spatial>> SpatialCases() {
  return {
      {"orbit3d-a's start", false, Spatial({{0, 0, 0, 1.62, 100, 0, 100, 0, 0, -1.62, 0, 0}})},
      {"a zero coupling and all of z zero", false, Spatial({{148, 0, 0, 2.45, 0, 0, 153, 0, 0, 2.65, 0, 0}}, 0)},
      {"two bodies at the same point", true, Spatial({{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}})},
      {"a subnormal sum of squares", true, Spatial({{0x1p-540, 0, 0x1p-540, 0, 0, 1, 50, 0, 0, 1, 0, 0}})},
  };
}

}  // namespace step_cases
