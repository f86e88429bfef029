// The lanes of GammaPsCoarse (gamma.cpp): P(a, x) of GammaPCoarseGivenLogs
// for L values of x at one shape a, the power series or the continued
// fraction run over the lanes with the formulas of incomplete_gamma.h, each
// lane stopping, and keeping its sum or estimate, where the scalar loop
// stops; then the prefactors and their exponentials over lanes with the
// scalar functions' bits (elementary_lanes.h).
// Internal to the kernel.
#pragma once

#include <cmath>
#include <limits>

#include "kernel/elementary_lanes.h"
#include "kernel/gamma.h"
#include "kernel/incomplete_gamma.h"
#include "kernel/lane_vectors.h"

namespace kernel {
namespace gamma {

// The power series of P(a, x) for L values x <= a + 1 (or NaN). A lane is
// open while the scalar loop would go on: each step adds the new term to the
// open lanes' sums (the term that fails the test included), then closes the
// lanes whose term is below the tolerance or not finite. A closed lane keeps
// its sum and its last term, so its later steps, whose results are dropped,
// never run towards subnormal numbers.
template <int L>
struct CoarseSeries {
  typedef Vec<L> Lanes;
  typedef kernel::Mask<L> Mask;
  Lanes x, term, sum;
  Mask open;
  double d;

  // The lanes of `lanes` run; the others start closed.
  KERNEL_INLINE CoarseSeries(double a, const Lanes& xs, const Mask& lanes)
      : x(xs), open(lanes), d(a) {
    term = sum = Splat<L>(1.0 / a);
  }

  // The next step of the scalar loop; false once every lane is closed.
  KERNEL_INLINE bool Step() {
    d += 1.0;
    const Lanes next = NextCoarseSeriesTerm(x, d, term);
    sum = open ? sum + next : sum;
    term = open ? next : term;
    open = open & (next >= kCoarseTolerance) & (next < std::numeric_limits<double>::infinity());
    return AnyLane<L>(open);
  }

  KERNEL_INLINE Lanes Value() const { return sum; }
};

// The continued fraction of Q(a, x) for L values x > a + 1, each lane
// latching the estimate at which the scalar loop stops: the first whose
// relative change from the one before is below the tolerance, or the last
// of the cap of steps. A step whose A1 is 0 leaves f and the estimate as
// they are, and tests nothing, as in the scalar loop.
template <int L>
struct CoarseFraction {
  typedef Vec<L> Lanes;
  typedef kernel::Mask<L> Mask;
  Lanes x, a0, b0, a1, b1, f, gOld, g, result;
  Mask active;
  double a;
  int n = 0;

  // The lanes of `lanes` run; the others start stopped.
  KERNEL_INLINE CoarseFraction(double shape, const Lanes& xs, const Mask& lanes)
      : x(xs), active(lanes), a(shape) {
    const Lanes one = Splat<L>(1.0);
    a1 = x;
    a0 = b1 = f = gOld = g = result = one;
    b0 = one - one;
  }

  KERNEL_INLINE bool Step() {
    ++n;
    // u = n - a formed from n as a double, as the scalar loop forms it.
    const double step = n;
    FractionStep(x, step, step - a, a0, b0, a1, b1, f);
    const Mask moved = a1 != 0.0;
    const Lanes fNew = Splat<L>(1.0) / a1;
    f = moved ? fNew : f;
    g = moved ? b1 * fNew : g;
    const Mask settled = Magnitude<L>(gOld - g) / gOld < kCoarseTolerance;
    const Mask done = active & moved & settled;
    result = done ? g : result;
    active = active & ~done;
    gOld = moved ? g : gOld;
    return AnyLane<L>(active);
  }

