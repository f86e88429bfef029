// The stress descent's element-wise work over lanes. Each kernel below is
// written once over the lane width L and instantiated for every width the
// build has (the four-lane ones under the AVX2 target); each lane gets the
// scalar code's operations in the scalar code's order (stress_terms.h), and
// the lanes change only which independent elements are formed together and
// when a serial sum takes its next term, never the order of its terms.
#include "stress_lanes.h"

#include <cmath>
#include <cstddef>

#include "internal.h"
#include "kernel/lane_vectors.h"
#include "kernel/matrix.h"
#include "stress_terms.h"

namespace proxmap {
namespace {

using kernel::Lanes;
using kernel::Vec;

// ---- Distances -------------------------------------------------------------

// Euclidean distances of row i of a symmetric D from point j on, L points at
// a time, each mirrored into column i; returns the first j left over.
// Coordinate k of point j is at coords[k n + j] (kByCoordinate) or at
// coords[j m + k]; M is the dimension when fixed at compile time (0: m).
// When sums is not null, L of its elements are taken per L distances as far
// as complete rows (0 ... i - 1) allow.
template <int L, int M, bool kByCoordinate>
KERNEL_INLINE int EuclideanRowLanes(const double* coords, int m, int n, double* distances, int i,
                                    int j, SquareSums* sums) {
  const int dims = M > 0 ? M : m;
  const std::ptrdiff_t complete = static_cast<std::ptrdiff_t>(i) * n;
  double* row = distances + complete;
  double* column = distances + i;
  auto at = [&](int point, int k) {
    return kByCoordinate ? coords + static_cast<std::ptrdiff_t>(k) * n + point
                         : coords + static_cast<std::ptrdiff_t>(point) * m + k;
  };
  // The sums' chains in registers while the row runs.
  const bool taking = sums != nullptr;
  SquareSums chain = taking ? *sums : SquareSums{distances, nullptr, n};
  const Vec<L> zero = kernel::Splat<L>(0.0);
  for (; j + L <= n; j += L) {
    Vec<L> sum = zero;
#pragma GCC unroll 4
    for (int k = 0; k < dims; ++k) {
      const Vec<L> b = kByCoordinate ? kernel::Load<L>(at(j, k)) : kernel::Gather<L>(at(j, k), m);
      sum = AddSquaredDifference(sum, kernel::Splat<L>(*at(i, k)), b);
    }
    sum = kernel::SquareRoot(sum);
    kernel::Store<L>(sum, row + j);
    kernel::Scatter<L>(sum, column + static_cast<std::ptrdiff_t>(j) * n, n);
    if (taking && chain.cursor + L <= complete) {
      for (int u = 0; u < L; ++u) chain.Take();
    }
  }
  if (taking) *sums = chain;
  return j;
}

// The scalar distance of points a and b, and the rest of a row one by one.
double Distance(const double* a, const double* b, int m, int metric) {
  return metric == 1 ? kernel::EuclideanDistance(a, b, m) : CityBlockDistance(a, b, m);
}
void RowTail(const double* points, double* distances, int m, int n, int metric, int i, int j) {
  const double* a = points + static_cast<std::ptrdiff_t>(i) * m;
  double* row = distances + static_cast<std::ptrdiff_t>(i) * n;
  for (; j < n; ++j) {
    // The operations of kernel::EuclideanDistance and CityBlockDistance,
    // in line.
    const double* b = points + static_cast<std::ptrdiff_t>(j) * m;
    double d = 0.0;
    if (metric == 1) {
      for (int k = 0; k < m; ++k) d = AddSquaredDifference(d, a[k], b[k]);
      d = std::sqrt(d);
    } else {
      for (int k = 0; k < m; ++k) d += std::fabs(a[k] - b[k]);
    }
    row[j] = d;
    distances[i + static_cast<std::ptrdiff_t>(j) * n] = d;
  }
}

// Row i of a symmetric D from its diagonal on: each distance for j > i is
// formed as DifferenceMatrix forms it and mirrored into column i. Row i is
// complete once rows 0 ... i - 1 are (they filled its first i elements).
// Euclidean rows run two lanes from the points as stored, or L lanes from
// the coordinates stored coordinate by coordinate (soa, m 2 or 3).
template <int L>
KERNEL_INLINE void SymmetricRowLanes(const double* points, double* distances, int m, int n,
                                     int metric, int i, const double* soa) {
  distances[static_cast<std::ptrdiff_t>(i) * n + i] =
      Distance(points + static_cast<std::ptrdiff_t>(i) * m,
               points + static_cast<std::ptrdiff_t>(i) * m, m, metric);
  int j = i + 1;
  if constexpr (L > 1) {
    if (metric == 1 && soa != nullptr && m == 2) {
      j = EuclideanRowLanes<L, 2, true>(soa, m, n, distances, i, j, nullptr);
    } else if (metric == 1 && soa != nullptr && m == 3) {
      j = EuclideanRowLanes<L, 3, true>(soa, m, n, distances, i, j, nullptr);
    }
    if (metric == 1 && m == 2) {
      j = EuclideanRowLanes<2, 2, false>(points, m, n, distances, i, j, nullptr);
    } else if (metric == 1 && m == 3) {
      j = EuclideanRowLanes<2, 3, false>(points, m, n, distances, i, j, nullptr);
    } else if (metric == 1) {
      j = EuclideanRowLanes<2, 0, false>(points, m, n, distances, i, j, nullptr);
    }
  }
  RowTail(points, distances, m, n, metric, i, j);
}

// D with its sums of squares for m = M fixed (2 or 3), Euclidean, L lanes:
// the two sums are serial chains of n^2 additions, so they are interleaved
// with the distances of later rows (independent work that keeps the square
// roots busy), L elements per L distances as far as complete rows allow,
// and finished after the last row. The points go coordinate by coordinate
// into soa (m n values) first.
template <int L, int M>
KERNEL_INLINE double DistancesAndSquaresLanes(const double* points, double* distances, int n,
                                              double* parked, double* soa) {
  SquareSums sums{distances, parked, n};
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k < M; ++k) {
      soa[static_cast<std::ptrdiff_t>(k) * n + j] = points[static_cast<std::ptrdiff_t>(j) * M + k];
    }
  }
  for (int i = 0; i < n; ++i) {
    const double* a = points + static_cast<std::ptrdiff_t>(i) * M;
    distances[static_cast<std::ptrdiff_t>(i) * n + i] = kernel::EuclideanDistance(a, a, M);
    const int j = EuclideanRowLanes<L, M, true>(soa, M, n, distances, i, i + 1, &sums);
    RowTail(points, distances, M, n, 1, i, j);
  }
  while (sums.cursor < Square(n)) sums.Take();
  return sums.all;
}

