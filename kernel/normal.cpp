// The normal law and its quantile.
//
// Method: Phi from P(1/2, z^2/2) = erf(|z|/sqrt 2) (gamma.cpp), for blocks of
// arguments over lanes (normal_lanes.h) with the same bits; the quantile by
// bisection on [-9, 9] to a bracket of 1e-6, with the passes whose decision
// is certain settled by an approximate quantile (Wichura's rational
// approximations, Algorithm AS 241, 1988).
#include "kernel/normal.h"

#include <cmath>

#include "kernel/bisection.h"
#include "kernel/elementary.h"
#include "kernel/elementary_lanes.h"
#include "kernel/gamma.h"
#include "kernel/lane_vectors.h"
#include "kernel/normal_lanes.h"
#include "kernel/normal_quantile_terms.h"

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

// Lower-tail normal quantile for 0 < q <= 1/2, to within about 1e-14 for
// q >= 1e-12 (observed 5e-15): Wichura's rational approximations
// (normal_quantile_terms.h), one in (q - 1/2)^2 for q >= 0.075, two in
// sqrt(-ln q) in the tail.
double LowerTailQuantile(double q) {
  const double centred = q - 0.5;
  if (centred >= -0.425) return quantile::CentralQuantile(centred);
  const double r = std::sqrt(-kernel::Log(q));
  if (r <= quantile::kTailLargestRoot) return quantile::TailQuantile(r);
  return -(quantile::Degree7(quantile::kFarE, r - 5.0) / quantile::Degree7(quantile::kFarF, r - 5.0));
}

}  // namespace

// Every midpoint of the bisection on [-9, 9] is a point G(j) = -9 + j kGridStep
// of the last pass's grid, 0 <= j <= 2^25, exactly, and so are lo and hi;
// the pass whose midpoint is G(j) has the bracket [G(j - 2^t), G(j + 2^t)],
// t the number of trailing zero bits of j.
double GridPoint(long long j) { return quantile::GridLow(static_cast<double>(j)); }

// For |z0| >= 1e-3: lo and hi set to the bracket of the bisection's pass
// that makes its second evaluation of Phi. The first pass, at 0, is always
// evaluated (and is here, to learn its side); no later midpoint is within
// 1e-5 of 0, so the midpoints evaluated after it are those in [below, above],
// the grid points G(j) for j in [jb, ja], and every pass before the first of
// them is decided by its side of the band and keeps the band inside its
// bracket. That first one is thus the centre of the smallest dyadic bracket
// holding [jb, ja]: its j with the most trailing zero bits. lo and hi are
// left alone (the loop then runs every pass) when no grid point lies in the
// band, the first evaluation returns, or the band is not strictly inside the
// half the first pass keeps (docs/normal-quantile.md).
void JumpToFirstEvaluation(double p, double below, double above, double& lo, double& hi) {
  const double gap = p - NormalCdf(0.0);
  if (gap == 0.0) return;
  // 0 <= (below + 9) / kGridStep and (above + 9) / kGridStep < 2^25 + 1 here.
  constexpr long long kHalf = 1LL << 24;  // G(2^24) = 0
  long long jb = static_cast<long long>((below + 9.0) / quantile::kGridStep);
  while (GridPoint(jb) < below) ++jb;
  while (jb > 0 && GridPoint(jb - 1) >= below) --jb;
  long long ja = static_cast<long long>((above + 9.0) / quantile::kGridStep);
  while (GridPoint(ja) > above) --ja;
  while (ja < 2 * kHalf && GridPoint(ja + 1) <= above) ++ja;
  // Some grid point in the band, and the band strictly inside the half that
  // the first pass keeps, as it must be (otherwise the loop runs in full).
  const bool inside = gap > 0.0 ? (jb > kHalf && ja < 2 * kHalf) : (jb > 0 && ja < kHalf);
  if (jb > ja || !inside) return;
  // The element of [jb, ja] with the most trailing zero bits: ja with its
  // bits below the highest bit in which jb - 1 and ja differ cleared.
  const unsigned long long a = static_cast<unsigned long long>(jb - 1);
  const unsigned long long b = static_cast<unsigned long long>(ja);
  const int h = 63 - __builtin_clzll(a ^ b);  // a < b, so a ^ b != 0
  const long long j = static_cast<long long>(b & ~((1ULL << h) - 1));
  const long long half = j & -j;  // 2^t
  lo = GridPoint(j - half);
  hi = GridPoint(j + half);
}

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
  // Half-width of the band in which the sign of the gap is in doubt (a bound
  // of it for |z0| <= 5, see normal_quantile_terms.h).
  const double halfWidth =
      std::fabs(z0) <= quantile::kCentralBandLimit
          ? quantile::kCentralHalfWidth
          : 2.0 * (1e-15 + 1e-8 * tail) / (0.3989422804014327 * kernel::Exp(-0.5 * z0 * z0)) + 1e-13;
  const double below = z0 - halfWidth;  // gap(z) > 0 for z < below
  const double above = z0 + halfWidth;  // gap(z) < 0 for z > above

  if (std::fabs(z0) >= 1e-4) {
    // 0 < (z0 + 9) / kGridStep < 2^25 here, so the index fits an int.
    const int i = static_cast<int>((z0 + 9.0) / quantile::kGridStep);
    const double gridLo = quantile::GridLow(static_cast<double>(i));
    const double gridHi = quantile::GridHigh(static_cast<double>(i));
    if (gridLo < below && above < gridHi) return (i & 1) ? gridLo : gridHi;
  }

  double lo = -9.0, hi = 9.0, mid;
  if (std::fabs(z0) >= 1e-3) JumpToFirstEvaluation(p, below, above, lo, hi);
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

