// Kruskal's stress descent: moves a configuration of n points in m
// dimensions by steepest-descent steps of fixed size until its distances d
// agree with the distances delta of its own q-dimensional classical scaling.
// The agreement is Kruskal's stress (formula 1),
//   stress = sqrt( sum (delta - d)^2 / sum d^2 ),
// both sums over all n^2 ordered pairs. The targets delta are recomputed from
// the current configuration in every pass; the step of point i, coordinate k
// is 2 alpha / sum d^2 times
//   sum_j (1 - d_ij / delta_ij) (x_ik - x_jk)          (Euclidean), or
//   sum_j sign(x_ik - x_jk) (delta_ij - d_ij)           (city-block),
// over the j with delta_ij != 0, all points moved at once.
//
// Degenerate cases are settled without dividing 0 by 0: when all points
// coincide (sum d^2 = 0) the stress is 0 and the run ends converged without a
// step, and a previous stress of exactly 0 counts as converged.
//
// A pass forms D and its sums of squares, centres it, diagonalises B, forms
// the targets with the residual sum of squares and, while their rows are
// still in cache, the step. The faster loops change only which independent
// elements are formed together (two or four lanes, each lane with the scalar
// operations, no fused multiply-add) and when a serial sum takes its next
// term, never the order of its terms: the results are those of forming each
// quantity on its own, element by element in storage order.
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
// Four lanes in one AVX register where the processor has them.
#define PROXMAP_WIDE_LANES 1
#include <immintrin.h>
#endif

#include "internal.h"
#include "kernel/matrix.h"
#include "kernel/scratch.h"
#include "proxmap.h"

namespace proxmap {
namespace {

// True when no coordinate is NaN. Then every NaN the distances can hold
// arises from an operation on non-NaN operands (inf - inf), which gives the
// processor's one default NaN, and |a - b| and (a - b)^2 equal |b - a| and
// (b - a)^2 in every bit, NaN included: D is symmetric bit for bit.
bool NoNaN(const double* x, std::ptrdiff_t count) {
  bool clean = true;
  for (std::ptrdiff_t k = 0; k < count; ++k) clean = clean && !std::isnan(x[k]);
  return clean;
}

// Row i of DifferenceMatrix for coordinates without NaN, from its diagonal
// on: each distance for j > i is formed with the same operations as
// DifferenceMatrix and mirrored into column i; the diagonal is a distance of
// a point to itself as there. Row i is complete once rows 0 ... i - 1 are
// (they filled its first i elements by mirroring).
// The sums of squares of SymmetricDifferenceMatrix (parked and total) taken
// element by element in storage order, as a cursor that may advance only
// through complete rows.
struct SquareSums {
  const double* distances;
  double* parked;
  int n;
  std::ptrdiff_t cursor = 0;  // next element
  int row = 0, column = 0;    // its place
  double sum = 0.0, all = 0.0;

