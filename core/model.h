// Model: the two kinds of system and the constants every program of a kind
// shares (state size, step, pause). Per-program values live in the catalogue.
// Extended constants are written as their bits (sign-and-exponent,
// significand), never through a host literal, so they are the same values
// whatever the compiler's own long double is.
//
//   spatial: two bodies in three dimensions, N = 12, step 0.5, pause 1 ms
//   planar:  two bodies in a plane,          N = 8,  step 0.9, pause 3 ms
#pragma once

#include <algorithm>
#include <cstdint>

#include "core/extended.h"
#include "core/state_vector.h"

enum class Model { Spatial, Planar };

template <Model M>
struct ModelConstants;

template <>
struct ModelConstants<Model::Spatial> {
  static constexpr int N = 12;
  static constexpr int dimensions = 3;
  // The components' names, in the state's order.
  static constexpr const char* componentNames[N] = {"x1", "vx1", "y1", "vy1", "z1", "vz1",
                                                    "x2", "vx2", "y2", "vy2", "z2", "vz2"};
  static constexpr Extended stepSize = Extended::FromBits(0x3FFE, 0x8000000000000000);  // 0.5
  static constexpr std::uint16_t delayMs = 1;
};

template <>
struct ModelConstants<Model::Planar> {
  static constexpr int N = 8;
  static constexpr int dimensions = 2;
  static constexpr const char* componentNames[N] = {"x1", "vx1", "y1", "vy1", "x2", "vx2", "y2", "vy2"};
  // The extended value nearest 0.9.
  static constexpr Extended stepSize = Extended::FromBits(0x3FFE, 0xE666666666666666);
  static constexpr std::uint16_t delayMs = 3;
};

template <Model M>
using ModelState = StateVector<ModelConstants<M>::N>;

// The most components a model has. The derivative's loop over the components
// is unrolled up to it (#pragma GCC unroll takes no template parameter), so
// that each component's index work (which body, whose distance, which
// coupling) is done by the compiler; the arithmetic and its order are the
// same. (The step's other loops are not: the gain is small beside the time
// the unrolled step takes to compile.)
inline constexpr int kMostComponents = std::max(ModelConstants<Model::Spatial>::N, ModelConstants<Model::Planar>::N);

// The constant set of one program: coefficients, initial state, view centres.
template <Model M>
struct VariantParameters;

template <>
struct VariantParameters<Model::Spatial> {
  static constexpr Model model = Model::Spatial;
  Extended centralCoefficient;
  Extended coupling;  // acts on both bodies
  ModelState<Model::Spatial> initialState;
  std::int16_t centreX;
  std::int16_t upperCentreY;  // x-z view
  std::int16_t lowerCentreY;  // x-y view
};

template <>
struct VariantParameters<Model::Planar> {
  static constexpr Model model = Model::Planar;
  Extended centralCoefficient;
  Extended couplingOnBody1;
  Extended couplingOnBody2;
  ModelState<Model::Planar> initialState;
  std::int16_t centreX;
  std::int16_t centreY;
};

// The coupling coefficient that acts on body 1 or body 2.
constexpr Extended CouplingOn(const VariantParameters<Model::Spatial>& p, int) { return p.coupling; }
constexpr Extended CouplingOn(const VariantParameters<Model::Planar>& p, int body) {
  return body == 1 ? p.couplingOnBody1 : p.couplingOnBody2;
}
