// Symmetric eigenproblems by the classical Jacobi method.
//
// SymmetricEigen applies one plane rotation at a time, always on the
// off-diagonal element of largest magnitude, until the off-diagonal norm is no
// longer above the caller's tolerance. Each rotation S = Jᵀ·A·J changes only
// rows and columns p and q of the matrix and columns p and q of the
// eigenvector matrix, so only those are recomputed, element by element with
// the same arithmetic as the full update (the full products add exact zeros,
// which change no value). The pivot search and the convergence test, O(n²) if
// done from scratch, are kept up to date incrementally (see PivotSearch and
// OffDiagonalMonitor); both give exactly the decisions of the full scan and of
// the full storage-order norm.
//
// From order 64 on, the element-wise work of a rotation runs in vector
// registers: the rotation of rows and columns p and q (SSE2, which the 32-bit
// build keeps as well) and the scans for the largest magnitude of a column
// (SSE2, or AVX2 where the processor has it, chosen at run time on 64-bit
// x86). Each element gets the same operations in the same order as in scalar
// code (no fused multiply-add), so every value and every decision is
// unchanged; only the partial sums of squares for the norm bookkeeping are
// added in another order, which their error bound allows. Below order 64 the
// scalar loops are faster and are kept.
//
// GeneralizedEigen reduces A·x = λ·B·x (B symmetric positive definite) with
// the Cholesky factor B = L·Lᵀ to C = L⁻¹·A·L⁻ᵀ, diagonalises C and maps the
// eigenvectors back by solving Lᵀ·X = Y; X is then B-orthonormal.
#include "kernel/eigen.h"

#include <climits>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernel/matrix.h"
#include "kernel/pivot_search.h"
#include "kernel/scratch.h"

namespace kernel {
namespace {

constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kUnitRoundoff = 0x1p-53;
constexpr double kSmallestSubnormal = 0x1p-1074;
// Relative padding that dominates the rounding of the few operations that
// form an error bound (each off by at most kUnitRoundoff).
constexpr double kPadUp = 1.0 + 0x1p-40;
constexpr double kPadDown = 1.0 - 0x1p-40;

// Rotation cap. A rotation on the largest off-diagonal element a_pq removes
// 2·a_pq² from the squared off-diagonal norm off², and a_pq² >= off²/(n(n-1)),
// so in exact arithmetic off² shrinks at least by the factor 1 - 1/N per
// rotation, N = n(n-1)/2, that is by e^-1 every N rotations. With finite
// entries off² < n²·2^2048, and the smallest positive tolerance is 2^-1074
// (squared 2^-2148); since ln(n²·2^4196) < 2952 for every int n, 3000·N
// rotations bring any matrix below any positive tolerance in exact
// arithmetic. A run that reaches the cap is held up by rounding (a negative
// tolerance, or one below the rounding residues that further rotations cannot
// reduce) and would never end. For n > 1197 the cap is clipped to INT_MAX,
// the largest count the int holds: still more than ten sweeps of N rotations
// for n < 20000, where classical Jacobi typically needs four to eight.
constexpr long long kSweepsToCap = 3000;

// Smallest order for the vector loops, the stale column bounds and the
// separate passes of a rotation; below it the scalar loops (the method as
// first written) are faster.
constexpr int kWideFrom = 64;

int RotationCap(int n) {
  const long long pairs = static_cast<long long>(n) * (n - 1) / 2;
  if (pairs > INT_MAX / kSweepsToCap) return INT_MAX;  // also keeps the product in range
  return static_cast<int>(kSweepsToCap * pairs);
}

// Sum of squares of the off-diagonal elements in storage order: the same
// loop as OffDiagonalNorm, whose square root it is.
double OffDiagonalSquares(const double* M, int n) {
  double sum = 0.0;
  for (long long j = 0; j < n; ++j) {
    // Rows above and below the diagonal, in storage order.
    const double* col = M + j * n;
    for (long long i = 0; i < j; ++i) sum += col[i] * col[i];
    for (long long i = j + 1; i < n; ++i) sum += col[i] * col[i];
  }
  return sum;
}

// The same squares as OffDiagonalSquares summed in four interleaved running
// sums (throughput rather than latency bound); the error bound of a sum of
// non-negative terms holds for every order of addition.
double OffDiagonalSquaresReordered(const double* M, int n) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  auto range = [&](const double* v, long long count) {
    long long i = 0;
    for (; i + 4 <= count; i += 4) {
      s0 += v[i] * v[i];
      s1 += v[i + 1] * v[i + 1];
      s2 += v[i + 2] * v[i + 2];
      s3 += v[i + 3] * v[i + 3];
    }
    for (; i < count; ++i) s0 += v[i] * v[i];
  };
  for (long long j = 0; j < n; ++j) {
    const double* col = M + j * n;
    range(col, j);
    range(col + j + 1, n - j - 1);
  }
  return (s0 + s1) + (s2 + s3);
}

// Decides `OffDiagonalNorm(matrix) > tolerance` without the O(n²) sum where a
// running value settles it. `sum_` tracks E, the exact sum of squares of the
// stored off-diagonal elements, with |sum_ - E| <= err_ (rigorous: every
// rounding of the updates is bounded). The storage-order floating-point sum
// F, which the exact test computes, satisfies |F - E| <= g·E + m·2^-1074
// (m = n(n-1) terms, g = 1.1·m·u bounds γ_m). From the resulting bounds
// lo <= F <= hi and the monotonicity of the correctly rounded square root:
// sqrt(lo) > tol implies the test is true, sqrt(hi) <= tol that it is false.
// Otherwise the running value is first replaced by a fresh sum in another
// order (with its own bound), and only when that does not settle it either
// is F computed exactly, which also resynchronises the running sum.
class OffDiagonalMonitor {
 public:
  OffDiagonalMonitor(const double* a, int n, double tolerance)
      : a_(a), n_(n), tol_(tolerance), limit_(SquareRootLimit(tolerance)) {
    terms_ = static_cast<double>(n) * (n - 1);
    growth_ = 1.1 * terms_ * kUnitRoundoff;
    usable_ = growth_ <= 1e-3;
    if (usable_) {
      Refresh();
    } else {
      Resync();
    }
  }