template <int L>
KERNEL_INLINE double DistancesAndSquaresOver(const double* points, double* distances, int m,
                                             int n, double* parked, double* soa) {
  return m == 2 ? DistancesAndSquaresLanes<L, 2>(points, distances, n, parked, soa)
                : DistancesAndSquaresLanes<L, 3>(points, distances, n, parked, soa);
}

// ---- Double centring -------------------------------------------------------

// The columns of B, L elements at a time, then one by one; the greatest
// |element| and whether one is NaN are carried in *largest and *nan.
template <int L>
KERNEL_INLINE void CentreColumnsLanes(const double* distances, double* products, int n,
                                      double g, double* largest, bool* nan) {
  const double* parked = products + static_cast<std::ptrdiff_t>(n - 1) * n;
  const Vec<L> grand = kernel::Splat<L>(g);
  Vec<L> top = kernel::Splat<L>(0.0);
  kernel::Mask<L> unordered = top != top;
  double high = *largest;
  bool undefined = *nan;
  for (int c = 0; c < n; ++c) {
    const double sc = parked[c];
    const double* column = distances + static_cast<std::ptrdiff_t>(c) * n;
    double* out = products + static_cast<std::ptrdiff_t>(c) * n;
    int r = 0;
    if constexpr (L > 1) {
      const Vec<L> columnQuotient = kernel::Splat<L>(sc);
      for (; r + L <= n; r += L) {
        const Vec<L> b = CentredProduct(kernel::Load<L>(column + r), columnQuotient,
                                        kernel::Load<L>(parked + r), grand);
        kernel::Store<L>(b, out + r);
        const Vec<L> a = kernel::Magnitude<L>(b);
        unordered |= a != a;
        top = kernel::Max<L>(top, a);
      }
    }
    for (; r < n; ++r) {
      const double b = CentredProduct(column[r], sc, parked[r], g);
      out[r] = b;
      const double a = std::fabs(b);
      undefined = undefined || std::isnan(a);
      if (a > high) high = a;
    }
  }
  if constexpr (L > 1) {
    undefined = undefined || kernel::AnyLane<L>(unordered);
    for (int k = 0; k < L; ++k) {
      if (top[k] > high) high = top[k];
    }
  }
  *largest = high;
  *nan = undefined;
}

