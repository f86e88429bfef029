// Special functions and probability distributions of the numeric kernel.
//
// LogGamma uses a six-term Lanczos-type series (absolute error about 1e-10 for
// x >= 0.5). The regularised incomplete gamma function P(a, x) is summed as a
// power series for x <= a + 1 and otherwise obtained from the continued
// fraction of the upper tail; GammaP converges to 1e-12 without an iteration
// cap, GammaPCoarse to 1e-6 with at most 100 terms. The normal distribution
// comes from P(1/2, z^2/2) = erf(|z|/sqrt 2), its quantile from bisection on
// [-9, 9] to a bracket of 1e-6. The regularised incomplete beta function uses
// its continued fraction (at most 100 steps, tolerance 1e-12) on the side of
// the switch point where it converges fast, and gives the Student t
// distribution with real degrees of freedom.
//
// No argument is validated. Every loop ends for every input, including zero,
// negative, infinite and not-a-number arguments: the series stop on a term
// that is not finite, the continued fractions on a not-a-number difference,
// and the incomplete-gamma fraction is not entered below x = 1 (only a < 0
// leads there, where it would barely converge; the result is NaN).
#include "kernel/distributions.h"

#include <cmath>
#include <limits>

#include "kernel/bisection.h"
#include "kernel/lane_vectors.h"