  // The largest x >= 0 with sqrt(x) <= t, so that for every x >= 0,
  // sqrt(x) <= t exactly when x <= limit (the correctly rounded square root
  // is monotone); -1 when no x qualifies (t < 0), NaN for a NaN t. t·t is
  // within a few units in the last place of the limit, which the two walks
  // reach.
  static double SquareRootLimit(double t) {
    if (std::isnan(t)) return t;
    if (t < 0.0) return -1.0;
    double x = t * t;
    while (std::sqrt(x) > t) x = std::nextafter(x, 0.0);
    for (;;) {
      const double up = std::nextafter(x, HUGE_VAL);
      if (!(std::sqrt(up) <= t) || up == x) break;
      x = up;
    }
    return x;
  }

  // Error bound of a floating-point sum of k rounded squares whose computed
  // value is s (valid for 1.1·k·u <= 1e-3, which k <= m guarantees).
  static double SquaresError(double s, double k) {
    return (1.1 * k * kUnitRoundoff) * s + k * kSmallestSubnormal;
  }

  // A rotation replaced off-diagonal values whose squares sum (in floating
  // point, k_old terms) to old_sum by values whose squares sum to
  // 2·new_half_sum (k_new terms in new_half_sum, each value stored twice).
  void Update(double old_sum, double k_old, double new_half_sum, double k_new) {
    const double added = 2.0 * new_half_sum;
    const double t = sum_ + added;
    const double next = t - old_sum;
    err_ = (err_ + 2.0 * SquaresError(new_half_sum, k_new) + SquaresError(old_sum, k_old) +
            kUnitRoundoff * std::fabs(t) + kUnitRoundoff * std::fabs(next)) *
           kPadUp;
    sum_ = next;
  }

  bool AboveTolerance() {
    int decided = Decide();
    if (decided < 0 && usable_) {
      Refresh();
      decided = Decide();
    }
    if (decided >= 0) return decided != 0;
    return std::sqrt(Resync()) > tol_;
  }