template <int L>
KERNEL_INLINE double CentredProductsOver(const double* distances, double* products, int n,
                                         double total) {
  const double dn = static_cast<double>(n);
  const double g = total / dn / dn;
  double largest = 0.0;
  bool nan = false;
  CentreColumnsLanes<L>(distances, products, n, g, &largest, &nan);
  return nan ? std::nan("") : largest;
}

// ---- The step --------------------------------------------------------------

// Coordinate k of four consecutive points after the step, from the lanes'
// sums.
template <int M>
KERNEL_INLINE void StepFourPoints(const double* xi, const double* sums, int k, double step,
                                  double sumSquares, double* next) {
  for (int p = 0; p < 4; ++p) {
    next[p * M + k] = SteppedCoordinate(xi[p * M + k], step, sums[p], sumSquares);
  }
}

// Step of point i for a dimension M (1 to 4) fixed at compile time: all M
// sums in one pass over j, each with its terms in the order of j, in
// registers; the weight of pair (i, j) is formed once for the M coordinates
// (the same value each time). Pairs with delta_ij = 0 are skipped.
template <int M, bool euclidean>
void FusedStep(const double* x, const double* di, const double* ti, int i, int n, double step,
               double sumSquares, double* next, double* weights) {
  const double* xi = x + static_cast<std::ptrdiff_t>(i) * M;
  if (euclidean) {
    for (int j = 0; j < n; ++j) weights[j] = StepWeight(di[j], ti[j]);
  }
  double xs[M], s[M];
  for (int k = 0; k < M; ++k) {
    xs[k] = xi[k];
    s[k] = 0.0;
  }
  for (int j = 0; j < n; ++j) {
    if (ti[j] == 0.0) continue;
    const double* xj = x + static_cast<std::ptrdiff_t>(j) * M;
    if (euclidean) {
      const double w = weights[j];
      for (int k = 0; k < M; ++k) s[k] += w * (xs[k] - xj[k]);
    } else {
      const double w = ti[j] - di[j];
      for (int k = 0; k < M; ++k) s[k] += kernel::Sign(xs[k] - xj[k]) * w;
    }
  }
  double* out = next + static_cast<std::ptrdiff_t>(i) * M;
  for (int k = 0; k < M; ++k) out[k] = SteppedCoordinate(xs[k], step, s[k], sumSquares);
}