namespace kernel {

double LogGamma(double x) {
  static const double kCoefficients[6] = {76.18009173,    -86.50532033,
                                          24.01409822,    -1.231739516,
                                          0.00120858003,  -0.00000536382};
  double s = 1.0;
  for (int j = 0; j < 6; ++j) s += kCoefficients[j] / (x + j);
  return (x - 0.5) * std::log(x + 4.5) - (x + 4.5) +
         std::log(2.5066282746310005 * s);
}

namespace {

// P(a, x) with ln Gamma(a) supplied by logGammaOfA(), called only where the
// prefactor x^a e^-x / Gamma(a) is needed, so that a caller with a fixed shape
// can pass a value computed once.
template <class LogGammaOfA>
double RegularisedGammaP(double a, double x, LogGammaOfA logGammaOfA) {
  if (a + 1.0 < x) {
    // Continued fraction of the upper tail Q(a, x), two-term recurrence with
    // running normalisation by 1/A1. Below x = 1 (reachable only for a < 0,
    // where P(a, x) is no probability) the number of steps grows without
    // bound as x falls towards 0 (about 1e5 at x = 1e-5 for a = -1.5, hours
    // near x = 1e-20) and never ends at x = 0: no value is defined there.
    if (x < 1.0) return std::numeric_limits<double>::quiet_NaN();
    double a0 = 1.0, b0 = 0.0, a1 = x, b1 = 1.0, f = 1.0, gOld = 1.0, g = 1.0;
    for (double n = 1.0;; n += 1.0) {
      const double u = n - a;
      a0 = (a1 + u * a0) * f;
      b0 = (b1 + u * b0) * f;
      a1 = x * a0 + n * a1 * f;
      b1 = x * b0 + n * b1 * f;
      if (a1 != 0.0) {
        f = 1.0 / a1;
        g = b1 * f;
        if (!(std::fabs(gOld - g) >= 1e-12)) break;  // converged or NaN
        gOld = g;
      }
    }
    // ln of the prefactor x^a e^-x / Gamma(a).
    const double t = a * std::log(x) - x - logGammaOfA();
    if (std::fabs(t) >= 500.0) return 1.0;
    return 1.0 - std::exp(t) * g;
  }
  // Power series sum_k x^k / (a (a+1) ... (a+k)). The signed term is tested, so
  // a negative or NaN term ends the loop; so does an infinite one (a = 0).
  double term = 1.0 / a, sum = term, d = a;
  do {
    d += 1.0;
    term = (x / d) * term;
    sum += term;
  } while (term >= 1e-12 && std::isfinite(term));
  if (x < 1e-12) return 0.0;
  const double t = a * std::log(x) - x - logGammaOfA();
  if (std::fabs(t) >= 500.0) return 0.0;
  return std::exp(t) * sum;
}

}  // namespace

double GammaP(double a, double x) {
  return RegularisedGammaP(a, x, [a] { return LogGamma(a); });
}

double GammaPCoarse(double a, double x) {
  return GammaPCoarseGivenLogs(a, LogGamma(a), x, std::log(x));
}

double GammaPCoarseGivenLogs(double a, double logGammaA, double x, double logX) {
  // ln of the prefactor x^a e^-x / Gamma(a), formed as in GammaP.
  auto logPrefactor = [a, logGammaA, logX](double v) { return a * logX - v - logGammaA; };
  if (a + 1.0 < x) {
    double a0 = 1.0, b0 = 0.0, a1 = x, b1 = 1.0, f = 1.0, gOld = 1.0, g = 1.0;
    for (int n = 1; n <= 100; ++n) {
      const double u = n - a;
      a0 = (a1 + u * a0) * f;
      b0 = (b1 + u * b0) * f;
      a1 = x * a0 + n * a1 * f;
      b1 = x * b0 + n * b1 * f;
      if (a1 != 0.0) {
        f = 1.0 / a1;
        g = b1 * f;
        // Relative change, divided by the signed previous estimate.
        if (std::fabs(gOld - g) / gOld < 1e-6) break;
        gOld = g;
      }
    }
    const double t = logPrefactor(x);
    if (std::fabs(t) >= 500.0) return 1.0;
    return 1.0 - std::exp(t) * g;
  }
  double term = 1.0 / a, sum = term, d = a;
  for (int k = 0; k < 100; ++k) {
    d += 1.0;
    term = (term * x) / d;
    sum += term;
    if (!(term >= 1e-6) || !std::isfinite(term)) break;
  }
  if (x < 1e-6) return 0.0;
  const double t = logPrefactor(x);
  if (std::fabs(t) >= 500.0) return 0.0;
  return std::exp(t) * sum;
}

double NormalCdf(double z) {
  const double p = GammaP(0.5, 0.5 * z * z);
  return z >= 0.0 ? 0.5 + 0.5 * p : 0.5 - 0.5 * p;
}

namespace {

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
    const double u = n - 0.5;
    a0 = (a1 + u * a0) * f;
    b0 = (b1 + u * b0) * f;
    a1 = x * a0 + n * a1 * f;
    b1 = x * b0 + n * b1 * f;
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
    term = (x / d) * term;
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
// the prefactors x^(1/2) e^-x / Gamma(1/2) one by one, so that the logarithms
// and exponentials of neighbouring arguments overlap.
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
    for (i = 0; i < m; ++i) {
      if (kind[i] == kDone) continue;
      double p;
      if (kind[i] == kSeries) {
        p = 0.0;
        if (!(x[i] < 1e-12)) {
          const double t = 0.5 * std::log(x[i]) - x[i] - logGammaHalf;
          p = std::fabs(t) >= 500.0 ? 0.0 : std::exp(t) * sum[i];
        }
      } else {
        const double t = 0.5 * std::log(x[i]) - x[i] - logGammaHalf;
        p = std::fabs(t) >= 500.0 ? 1.0 : 1.0 - std::exp(t) * sum[i];
      }
      oc[i] = zc[i] >= 0.0 ? 0.5 + 0.5 * p : 0.5 - 0.5 * p;
    }
  }
}

// ln Gamma(1/2), evaluated by the call that needs it: nothing is kept
// between calls.
double LogGammaHalf() { return LogGamma(0.5); }

#if defined(KERNEL_LANES_TWO)
void NormalCdfsTwo(const double* z, int n, double* out) {
  NormalCdfsBody<2>(z, n, out, LogGammaHalf());
}
#endif
#if defined(KERNEL_LANES_FOUR)
KERNEL_FOUR_LANES void NormalCdfsFour(const double* z, int n, double* out) {
  NormalCdfsBody<4>(z, n, out, LogGammaHalf());
}
#endif

}  // namespace

