// Force model: the right-hand side of the equations of motion.
//
// Two bodies move about a fixed centre at the origin. Each body's acceleration
// is a central term toward the origin plus a coupling term along the vector to
// the other body, both inverse-square:
//
//   a_j = D( (s[j]·C)/R + ((s[o] − s[j])·G)/M )
//
// with R the body's own distance cubed, M the distance cubed of the separation
// (always body 2 minus body 1, each difference rounded to binary64 first), C
// the central coefficient and G the coupling acting on this body.
//
// Invariants that the trajectories depend on, bit for bit:
//  - every operation is an Extended one; only D() rounds to binary64;
//  - the spatial DistanceCubed rounds its sum of squares to binary64 before the
//    root, the planar one does not;
//  - each term is a product then a quotient, never a multiplication by 1/R;
//  - s[o] − s[j] in the numerator stays extended (not the rounded difference);
//  - a zero coupling is still evaluated: 0·d/M is computed and added.
// R1, R2 and M depend only on one copy of the state, so they are computed once
// per copy (Distances) and shared by that copy's components.
//
// The model is written in Extended. The step's functions take the number
// type X as a parameter (Extended unless the backend runs a step in a type of
// its own with Extended's results, see RunStep in core/extended.h), and hold
// their binary64 values in the form D gives for X (Binary64In<X>: a double
// for Extended); every value and constant enters as X{...} and leaves
// through D().
#pragma once

#include "core/extended.h"
#include "core/model.h"

// Cube of the length of (a, b, c); the sum of squares is rounded to binary64.
template <typename X = Extended>
inline Binary64In<X> DistanceCubed(Binary64In<X> a, Binary64In<X> b, Binary64In<X> c) {
  const X ea{a}, eb{b}, ec{c};
  const X q{D((ea * ea + eb * eb) + ec * ec)};
  return D(q * Sqrt(q));
}

// Cube of the length of (a, b); the sum of squares stays extended.
template <typename X = Extended>
inline Binary64In<X> DistanceCubed(Binary64In<X> a, Binary64In<X> b) {
  const X ea{a}, eb{b};
  const X q = ea * ea + eb * eb;
  return D(q * Sqrt(q));
}

// The three distance cubes of one copy of the state.
template <typename B = double>
struct Distances {
  B r1;  // body 1 from the origin
  B r2;  // body 2 from the origin
  B m;   // body 2 from body 1
};

template <typename X = Extended>
inline Binary64In<X> Separation(Binary64In<X> from, Binary64In<X> to) {
  return D(X{to} - X{from});
}

// The binary64 values of a model's state, as a computation in X holds them.
template <Model M, typename X>
using StateIn = StateVector<ModelConstants<M>::N, Binary64In<X>>;

template <typename X = Extended>
inline Distances<Binary64In<X>> DistancesOf(const StateIn<Model::Spatial, X>& s) {
  return {DistanceCubed<X>(s[1], s[3], s[5]), DistanceCubed<X>(s[7], s[9], s[11]),
          DistanceCubed<X>(Separation<X>(s[1], s[7]), Separation<X>(s[3], s[9]), Separation<X>(s[5], s[11]))};
}

template <typename X = Extended>
inline Distances<Binary64In<X>> DistancesOf(const StateIn<Model::Planar, X>& s) {
  return {DistanceCubed<X>(s[1], s[3]), DistanceCubed<X>(s[5], s[7]),
          DistanceCubed<X>(Separation<X>(s[1], s[5]), Separation<X>(s[3], s[7]))};
}

// The coefficients of a program as values of X, formed once for a whole
// step.
template <typename X, Model M>
class CoefficientsIn {
 public:
  explicit CoefficientsIn(const VariantParameters<M>& p)
      : central_{p.centralCoefficient}, onBody1_{CouplingOn(p, 1)}, onBody2_{CouplingOn(p, 2)} {}
  X Central() const { return central_; }
  X Coupling(bool body1) const { return body1 ? onBody1_ : onBody2_; }

 private:
  X central_, onBody1_, onBody2_;
};

// In Extended they are the program's own constants, read where they are used.
template <Model M>
class CoefficientsIn<Extended, M> {
 public:
  explicit CoefficientsIn(const VariantParameters<M>& p) : p_(p) {}
  Extended Central() const { return p_.centralCoefficient; }
  Extended Coupling(bool body1) const { return CouplingOn(p_, body1 ? 1 : 2); }

 private:
  const VariantParameters<M>& p_;
};

// Acceleration component i (even, 1..N) of state s whose distances are d.
template <Model M, typename X>
inline Binary64In<X> Acceleration(ComponentIndex i, const StateIn<M, X>& s, const Distances<Binary64In<X>>& d,
                                  const CoefficientsIn<X, M>& c) {
  constexpr int block = 2 * ModelConstants<M>::dimensions;  // components per body
  const ComponentIndex j = static_cast<ComponentIndex>(i - 1);
  const bool body1 = j <= block;
  const ComponentIndex o = static_cast<ComponentIndex>(body1 ? j + block : j - block);
  const X own{s[j]};
  const X central = (own * c.Central()) / X{body1 ? d.r1 : d.r2};
  const X coupling = ((X{s[o]} - own) * c.Coupling(body1)) / X{d.m};
  return D(central + coupling);
}

// Component i (1..N) of the derivative of a copy of the state whose distance
// cubes are d: an odd i (a coordinate) gives its velocity unchanged, an even i
// the acceleration.
template <Model M, typename X>
inline Binary64In<X> DerivativeOf(ComponentIndex i, const StateIn<M, X>& s, const Distances<Binary64In<X>>& d,
                                  const CoefficientsIn<X, M>& c) {
  if (i % 2 == 1) return s[static_cast<ComponentIndex>(i + 1)];
  return Acceleration<M, X>(i, s, d, c);
}

// Component i of the time derivative of s, on its own copy. Outside 1..N: 0.
template <Model M>
inline double Derivative(ComponentIndex i, ModelState<M> s, const VariantParameters<M>& p) {
  if (i < 1 || i > ModelConstants<M>::N) return 0.0;
  return DerivativeOf<M, Extended>(i, s, DistancesOf<Extended>(s), CoefficientsIn<Extended, M>(p));
}

// All N components of the derivative of one copy of the state: the values of
// Derivative(i, s) for i = 1..N, with the distances computed once for the copy
// (and the coefficients c once for a whole step).
template <Model M, typename X = Extended>
inline void Derivatives(const StateIn<M, X>& s, const CoefficientsIn<X, M>& c, StateIn<M, X>& k) {
  const Distances<Binary64In<X>> d = DistancesOf<X>(s);
#pragma GCC unroll kMostComponents
  for (ComponentIndex i = 1; i <= ModelConstants<M>::N; ++i) {
    k[i] = DerivativeOf<M, X>(i, s, d, c);
    OneComponentAtATime();
  }
}