// Euclidean step of the four points i ... i + 3 (rows of D and of the
// targets complete, both symmetric bit for bit), with the residual sum of
// squares carried on over those four rows. The points sit in 4 / L vectors
// of L lanes; each lane's sums run over j in order with the terms of
// FusedStep (a pair with delta = 0 contributes +0 instead of being skipped,
// which leaves a running sum that starts at +0 as it is). By symmetry the
// four rows' elements in column j are row j's elements i ... i + 3, side by
// side. The residual's terms follow storage order through the four rows,
// which are contiguous: four of them per j, a serial chain that runs beside
// the step's independent work.
template <int L, int M>
KERNEL_INLINE void StepFourPointsLanes(const double* x, const double* d, const double* delta,
                                       int i, int n, double step, double sumSquares,
                                       double* next, double* residual) {
  constexpr int V = 4 / L;
  const double* dBlock = d + static_cast<std::ptrdiff_t>(i) * n;
  const double* tBlock = delta + static_cast<std::ptrdiff_t>(i) * n;
  const double* xi = x + static_cast<std::ptrdiff_t>(i) * M;
  const Vec<L> zero = kernel::Splat<L>(0.0);
  Vec<L> xs[V][M], sums[V][M];
  for (int v = 0; v < V; ++v) {
    for (int k = 0; k < M; ++k) {
      xs[v][k] = kernel::Gather<L>(xi + v * L * M + k, M);
      sums[v][k] = zero;
    }
  }
  double r2 = *residual;
  for (int j = 0; j < n; ++j) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(j) * n + i;
    const double* xj = x + static_cast<std::ptrdiff_t>(j) * M;
    for (int v = 0; v < V; ++v) {
      const Vec<L> t = kernel::Load<L>(delta + at + v * L);
      const Vec<L> w = StepWeight(kernel::Load<L>(d + at + v * L), t);
      const kernel::Mask<L> keep = t != zero;  // delta != 0 (NaN included)
#pragma GCC unroll 4  // the sums stay in registers
      for (int k = 0; k < M; ++k) {
        sums[v][k] += kernel::Keep<L>(keep, w * (xs[v][k] - kernel::Splat<L>(xj[k])));
      }
    }
    r2 = AddFourResidualSquares(r2, tBlock + 4 * static_cast<std::ptrdiff_t>(j),
                                dBlock + 4 * static_cast<std::ptrdiff_t>(j));
  }
  *residual = r2;
  for (int k = 0; k < M; ++k) {
    double lanes[4];
    for (int v = 0; v < V; ++v) kernel::Store<L>(sums[v][k], lanes + v * L);
    StepFourPoints<M>(xi, lanes, k, step, sumSquares, next + static_cast<std::ptrdiff_t>(i) * M);
  }
}

// The targets' rows, the residual and the step four points at a time, as
// their rows of targets are complete; the last rows one by one.
template <int L, int M>
KERNEL_INLINE void TargetsAndStepLanes(const double* target, const double* x, const double* d,
                                       double* delta, int q, int n, double step,
                                       double sumSquares, double* next, double* weights,
                                       double* residual, const double* soa) {
  double r2 = 0.0;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    for (int r = i; r < i + 4; ++r) SymmetricRowLanes<L>(target, delta, q, n, 1, r, soa);
    StepFourPointsLanes<L, M>(x, d, delta, i, n, step, sumSquares, next, &r2);
  }
  for (; i < n; ++i) {
    SymmetricRowLanes<L>(target, delta, q, n, 1, i, soa);
    const double* di = d + static_cast<std::ptrdiff_t>(i) * n;
    const double* ti = delta + static_cast<std::ptrdiff_t>(i) * n;
    for (int t = 0; t < n; ++t) {
      const double r = ti[t] - di[t];
      r2 += r * r;
    }
    FusedStep<M, true>(x, di, ti, i, n, step, sumSquares, next, weights);
  }
  *residual = r2;
}

template <int L>
KERNEL_INLINE void TargetsAndStepOver(const double* target, const double* x, const double* d,
                                      double* delta, int m, int q, int n, double step,
                                      double sumSquares, double* next, double* weights,
                                      double* residual, const double* soa) {
  switch (m) {
    case 1:
      return TargetsAndStepLanes<L, 1>(target, x, d, delta, q, n, step, sumSquares, next,
                                       weights, residual, soa);
    case 2:
      return TargetsAndStepLanes<L, 2>(target, x, d, delta, q, n, step, sumSquares, next,
                                       weights, residual, soa);
    case 3:
      return TargetsAndStepLanes<L, 3>(target, x, d, delta, q, n, step, sumSquares, next,
                                       weights, residual, soa);
    default:
      return TargetsAndStepLanes<L, 4>(target, x, d, delta, q, n, step, sumSquares, next,
                                       weights, residual, soa);
  }
}