  void Take() {
    const double v = distances[cursor++];
    const double square = v * v;
    sum += square;
    all += square;  // storage order
    if (++column == n) {
      parked[row++] = sum / static_cast<double>(n);
      sum = 0.0;
      column = 0;
    }
  }
};

#if defined(PROXMAP_WIDE_LANES)
// The Euclidean distances of row i of SymmetricRow four points j at a time,
// in the lanes of one AVX register, from the coordinates stored coordinate by
// coordinate (coordinate k of point j at soa[k n + j]); the same operations
// on every lane as in DifferenceMatrix. When sums is not null, four of its
// elements are taken per four distances as far as complete rows allow.
// Returns the first j left over.
template <int M>
__attribute__((target("avx2"))) int EuclideanRowAvx2(const double* soa, double* distances,
                                                     int n, int i, SquareSums* sums) {
  const std::ptrdiff_t complete = static_cast<std::ptrdiff_t>(i) * n;  // rows 0 ... i - 1
  double* row = distances + complete;
  double* column = distances + i;
  __m256d a[M];
  for (int k = 0; k < M; ++k) a[k] = _mm256_set1_pd(soa[static_cast<std::ptrdiff_t>(k) * n + i]);
  // The sums' chains in registers while the row runs.
  const bool taking = sums != nullptr;
  SquareSums chain = taking ? *sums : SquareSums{distances, nullptr, n};
  int j = i + 1;
  for (; j + 4 <= n; j += 4) {
    __m256d sum = _mm256_setzero_pd();
#pragma GCC unroll 4
    for (int k = 0; k < M; ++k) {
      const __m256d e =
          _mm256_sub_pd(a[k], _mm256_loadu_pd(soa + static_cast<std::ptrdiff_t>(k) * n + j));
      sum = _mm256_add_pd(sum, _mm256_mul_pd(e, e));
    }
    sum = _mm256_sqrt_pd(sum);
    _mm256_storeu_pd(row + j, sum);
    const __m128d low = _mm256_castpd256_pd128(sum), high = _mm256_extractf128_pd(sum, 1);
    _mm_storel_pd(column + static_cast<std::ptrdiff_t>(j) * n, low);
    _mm_storeh_pd(column + static_cast<std::ptrdiff_t>(j + 1) * n, low);
    _mm_storel_pd(column + static_cast<std::ptrdiff_t>(j + 2) * n, high);
    _mm_storeh_pd(column + static_cast<std::ptrdiff_t>(j + 3) * n, high);
    if (taking && chain.cursor + 4 <= complete) {
      for (int u = 0; u < 4; ++u) chain.Take();
    }
  }
  if (taking) *sums = chain;
  return j;
}
#endif

#if defined(__SSE2__)
// Euclidean distances of point a to points j and j + 1, both lanes with the
// scalar operations of DifferenceMatrix (the square root is correctly rounded
// in both), for a dimension M fixed at compile time.
template <int M>
inline __m128d EuclideanPair(const double* a, const double* b0) {
  const double* b1 = b0 + M;
  __m128d sum = _mm_setzero_pd();
  for (int k = 0; k < M; ++k) {
    const __m128d e = _mm_sub_pd(_mm_set1_pd(a[k]), _mm_set_pd(b1[k], b0[k]));
    sum = _mm_add_pd(sum, _mm_mul_pd(e, e));
  }
  return _mm_sqrt_pd(sum);
}

// The Euclidean pairs of SymmetricRow for M fixed from point j on, four
// points at a time (two square roots in flight); returns the first j left
// over.
template <int M>
int EuclideanRowPairs(const double* points, double* distances, int n, int i, int j) {
  const double* a = points + static_cast<std::ptrdiff_t>(i) * M;
  double* row = distances + static_cast<std::ptrdiff_t>(i) * n;
  double* column = distances + i;
  for (; j + 4 <= n; j += 4) {
    const double* b = points + static_cast<std::ptrdiff_t>(j) * M;
    const __m128d d0 = EuclideanPair<M>(a, b), d1 = EuclideanPair<M>(a, b + 2 * M);
    _mm_storeu_pd(row + j, d0);
    _mm_storeu_pd(row + j + 2, d1);
    _mm_storel_pd(column + static_cast<std::ptrdiff_t>(j) * n, d0);
    _mm_storeh_pd(column + static_cast<std::ptrdiff_t>(j + 1) * n, d0);
    _mm_storel_pd(column + static_cast<std::ptrdiff_t>(j + 2) * n, d1);
    _mm_storeh_pd(column + static_cast<std::ptrdiff_t>(j + 3) * n, d1);
  }
  return j;
}
#endif

// With soa not null (the coordinates stored coordinate by coordinate, see
// EuclideanRowAvx2) and wide, Euclidean rows in 2 and 3 dimensions run four
// lanes.
void SymmetricRow(const double* points, double* distances, int m, int n, int metric, int i,
                  const double* soa = nullptr, bool wide = false) {
  const double* a = points + static_cast<std::ptrdiff_t>(i) * m;
  double* row = distances + static_cast<std::ptrdiff_t>(i) * n;
  row[i] = metric == 1 ? kernel::EuclideanDistance(a, a, m) : CityBlockDistance(a, a, m);
  int j = i + 1;
#if defined(PROXMAP_WIDE_LANES)
  if (wide && soa != nullptr && metric == 1 && m == 2) {
    j = EuclideanRowAvx2<2>(soa, distances, n, i, nullptr);
  }
  if (wide && soa != nullptr && metric == 1 && m == 3) {
    j = EuclideanRowAvx2<3>(soa, distances, n, i, nullptr);
  }
#else
  (void)soa, (void)wide;
#endif
#if defined(__SSE2__)
  if (metric == 1 && m == 2) j = EuclideanRowPairs<2>(points, distances, n, i, j);
  if (metric == 1 && m == 3) j = EuclideanRowPairs<3>(points, distances, n, i, j);
  // Two points j at a time, each lane with the scalar operations (the
  // square root is correctly rounded in both).
  if (metric == 1) {
    for (; j + 2 <= n; j += 2) {
      const double* b0 = points + static_cast<std::ptrdiff_t>(j) * m;
      const double* b1 = b0 + m;
      __m128d sum = _mm_setzero_pd();
      for (int k = 0; k < m; ++k) {
        const __m128d e = _mm_sub_pd(_mm_set1_pd(a[k]), _mm_set_pd(b1[k], b0[k]));
        sum = _mm_add_pd(sum, _mm_mul_pd(e, e));
      }
      sum = _mm_sqrt_pd(sum);
      _mm_storeu_pd(row + j, sum);
      _mm_storel_pd(distances + i + static_cast<std::ptrdiff_t>(j) * n, sum);
      _mm_storeh_pd(distances + i + static_cast<std::ptrdiff_t>(j + 1) * n, sum);
    }
  }
#endif
  for (; j < n; ++j) {
    const double* b = points + static_cast<std::ptrdiff_t>(j) * m;
    double sum = 0.0;
    if (metric == 1) {
      for (int k = 0; k < m; ++k) {
        const double e = a[k] - b[k];
        sum += e * e;
      }
      sum = std::sqrt(sum);
    } else {
      for (int k = 0; k < m; ++k) sum += std::fabs(a[k] - b[k]);
    }
    row[j] = sum;
    distances[i + static_cast<std::ptrdiff_t>(j) * n] = sum;
  }
}

// DifferenceMatrix for coordinates without NaN, row by row. The sums over
// rows are formed as each row is complete, while it is still in cache:
// - fit not null: the sum of (distances - fit)^2 over all n^2 elements in
//   storage order, to *residual;
// - parked not null: s_r / n, s_r the sum of squares of row r (t
//   increasing), to parked[r], and the sum of all n^2 squares in storage
//   order to *total.
void SymmetricDifferenceMatrix(const double* points, double* distances, int m, int n,
                               int metric, const double* fit = nullptr,
                               double* residual = nullptr, double* parked = nullptr,
                               double* total = nullptr) {
  const double dn = static_cast<double>(n);
  double r2 = 0.0, all = 0.0;
  for (int i = 0; i < n; ++i) {
    SymmetricRow(points, distances, m, n, metric, i);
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

#if defined(__SSE2__)
// SymmetricDifferenceMatrix with parked and total, Euclidean, for M fixed:
// the two sums are serial chains of n^2 additions, so they are interleaved
// with the distances of later rows (independent work that keeps the square
// roots busy), four elements per four distances as far as complete rows
// allow, and finished after the last row.
// With wide, the distances run four lanes from the coordinates stored
// coordinate by coordinate in soa (m n values, written here).
template <int M>
double EuclideanDistancesAndSquares(const double* points, double* distances, int n,
                                    double* parked, double* soa, bool wide) {
  SquareSums sums{distances, parked, n};
#if defined(PROXMAP_WIDE_LANES)
  if (wide) {
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < M; ++k) {
        const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(j) * M + k;
        soa[static_cast<std::ptrdiff_t>(k) * n + j] = points[from];
      }
    }
  }
#else
  (void)soa, (void)wide;
#endif
  for (int i = 0; i < n; ++i) {
    const std::ptrdiff_t complete = static_cast<std::ptrdiff_t>(i) * n;  // rows 0 ... i - 1
    const double* a = points + static_cast<std::ptrdiff_t>(i) * M;
    double* row = distances + complete;
    double* column = distances + i;
    row[i] = kernel::EuclideanDistance(a, a, M);
    int j = i + 1;
#if defined(PROXMAP_WIDE_LANES)
    if (wide) j = EuclideanRowAvx2<M>(soa, distances, n, i, &sums);
#endif
    for (; j + 4 <= n; j += 4) {
      const double* b = points + static_cast<std::ptrdiff_t>(j) * M;
      const __m128d d0 = EuclideanPair<M>(a, b), d1 = EuclideanPair<M>(a, b + 2 * M);
      _mm_storeu_pd(row + j, d0);
      _mm_storeu_pd(row + j + 2, d1);
      _mm_storel_pd(column + static_cast<std::ptrdiff_t>(j) * n, d0);
      _mm_storeh_pd(column + static_cast<std::ptrdiff_t>(j + 1) * n, d0);
      _mm_storel_pd(column + static_cast<std::ptrdiff_t>(j + 2) * n, d1);
      _mm_storeh_pd(column + static_cast<std::ptrdiff_t>(j + 3) * n, d1);
      if (sums.cursor + 4 <= complete) {
        for (int u = 0; u < 4; ++u) sums.Take();
      }
    }
    for (; j < n; ++j) {
      const double* bj = points + static_cast<std::ptrdiff_t>(j) * M;
      double sum = 0.0;
      for (int k = 0; k < M; ++k) {
        const double e = a[k] - bj[k];
        sum += e * e;
      }
      sum = std::sqrt(sum);
      row[j] = sum;
      column[static_cast<std::ptrdiff_t>(j) * n] = sum;
    }
  }
  while (sums.cursor < Square(n)) sums.Take();
  return sums.all;
}
#endif

#if defined(PROXMAP_WIDE_LANES)
// The columns of SymmetricScalarMatrix four elements at a time in one AVX
// register, the same operations on every lane; the greatest |element| and
// whether one is NaN are carried in top and unordered.
__attribute__((target("avx2"))) void CentreColumnsAvx2(const double* distances,
                                                       double* products, int n, double g,
                                                       double* largest, bool* nan) {
  const double* parked = products + static_cast<std::ptrdiff_t>(n - 1) * n;
  const __m256d half = _mm256_set1_pd(-0.5), gg = _mm256_set1_pd(g),
                sign = _mm256_set1_pd(-0.0);
  __m256d top = _mm256_setzero_pd(), unordered = _mm256_setzero_pd();
  double high = *largest;
  bool undefined = *nan;
  for (int c = 0; c < n; ++c) {
    const double sc = parked[c];
    const double* column = distances + static_cast<std::ptrdiff_t>(c) * n;
    double* out = products + static_cast<std::ptrdiff_t>(c) * n;
    const __m256d scc = _mm256_set1_pd(sc);
    int r = 0;
    for (; r + 4 <= n; r += 4) {
      const __m256d e = _mm256_loadu_pd(column + r);
      const __m256d inner =
          _mm256_sub_pd(_mm256_sub_pd(_mm256_mul_pd(e, e), scc), _mm256_loadu_pd(parked + r));
      const __m256d b = _mm256_mul_pd(half, _mm256_add_pd(inner, gg));
      _mm256_storeu_pd(out + r, b);
      const __m256d a = _mm256_andnot_pd(sign, b);
      unordered = _mm256_or_pd(unordered, _mm256_cmp_pd(a, a, _CMP_UNORD_Q));
      top = _mm256_max_pd(top, a);
    }
    for (; r < n; ++r) {
      const double e = column[r];
      const double b = -0.5 * ((e * e - sc - parked[r]) + g);
      out[r] = b;
      const double a = std::fabs(b);
      undefined = undefined || std::isnan(a);
      if (a > high) high = a;
    }
  }
  undefined = undefined || _mm256_movemask_pd(unordered) != 0;
  double lanes[4];
  _mm256_storeu_pd(lanes, top);
  for (double v : lanes) {
    if (v > high) high = v;
  }
  *largest = high;
  *nan = undefined;
}
#endif

// ScalarMatrix for a D that is symmetric bit for bit, from the quotients
// s_r / n parked in B's last column and the storage-order sum of all n^2
// squares (both from SymmetricDifferenceMatrix): the sum of squares of column
// r of D is that of row r, term for term in the same order, so each is formed
// once, along contiguous storage, and each quotient once per row and column
// instead of once per element (the same quotient). B's last column is written
// last: its element r is read just before it is overwritten. The greatest
// |element| of B is found on the way (NaN when an element is NaN), for the
// eigen-solver's scale. With wide, the columns run four lanes.
double SymmetricScalarMatrix(const double* distances, double* products, int n, double total,
                             bool wide) {
  const double dn = static_cast<double>(n);
  const double g = total / dn / dn;
  const double* parked = products + static_cast<std::ptrdiff_t>(n - 1) * n;
  double largest = 0.0;
  bool nan = false;
#if defined(PROXMAP_WIDE_LANES)
  if (wide) {
    CentreColumnsAvx2(distances, products, n, g, &largest, &nan);
    return nan ? std::nan("") : largest;
  }
#else
  (void)wide;
#endif
#if defined(__SSE2__)
  const __m128d half = _mm_set1_pd(-0.5), gg = _mm_set1_pd(g), sign = _mm_set1_pd(-0.0);
  __m128d top = _mm_setzero_pd(), unordered = _mm_setzero_pd();
#endif
  for (int c = 0; c < n; ++c) {
    const double sc = parked[c];
    const double* column = distances + static_cast<std::ptrdiff_t>(c) * n;
    double* out = products + static_cast<std::ptrdiff_t>(c) * n;
    int r = 0;
#if defined(__SSE2__)
    const __m128d scc = _mm_set1_pd(sc);
    for (; r + 2 <= n; r += 2) {
      const __m128d e = _mm_loadu_pd(column + r);
      const __m128d b = _mm_mul_pd(
          half, _mm_add_pd(_mm_sub_pd(_mm_sub_pd(_mm_mul_pd(e, e), scc), _mm_loadu_pd(parked + r)),
                           gg));
      _mm_storeu_pd(out + r, b);
      const __m128d a = _mm_andnot_pd(sign, b);
      unordered = _mm_or_pd(unordered, _mm_cmpunord_pd(a, a));
      top = _mm_max_pd(top, a);
    }
#endif
    for (; r < n; ++r) {
      const double e = column[r];
      const double b = -0.5 * ((e * e - sc - parked[r]) + g);
      out[r] = b;
      const double a = std::fabs(b);
      nan = nan || std::isnan(a);
      if (a > largest) largest = a;
    }
  }
#if defined(__SSE2__)
  nan = nan || _mm_movemask_pd(unordered) != 0;
  double lanes[2];
  _mm_storeu_pd(lanes, top);
  if (lanes[0] > largest) largest = lanes[0];
  if (lanes[1] > largest) largest = lanes[1];
#endif
  return nan ? std::nan("") : largest;
}

// Step of point i for a dimension M (1 to 4) fixed at compile time: all M
// sums in one pass over j, each with its terms in the order of j, in
// registers; the weight of pair (i, j) is formed once for the M coordinates
// (the same value each time).
template <int M, bool euclidean>
void FusedStep(const double* x, const double* di, const double* ti, int i, int n, double step,
               double sumSquares, double* next, double* weights) {
  const double* xi = x + static_cast<std::ptrdiff_t>(i) * M;
  if (euclidean) {
    // The weights 1 - d_ij / delta_ij of the row, two at a time; those with
    // delta_ij = 0 are formed too but never used.
    int j = 0;
#if defined(__SSE2__)
    const __m128d one = _mm_set1_pd(1.0);
    for (; j + 2 <= n; j += 2) {
      _mm_storeu_pd(weights + j,
                    _mm_sub_pd(one, _mm_div_pd(_mm_loadu_pd(di + j), _mm_loadu_pd(ti + j))));
    }
#endif
    for (; j < n; ++j) weights[j] = 1.0 - di[j] / ti[j];
  }
  const double x0 = xi[0], x1 = M > 1 ? xi[1] : 0.0, x2 = M > 2 ? xi[2] : 0.0,
               x3 = M > 3 ? xi[3] : 0.0;
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  for (int j = 0; j < n; ++j) {
    if (ti[j] == 0.0) continue;
    const double* xj = x + static_cast<std::ptrdiff_t>(j) * M;
    if (euclidean) {
      const double w = weights[j];
      s0 += w * (x0 - xj[0]);
      if (M > 1) s1 += w * (x1 - xj[1]);
      if (M > 2) s2 += w * (x2 - xj[2]);
      if (M > 3) s3 += w * (x3 - xj[3]);
    } else {
      const double w = ti[j] - di[j];
      s0 += kernel::Sign(x0 - xj[0]) * w;
      if (M > 1) s1 += kernel::Sign(x1 - xj[1]) * w;
      if (M > 2) s2 += kernel::Sign(x2 - xj[2]) * w;
      if (M > 3) s3 += kernel::Sign(x3 - xj[3]) * w;
    }
  }
  double* out = next + static_cast<std::ptrdiff_t>(i) * M;
  out[0] = x0 + 2.0 * step * s0 / sumSquares;
  if (M > 1) out[1] = x1 + 2.0 * step * s1 / sumSquares;
  if (M > 2) out[2] = x2 + 2.0 * step * s2 / sumSquares;
  if (M > 3) out[3] = x3 + 2.0 * step * s3 / sumSquares;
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

#if defined(__SSE2__)
// Euclidean step of points i and i + 1 together, for M = 2 or 3: lane 0
// carries the sums of point i, lane 1 those of point i + 1, each over j in
// order with the terms of FusedStep. A pair with delta = 0 contributes +0
// instead of being skipped, which leaves its lane's sum as it is (a running
// sum that starts at +0 is never -0).
template <int M>
void EuclideanStepPair(const double* x, const double* d, const double* delta, int i, int n,
                       double step, double sumSquares, double* next, double* weights) {
  const double* d0 = d + static_cast<std::ptrdiff_t>(i) * n;
  const double* d1 = d0 + n;
  const double* t0 = delta + static_cast<std::ptrdiff_t>(i) * n;
  const double* t1 = t0 + n;
  double* w0 = weights;
  double* w1 = weights + n;
  const __m128d one = _mm_set1_pd(1.0);
  int j = 0;
  for (; j + 2 <= n; j += 2) {
    _mm_storeu_pd(w0 + j, _mm_sub_pd(one, _mm_div_pd(_mm_loadu_pd(d0 + j), _mm_loadu_pd(t0 + j))));
    _mm_storeu_pd(w1 + j, _mm_sub_pd(one, _mm_div_pd(_mm_loadu_pd(d1 + j), _mm_loadu_pd(t1 + j))));
  }
  for (; j < n; ++j) {
    w0[j] = 1.0 - d0[j] / t0[j];
    w1[j] = 1.0 - d1[j] / t1[j];
  }
  const double* xa = x + static_cast<std::ptrdiff_t>(i) * M;
  const double* xb = xa + M;
  const __m128d zero = _mm_setzero_pd();
  const __m128d x0 = _mm_set_pd(xb[0], xa[0]);
  const __m128d x1 = _mm_set_pd(xb[1], xa[1]);
  const __m128d x2 = M > 2 ? _mm_set_pd(xb[2], xa[2]) : zero;
  __m128d s0 = zero, s1 = zero, s2 = zero;
  for (j = 0; j < n; ++j) {
    const double* xj = x + static_cast<std::ptrdiff_t>(j) * M;
    const __m128d t = _mm_set_pd(t1[j], t0[j]);
    const __m128d keep = _mm_cmpneq_pd(t, zero);  // delta != 0 (NaN included)
    const __m128d w = _mm_set_pd(w1[j], w0[j]);
    s0 = _mm_add_pd(s0, _mm_and_pd(keep, _mm_mul_pd(w, _mm_sub_pd(x0, _mm_set1_pd(xj[0])))));
    s1 = _mm_add_pd(s1, _mm_and_pd(keep, _mm_mul_pd(w, _mm_sub_pd(x1, _mm_set1_pd(xj[1])))));
    if (M > 2) {
      s2 = _mm_add_pd(s2, _mm_and_pd(keep, _mm_mul_pd(w, _mm_sub_pd(x2, _mm_set1_pd(xj[2])))));
    }
  }
  double sa[2], sb[2], sc[2];
  _mm_storeu_pd(sa, s0);
  _mm_storeu_pd(sb, s1);
  _mm_storeu_pd(sc, s2);
  double* outa = next + static_cast<std::ptrdiff_t>(i) * M;
  double* outb = outa + M;
  outa[0] = xa[0] + 2.0 * step * sa[0] / sumSquares;
  outa[1] = xa[1] + 2.0 * step * sb[0] / sumSquares;
  if (M > 2) outa[2] = xa[2] + 2.0 * step * sc[0] / sumSquares;
  outb[0] = xb[0] + 2.0 * step * sa[1] / sumSquares;
  outb[1] = xb[1] + 2.0 * step * sb[1] / sumSquares;
  if (M > 2) outb[2] = xb[2] + 2.0 * step * sc[1] / sumSquares;
}
#endif

// The new configuration after one simultaneous step, into next (m per point);
// weights is scratch for 2n values.
void DescentStep(const double* x, const double* d, const double* delta, int m, int n,
                 int metric, double step, double sumSquares, double* next, double* weights) {
  for (int i = 0; i < n; ++i) {
#if defined(__SSE2__)
    if (metric == 1 && (m == 2 || m == 3) && i + 1 < n) {
      if (m == 2) {
        EuclideanStepPair<2>(x, d, delta, i, n, step, sumSquares, next, weights);
      } else {
        EuclideanStepPair<3>(x, d, delta, i, n, step, sumSquares, next, weights);
      }
      ++i;
      continue;
    }
#endif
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
          sum += (1.0 - di[j] / ti[j]) * diff;
        } else {
          sum += kernel::Sign(diff) * (ti[j] - di[j]);
        }
      }
      next[static_cast<std::ptrdiff_t>(i) * m + k] = xi[k] + 2.0 * step * sum / sumSquares;
    }
  }
}

