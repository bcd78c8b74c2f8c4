// Runge–Kutta stepper: one classical fourth-order step of fixed size h.
//
//   k1 = f(s)              T = D(s + k1·(h/2))     (formed in the k1 pass)
//   k2 = f(T)              T = D(s + k2·(h/2))     (after all of k2)
//   k3 = f(T)              T = D(s + k3·h)         (after all of k3)
//   k4 = f(T)
//   s  = D(s + (((k1 + k2·2) + k3·2) + k4)·(h/6))
//
// Invariants: every stage derivative is taken from one complete trial state
// (T is overwritten only after the whole stage); the weighted sum is multiplied
// by the stored constant h/6, which is the extended h divided by 6 and rounded
// once (for h = 0.9 one unit below the extended value nearest 0.15); only the
// sums marked D are rounded to binary64. The work vectors are fixed-size and
// carry nothing from one step to the next. A fault in a step (an overflow in
// its last rounding too) is raised before the step returns.
#pragma once

#include "core/force_model.h"

// The four step constants of a model, formed once from its extended stepSize.
template <Model M>
struct StepConstants {
  static constexpr Extended h = ModelConstants<M>::stepSize;
  static constexpr Extended two = Extended::FromBits(0x4000, 0x8000000000000000);
  static constexpr Extended six = Extended::FromBits(0x4001, 0xC000000000000000);
  static constexpr Extended halfH = h / two;   // exact
  static constexpr Extended sixthH = h / six;  // rounded once
};

// TrialState = D(s + k·c), component by component.
template <int N, typename X = Extended>
inline void TrialState(const StateVector<N, Binary64In<X>>& s, const StateVector<N, Binary64In<X>>& k, X c,
                       StateVector<N, Binary64In<X>>& out) {
  for (ComponentIndex i = 1; i <= N; ++i) {
    out[i] = D(X{s[i]} + X{k[i]} * c);
    OneComponentAtATime();
  }
}

// One step of s in place, in the number type X (Extended, or the backend's
// own type with Extended's results), s held as that type's binary64 values.
template <Model M, typename X>
inline void RungeKuttaStepIn(StateIn<M, X>& s, const VariantParameters<M>& p) {
  using K = StepConstants<M>;
  constexpr int N = ModelConstants<M>::N;
  const X h{K::h}, two{K::two}, halfH{K::halfH}, sixthH{K::sixthH};
  const CoefficientsIn<X, M> c(p);
  StateIn<M, X> temporaryState, k1, k2, k3, k4;
  Derivatives<M, X>(s, c, k1);
  TrialState<N, X>(s, k1, halfH, temporaryState);
  Derivatives<M, X>(temporaryState, c, k2);
  TrialState<N, X>(s, k2, halfH, temporaryState);
  Derivatives<M, X>(temporaryState, c, k3);
  TrialState<N, X>(s, k3, h, temporaryState);
  Derivatives<M, X>(temporaryState, c, k4);
  for (ComponentIndex i = 1; i <= N; ++i) {
    const X sum = ((X{k1[i]} + X{k2[i]} * two) + X{k3[i]} * two) + X{k4[i]};
    s[i] = D(X{s[i]} + sum * sixthH);
    OneComponentAtATime();
  }
  RaisePendingFaults();
}

// Advances s in place by one step of the model's stepSize.
template <Model M>
inline void RungeKuttaStep(ModelState<M>& s, const VariantParameters<M>& p) {
  RunStep(s, [&p]<typename X>(StateIn<M, X>& state) { RungeKuttaStepIn<M, X>(state, p); });
}
