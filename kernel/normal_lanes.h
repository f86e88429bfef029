// The lanes of NormalCdfs (normal.cpp): Phi(z) = 1/2 +- P(1/2, z^2/2)/2 for
// blocks of arguments, the series and the continued fraction of P(1/2, x)
// run over L lanes with the formulas of incomplete_gamma.h, each lane
// stopping where the scalar loop stops. Internal to the kernel.
#pragma once

#include <cmath>
#include <limits>

#include "kernel/elementary.h"
#include "kernel/elementary_lanes.h"
#include "kernel/incomplete_gamma.h"
#include "kernel/lane_vectors.h"
#include "kernel/normal.h"

namespace kernel {
namespace normal {

// The continued fraction of Q(1/2, x) for L finite x > 3/2, each lane
// latching in `result` the estimate at which the scalar loop stops.
template <int L>
struct HalfGammaFraction {
  typedef Vec<L> Lanes;
  typedef kernel::Mask<L> Mask;
  Lanes x, a0, b0, a1, b1, f, gOld, g, result;
  Mask active;

  KERNEL_INLINE explicit HalfGammaFraction(const double* v) {
    const Lanes one = Splat<L>(1.0);
    x = LoadStored<L>(v);
    a1 = x;
    a0 = b1 = f = gOld = g = result = one;
    b0 = one - one;
    active = one == one;
  }