namespace {

// NormalQuantile for L arguments at once where the shortcut settles every
// decision by one of Wichura's approximations: the central one (a smaller
// tail of at least 0.075) or the tail one (r = sqrt(-ln q) <= 5, the
// logarithms over lanes with the scalar Log's bits), with |z0| in [1e-4, 5]
// (the band's half-width the constant) and the band strictly inside one cell
// of the last pass's grid: the same formulas, in the same order, lane by
// lane; every other lane, and the arguments after the last whole group, go
// to the scalar routine. out may be p.
template <int L>
KERNEL_INLINE void NormalQuantilesBody(const double* p, int n, double* out) {
  int i = 0;
  for (; i + L <= n; i += L) {
    const Vec<L> q = Load<L>(p + i);
    const Mask<L> lower = q < 0.5;
    const Vec<L> tail = Select<L>(lower, q, 1.0 - q);
    const Vec<L> centred = tail - 0.5;
    const Mask<L> central = centred >= -0.425;  // false for NaN
    Vec<L> zTail = quantile::CentralQuantile(centred);
    Mask<L> known = central;
    if (AnyLane<L>(~central)) {
      // The shortcut's range of q, as NormalQuantile tests it; a lane outside
      // it, or in the central range, takes its logarithm of 1/2.
      const Mask<L> inRange = ~central & (q >= 1e-12) & (q <= 1.0 - 1e-12);
      const Vec<L> r = SquareRoot(-elementary::LogLanes<L>(Select<L>(inRange, tail, Splat<L>(0.5))));
      const Mask<L> tailed = inRange & (r <= quantile::kTailLargestRoot);
      zTail = Select<L>(tailed, quantile::TailQuantile(r), zTail);
      known = known | tailed;
    }
    const Vec<L> z0 = Select<L>(lower, zTail, -zTail);
    const Vec<L> size = Magnitude<L>(z0);
    // Where z0 is not known the index is not needed and is taken at 0, so
    // that every conversion is of a number within range.
    const Vec<L> cell = Select<L>(known, (z0 + 9.0) / quantile::kGridStep, Splat<L>(0.0));
    const Index<L> index = __builtin_convertvector(cell, Index<L>);
    const Vec<L> at = __builtin_convertvector(index, Vec<L>);
    const Vec<L> gridLo = quantile::GridLow(at);
    const Vec<L> gridHi = quantile::GridHigh(at);
    const Mask<L> settled = known & (size >= 1e-4) & (size <= quantile::kCentralBandLimit) &
                            (gridLo < z0 - quantile::kCentralHalfWidth) &
                            (z0 + quantile::kCentralHalfWidth < gridHi);
    const Mask<L> odd = (__builtin_convertvector(index, Mask<L>) & 1) != 0;
    Store<L>(Select<L>(odd, gridLo, gridHi), out + i);
    if (AnyLane<L>(~settled)) {
      for (int k = 0; k < L; ++k) {
        if (!settled[k]) out[i + k] = NormalQuantile(q[k]);
      }
    }
  }
  for (; i < n; ++i) out[i] = NormalQuantile(p[i]);
}

#if defined(KERNEL_LANES_TWO)
void NormalQuantilesTwo(const double* p, int n, double* out) { NormalQuantilesBody<2>(p, n, out); }
#endif
#if defined(KERNEL_LANES_FOUR)
KERNEL_FOUR_LANES void NormalQuantilesFour(const double* p, int n, double* out) {
  NormalQuantilesBody<4>(p, n, out);
}
#endif

}  // namespace

void NormalQuantiles(const double* p, int n, double* out, Lanes lanes) {
#if defined(KERNEL_LANES_FOUR)
  if (lanes == Lanes::kFour) return NormalQuantilesFour(p, n, out);
#endif
#if defined(KERNEL_LANES_TWO)
  if (lanes == Lanes::kTwo) return NormalQuantilesTwo(p, n, out);
#endif
  (void)lanes;
  for (int i = 0; i < n; ++i) out[i] = NormalQuantile(p[i]);
}

}  // namespace kernel