// The residual's next four terms, (t - d)^2 in storage order, added to r2
// (passed and returned by value, so that the serial chain stays in a
// register).
[[maybe_unused]] inline double AddFourResidualSquares(double r2, const double* t, const double* d) {
  for (int u = 0; u < 4; ++u) {
    const double r = t[u] - d[u];
    r2 += r * r;
  }
  return r2;
}

// Coordinate k of four consecutive points after the step, from the lanes'
// sums: x + 2·alpha·sum / S.
template <int M>
inline void StepFourPoints(const double* xi, const double* lanes, int k, double step,
                           double sumSquares, double* next) {
  for (int p = 0; p < 4; ++p) {
    next[p * M + k] = xi[p * M + k] + 2.0 * step * lanes[p] / sumSquares;
  }
}

#if defined(__SSE2__)
// Euclidean step of the four points i ... i + 3 (rows of D and of the
// targets complete, both symmetric bit for bit), with the residual sum of
// squares carried on over those four rows. Lanes: points i, i + 1 in the
// first vector of each pair, i + 2, i + 3 in the second; each lane's sums
// run over j in order with the terms of FusedStep (a pair with delta = 0
// contributes +0, as in EuclideanStepPair). By symmetry the four rows'
// elements in column j are row j's elements i ... i + 3, side by side. The
// residual's terms follow storage order through the four rows, which are
// contiguous: four of them per j, a serial chain that runs beside the step's
// independent work.
template <int M>
void EuclideanStepQuad(const double* x, const double* d, const double* delta, int i, int n,
                       double step, double sumSquares, double* next, double* residual) {
  const double* dBlock = d + static_cast<std::ptrdiff_t>(i) * n;
  const double* tBlock = delta + static_cast<std::ptrdiff_t>(i) * n;
  const double* xi = x + static_cast<std::ptrdiff_t>(i) * M;
  const __m128d one = _mm_set1_pd(1.0), zero = _mm_setzero_pd();
  __m128d xa[M], xb[M], sa[M], sb[M];
  for (int k = 0; k < M; ++k) {
    xa[k] = _mm_set_pd(xi[M + k], xi[k]);
    xb[k] = _mm_set_pd(xi[3 * M + k], xi[2 * M + k]);
    sa[k] = zero;
    sb[k] = zero;
  }
  double r2 = *residual;
  for (int j = 0; j < n; ++j) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(j) * n + i;
    const __m128d ta = _mm_loadu_pd(delta + at), tb = _mm_loadu_pd(delta + at + 2);
    const __m128d wa = _mm_sub_pd(one, _mm_div_pd(_mm_loadu_pd(d + at), ta));
    const __m128d wb = _mm_sub_pd(one, _mm_div_pd(_mm_loadu_pd(d + at + 2), tb));
    const __m128d keepa = _mm_cmpneq_pd(ta, zero), keepb = _mm_cmpneq_pd(tb, zero);
    const double* xj = x + static_cast<std::ptrdiff_t>(j) * M;
#pragma GCC unroll 4  // the sums stay in registers
    for (int k = 0; k < M; ++k) {
      const __m128d c = _mm_set1_pd(xj[k]);
      sa[k] = _mm_add_pd(sa[k], _mm_and_pd(keepa, _mm_mul_pd(wa, _mm_sub_pd(xa[k], c))));
      sb[k] = _mm_add_pd(sb[k], _mm_and_pd(keepb, _mm_mul_pd(wb, _mm_sub_pd(xb[k], c))));
    }
    r2 = AddFourResidualSquares(r2, tBlock + 4 * static_cast<std::ptrdiff_t>(j),
                                dBlock + 4 * static_cast<std::ptrdiff_t>(j));
  }
  *residual = r2;
  for (int k = 0; k < M; ++k) {
    double lanes[4];
    _mm_storeu_pd(lanes, sa[k]);
    _mm_storeu_pd(lanes + 2, sb[k]);
    StepFourPoints<M>(xi, lanes, k, step, sumSquares, next + static_cast<std::ptrdiff_t>(i) * M);
  }
}