  // The latched estimates, and the last one where the cap ended the loop.
  KERNEL_INLINE Lanes Value() const { return active ? g : result; }
};

// Steps one sum, or two side by side (each step's division waits on the one
// before, so two independent recurrences keep the divider busy), to the end
// of the scalar loop: at most kCoarseSteps steps.
template <class S>
KERNEL_INLINE void RunCoarse(S& s) {
  for (int k = 0; k < kCoarseSteps && s.Step(); ++k) {
  }
}
template <class S, class T>
KERNEL_INLINE void RunCoarse(S& s, T& t) {
  int k = 0;
  for (; k < kCoarseSteps; ++k) {
    const bool moreS = s.Step();
    const bool moreT = t.Step();
    if (!moreS || !moreT) {
      ++k;
      if (moreS) {
        for (; k < kCoarseSteps && s.Step(); ++k) {
        }
      } else if (moreT) {
        for (; k < kCoarseSteps && t.Step(); ++k) {
        }
      }
      return;
    }
  }
}

// P of L lanes from the sums: as LowerFromSeries (0 below x = 1e-6) or
// UpperFromFraction, e^t over lanes where |t| < 500 (where the result does
// not use it, e^0).
template <int L>
KERNEL_INLINE Vec<L> CoarseFromSeries(double a, double logGammaA, const Vec<L>& x,
                                      const Vec<L>& logX, const Vec<L>& sum) {
  const Vec<L> t = LogPrefactor(a, logX, x, logGammaA);
  const kernel::Mask<L> far = Magnitude<L>(t) >= 500.0;
  const Vec<L> zero = Splat<L>(0.0);
  const Vec<L> e = elementary::ExpLanes<L>(far ? zero : t);
  const Vec<L> p = far ? zero : e * sum;
  return x < kCoarseTolerance ? zero : p;
}
template <int L>
KERNEL_INLINE Vec<L> CoarseFromFraction(double a, double logGammaA, const Vec<L>& x,
                                        const Vec<L>& logX, const Vec<L>& g) {
  const Vec<L> t = LogPrefactor(a, logX, x, logGammaA);
  const kernel::Mask<L> far = Magnitude<L>(t) >= 500.0;
  const Vec<L> one = Splat<L>(1.0);
  const Vec<L> e = elementary::ExpLanes<L>(far ? one - one : t);
  return far ? one : one - e * g;
}

// One group of L values: the lanes of the fraction (a + 1 < x) in a
// fraction, the others in a series, each run only if some lane needs it;
// the two side by side where the group mixes them.
template <int L>
KERNEL_INLINE Vec<L> CoarseGroup(double a, double logGammaA, const Vec<L>& x, const Vec<L>& logX) {
  const kernel::Mask<L> fraction = a + 1.0 < x;
  CoarseSeries<L> s(a, x, ~fraction);
  CoarseFraction<L> f(a, x, fraction);
  const bool series = AnyLane<L>(~fraction), fractions = AnyLane<L>(fraction);
  if (series && fractions) {
    RunCoarse(s, f);
  } else if (series) {
    RunCoarse(s);
  } else {
    RunCoarse(f);
  }
  const Vec<L> lower = series ? CoarseFromSeries<L>(a, logGammaA, x, logX, s.Value()) : x;
  const Vec<L> upper = fractions ? CoarseFromFraction<L>(a, logGammaA, x, logX, f.Value()) : x;
  return fraction ? upper : lower;
}

// Two groups side by side, as CoarseGroup forms each: when both take one
// branch throughout, the two sums are stepped together.
template <int L>
KERNEL_INLINE void CoarseGroups(double a, double logGammaA, const double* x, const double* logX,
                                double* out) {
  const Vec<L> xa = Load<L>(x), xb = Load<L>(x + L);
  const Vec<L> la = Load<L>(logX), lb = Load<L>(logX + L);
  const kernel::Mask<L> fa = a + 1.0 < xa, fb = a + 1.0 < xb;
  const bool allSeries = !AnyLane<L>(fa | fb), allFractions = !AnyLane<L>(~(fa & fb));
  if (allSeries) {
    CoarseSeries<L> s(a, xa, ~fa), t(a, xb, ~fb);
    RunCoarse(s, t);
    Store<L>(CoarseFromSeries<L>(a, logGammaA, xa, la, s.Value()), out);
    Store<L>(CoarseFromSeries<L>(a, logGammaA, xb, lb, t.Value()), out + L);
  } else if (allFractions) {
    CoarseFraction<L> s(a, xa, fa), t(a, xb, fb);
    RunCoarse(s, t);
    Store<L>(CoarseFromFraction<L>(a, logGammaA, xa, la, s.Value()), out);
    Store<L>(CoarseFromFraction<L>(a, logGammaA, xb, lb, t.Value()), out + L);
  } else {
    Store<L>(CoarseGroup<L>(a, logGammaA, xa, la), out);
    Store<L>(CoarseGroup<L>(a, logGammaA, xb, lb), out + L);
  }
}

// out[i] = GammaPCoarseGivenLogs(a, logGammaA, x[i], logX[i]) for i < n,
// two groups of L at a time; the last n mod 2L values padded with copies of
// the last one, whose results are dropped.
template <int L>
KERNEL_INLINE void GammaPsCoarseBody(double a, double logGammaA, const double* x,
                                     const double* logX, int n, double* out) {
  int i = 0;
  for (; i + 2 * L <= n; i += 2 * L) CoarseGroups<L>(a, logGammaA, x + i, logX + i, out + i);
  if (i < n) {
    double xs[2 * L], logs[2 * L], ps[2 * L];
    for (int k = 0; k < 2 * L; ++k) {
      const int j = i + k < n ? i + k : n - 1;
      xs[k] = x[j];
      logs[k] = logX[j];
    }
    CoarseGroups<L>(a, logGammaA, xs, logs, ps);
    for (int k = 0; i + k < n; ++k) out[i + k] = ps[k];
  }
}

}  // namespace gamma
}  // namespace kernel
