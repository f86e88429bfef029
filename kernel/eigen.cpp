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
// GeneralizedEigen reduces A·x = λ·B·x (B symmetric positive definite) with
// the Cholesky factor B = L·Lᵀ to C = L⁻¹·A·L⁻ᵀ, diagonalises C and maps the
// eigenvectors back by solving Lᵀ·X = Y; X is then B-orthonormal.
#include "kernel/eigen.h"

#include <climits>
#include <cmath>
#include <cstddef>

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

int RotationCap(int n) {
  const long long pairs = static_cast<long long>(n) * (n - 1) / 2;
  if (pairs > INT_MAX / kSweepsToCap) return INT_MAX;  // also keeps the product in range
  return static_cast<int>(kSweepsToCap * pairs);
}

// Largest magnitudes of the strictly lower triangle, column by column: the
// first row (in increasing order) of the largest non-NaN magnitude of each
// column. Combining the columns in increasing order with a strict comparison
// gives the element that the full column-by-column scan picks, first in scan
// order among equal magnitudes.
class PivotSearch {
 public:
  PivotSearch(const double* a, int n, double* colmax, int* colarg)
      : a_(a), n_(n), max_(colmax), arg_(colarg) {
    for (int j = 0; j + 1 < n; ++j) Rescan(j);
  }

  void Rescan(int j) {
    const double* col = a_ + static_cast<long long>(j) * n_;
    double best = -1.0;
    int at = -1;
    for (int i = j + 1; i < n_; ++i) {
      const double v = std::fabs(col[i]);
      if (v > best) {
        best = v;
        at = i;
      }
    }
    max_[j] = best;
    arg_[j] = at;
  }

  // Column j changed only in row r (r > j), where its magnitude is now v.
  void Offer(int j, int r, double v) {
    if (v > max_[j] || (v == max_[j] && r < arg_[j])) {
      max_[j] = v;
      arg_[j] = r;
    }
  }

  // Column j < p changed in rows p and q only, where it now holds vp and vq.
  void Refresh(int j, int p, double vp, int q, double vq) {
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

  void Pick(int* p, int* q) const {
    // The full scan starts at (1, 0) and replaces it only by a strictly larger
    // magnitude, so a NaN there is never replaced.
    if (std::isnan(a_[1])) {
      *p = 0;
      *q = 1;
      return;
    }
    double best = -1.0;
    int column = 0;
    for (int j = 0; j + 1 < n_; ++j) {
      if (max_[j] > best) {
        best = max_[j];
        column = j;
      }
    }
    *p = column;
    *q = arg_[column];
  }

 private:
  const double* a_;
  int n_;
  double* max_;
  int* arg_;
};

// Sum of squares of the off-diagonal elements in storage order: the same
// loop as OffDiagonalNorm, whose square root it is.
double OffDiagonalSquares(const double* M, int n) {
  double sum = 0.0;
  for (long long j = 0; j < n; ++j) {
    for (long long i = 0; i < n; ++i) {
      if (i != j) sum += M[i + j * n] * M[i + j * n];
    }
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

}  // namespace

int SymmetricEigen(double* matrix, int n, double tolerance, int* rotations, double* vectors) {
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
  Scratch<int> colarg(n);
  if (!colarg.ok()) return -1;

  const long long ld = n;
  double* const a = matrix;
  PivotSearch pivots(a, n, colmax.get(), colarg.get());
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
    double old0 = 0.0, old1 = 0.0, old2 = 0.0, old3 = 0.0;
    double new0 = 0.0, new1 = 0.0;
    auto rotate = [&](int i, double* sp_out, double* sq_out) {
      double& aip = colp[i];
      double& aiq = colq[i];
      double& api = a[p + i * ld];
      double& aqi = a[q + i * ld];
      old0 += aip * aip;
      old1 += aiq * aiq;
      old2 += api * api;
      old3 += aqi * aqi;
      const double sp = c * aip + s * aiq;
      const double sq = -s * aip + c * aiq;
      aip = sp;
      api = sp;
      aiq = sq;
      aqi = sq;
      new0 += sp * sp;
      new1 += sq * sq;
      *sp_out = sp;
      *sq_out = sq;
    };
    // Column i < q is final once row i is done (only its rows p and q change).
    double sp = 0.0, sq = 0.0;
    for (int i = 0; i < p; ++i) {
      rotate(i, &sp, &sq);
      pivots.Refresh(i, p, sp, q, sq);
    }
    for (int i = p + 1; i < q; ++i) {
      rotate(i, &sp, &sq);
      pivots.RefreshRow(i, q, sq);
    }
    for (int i = q + 1; i < n; ++i) rotate(i, &sp, &sq);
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