  // Step n of the recurrence; false once every lane has stopped.
  KERNEL_INLINE bool Step(double n) {
    const Lanes one = Splat<L>(1.0);
    gamma::FractionStep(x, n, n - 0.5, a0, b0, a1, b1, f);
    const Mask moved = a1 != 0.0;
    const Lanes fNew = one / a1;
    f = moved ? fNew : f;
    g = moved ? b1 * fNew : g;
    const Lanes change = gOld - g;
    const Lanes size = change < 0.0 ? -change : change;
    const Mask done = active & moved & ~(size >= 1e-12);
    result = done ? g : result;
    active = active & ~done;
    gOld = moved ? g : gOld;
    return AnyLane<L>(active);
  }
};

template <int L>
KERNEL_INLINE void HalfGammaFractionOf(const double* x, double* g) {
  HalfGammaFraction<L> a(x);
  for (double n = 1.0; a.Step(n); n += 1.0) {
  }
  Store<L>(a.result, g);
}

// Two fractions side by side: each step's division waits on the one before,
// so two independent recurrences keep the divider busy. A state whose lanes
// have all stopped steps on harmlessly (its results are latched).
template <int L>
KERNEL_INLINE void HalfGammaFractionsOf(const double* x, const double* y, double* gx, double* gy) {
  HalfGammaFraction<L> a(x), b(y);
  for (double n = 1.0;; n += 1.0) {
    const bool moreA = a.Step(n);
    const bool moreB = b.Step(n);
    if (!moreA && !moreB) break;
  }
  Store<L>(a.result, gx);
  Store<L>(b.result, gy);
}

// The power series of P(1/2, x) for L x in [0, 3/2], each lane keeping the
// sum at which the scalar loop stops (the term that fails the test included).
// With x <= 3/2 < d every ratio x / d is at most 1 and the rounded terms never
// grow, so a lane's terms stay below 1e-12 (and finite) once one is: a term is
// in the lane's sum exactly when the term before it passed the test.
template <int L>
KERNEL_INLINE void HalfGammaSeries(const double* xs, double* out) {
  typedef Vec<L> Lanes;
  typedef kernel::Mask<L> Mask;
  const Lanes x = LoadStored<L>(xs);
  Lanes term = Splat<L>(2.0);  // 1 / a
  Lanes sum = term;
  double d = 0.5;
  for (;;) {
    d += 1.0;
    const Mask open = term >= 1e-12;
    term = gamma::NextSeriesTerm(x, d, term);
    // A finished lane adds +0 (its bits masked off), which leaves its sum
    // (positive) unchanged.
    sum += reinterpret_cast<Lanes>(reinterpret_cast<Mask>(term) & open);
    const Mask next = term >= 1e-12;
    if (!AnyLane<L>(next)) break;
  }
  Store<L>(sum, out);
}

// NormalCdfs with L lanes. Each chunk in two sweeps: first the sums of the
// series or the continued fraction, L arguments at a time (a group mixing the
// branches, or holding a NaN or an infinite x, goes through NormalCdf), then
// the prefactors x^(1/2) e^-x / Gamma(1/2), their logarithms and exponentials
// over lanes with the scalar functions' bits (elementary_lanes.h).
template <int L>
KERNEL_INLINE void NormalCdfsBody(const double* z, int n, double* out, double logGammaHalf) {
  constexpr int kChunk = 256;
  enum Kind : unsigned char { kDone, kSeries, kFraction };
  double x[kChunk], sum[kChunk];
  Kind kind[kChunk];
  int fractionGroups[kChunk / L];
  for (int start = 0; start < n; start += kChunk) {
    const double* zc = z + start;
    double* oc = out + start;
    const int m = n - start < kChunk ? n - start : kChunk;
    int groups = 0;  // groups for the continued fraction, by first index
    int i = 0;
    for (; i + L <= m; i += L) {
      int fraction = 0, series = 0;
      for (int k = 0; k < L; ++k) {
        x[i + k] = 0.5 * zc[i + k] * zc[i + k];
        if (x[i + k] > 1.5 && x[i + k] < std::numeric_limits<double>::infinity()) ++fraction;
        if (x[i + k] <= 1.5) ++series;
      }
      if (series == L) {
        HalfGammaSeries<L>(x + i, sum + i);
        for (int k = 0; k < L; ++k) kind[i + k] = kSeries;
      } else if (fraction == L) {
        for (int k = 0; k < L; ++k) kind[i + k] = kFraction;
        fractionGroups[groups++] = i;
      } else {
        for (int k = 0; k < L; ++k) {
          oc[i + k] = NormalCdf(zc[i + k]);
          kind[i + k] = kDone;
        }
      }
    }
    for (; i < m; ++i) {
      oc[i] = NormalCdf(zc[i]);
      kind[i] = kDone;
    }
    int q = 0;
    for (; q + 1 < groups; q += 2) {
      const int a = fractionGroups[q], b = fractionGroups[q + 1];
      HalfGammaFractionsOf<L>(x + a, x + b, sum + a, sum + b);
    }
    if (q < groups) HalfGammaFractionOf<L>(x + fractionGroups[q], sum + fractionGroups[q]);
    // The prefactors L at a time: ln x and e^t over lanes (a lane whose
    // result goes unused takes x = 1), then each lane's P as the scalar
    // code forms it; the last m mod L one by one.
    const auto finish = [&](int j, double t, double expT) {
      double p;
      if (kind[j] == kSeries) {
        p = x[j] < 1e-12 ? 0.0 : gamma::LowerFromSeriesGivenExp(t, expT, sum[j]);
      } else {
        p = gamma::UpperFromFractionGivenExp(t, expT, sum[j]);
      }
      oc[j] = zc[j] >= 0.0 ? 0.5 + 0.5 * p : 0.5 - 0.5 * p;
    };
    for (i = 0; i + L <= m; i += L) {
      Vec<L> xv;
      for (int k = 0; k < L; ++k) {
        const bool used = kind[i + k] != kDone && !(kind[i + k] == kSeries && x[i + k] < 1e-12);
        xv[k] = used ? x[i + k] : 1.0;
      }
      const Vec<L> t = gamma::LogPrefactor(0.5, elementary::LogLanes<L>(xv), xv, logGammaHalf);
      const Vec<L> e = elementary::ExpLanes<L>(Magnitude<L>(t) >= 500.0 ? Splat<L>(0.0) : t);
      for (int k = 0; k < L; ++k) {
        if (kind[i + k] != kDone) finish(i + k, t[k], e[k]);
      }
    }
    for (; i < m; ++i) {
      if (kind[i] == kDone) continue;
      if (kind[i] == kSeries && x[i] < 1e-12) {
        finish(i, 0.0, 0.0);
        continue;
      }
      const double t = gamma::LogPrefactor(0.5, kernel::Log(x[i]), x[i], logGammaHalf);
      finish(i, t, std::fabs(t) >= 500.0 ? 0.0 : kernel::Exp(t));
    }
  }
}

}  // namespace normal
}  // namespace kernel
