// The normal law and its quantile.
//
// Method: Phi from P(1/2, z^2/2) = erf(|z|/sqrt 2) (gamma.cpp), for blocks of
// arguments over lanes (normal_lanes.h) with the same bits; the quantile by
// bisection on [-9, 9] to a bracket of 1e-6, with the passes whose decision
// is certain settled by an approximate quantile (the rational approximation
// 26.2.23 of Abramowitz and Stegun, 1964, refined by one Halley step).
#include "kernel/normal.h"

#include <cmath>

#include "kernel/bisection.h"
#include "kernel/elementary.h"
#include "kernel/gamma.h"
#include "kernel/lane_vectors.h"
#include "kernel/normal_lanes.h"

namespace kernel {

double NormalCdf(double z) {
  const double p = GammaP(0.5, 0.5 * z * z);
  return z >= 0.0 ? 0.5 + 0.5 * p : 0.5 - 0.5 * p;
}

namespace {

#if defined(KERNEL_LANES_TWO)
// ln Gamma(1/2), evaluated by the call that needs it: nothing is kept
// between calls.
double LogGammaHalf() { return LogGamma(0.5); }
#endif

#if defined(KERNEL_LANES_TWO)
void NormalCdfsTwo(const double* z, int n, double* out) {
  normal::NormalCdfsBody<2>(z, n, out, LogGammaHalf());
}
#endif
#if defined(KERNEL_LANES_FOUR)
KERNEL_FOUR_LANES void NormalCdfsFour(const double* z, int n, double* out) {
  normal::NormalCdfsBody<4>(z, n, out, LogGammaHalf());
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
  const double t = std::sqrt(-2.0 * kernel::Log(q));
  const double z = -(t - (2.515517 + 0.802853 * t + 0.010328 * t * t) /
                             (1.0 + 1.432788 * t + 0.189269 * t * t + 0.001308 * t * t * t));
  const double e = 0.5 * kernel::Erfc(-z * 0.7071067811865476) - q;
  const double u = e * 2.5066282746310002 * kernel::Exp(0.5 * z * z);  // e / phi(z)
  return z - u / (1.0 + 0.5 * z * u);
}

// Spacing of the bisection's midpoints in its 25th and last pass: every
// midpoint is -9 + i * kGridStep for an integer i (exactly representable),
// the last pass's midpoints being those with odd i.
constexpr double kGridStep = 9.0 / 16777216.0;  // 18 / 2^25

}  // namespace

// The bisection on [-9, 9] for p - Phi(z), with the midpoints whose sign is
// certain decided by a comparison with an approximate quantile instead of an
// evaluation of Phi; docs/normal-quantile.md shows why every decision, and so
// the result, is the plain bisection's.
double NormalQuantile(double p) {
  if (!(p >= 1e-12 && p <= 1.0 - 1e-12)) {
    return Bisect([p](double z) { return p - NormalCdf(z); }, -9.0, 9.0, 1e-6);
  }
  const double tail = p < 0.5 ? p : 1.0 - p;  // 1 - p is exact for p >= 1/2
  const double zTail = LowerTailQuantile(tail);
  const double z0 = p < 0.5 ? zTail : -zTail;
  const double density = 0.3989422804014327 * kernel::Exp(-0.5 * z0 * z0);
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

}  // namespace kernel