 private:
  // 1 or 0 when the running value settles the test, -1 otherwise.
  int Decide() const {
    if (usable_ && std::isfinite(sum_) && std::isfinite(err_)) {
      const double hi = ((sum_ + err_) * (1.0 + growth_) + terms_ * kSmallestSubnormal) * kPadUp;
      if (RootNotAbove(hi)) return 0;
      // Far above the underflow range the absolute term m·2^-1074 is below
      // 2^-100 of the bound and the padding covers it.
      const double low = sum_ - err_;
      const double lo = low >= 0x1p-900 ? low * (1.0 - growth_) * kPadDown : 0.0;
      if (RootAbove(lo)) return 1;
    }
    return -1;
  }

  // sqrt(x) <= tol_ and sqrt(x) > tol_, without the square root.
  bool RootNotAbove(double x) const {
    if (std::isnan(limit_)) return std::sqrt(x) <= tol_;
    return x >= 0.0 && x <= limit_;
  }
  bool RootAbove(double x) const {
    if (std::isnan(limit_)) return std::sqrt(x) > tol_;
    return x >= 0.0 && x > limit_;
  }

  // The running value replaced by the reordered sum and its bound.
  void Refresh() {
    const double fresh = OffDiagonalSquaresReordered(a_, n_);
    sum_ = fresh;
    err_ = SquaresError(fresh, terms_) * kPadUp;
  }

  double Resync() {
    const double exact = OffDiagonalSquares(a_, n_);
    sum_ = exact;
    err_ = SquaresError(exact, terms_) * kPadUp;
    return exact;
  }