#if defined(PROXMAP_WIDE_LANES)
// EuclideanStepQuad with the four points in the lanes of one AVX register:
// the same operations on every lane, the residual's chain as there.
template <int M>
__attribute__((target("avx2"))) void EuclideanStepQuadAvx2(const double* x, const double* d,
                                                           const double* delta, int i, int n,
                                                           double step, double sumSquares,
                                                           double* next, double* residual) {
  const double* dBlock = d + static_cast<std::ptrdiff_t>(i) * n;
  const double* tBlock = delta + static_cast<std::ptrdiff_t>(i) * n;
  const double* xi = x + static_cast<std::ptrdiff_t>(i) * M;
  const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
  __m256d xs[M], sums[M];
  for (int k = 0; k < M; ++k) {
    xs[k] = _mm256_set_pd(xi[3 * M + k], xi[2 * M + k], xi[M + k], xi[k]);
    sums[k] = zero;
  }
  double r2 = *residual;
  for (int j = 0; j < n; ++j) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(j) * n + i;
    const __m256d t = _mm256_loadu_pd(delta + at);
    const __m256d w = _mm256_sub_pd(one, _mm256_div_pd(_mm256_loadu_pd(d + at), t));
    const __m256d keep = _mm256_cmp_pd(t, zero, _CMP_NEQ_UQ);  // delta != 0 (NaN included)
    const double* xj = x + static_cast<std::ptrdiff_t>(j) * M;
#pragma GCC unroll 4  // the sums stay in registers
    for (int k = 0; k < M; ++k) {
      const __m256d c = _mm256_set1_pd(xj[k]);
      const __m256d term = _mm256_mul_pd(w, _mm256_sub_pd(xs[k], c));
      sums[k] = _mm256_add_pd(sums[k], _mm256_and_pd(keep, term));
    }
    r2 = AddFourResidualSquares(r2, tBlock + 4 * static_cast<std::ptrdiff_t>(j),
                                dBlock + 4 * static_cast<std::ptrdiff_t>(j));
  }
  *residual = r2;
  for (int k = 0; k < M; ++k) {
    double lanes[4];
    _mm256_storeu_pd(lanes, sums[k]);
    StepFourPoints<M>(xi, lanes, k, step, sumSquares, next + static_cast<std::ptrdiff_t>(i) * M);
  }
}