// ---- The widths ------------------------------------------------------------

struct PassKernels {
  void (*row)(const double* points, double* distances, int m, int n, int metric, int i,
              const double* soa);
  double (*distancesAndSquares)(const double* points, double* distances, int m, int n,
                                double* parked, double* soa);
  double (*centre)(const double* distances, double* products, int n, double total);
  void (*targetsAndStep)(const double* target, const double* x, const double* d, double* delta,
                         int m, int q, int n, double step, double sumSquares, double* next,
                         double* weights, double* residual, const double* soa);
};

// Each width's instantiations, under the target attribute ATTRIBUTE.
#define PROXMAP_WIDTH(L, ATTRIBUTE)                                                            \
  ATTRIBUTE void Row##L(const double* points, double* distances, int m, int n, int metric,    \
                        int i, const double* soa) {                                            \
    SymmetricRowLanes<L>(points, distances, m, n, metric, i, soa);                             \
  }                                                                                            \
  ATTRIBUTE double DistancesAndSquares##L(const double* points, double* distances, int m,      \
                                          int n, double* parked, double* soa) {                \
    return DistancesAndSquaresOver<L>(points, distances, m, n, parked, soa);                   \
  }                                                                                            \
  ATTRIBUTE double Centre##L(const double* distances, double* products, int n, double total) { \
    return CentredProductsOver<L>(distances, products, n, total);                              \
  }                                                                                            \
  ATTRIBUTE void TargetsAndStep##L(const double* target, const double* x, const double* d,     \
                                   double* delta, int m, int q, int n, double step,            \
                                   double sumSquares, double* next, double* weights,           \
                                   double* residual, const double* soa) {                      \
    TargetsAndStepOver<L>(target, x, d, delta, m, q, n, step, sumSquares, next, weights,       \
                          residual, soa);                                                      \
  }                                                                                            \
  const PassKernels kKernels##L = {Row##L, DistancesAndSquares##L, Centre##L, TargetsAndStep##L};

// Width one: the scalar rows and centring; the distances with their sums
// and the joint step exist only over lanes.
void Row1(const double* points, double* distances, int m, int n, int metric, int i,
          const double* soa) {
  SymmetricRowLanes<1>(points, distances, m, n, metric, i, soa);
}
double Centre1(const double* distances, double* products, int n, double total) {
  return CentredProductsOver<1>(distances, products, n, total);
}
const PassKernels kKernels1 = {Row1, nullptr, Centre1, nullptr};

#if defined(KERNEL_LANES_TWO)
PROXMAP_WIDTH(2, )
#endif
#if defined(KERNEL_LANES_FOUR)
PROXMAP_WIDTH(4, KERNEL_FOUR_LANES)
#endif

const PassKernels& KernelsOf(Lanes lanes) {
#if defined(KERNEL_LANES_FOUR)
  if (lanes == Lanes::kFour) return kKernels4;
#endif
#if defined(KERNEL_LANES_TWO)
  if (lanes == Lanes::kTwo) return kKernels2;
#endif
  (void)lanes;
  return kKernels1;
}

// D row by row with the sums over each complete row, while it is still in
// cache: with fit, the sum of (distances - fit)^2 in storage order; with
// parked, s_r / n to parked[r] and the sum of all squares in storage order.
void SymmetricDifferenceMatrix(const double* points, double* distances, int m, int n,
                               int metric, const double* fit, double* residual, double* parked,
                               double* total, Lanes lanes) {
  const PassKernels& kernels = KernelsOf(lanes);
  const double dn = static_cast<double>(n);
  double r2 = 0.0, all = 0.0;
  for (int i = 0; i < n; ++i) {
    kernels.row(points, distances, m, n, metric, i, nullptr);
    const double* row = distances + static_cast<std::ptrdiff_t>(i) * n;
    if (fit != nullptr) {
      const double* f = fit + static_cast<std::ptrdiff_t>(i) * n;
      for (int t = 0; t < n; ++t) {
        const double e = row[t] - f[t];
        r2 += e * e;
      }
    }
    if (parked != nullptr) {
      double sum = 0.0;
      for (int t = 0; t < n; ++t) {
        const double square = row[t] * row[t];
        sum += square;
        all += square;  // storage order
      }
      parked[i] = sum / dn;
    }
  }
  if (residual != nullptr) *residual = r2;
  if (total != nullptr) *total = all;
}