void NormalCdfs(const double* z, int n, double* out, Lanes lanes) {
#if defined(KERNEL_LANES_FOUR)
  if (lanes == Lanes::kFour) return NormalCdfsFour(z, n, out);
#endif
#if defined(KERNEL_LANES_TWO)
  if (lanes == Lanes::kTwo) return NormalCdfsTwo(z, n, out);
#endif
  (void)lanes;
  for (int i = 0; i < n; ++i) out[i] = NormalCdf(z[i]);
}

namespace {

// Lower-tail normal quantile for 0 < q <= 1/2, to within 1e-9: the rational
// approximation 26.2.23 of Abramowitz and Stegun (error below 4.5e-4) refined
// by one Halley step on Phi(z) = q, Phi taken from erfc, which is accurate
// relative to the tail. Halley's step leaves an error of about
// (z^2 + 2)/12 times the cube of the starting one, below 5e-10 for |z| <= 7.1.
double LowerTailQuantile(double q) {
  const double t = std::sqrt(-2.0 * std::log(q));
  const double z = -(t - (2.515517 + 0.802853 * t + 0.010328 * t * t) /
                             (1.0 + 1.432788 * t + 0.189269 * t * t + 0.001308 * t * t * t));
  const double e = 0.5 * std::erfc(-z * 0.7071067811865476) - q;
  const double u = e * 2.5066282746310002 * std::exp(0.5 * z * z);  // e / phi(z)
  return z - u / (1.0 + 0.5 * z * u);
}

// Spacing of the bisection's midpoints in its 25th and last pass: every
// midpoint is -9 + i * kGridStep for an integer i (exactly representable),
// the last pass's midpoints being those with odd i.
constexpr double kGridStep = 9.0 / 16777216.0;  // 18 / 2^25

}  // namespace

// The bisection on [-9, 9] for p - Phi(z), whatever Phi's rounding, is
// decided at each midpoint by the sign of p - Phi(mid) alone: gap(lo) stays
// positive (lo is -9 or a midpoint found below the root), and for p within
// [1e-12, 1 - 1e-12] a product of two non-zero gaps is far from underflow,
// so it is zero only when gap(mid) is. Phi as computed here differs from the
// exact law by at most 2^-53 plus 2.1e-10 of the smaller tail (largest near
// |z| = sqrt 3, where the continued fraction takes over), except within
// 1.5e-6 of 0, where the series returns 0 and Phi is exactly 1/2. So the sign
// is certain at every midpoint outside a band around the approximate
// quantile z0 of half-width 2 E / phi(z0) + 1e-8 (E = 1e-15 + 1e-8 of the
// smaller tail, fifty times the observed error of Phi; 1e-8, twenty times
// that of z0) and outside |z| < 1e-5; only midpoints inside are evaluated.
//
// The bisection always runs 25 passes (18 / 2^25 is the first width below
// 1e-6) unless a gap is exactly zero. When the band lies strictly between
// two neighbouring points of the last pass's grid and |z0| >= 1e-4, every
// decision is a comparison with z0 and the last midpoint is the odd-indexed
// one of the two; otherwise the passes are replayed one by one. Either way
// the result is the plain bisection's, which still serves p outside the
// range above, NaN included.
double NormalQuantile(double p) {
  if (!(p >= 1e-12 && p <= 1.0 - 1e-12)) {
    return BisectRoot([p](double z) { return p - NormalCdf(z); }, -9.0, 9.0);
  }
  const double tail = p < 0.5 ? p : 1.0 - p;  // 1 - p is exact for p >= 1/2
  const double zTail = LowerTailQuantile(tail);
  const double z0 = p < 0.5 ? zTail : -zTail;
  const double density = 0.3989422804014327 * std::exp(-0.5 * z0 * z0);
  const double halfWidth = 2.0 * (1e-15 + 1e-8 * tail) / density + 1e-8;
  const double below = z0 - halfWidth;  // gap(z) > 0 for z < below
  const double above = z0 + halfWidth;  // gap(z) < 0 for z > above

  if (std::fabs(z0) >= 1e-4) {
    // 0 < (z0 + 9) / kGridStep < 2^25 here, so the index fits an int.
    const int i = static_cast<int>((z0 + 9.0) / kGridStep);
    const double gridLo = -9.0 + i * kGridStep;
    const double gridHi = -9.0 + (i + 1) * kGridStep;
    if (gridLo < below && above < gridHi) return (i & 1) ? gridLo : gridHi;
  }

  double lo = -9.0, hi = 9.0, mid;
  do {
    mid = (lo + hi) * 0.5;
    bool positive;
    if (mid < below && std::fabs(mid) >= 1e-5) {
      positive = true;
    } else if (mid > above && std::fabs(mid) >= 1e-5) {
      positive = false;
    } else {
      const double gap = p - NormalCdf(mid);
      if (gap == 0.0) return mid;
      positive = gap > 0.0;
    }
    if (positive) {
      lo = mid;
    } else {
      hi = mid;
    }
  } while (std::fabs(lo - hi) > 1e-6);
  return mid;
}