#endif

template <int M>
void TargetsAndStep(const double* target, const double* x, const double* d, double* delta,
                    int q, int n, double step, double sumSquares, double* next,
                    double* weights, double* residual, const double* soa, bool wide) {
  double r2 = 0.0;
  int i = 0;
#if !defined(PROXMAP_WIDE_LANES)
  (void)wide;
#endif
  for (; i + 4 <= n; i += 4) {
    for (int r = i; r < i + 4; ++r) SymmetricRow(target, delta, q, n, 1, r, soa, wide);
#if defined(PROXMAP_WIDE_LANES)
    if (wide) {
      EuclideanStepQuadAvx2<M>(x, d, delta, i, n, step, sumSquares, next, &r2);
      continue;
    }
#endif
    EuclideanStepQuad<M>(x, d, delta, i, n, step, sumSquares, next, &r2);
  }
  for (; i < n; ++i) {
    SymmetricRow(target, delta, q, n, 1, i, soa, wide);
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
#endif

// For coordinates and targets without NaN, Euclidean distances, m from 1 to
// 4 and a nonzero sum of squares: the target distances, the residual sum of
// squares in storage order and the step (into next, m per point) in one
// pass, four points at a time as their rows of targets are complete. The
// step is taken whether or not the descent then goes on; it only goes to
// next. Returns false, touching nothing, where it does not apply.
bool TargetsResidualAndStep(const double* target, const double* x, const double* d,
                            double* delta, int m, int q, int n, double step, double sumSquares,
                            double* next, double* weights, double* residual,
                            const double* soa, bool wide) {
#if defined(__SSE2__)
  switch (m) {
    case 1:
      TargetsAndStep<1>(target, x, d, delta, q, n, step, sumSquares, next, weights, residual,
                        soa, wide);
      return true;
    case 2:
      TargetsAndStep<2>(target, x, d, delta, q, n, step, sumSquares, next, weights, residual,
                        soa, wide);
      return true;
    case 3:
      TargetsAndStep<3>(target, x, d, delta, q, n, step, sumSquares, next, weights, residual,
                        soa, wide);
      return true;
    case 4:
      TargetsAndStep<4>(target, x, d, delta, q, n, step, sumSquares, next, weights, residual,
                        soa, wide);
      return true;
    default: return false;
  }
#else
  (void)target, (void)x, (void)d, (void)delta, (void)m, (void)q, (void)n, (void)step;
  (void)sumSquares, (void)next, (void)weights, (void)residual, (void)soa, (void)wide;
  return false;
#endif
}

// The rest of Torgerson's sort, and its principal coordinates in full: the
// eigenvalues' selection sort carried on from step `from` (the indices in
// order following), the eigenvector columns put into the sorted order and
// scaled while the eigenvalue is non-negative, as TorgersonInPlace leaves
// them. spare holds n^2 values.
void ArrangeCoordinates(double* vectors, double* lambda, int* order, int n, int from,
                        double* spare) {
  SelectDecreasing(lambda, order, n, from, n);
  bool scaled = true;
  for (int i = 0; i < n; ++i) {
    scaled = scaled && lambda[i] >= 0.0;
    const double* column = vectors + static_cast<std::ptrdiff_t>(order[i]) * n;
    double* out = spare + static_cast<std::ptrdiff_t>(i) * n;
    if (scaled) {
      const double root = std::sqrt(lambda[i]);
      for (int k = 0; k < n; ++k) out[k] = column[k] * root;
    } else {
      kernel::CopyVector(column, out, n);
    }
  }
  for (int i = 0; i < n; ++i) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) * n;
    kernel::CopyVector(spare + at, vectors + at, n);
  }
}

}  // namespace
}  // namespace proxmap

