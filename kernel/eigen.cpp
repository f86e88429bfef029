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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernel/matrix.h"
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

// First index of the largest non-NaN element of v[0 ... len) (magnitudes,
// when `magnitude`), compared strictly in increasing order from -1: the
// element a scalar scan keeps; *best = -1 and *at = -1 when there is none.
// The vector paths run the same strict scan in each lane (MAXPD passes over
// NaN, as a NaN first operand yields the second; the lane's index moves only
// on a strictly larger value), then take the largest lane value, the lowest
// index among equal ones; indices are held exactly as doubles. The result is
// the scalar scan's, bit for bit.
template <bool magnitude>
void ScalarLargest(const double* v, int from, int len, double* m, int* where) {
  for (int i = from; i < len; ++i) {
    const double x = magnitude ? std::fabs(v[i]) : v[i];
    if (x > *m) {
      *m = x;
      *where = i;
    }
  }
}

// Folds lane maxima and their indices (lanes that never moved hold -1).
inline void FoldLanes(const double* value, const double* index, int lanes, double* m,
                      int* where) {
  for (int k = 0; k < lanes; ++k) {
    if (index[k] < 0.0) continue;
    const int at = static_cast<int>(index[k]);
    if (value[k] > *m || (value[k] == *m && at < *where)) {
      *m = value[k];
      *where = at;
    }
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define KERNEL_EIGEN_AVX2 1
#include <immintrin.h>

template <bool magnitude>
__attribute__((target("avx2"))) int LargestAvx2(const double* v, int len, double* m,
                                                  int* where) {
  const __m256d keep = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  __m256d m0 = _mm256_set1_pd(-1.0), m1 = m0, i0 = m0, i1 = m0;
  __m256d c0 = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
  __m256d c1 = _mm256_set_pd(7.0, 6.0, 5.0, 4.0);
  const __m256d step = _mm256_set1_pd(8.0);
  int i = 0;
  for (; i + 8 <= len; i += 8) {
    __m256d x0 = _mm256_loadu_pd(v + i);
    __m256d x1 = _mm256_loadu_pd(v + i + 4);
    if (magnitude) {
      x0 = _mm256_and_pd(x0, keep);
      x1 = _mm256_and_pd(x1, keep);
    }
    const __m256d g0 = _mm256_cmp_pd(x0, m0, _CMP_GT_OQ);
    const __m256d g1 = _mm256_cmp_pd(x1, m1, _CMP_GT_OQ);
    m0 = _mm256_max_pd(x0, m0);
    m1 = _mm256_max_pd(x1, m1);
    i0 = _mm256_blendv_pd(i0, c0, g0);
    i1 = _mm256_blendv_pd(i1, c1, g1);
    c0 = _mm256_add_pd(c0, step);
    c1 = _mm256_add_pd(c1, step);
  }
  // Lanes that never moved hold -1 and value -1, below every lane that
  // moved; between lanes, the larger value wins, then the lower index.
  const __m256d take = _mm256_or_pd(
      _mm256_cmp_pd(m1, m0, _CMP_GT_OQ),
      _mm256_and_pd(_mm256_cmp_pd(m1, m0, _CMP_EQ_OQ), _mm256_cmp_pd(i1, i0, _CMP_LT_OQ)));
  m0 = _mm256_blendv_pd(m0, m1, take);
  i0 = _mm256_blendv_pd(i0, i1, take);
  const __m128d ml = _mm256_castpd256_pd128(m0), mh = _mm256_extractf128_pd(m0, 1);
  const __m128d il = _mm256_castpd256_pd128(i0), ih = _mm256_extractf128_pd(i0, 1);
  const __m128d t2 =
      _mm_or_pd(_mm_cmpgt_pd(mh, ml), _mm_and_pd(_mm_cmpeq_pd(mh, ml), _mm_cmplt_pd(ih, il)));
  double value[2], index[2];
  _mm_storeu_pd(value, _mm_blendv_pd(ml, mh, t2));
  _mm_storeu_pd(index, _mm_blendv_pd(il, ih, t2));
  FoldLanes(value, index, 2, m, where);
  return i;
}

// Decided once per process (thread-safe initialisation of the local).
bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

template <bool magnitude>
void FirstLargest(const double* v, int len, double* best, int* at) {
  int i = 0;
  double m = -1.0;
  int where = -1;
#if defined(KERNEL_EIGEN_AVX2)
  if (len >= 16 && HasAvx2()) {
    i = LargestAvx2<magnitude>(v, len, &m, &where);
  } else
#endif
#if defined(__SSE2__)
  if (len >= 8) {
    const __m128d keep = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    auto load = [&](int k) {
      const __m128d x = _mm_loadu_pd(v + k);
      return magnitude ? _mm_and_pd(x, keep) : x;
    };
    __m128d m0 = _mm_set1_pd(-1.0), m1 = m0, i0 = m0, i1 = m0;
    __m128d c0 = _mm_set_pd(1.0, 0.0), c1 = _mm_set_pd(3.0, 2.0);
    const __m128d step = _mm_set1_pd(4.0);
    for (; i + 4 <= len; i += 4) {
      const __m128d x0 = load(i);
      const __m128d x1 = load(i + 2);
      const __m128d g0 = _mm_cmpgt_pd(x0, m0);
      const __m128d g1 = _mm_cmpgt_pd(x1, m1);
      m0 = _mm_max_pd(x0, m0);
      m1 = _mm_max_pd(x1, m1);
      i0 = _mm_or_pd(_mm_andnot_pd(g0, i0), _mm_and_pd(g0, c0));
      i1 = _mm_or_pd(_mm_andnot_pd(g1, i1), _mm_and_pd(g1, c1));
      c0 = _mm_add_pd(c0, step);
      c1 = _mm_add_pd(c1, step);
    }
    double value[4], index[4];
    _mm_storeu_pd(value, m0);
    _mm_storeu_pd(value + 2, m1);
    _mm_storeu_pd(index, i0);
    _mm_storeu_pd(index + 2, i1);
    FoldLanes(value, index, 4, &m, &where);
  }
#endif
  ScalarLargest<magnitude>(v, i, len, &m, &where);
  *best = m;
  *at = where;
}

// Largest magnitudes of the strictly lower triangle, column by column: the
// first row (in increasing order) of the largest non-NaN magnitude of each
// column. Combining the columns in increasing order with a strict comparison
// gives the element that the full column-by-column scan picks, first in scan
// order among equal magnitudes.
//
// A column whose largest element was in a row that a rotation changed is
// rescanned at once while such columns are few; when they are many, it is
// not rescanned at once: it is marked stale and keeps an upper bound of its
// largest magnitude (the previous maximum, which bounds the unchanged
// elements, and the new magnitudes). Pick takes the first column with the
// largest key; while that column is stale it is rescanned and the choice is
// made again. Once it is exact, every column before it has a smaller key and
// every column after it a key no larger, so no other column can hold a
// larger magnitude or an equal one earlier in scan order: the pivot is that
// of the full scan.
class PivotSearch {
 public:
  // `wide`: vector scans and stale bounds; otherwise (small orders, where
  // their set-up costs more than they save) scalar scans and an immediate
  // rescan of every column whose maximum was in a changed row.
  PivotSearch(const double* a, int n, double* colmax, int* colarg, int* stale, bool wide)
      : a_(a), n_(n), max_(colmax), arg_(colarg), stale_(stale), wide_(wide) {
    for (int j = 0; j + 1 < n; ++j) Rescan(j);
  }

  // Largest magnitude of column j below the diagonal, and its first row.
  void Rescan(int j) {
    const double* col = a_ + static_cast<long long>(j) * n_;
    double best = -1.0;
    int at = -1;
    if (wide_) {
      FirstLargest<true>(col + j + 1, n_ - j - 1, &best, &at);
    } else {
      ScalarLargest<true>(col + j + 1, 0, n_ - j - 1, &best, &at);
    }
    max_[j] = best;
    arg_[j] = at < 0 ? -1 : at + j + 1;
    stale_[j] = 0;
  }

  // Column j changed only in row r (r > j), where its magnitude is now v.
  void Offer(int j, int r, double v) {
    if (v > max_[j] || (v == max_[j] && r < arg_[j])) {
      max_[j] = v;
      arg_[j] = r;
    }
  }

  // Column j < p changed in rows p and q only, where it now holds vp and vq
  // (immediate rescans, for the scalar path).
  void RefreshColumn(int j, int p, double vp, int q, double vq) {
    if (arg_[j] == p || arg_[j] == q) {
      Rescan(j);  // the previous maximum may have shrunk
      return;
    }
    Offer(j, p, std::fabs(vp));
    Offer(j, q, std::fabs(vq));
  }

  // Column j changed in row q only, where it now holds vq.
  void RefreshRow(int j, int q, double vq) {
    if (arg_[j] == q) {
      Rescan(j);
      return;
    }
    Offer(j, q, std::fabs(vq));
  }

  // Columns j < p changed in rows p and q only, columns p < j < q in row q
  // only; their new values are colp[j] and colq[j]. An exact column takes a
  // larger new magnitude (or an equal one in an earlier row) as its maximum,
  // with the comparisons evaluated without branches. A column whose maximum
  // was in a changed row, or that is stale already, is rescanned at once
  // while such columns are few; otherwise it keeps the larger of its bound
  // and the new magnitudes (NaN never raises it) and is stale.
  void Refresh(int p, int q, const double* colp, const double* colq) {
    int changed = 0;
    for (int j = 0; j < p; ++j) {
      int g = arg_[j];
      double m = max_[j];
      const double vp = std::fabs(colp[j]);
      const double vq = std::fabs(colq[j]);
      if (stale_[j] != 0 || g == p || g == q) {
        ++changed;
        if (!lazy_) {
          Rescan(j);
          continue;
        }
        m = vp > m ? vp : m;
        max_[j] = vq > m ? vq : m;
        stale_[j] = 1;
        continue;
      }
      const bool tp = (vp > m) | ((vp == m) & (p < g));
      m = tp ? vp : m;
      g = tp ? p : g;
      const bool tq = (vq > m) | ((vq == m) & (q < g));
      max_[j] = tq ? vq : m;
      arg_[j] = tq ? q : g;
    }
    for (int j = p + 1; j < q; ++j) {
      const int g = arg_[j];
      const double m = max_[j];
      const double vq = std::fabs(colq[j]);
      if (stale_[j] != 0 || g == q) {
        ++changed;
        if (!lazy_) {
          Rescan(j);
          continue;
        }
        max_[j] = vq > m ? vq : m;
        stale_[j] = 1;
        continue;
      }
      const bool tq = (vq > m) | ((vq == m) & (q < g));
      max_[j] = tq ? vq : m;
      arg_[j] = tq ? q : g;
    }
    // Few such columns per rotation (typical of dense matrices): rescanning
    // them at once is cheapest. Many (typical of matrices of low rank, whose
    // large elements share a few rows): bounds, rescanned only when needed.
    // Either way the pivots are the same.
    average_ = 0.875 * average_ + 0.125 * changed;
    lazy_ = average_ > 16.0;
  }

  void Pick(int* p, int* q) {
    // The full scan starts at (1, 0) and replaces it only by a strictly larger
    // magnitude, so a NaN there is never replaced.
    if (std::isnan(a_[1])) {
      *p = 0;
      *q = 1;
      return;
    }
    // Keys are magnitudes, bounds of magnitudes or -1, never NaN; all -1
    // (every element NaN) keeps column 0.
    for (;;) {
      double best = -1.0;
      int column = -1;
      if (wide_) {
        FirstLargest<false>(max_, n_ - 1, &best, &column);
      } else {
        ScalarLargest<false>(max_, 0, n_ - 1, &best, &column);
      }
      if (column < 0) column = 0;
      if (stale_[column] != 0) {
        Rescan(column);
        continue;
      }
      *p = column;
      *q = arg_[column];
      return;
    }
  }

 private:
  const double* a_;
  int n_;
  double* max_;
  int* arg_;
  int* stale_;
  bool wide_;
  bool lazy_ = false;
  double average_ = 0.0;  // running mean of the columns per rotation whose maximum changed
};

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

// Decides `OffDiagonalNorm(matrix) > tolerance` without the O(n²) sum where a
// running value settles it. `sum_` tracks E, the exact sum of squares of the
// stored off-diagonal elements, with |sum_ - E| <= err_ (rigorous: every
// rounding of the updates is bounded). The storage-order floating-point sum
// F, which the exact test computes, satisfies |F - E| <= g·E + m·2^-1074
// (m = n(n-1) terms, g = 1.1·m·u bounds γ_m). From the resulting bounds
// lo <= F <= hi and the monotonicity of the correctly rounded square root:
// sqrt(lo) > tol implies the test is true, sqrt(hi) <= tol that it is false.
// Otherwise F is computed exactly, which also resynchronises the running sum.
class OffDiagonalMonitor {
 public:
  OffDiagonalMonitor(const double* a, int n, double tolerance)
      : a_(a), n_(n), tol_(tolerance) {
    terms_ = static_cast<double>(n) * (n - 1);
    growth_ = 1.1 * terms_ * kUnitRoundoff;
    usable_ = growth_ <= 1e-3;
    Resync();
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
    if (usable_ && std::isfinite(sum_) && std::isfinite(err_)) {
      const double hi = ((sum_ + err_) * (1.0 + growth_) + terms_ * kSmallestSubnormal) * kPadUp;
      if (std::sqrt(hi) <= tol_) return false;
      // Far above the underflow range the absolute term m·2^-1074 is below
      // 2^-100 of the bound and the padding covers it.
      const double low = sum_ - err_;
      const double lo = low >= 0x1p-900 ? low * (1.0 - growth_) * kPadDown : 0.0;
      if (std::sqrt(lo) > tol_) return true;
    }
    return std::sqrt(Resync()) > tol_;
  }

 private:
  double Resync() {
    const double exact = OffDiagonalSquares(a_, n_);
    sum_ = exact;
    err_ = SquaresError(exact, terms_) * kPadUp;
    return exact;
  }

  const double* a_;
  int n_;
  double tol_;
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
  if (symmetric) {
    const __m128d vc = _mm_set1_pd(c), vs = _mm_set1_pd(s), vns = _mm_set1_pd(-s);
    __m128d o0 = _mm_setzero_pd(), o1 = o0, n0 = o0, n1 = o0;
    for (; i + 2 <= hi; i += 2) {
      const __m128d aip = _mm_loadu_pd(colp + i);
      const __m128d aiq = _mm_loadu_pd(colq + i);
      o0 = _mm_add_pd(o0, _mm_mul_pd(aip, aip));
      o1 = _mm_add_pd(o1, _mm_mul_pd(aiq, aiq));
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
    _mm_storeu_pd(lanes, o0);
    const double r0 = lanes[0] + lanes[1];
    _mm_storeu_pd(lanes, o1);
    const double r1 = lanes[0] + lanes[1];
    sums->old0 += r0;
    sums->old1 += r1;
    sums->old2 += r0;
    sums->old3 += r1;
    _mm_storeu_pd(lanes, n0);
    sums->new0 += lanes[0] + lanes[1];
    _mm_storeu_pd(lanes, n1);
    sums->new1 += lanes[0] + lanes[1];
  }
  const __m128d vc = _mm_set1_pd(c), vs = _mm_set1_pd(s), vns = _mm_set1_pd(-s);
  __m128d o0 = _mm_setzero_pd(), o1 = o0, o2 = o0, o3 = o0, n0 = o0, n1 = o0;
  for (; !symmetric && i + 2 <= hi; i += 2) {
    const __m128d aip = _mm_loadu_pd(colp + i);
    const __m128d aiq = _mm_loadu_pd(colq + i);
    const __m128d api = _mm_loadh_pd(_mm_load_sd(rowp + i * ld), rowp + (i + 1) * ld);
    const __m128d aqi = _mm_loadh_pd(_mm_load_sd(rowq + i * ld), rowq + (i + 1) * ld);
    o0 = _mm_add_pd(o0, _mm_mul_pd(aip, aip));
    o1 = _mm_add_pd(o1, _mm_mul_pd(aiq, aiq));
    o2 = _mm_add_pd(o2, _mm_mul_pd(api, api));
    o3 = _mm_add_pd(o3, _mm_mul_pd(aqi, aqi));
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
  fold(o2, &sums->old2);
  fold(o3, &sums->old3);
  fold(n0, &sums->new0);
  fold(n1, &sums->new1);
#endif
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
  PivotSearch pivots(a, n, colmax.get(), colarg.get(), stale, wide);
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
      RotateRange(a, n, p, q, c, s, 0, p, symmetric, &sums);
      RotateRange(a, n, p, q, c, s, p + 1, q, symmetric, &sums);
      RotateRange(a, n, p, q, c, s, q + 1, n, symmetric, &sums);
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
  CopyVector(l.get(), b, n * n);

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