  const double* a_;
  int n_;
  double tol_;
  double limit_;
  double terms_ = 0.0;
  double growth_ = 0.0;
  bool usable_ = false;
  double sum_ = 0.0;
  double err_ = 0.0;
};

// Partial sums of the squares of the old and new off-diagonal values that a
// rotation replaces.
struct RotationSums {
  double old0 = 0.0, old1 = 0.0, old2 = 0.0, old3 = 0.0;
  double new0 = 0.0, new1 = 0.0;
};

// The rotation of rows i <= r < hi one at a time: the scalar form of the
// update below, and the tail of its vector loops.
inline void RotateRowsOneByOne(double* colp, double* colq, double* rowp, double* rowq,
                               long long ld, double c, double s, int i, int hi, bool symmetric,
                               RotationSums* sums) {
  for (; i < hi; ++i) {
    const double aip = colp[i];
    const double aiq = colq[i];
    const double api = symmetric ? aip : rowp[i * ld];
    const double aqi = symmetric ? aiq : rowq[i * ld];
    sums->old0 += aip * aip;
    sums->old1 += aiq * aiq;
    sums->old2 += api * api;
    sums->old3 += aqi * aqi;
    const double sp = c * aip + s * aiq;
    const double sq = -s * aip + c * aiq;
    colp[i] = sp;
    rowp[i * ld] = sp;
    colq[i] = sq;
    rowq[i * ld] = sq;
    sums->new0 += sp * sp;
    sums->new1 += sq * sq;
  }
}

#if defined(__SSE2__)
// RotateRange two rows at a time from row i on; returns the first row left
// for the scalar tail. With kSymmetric the old row values are the column
// values, so their squares are the columns' sums.
template <bool kSymmetric>
int RotatePairsSse2(double* colp, double* colq, double* rowp, double* rowq, long long ld,
                    double c, double s, int i, int hi, RotationSums* sums) {
  const __m128d vc = _mm_set1_pd(c), vs = _mm_set1_pd(s), vns = _mm_set1_pd(-s);
  __m128d o0 = _mm_setzero_pd(), o1 = o0, o2 = o0, o3 = o0, n0 = o0, n1 = o0;
  for (; i + 2 <= hi; i += 2) {
    const __m128d aip = _mm_loadu_pd(colp + i);
    const __m128d aiq = _mm_loadu_pd(colq + i);
    o0 = _mm_add_pd(o0, _mm_mul_pd(aip, aip));
    o1 = _mm_add_pd(o1, _mm_mul_pd(aiq, aiq));
    if constexpr (!kSymmetric) {
      const __m128d api = _mm_loadh_pd(_mm_load_sd(rowp + i * ld), rowp + (i + 1) * ld);
      const __m128d aqi = _mm_loadh_pd(_mm_load_sd(rowq + i * ld), rowq + (i + 1) * ld);
      o2 = _mm_add_pd(o2, _mm_mul_pd(api, api));
      o3 = _mm_add_pd(o3, _mm_mul_pd(aqi, aqi));
    }
    const __m128d sp = _mm_add_pd(_mm_mul_pd(vc, aip), _mm_mul_pd(vs, aiq));
    const __m128d sq = _mm_add_pd(_mm_mul_pd(vns, aip), _mm_mul_pd(vc, aiq));
    _mm_storeu_pd(colp + i, sp);
    _mm_storeu_pd(colq + i, sq);
    _mm_storel_pd(rowp + i * ld, sp);
    _mm_storeh_pd(rowp + (i + 1) * ld, sp);
    _mm_storel_pd(rowq + i * ld, sq);
    _mm_storeh_pd(rowq + (i + 1) * ld, sq);
    n0 = _mm_add_pd(n0, _mm_mul_pd(sp, sp));
    n1 = _mm_add_pd(n1, _mm_mul_pd(sq, sq));
  }
  double lanes[2];
  auto fold = [&](__m128d v, double* into) {
    _mm_storeu_pd(lanes, v);
    *into += lanes[0] + lanes[1];
  };
  fold(o0, &sums->old0);
  fold(o1, &sums->old1);
  fold(kSymmetric ? o0 : o2, &sums->old2);
  fold(kSymmetric ? o1 : o3, &sums->old3);
  fold(n0, &sums->new0);
  fold(n1, &sums->new1);
  return i;
}
#endif

// The rotation's update of elements (i, p), (i, q), (p, i) and (q, i) for
// lo <= i < hi (i not p or q): each new value is c·x + s·y or (-s)·x + c·y of
// the old column values, exactly as in the scalar expression (products
// rounded, then the sum; no fused operations), written to the column and the
// row. Elements are independent, so the SSE2 path takes two rows at a time.
// `symmetric`: rows p and q hold the same values as columns p and q (both
// indices have been rotated before, and every rotation writes an element and
// its mirror image with the same value), so the old row values are taken
// from the columns instead of strided reads, and their squares are those of
// the column values.
void RotateRange(double* a, int n, int p, int q, double c, double s, int lo, int hi,
                 bool symmetric, RotationSums* sums) {
  const long long ld = n;
  double* const colp = a + p * ld;
  double* const colq = a + q * ld;
  double* const rowp = a + p;  // element (p, i) at rowp[i * ld]
  double* const rowq = a + q;
  int i = lo;
#if defined(__SSE2__)
  i = symmetric ? RotatePairsSse2<true>(colp, colq, rowp, rowq, ld, c, s, i, hi, sums)
                : RotatePairsSse2<false>(colp, colq, rowp, rowq, ld, c, s, i, hi, sums);
#endif
  RotateRowsOneByOne(colp, colq, rowp, rowq, ld, c, s, i, hi, symmetric, sums);
}

#if defined(KERNEL_EIGEN_AVX2)
// Sum of the four lanes (partial sums of squares: any order).
__attribute__((target("avx2"))) inline double FoldAvx2(__m256d v) {
  double lanes[4];
  _mm256_storeu_pd(lanes, v);
  return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

// RotateRange four rows at a time: each element gets the same two products
// and one sum as in scalar code. Without symmetry the old row values, which
// only enter the sums of squares, are read from the rows.
template <bool symmetric>
__attribute__((target("avx2"))) void RotateAvx2(double* a, int n, int p, int q, double c,
                                                 double s, int lo, int hi, RotationSums* sums) {
  const long long ld = n;
  double* const colp = a + p * ld;
  double* const colq = a + q * ld;
  double* const rowp = a + p;
  double* const rowq = a + q;
  const __m256d vc = _mm256_set1_pd(c), vs = _mm256_set1_pd(s), vns = _mm256_set1_pd(-s);
  __m256d o0 = _mm256_setzero_pd(), o1 = o0, o2 = o0, o3 = o0, n0 = o0, n1 = o0;
  int i = lo;
  for (; i + 4 <= hi; i += 4) {
    const __m256d aip = _mm256_loadu_pd(colp + i);
    const __m256d aiq = _mm256_loadu_pd(colq + i);
    o0 = _mm256_add_pd(o0, _mm256_mul_pd(aip, aip));
    o1 = _mm256_add_pd(o1, _mm256_mul_pd(aiq, aiq));
    if (!symmetric) {
      const __m256d api = _mm256_set_pd(rowp[(i + 3) * ld], rowp[(i + 2) * ld],
                                        rowp[(i + 1) * ld], rowp[i * ld]);
      const __m256d aqi = _mm256_set_pd(rowq[(i + 3) * ld], rowq[(i + 2) * ld],
                                        rowq[(i + 1) * ld], rowq[i * ld]);
      o2 = _mm256_add_pd(o2, _mm256_mul_pd(api, api));
      o3 = _mm256_add_pd(o3, _mm256_mul_pd(aqi, aqi));
    }
    const __m256d sp = _mm256_add_pd(_mm256_mul_pd(vc, aip), _mm256_mul_pd(vs, aiq));
    const __m256d sq = _mm256_add_pd(_mm256_mul_pd(vns, aip), _mm256_mul_pd(vc, aiq));
    _mm256_storeu_pd(colp + i, sp);
    _mm256_storeu_pd(colq + i, sq);
    const __m128d sp0 = _mm256_castpd256_pd128(sp), sp1 = _mm256_extractf128_pd(sp, 1);
    const __m128d sq0 = _mm256_castpd256_pd128(sq), sq1 = _mm256_extractf128_pd(sq, 1);
    _mm_storel_pd(rowp + i * ld, sp0);
    _mm_storeh_pd(rowp + (i + 1) * ld, sp0);
    _mm_storel_pd(rowp + (i + 2) * ld, sp1);
    _mm_storeh_pd(rowp + (i + 3) * ld, sp1);
    _mm_storel_pd(rowq + i * ld, sq0);
    _mm_storeh_pd(rowq + (i + 1) * ld, sq0);
    _mm_storel_pd(rowq + (i + 2) * ld, sq1);
    _mm_storeh_pd(rowq + (i + 3) * ld, sq1);
    n0 = _mm256_add_pd(n0, _mm256_mul_pd(sp, sp));
    n1 = _mm256_add_pd(n1, _mm256_mul_pd(sq, sq));
  }
  const double r0 = FoldAvx2(o0), r1 = FoldAvx2(o1);
  sums->old0 += r0;
  sums->old1 += r1;
  sums->old2 += symmetric ? r0 : FoldAvx2(o2);
  sums->old3 += symmetric ? r1 : FoldAvx2(o3);
  sums->new0 += FoldAvx2(n0);
  sums->new1 += FoldAvx2(n1);
  // The remaining rows (fewer than four), one at a time.
  RotateRowsOneByOne(colp, colq, rowp, rowq, ld, c, s, i, hi, symmetric, sums);
}

// Columns p and q of V, four rows at a time, with the scalar expressions.
__attribute__((target("avx2"))) void RotateVectorsAvx2(double* vp, double* vq, int n, double c,
                                                        double s) {
  const __m256d vc = _mm256_set1_pd(c), vs = _mm256_set1_pd(s), vns = _mm256_set1_pd(-s);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d x = _mm256_loadu_pd(vp + i);
    const __m256d y = _mm256_loadu_pd(vq + i);
    _mm256_storeu_pd(vp + i, _mm256_add_pd(_mm256_mul_pd(vc, x), _mm256_mul_pd(vs, y)));
    _mm256_storeu_pd(vq + i, _mm256_add_pd(_mm256_mul_pd(vns, x), _mm256_mul_pd(vc, y)));
  }
  for (; i < n; ++i) {
    const double x = vp[i];
    const double y = vq[i];
    vp[i] = c * x + s * y;
    vq[i] = -s * x + c * y;
  }
}
#endif

}  // namespace