double ChiSquareUpper(double df, double x) {
  if (x <= 0.0) return 1.0;
  return 1.0 - GammaP(0.5 * df, 0.5 * x);
}

double PowerOf(double base, double exponent) {
  if (exponent == 0.0) return 1.0;
  if (base == 0.0) return 0.0;
  return std::exp(exponent * std::log(base));
}

double BetaFunction(double a, double b) {
  return std::exp(LogGamma(a) + LogGamma(b) - LogGamma(a + b));
}

double BetaI(double a, double b, double x) {
  // The continued fraction converges fast below the switch point; above it
  // the symmetry I_x(a, b) = 1 - I_{1-x}(b, a) is used.
  const bool direct = x < (a + 1.0) / (a + b + 1.0);
  const double A = direct ? a : b;
  const double B = direct ? b : a;
  const double X = direct ? x : 1.0 - x;
  double d = 0.0;
  if (!(X <= 0.0)) {
    double p0 = 1.0, q0 = 1.0, p1 = 1.0, q1 = 1.0 - (A + B) * X / (A + 1.0);
    double f = 1.0 / q1, h = p1 * f;
    for (int m = 1; m <= 100; ++m) {
      const double e = m * (B - m) * X / ((A + 2.0 * m - 1.0) * (A + 2.0 * m));
      const double o =
          -(A + m) * (A + B + m) * X / ((A + 2.0 * m) * (A + 2.0 * m + 1.0));
      p0 = (e * p0 + p1) * f;
      q0 = (e * q0 + q1) * f;
      p1 = o * p1 * f + p0;
      q1 = o * q1 * f + q0;
      if (q1 != 0.0) {
        f = 1.0 / q1;
        const double hNew = p1 * f;
        if (std::fabs(h - hNew) < 1e-12) break;  // keep the previous estimate
        h = hNew;
      }
    }
    const double beta = BetaFunction(A, B);
    if (std::fabs(beta) > 1e-36) {
      d = h * PowerOf(X, A) * PowerOf(1.0 - X, B) / (A * beta);
    } else {
      // ln B(A, B) by Stirling's form when B(A, B) underflows.
      d = h * std::exp((A + B - 0.5) * std::log(A + B) - (A - 0.5) * std::log(A) -
                       (B - 0.5) * std::log(B) + A * std::log(X) +
                       B * std::log(1.0 - X) - std::log(A) -
                       0.5 * std::log(6.2831852));
    }
  }
  return direct ? d : 1.0 - d;
}

double StudentTCdf(double df, double t) {
  const double x = df / (df + t * t);
  const double i = BetaI(0.5 * df, 0.5, x);
  return t >= 0.0 ? 1.0 - 0.5 * i : 0.5 * i;
}

}  // namespace kernel