// Torgerson's sort and scaling are deferred: in every pass the eigenvalues
// are gathered into the output and only the first q steps of the selection
// sort are taken, on the values and on an index of the eigenvector columns,
// which give the q leading principal coordinates the targets are formed
// from. The pass that turns out to be the last has its sort finished and its
// columns arranged before the return, so the outputs are those of
// TorgersonInPlace; when a scaling fails, the previous pass's eigenvalues,
// which the output then keeps, have their sort finished.
namespace proxmap {

bool WideLanes() {
#if defined(PROXMAP_WIDE_LANES)
  // The runtime's processor description is filled in before any export can
  // run, so reading it needs no initialisation and no state of our own.
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

int StressDescent(double* points, int m, int n, int q, double* coordinates, double* eigenvalues,
                  int metric, int maxIterations, int* iterations, double* stress, double step,
                  double tolerance, bool wide) {
  kernel::Scratch<double> d(n, n);
  if (!d.ok()) return STATLIBS_NO_MEMORY;
  kernel::Scratch<double> products(n, n);
  if (!products.ok()) return STATLIBS_NO_MEMORY;
  kernel::Scratch<double> delta(n, n);
  if (!delta.ok()) return STATLIBS_NO_MEMORY;
  // Targets (q per point), the stepped configuration (m per point) and the
  // targets coordinate by coordinate (q per point), side by side when the step
  // is formed with the targets; the stepped configuration's room holds the
  // points coordinate by coordinate while their distances are formed.
  const long long rows =
      m > 0 && q > 0 ? static_cast<long long>(m) + 2LL * q : (m > q ? m : q);
  kernel::Scratch<double> buffer(rows, n);
  if (!buffer.ok()) return STATLIBS_NO_MEMORY;
  kernel::Scratch<int> order(n);
  if (!order.ok()) return STATLIBS_NO_MEMORY;

  const std::ptrdiff_t nn = Square(n);
  const int lead = q < 0 ? 0 : (q < n ? q : n);  // sort steps taken in every pass
  bool pending = false;  // a pass's sort and arrangement are still to finish
  auto finish = [&] {
    if (pending) {
      ArrangeCoordinates(coordinates, eigenvalues, order.get(), n, lead, products.get());
    }
  };
  *iterations = 0;
  while (*iterations < maxIterations) {
    const int t = *iterations;
    // Coordinates without NaN give a D symmetric bit for bit, whose
    // distances and centring are then formed in half the work; the sum of
    // squares of D comes with the distances, in the same storage order.
    const bool clean = NoNaN(points, static_cast<std::ptrdiff_t>(n) * m);
    double sumSquares = 0.0;
    int shift = 0;
    double* next = q > 0 ? buffer.get() + static_cast<std::ptrdiff_t>(q) * n : buffer.get();
    if (clean) {
      double* parked = products.get() + (nn - n);
#if defined(__SSE2__)
      if (metric == 1 && m == 2) {
        sumSquares = EuclideanDistancesAndSquares<2>(points, d.get(), n, parked, next, wide);
      } else if (metric == 1 && m == 3) {
        sumSquares = EuclideanDistancesAndSquares<3>(points, d.get(), n, parked, next, wide);
      } else
#endif
      {
        SymmetricDifferenceMatrix(points, d.get(), m, n, metric, nullptr, nullptr, parked,
                                  &sumSquares);
      }
      shift = UnitScaleShiftOf(SymmetricScalarMatrix(d.get(), products.get(), n, sumSquares, wide));
    } else {
      DifferenceMatrix(points, d.get(), m, n, metric);
      ScalarMatrix(d.get(), products.get(), n);
      for (std::ptrdiff_t k = 0; k < nn; ++k) sumSquares += d[k] * d[k];
      shift = UnitScaleShift(products.get(), nn);
    }
    const int status = TorgersonEigen(products.get(), n, shift, coordinates, eigenvalues);
    if (status != STATLIBS_OK) {
      if (pending) SelectDecreasing(eigenvalues, nullptr, n, lead, n);
      return status;
    }
    for (int k = 0; k < n; ++k) order[k] = k;
    SelectDecreasing(eigenvalues, order.get(), n, 0, lead);
    pending = true;

    // Target configuration: the first q principal coordinates, point by point
    // (column e scaled while the eigenvalues up to e are non-negative).
    // n points span at most n dimensions: for q > n the coordinates beyond
    // the n columns are 0, which leaves every target distance as it is.
    double* target = buffer.get();
    bool scaled = true;
    for (int e = 0; e < q; ++e) {
      if (e >= n) {
        for (int i = 0; i < n; ++i) target[static_cast<std::ptrdiff_t>(i) * q + e] = 0.0;
        continue;
      }
      scaled = scaled && eigenvalues[e] >= 0.0;
      const double root = scaled ? std::sqrt(eigenvalues[e]) : 0.0;
      const double* column = coordinates + static_cast<std::ptrdiff_t>(order[e]) * n;
      for (int i = 0; i < n; ++i) {
        target[static_cast<std::ptrdiff_t>(i) * q + e] = scaled ? column[i] * root : column[i];
      }
    }
    // The residual sum of squares, in storage order, is formed with the
    // target distances when they come by rows, and the step with them where
    // it can be.
    double residual = 0.0;
    const bool fused = NoNaN(target, static_cast<std::ptrdiff_t>(n) * q);
    const bool joint = fused && clean && metric == 1 && q > 0 && m >= 1 && m <= 4 &&
                       sumSquares != 0.0;
    double* soa = joint ? next + static_cast<std::ptrdiff_t>(m) * n : nullptr;
    if (joint && wide) {
      for (int i = 0; i < n; ++i) {
        for (int e = 0; e < q; ++e) {
          const std::ptrdiff_t from = static_cast<std::ptrdiff_t>(i) * q + e;
          soa[static_cast<std::ptrdiff_t>(e) * n + i] = target[from];
        }
      }
    }
    const bool stepped = joint && TargetsResidualAndStep(target, points, d.get(), delta.get(), m,
                                                         q, n, step, sumSquares, next,
                                                         products.get(), &residual, soa, wide);
    if (stepped) {
      // the targets, the residual and the step came in one pass
    } else if (fused) {
      SymmetricDifferenceMatrix(target, delta.get(), q, n, metric, d.get(), &residual);
    } else {
      DifferenceMatrix(target, delta.get(), q, n, metric);
    }
    if (sumSquares == 0.0) {
      stress[t] = 0.0;  // all points coincide: nothing to fit, nothing to move
      finish();
      return STATLIBS_OK;
    }
    for (std::ptrdiff_t k = 0; !fused && k < nn; ++k) {
      const double r = delta[k] - d[k];
      residual += r * r;
    }
    stress[t] = std::sqrt(residual / sumSquares);

    if (t > 0) {
      const double previous = stress[t - 1];
      if (stress[t] > previous || previous == 0.0 ||
          std::fabs(1.0 - stress[t] / previous) < tolerance) {
        finish();
        return stress[t] > previous ? STATLIBS_FIT_WORSE : STATLIBS_OK;
      }
    }

    // B's storage, overwritten by the eigen-solver, holds the step's weights.
    if (!stepped) {
      DescentStep(points, d.get(), delta.get(), m, n, metric, step, sumSquares, next,
                  products.get());
    }
    for (int i = 0; i < n; ++i) {
      const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) * m;
      kernel::CopyVector(next + at, points + at, m);
    }
    ++*iterations;
  }
  finish();
  return STATLIBS_ITERATION_LIMIT;
}

}  // namespace proxmap

extern "C" STATLIBS_API int STATLIBS_CALL Kruskal(double* points, int m, int n, int q,
                                                  double* coordinates, double* eigenvalues,
                                                  int metric, int maxIterations, int* iterations,
                                                  double* stress, double step,
                                                  double tolerance) {
  return proxmap::StressDescent(points, m, n, q, coordinates, eigenvalues, metric, maxIterations,
                                iterations, stress, step, tolerance, proxmap::WideLanes());
}