namespace {

int Jacobi(double* matrix, int n, double tolerance, int* rotations, double* vectors,
           bool allowWide) {
  if (n < 1) {  // no matrix: nothing to rotate
    *rotations = 0;
    return 0;
  }
  if (n == 1) {
    vectors[0] = 1.0;
    *rotations = 1;
    return 0;
  }
  SetIdentity(vectors, n);
  *rotations = 0;
  Scratch<double> colmax(n);
  if (!colmax.ok()) return -1;
  // Pivot rows of the columns, stale flags of the column maxima, and a flag
  // per index: rotated at least once.
  Scratch<int> colarg(n, 3);
  if (!colarg.ok()) return -1;
  int* const stale = colarg.get() + n;
  int* const rotated = colarg.get() + 2 * static_cast<long long>(n);
  for (int i = 0; i < n; ++i) rotated[i] = 0;

  const long long ld = n;
  double* const a = matrix;
  const bool wide = allowWide && n >= kWideFrom;
#if defined(KERNEL_EIGEN_AVX2)
  const bool avx2 = wide && pivot::HasAvx2();
#endif
  pivot::PivotSearch pivots(a, n, colmax.get(), colarg.get(), stale, wide);
  OffDiagonalMonitor monitor(a, n, tolerance);
  const int cap = RotationCap(n);
  const double k_old = 4.0 * (n - 2) + 2.0;
  const double k_new = 2.0 * (n - 2) + 1.0;

  int count = 0;
  for (;;) {
    int p = 0;
    int q = 1;
    pivots.Pick(&p, &q);
    double* const colp = a + p * ld;
    double* const colq = a + q * ld;
    const double apq = colq[p];  // element (p, q), upper triangle
    const double aqp = colp[q];
    const double app = colp[p];
    const double aqq = colq[q];
    const double theta = app == aqq ? Sign(apq) * kQuarterPi
                                    : 0.5 * std::atan(2.0 * apq / (app - aqq));
    const double s = std::sin(theta);
    const double c = std::cos(theta);

    // Rows and columns p and q, from the old values only: element (i, p) is
    // not written before it is read for any i other than p and q. The squares
    // of the old and new values feed the running off-diagonal sum; several
    // partial sums keep the additions independent (the error bound of a sum
    // of non-negative terms holds for any order of addition).
    RotationSums sums;
    if (wide) {
      const bool symmetric = rotated[p] != 0 && rotated[q] != 0;
#if defined(KERNEL_EIGEN_AVX2)
      if (symmetric && avx2) {
        RotateAvx2<true>(a, n, p, q, c, s, 0, p, &sums);
        RotateAvx2<true>(a, n, p, q, c, s, p + 1, q, &sums);
        RotateAvx2<true>(a, n, p, q, c, s, q + 1, n, &sums);
      } else if (avx2) {
        RotateAvx2<false>(a, n, p, q, c, s, 0, p, &sums);
        RotateAvx2<false>(a, n, p, q, c, s, p + 1, q, &sums);
        RotateAvx2<false>(a, n, p, q, c, s, q + 1, n, &sums);
      } else
#endif
      {
        RotateRange(a, n, p, q, c, s, 0, p, symmetric, &sums);
        RotateRange(a, n, p, q, c, s, p + 1, q, symmetric, &sums);
        RotateRange(a, n, p, q, c, s, q + 1, n, symmetric, &sums);
      }
      rotated[p] = 1;
      rotated[q] = 1;
      // Column i < q changed only in its rows p and q, now final: the pivot
      // search sees each column as the full scan would after this rotation.
      pivots.Refresh(p, q, colp, colq);
    } else {
      // One element at a time; column i < q is final once row i is done.
      auto rotate = [&](int i) {
        double& aip = colp[i];
        double& aiq = colq[i];
        double& api = a[p + i * ld];
        double& aqi = a[q + i * ld];
        sums.old0 += aip * aip;
        sums.old1 += aiq * aiq;
        sums.old2 += api * api;
        sums.old3 += aqi * aqi;
        const double sp = c * aip + s * aiq;
        const double sq = -s * aip + c * aiq;
        aip = sp;
        api = sp;
        aiq = sq;
        aqi = sq;
        sums.new0 += sp * sp;
        sums.new1 += sq * sq;
      };
      for (int i = 0; i < p; ++i) {
        rotate(i);
        pivots.RefreshColumn(i, p, colp[i], q, colq[i]);
      }
      for (int i = p + 1; i < q; ++i) {
        rotate(i);
        pivots.RefreshRow(i, q, colq[i]);
      }
      for (int i = q + 1; i < n; ++i) rotate(i);
    }
    double old0 = sums.old0, old1 = sums.old1, old2 = sums.old2, old3 = sums.old3;
    double new0 = sums.new0, new1 = sums.new1;
    double old_sum = (old0 + old1) + (old2 + old3);
    double new_sum = new0 + new1;
    old_sum += apq * apq;
    old_sum += aqp * aqp;
    const double spq = (c * c - s * s) * apq + c * s * (aqq - app);
    colp[p] = c * c * app + 2.0 * c * s * apq + s * s * aqq;
    colq[q] = s * s * app - 2.0 * c * s * apq + c * c * aqq;
    colq[p] = spq;
    colp[q] = spq;
    new_sum += spq * spq;
    pivots.Rescan(p);
    if (q + 1 < n) pivots.Rescan(q);
    ++count;
    *rotations = count;

    // Columns p and q of V. V never holds -0 (it starts as the identity and
    // c > 0), so these sums equal those of the full product V·Rᵀ.
    double* const vp = vectors + p * ld;
    double* const vq = vectors + q * ld;
#if defined(KERNEL_EIGEN_AVX2)
    if (avx2) {
      RotateVectorsAvx2(vp, vq, n, c, s);
    } else
#endif
    for (int i = 0; i < n; ++i) {
      const double x = vp[i];
      const double y = vq[i];
      vp[i] = c * x + s * y;
      vq[i] = -s * x + c * y;
    }

    monitor.Update(old_sum, k_old, new_sum, k_new);
    if (!monitor.AboveTolerance()) return 0;
    if (count >= cap) return -3;
  }
}

}  // namespace