template <int M>
void FusedStep(const double* x, const double* di, const double* ti, int i, int n, int metric,
               double step, double sumSquares, double* next, double* weights) {
  if (metric == 1) {
    FusedStep<M, true>(x, di, ti, i, n, step, sumSquares, next, weights);
  } else {
    FusedStep<M, false>(x, di, ti, i, n, step, sumSquares, next, weights);
  }
}

}  // namespace

double SymmetricDistancesAndSquares(const double* points, double* distances, int m, int n,
                                    int metric, double* parked, double* soa, Lanes lanes) {
  if (lanes != Lanes::kOne && metric == 1 && (m == 2 || m == 3)) {
    return KernelsOf(lanes).distancesAndSquares(points, distances, m, n, parked, soa);
  }
  double total = 0.0;
  SymmetricDifferenceMatrix(points, distances, m, n, metric, nullptr, nullptr, parked, &total,
                            lanes);
  return total;
}

void SymmetricDistancesAndResidual(const double* points, double* distances, int m, int n,
                                   int metric, const double* fit, double* residual,
                                   Lanes lanes) {
  SymmetricDifferenceMatrix(points, distances, m, n, metric, fit, residual, nullptr, nullptr,
                            lanes);
}

double SymmetricCentredProducts(const double* distances, double* products, int n, double total,
                                Lanes lanes) {
  return KernelsOf(lanes).centre(distances, products, n, total);
}

bool TargetsResidualAndStep(const double* target, const double* x, const double* d,
                            double* delta, int m, int q, int n, double step, double sumSquares,
                            double* next, double* weights, double* residual, const double* soa,
                            Lanes lanes) {
  if (lanes == Lanes::kOne || m < 1 || m > 4) return false;
  KernelsOf(lanes).targetsAndStep(target, x, d, delta, m, q, n, step, sumSquares, next, weights,
                                  residual, soa);
  return true;
}

void DescentStep(const double* x, const double* d, const double* delta, int m, int n,
                 int metric, double step, double sumSquares, double* next, double* weights) {
  for (int i = 0; i < n; ++i) {
    const double* xi = x + static_cast<std::ptrdiff_t>(i) * m;
    const double* di = d + static_cast<std::ptrdiff_t>(i) * n;
    const double* ti = delta + static_cast<std::ptrdiff_t>(i) * n;
    switch (m) {
      case 1: FusedStep<1>(x, di, ti, i, n, metric, step, sumSquares, next, weights); continue;
      case 2: FusedStep<2>(x, di, ti, i, n, metric, step, sumSquares, next, weights); continue;
      case 3: FusedStep<3>(x, di, ti, i, n, metric, step, sumSquares, next, weights); continue;
      case 4: FusedStep<4>(x, di, ti, i, n, metric, step, sumSquares, next, weights); continue;
      default: break;
    }
    for (int k = 0; k < m; ++k) {
      double sum = 0.0;
      for (int j = 0; j < n; ++j) {
        if (ti[j] == 0.0) continue;
        const double diff = xi[k] - x[static_cast<std::ptrdiff_t>(j) * m + k];
        if (metric == 1) {
          sum += StepWeight(di[j], ti[j]) * diff;
        } else {
          sum += kernel::Sign(diff) * (ti[j] - di[j]);
        }
      }
      next[static_cast<std::ptrdiff_t>(i) * m + k] =
          SteppedCoordinate(xi[k], step, sum, sumSquares);
    }
  }
}

}  // namespace proxmap