int SymmetricEigen(double* matrix, int n, double tolerance, int* rotations, double* vectors) {
  return Jacobi(matrix, n, tolerance, rotations, vectors, true);
}

int SymmetricEigenScalar(double* matrix, int n, double tolerance, int* rotations,
                         double* vectors) {
  return Jacobi(matrix, n, tolerance, rotations, vectors, false);
}

int GeneralizedEigen(double* a, double* b, int n, double tolerance, int* rotations) {
  if (n < 1) {  // no matrix: nothing to factor or rotate
    *rotations = 0;
    return 0;
  }
  Scratch<double> l(n, n);
  if (!l.ok()) return -1;
  int status = CholeskyFactor(b, l.get(), n);
  if (status != 0) return status;
  for (int j = 0; j < n; ++j) {  // by columns: n * n need not fit in an int
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(j) * n;
    CopyVector(l.get() + at, b + at, n);
  }

  Scratch<double> m(n, n);
  if (!m.ok()) return -1;
  status = InvertMatrix(l.get(), m.get(), n);
  if (status != 0) return status;

  // C = L⁻¹·A·L⁻ᵀ in place of A.
  MatMul(m.get(), a, l.get(), n, n, n);
  MatMulABt(l.get(), m.get(), a, n, n, n);

  Transpose(b, m.get(), n, n);  // Lᵀ
  int count = 0;
  status = SymmetricEigen(a, n, tolerance, &count, b);
  if (status != 0) return status;
  *rotations = count;

  // X = L⁻ᵀ·Y, solved in place in B.
  return SolveLinear(m.get(), b, n, n, tolerance);
}

}  // namespace kernel
