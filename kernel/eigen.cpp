// Symmetric eigenproblems by the classical Jacobi method. Reference: Golub
// and Van Loan, Matrix Computations (3rd ed., 1996), 8.4 (the classical
// Jacobi algorithm, 8.4.2) and 8.7.2 (the symmetric-definite problem by
// Cholesky reduction).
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
// From order 64 on, the element-wise work of a rotation runs over lanes of
// the width the caller asks for (jacobi_lanes.h): the rotation of rows and
// columns p and q, of the eigenvector columns (four lanes), and the scans for
// the largest magnitude of a column (pivot_search.h). Each element gets the
// same operations in the same order as in scalar code (no fused
// multiply-add), so every value and every decision is unchanged; only the
// partial sums of squares for the norm bookkeeping are added in another
// order, which their error bound allows. Below order 64 the scalar loops are
// faster and are kept.
//
// Memory, not arithmetic, bounds a rotation of a large matrix: in
// column-major storage rows p and q are strided, one cache line (and one
// page) per element. From order 256 on the vector path therefore rotates a
// working copy of the lower triangle (LowerRows), held in tiles of 4 × 4
// blocks (LowerBlocks): a rotation writes columns p and q below the
// diagonal and rows p and q left of it, four elements of a row in each
// block, and only half the matrix stays in use; the rotation also takes
// the new largest magnitudes of columns p and q for the pivot search. The
// matrix itself is completed from the copy before every pass over the
// whole matrix and on the way out. The eigenvector columns are rotated in
// batches (RotateVectorPanel), a panel of rows of V at a time, so that V
// streams through the cache once per batch instead of competing with the
// matrix at every rotation. Every element still gets the same operations in
// the same order.
//
// GeneralizedEigen reduces A·x = λ·B·x (B symmetric positive definite) with
// the Cholesky factor B = L·Lᵀ to C = L⁻¹·A·L⁻ᵀ, diagonalises C and maps the
// eigenvectors back by solving Lᵀ·X = Y; X is then B-orthonormal.
#include "kernel/eigen.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "kernel/elementary.h"
#include "kernel/elementary_core.h"
#include "kernel/jacobi_lanes.h"
#include "kernel/lanes.h"
#include "kernel/lower_blocks.h"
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

// Rotation cap: 3000 sweeps of n(n-1)/2 rotations bring any finite matrix
// below any positive tolerance in exact arithmetic (docs/jacobi.md); a run
// that reaches it is held up by rounding and would never end.
constexpr long long kSweepsToCap = 3000;

// Smallest order for the vector loops, the stale column bounds and the
// separate passes of a rotation; below it the scalar loops (the method as
// first written) are faster.
constexpr int kWideFrom = 64;

// Smallest order for the lower-triangle storage of the vector path; below
// it the matrix stays in the cache, and rotating rows p and q in full costs
// less than the bookkeeping that storage needs.
constexpr int kLowerFrom = 256;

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

class LowerRows;

// Decides `OffDiagonalNorm(matrix) > tolerance` without the O(n²) sum where a
// running value with a rigorous error bound settles it, and exactly
// otherwise; docs/jacobi.md gives the bound and why every decision is the
// exact test's.
class OffDiagonalMonitor {
 public:
  // `whole`, when given, is run before every pass over the whole matrix (it
  // completes the part of the storage that the rotations leave behind).
  OffDiagonalMonitor(const double* a, int n, double tolerance, LowerRows* whole = nullptr)
      : a_(a), n_(n), tol_(tolerance), limit_(SquareRootLimit(tolerance)), whole_(whole) {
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
    Complete();
    const double fresh = OffDiagonalSquaresReordered(a_, n_);
    sum_ = fresh;
    err_ = SquaresError(fresh, terms_) * kPadUp;
  }

  double Resync() {
    Complete();
    const double exact = OffDiagonalSquares(a_, n_);
    sum_ = exact;
    err_ = SquaresError(exact, terms_) * kPadUp;
    return exact;
  }

  void Complete();

  const double* a_;
  int n_;
  double tol_;
  double limit_;
  LowerRows* whole_;
  double terms_ = 0.0;
  double growth_ = 0.0;
  bool usable_ = false;
  double sum_ = 0.0;
  double err_ = 0.0;
};

// The storage of the matrix in the vector path: its lower triangle, diagonal
// included, in LowerBlocks, where a rotation of p and q reads and writes
// column p below row p, row p left of column p, and the same for q; the
// column-major matrix itself is left as it was. Element (i, j) above the
// diagonal is therefore current in the matrix where neither i nor j was
// rotated since the matrix was last completed, and otherwise equals (j, i)
// (the pair is symmetric once either index was rotated), which the blocks
// always hold. Complete() copies every element that a rotation changed
// since, below the diagonal and its mirror image above, into the matrix.
class LowerRows {
 public:
  LowerRows(double* a, int n, int* touched, const LowerBlocks& blocks)
      : a_(a), n_(n), touched_(touched), blocks_(blocks) {
    for (int i = 0; i < n; ++i) touched_[i] = 0;
  }

  // The lower triangle of the matrix into the blocks, a block at a time.
  void Load() {
    ForEachBlock([&](double* block, int i0, int j0, int rows, int columns) {
      for (int c = 0; c < columns; ++c) {
        const double* const col = a_ + (j0 + c) * static_cast<long long>(n_) + i0;
        for (int r = 0; r < rows; ++r) {
          if (i0 + r >= j0 + c) block[LowerBlocks::kBlock * c + r] = col[r];
        }
      }
    });
  }

  // Element (i, j), i < j, of the matrix, given its mirror image (j, i).
  double Upper(int i, int j, double mirror) const {
    if (touched_[i] == 0 && touched_[j] == 0) return a_[j * static_cast<long long>(n_) + i];
    return mirror;
  }

  // Element (i, j), i != j, of the matrix.
  double At(int i, int j) const {
    if (i > j) return blocks_.Lower(i, j);
    return Upper(i, j, blocks_.Lower(j, i));
  }

  void Rotated(int p, int q) {
    touched_[p] = 1;
    touched_[q] = 1;
    behind_ = true;
  }

  // Every element changed since the last call copied into the matrix, a
  // block at a time.
  void Complete() {
    if (!behind_) return;
    const long long ld = n_;
    ForEachBlock([&](double* block, int i0, int j0, int rows, int columns) {
      for (int c = 0; c < columns; ++c) {
        const int j = j0 + c;
        const int tj = touched_[j];
        for (int r = 0; r < rows; ++r) {
          const int i = i0 + r;
          if (i < j || (tj | touched_[i]) == 0) continue;
          const double v = block[LowerBlocks::kBlock * c + r];
          a_[j * ld + i] = v;
          a_[i * ld + j] = v;
        }
      }
    });
    for (int i = 0; i < n_; ++i) touched_[i] = 0;
    behind_ = false;
  }

 private:
  // f(block, i0, j0, rows, columns) for every block of the lower triangle:
  // its first row and column and how many of its rows and columns lie in
  // the matrix.
  template <class F>
  void ForEachBlock(F f) const {
    constexpr int kBlock = LowerBlocks::kBlock;
    for (int j0 = 0; j0 < n_; j0 += kBlock) {
      const int columns = n_ - j0 < kBlock ? n_ - j0 : kBlock;
      for (int i0 = j0; i0 < n_; i0 += kBlock) {
        f(&blocks_.Lower(i0, j0), i0, j0, n_ - i0 < kBlock ? n_ - i0 : kBlock, columns);
      }
    }
  }

  double* a_;
  int n_;
  int* touched_;
  const LowerBlocks& blocks_;
  bool behind_ = false;
};

void OffDiagonalMonitor::Complete() {
  if (whole_ != nullptr) whole_->Complete();
}

// A rotation of p < q on the storage of LowerRows where the pair may not be
// symmetric yet (p or q never rotated): the element-wise loop of RotateRow,
// with the values read where they are current, the new values written
// where RotateBlocks writes them. At most n - 1 rotations take this path,
// each index the first time it comes up.
void RotateFirstTime(const LowerBlocks& blocks, int p, int q, double c, double s,
                     const LowerRows& rows, double* bufp, double* bufq,
                     jacobi::RotationSums* sums) {
  // The sums in locals, which stay in registers (the stores to the matrix
  // could alias *sums).
  jacobi::RotationSums local;
  for (int i = 0; i < blocks.n; ++i) {
    if (i == p || i == q) continue;
    // The pair's element below the diagonal, and the one above it.
    double& xp = i < p ? blocks.Lower(p, i) : blocks.Lower(i, p);
    double& xq = i < q ? blocks.Lower(q, i) : blocks.Lower(i, q);
    const double aip = i < p ? rows.Upper(i, p, xp) : xp;
    const double aiq = i < q ? rows.Upper(i, q, xq) : xq;
    const double api = i < p ? xp : rows.Upper(p, i, xp);
    const double aqi = i < q ? xq : rows.Upper(q, i, xq);
    local.old0 += aip * aip;
    local.old1 += aiq * aiq;
    local.old2 += api * api;
    local.old3 += aqi * aqi;
    double sp, sq;
    jacobi::RotatePair(c, s, aip, aiq, sp, sq);
    xp = sp;
    xq = sq;
    if (i < p) bufp[i] = sp;
    if (i < q) bufq[i] = sq;
    local.new0 += sp * sp;
    local.new1 += sq * sq;
  }
  *sums = local;
}

// The element-wise work of one rotation at each lane width: rows and columns
// p and q of the matrix (a symmetric pair, on the storage of LowerRows), and
// a panel of rows of the eigenvectors under a list of rotations.
struct RotationKernels {
  void (*full)(double* a, int n, int p, int q, double c, double s, bool symmetric,
               jacobi::RotationSums* sums);
  void (*rows)(const LowerBlocks& blocks, int p, int q, double c, double s, double* bufp,
               double* bufq, jacobi::RotationSums* sums, jacobi::ColumnMaximum* maxp,
               jacobi::ColumnMaximum* maxq);
  void (*vectors)(double* v, long long ld, int r0, int h, const jacobi::RotationLog& log);
  // The same, fetching the columns of the rotations ahead (large panels).
  void (*vectorsAhead)(double* v, long long ld, int r0, int h, const jacobi::RotationLog& log);
};

void RotateVectorsOne(double* v, long long ld, int r0, int h, const jacobi::RotationLog& log) {
  jacobi::RotateVectorPanel<1>(v, ld, r0, h, log);
}
void RotateVectorsOneAhead(double* v, long long ld, int r0, int h,
                           const jacobi::RotationLog& log) {
  jacobi::RotateVectorPanel<1, true>(v, ld, r0, h, log);
}
#if defined(KERNEL_LANES_TWO)
void RotateFullTwo(double* a, int n, int p, int q, double c, double s, bool symmetric,
                   jacobi::RotationSums* sums) {
  jacobi::RotateRowsAndColumns<2>(a, n, p, q, c, s, symmetric, sums);
}
void RotateRowsTwo(const LowerBlocks& blocks, int p, int q, double c, double s, double* bufp,
                   double* bufq, jacobi::RotationSums* sums, jacobi::ColumnMaximum* maxp,
                   jacobi::ColumnMaximum* maxq) {
  jacobi::RotateBlocks<2>(blocks, p, q, c, s, bufp, bufq, sums, maxp, maxq);
}
#endif
#if defined(KERNEL_LANES_FOUR)
KERNEL_FOUR_LANES void RotateFullFour(double* a, int n, int p, int q, double c, double s,
                                      bool symmetric, jacobi::RotationSums* sums) {
  jacobi::RotateRowsAndColumns<4>(a, n, p, q, c, s, symmetric, sums);
}
KERNEL_FOUR_LANES void RotateRowsFour(const LowerBlocks& blocks, int p, int q, double c,
                                      double s, double* bufp, double* bufq,
                                      jacobi::RotationSums* sums, jacobi::ColumnMaximum* maxp,
                                      jacobi::ColumnMaximum* maxq) {
  jacobi::RotateBlocks<4>(blocks, p, q, c, s, bufp, bufq, sums, maxp, maxq);
}
KERNEL_FOUR_LANES void RotateVectorsFour(double* v, long long ld, int r0, int h,
                                         const jacobi::RotationLog& log) {
  jacobi::RotateVectorPanel<4>(v, ld, r0, h, log);
}
KERNEL_FOUR_LANES void RotateVectorsFourAhead(double* v, long long ld, int r0, int h,
                                              const jacobi::RotationLog& log) {
  jacobi::RotateVectorPanel<4, true>(v, ld, r0, h, log);
}
#endif

// The rotation's vector loops of a width wider than one. Two lanes rotate
// the eigenvectors one by one, as the 32-bit build, whose widest width it
// is, always has. (Width one runs the scalar loops of Jacobi itself.)
RotationKernels KernelsOf(Lanes lanes) {
#if defined(KERNEL_LANES_FOUR)
  if (lanes == Lanes::kFour) {
    return {RotateFullFour, RotateRowsFour, RotateVectorsFour, RotateVectorsFourAhead};
  }
#endif
#if defined(KERNEL_LANES_TWO)
  if (lanes == Lanes::kTwo) {
    return {RotateFullTwo, RotateRowsTwo, RotateVectorsOne, RotateVectorsOneAhead};
  }
#endif
  (void)lanes;
  return {nullptr, nullptr, RotateVectorsOne, RotateVectorsOneAhead};
}

}  // namespace

namespace {

int Jacobi(double* matrix, int n, double tolerance, int* rotations, double* vectors,
           Lanes lanes) {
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
  // The vector path rotates the eigenvectors in batches: the rotations are
  // logged and applied to panels of rows of V, each panel once per batch
  // (RotateVectorPanel), so that V is read once per batch rather than two
  // columns per rotation and leaves the cache to the matrix. A batch holds
  // 4n rotations, 8n from kLowerFrom on (V out of the cache from order ~1400
  // on: each column of a panel serves about 8 rotations, not 4, per trip
  // from memory), and at most 16384 (a log of 384 KiB beside a panel of V in
  // the core's own cache). Neither changes the order of the rotations on any
  // element of V.
  const bool wide = lanes != Lanes::kOne && n >= kWideFrom;
  const bool halved = wide && n >= kLowerFrom;
  const int batch = !wide ? 0 : !halved ? 4 * n : n < 2048 ? 8 * n : 16384;
  // The vector path from kLowerFrom on holds the matrix in LowerBlocks, on
  // a boundary of 128 bytes so that every block is a pair of cache lines.
  constexpr long long kAlign = 16;  // doubles
  const long long blockRoom = halved ? LowerBlocks::Size(n) + kAlign : 0;
  // Maxima of the columns, the new elements of columns p and q above the
  // diagonal (vector path), the cosines and sines of the batch and the
  // blocks.
  Scratch<double> colmax(3LL * n + 2LL * batch + blockRoom);
  if (!colmax.ok()) return -1;
  double* const bufp = colmax.get() + n;
  double* const bufq = colmax.get() + 2 * static_cast<long long>(n);
  double* const logC = colmax.get() + 3 * static_cast<long long>(n);
  double* const logS = logC + batch;
  // Pivot rows of the columns, stale flags of the column maxima, a flag per
  // index (rotated at least once), the flags of LowerRows and the pairs of
  // the batch.
  Scratch<int> colarg(4LL * n + 2LL * batch);
  if (!colarg.ok()) return -1;
  int* const stale = colarg.get() + n;
  int* const rotated = colarg.get() + 2 * static_cast<long long>(n);
  int* const touched = colarg.get() + 3 * static_cast<long long>(n);
  for (int i = 0; i < n; ++i) rotated[i] = 0;

  const long long ld = n;
  double* const a = matrix;
  int* const logP = colarg.get() + 4 * static_cast<long long>(n);
  int* const logQ = logP + batch;
  int logged = 0;
  // Rows of V per panel: 32 n doubles in the cache below kLowerFrom, 64 n
  // (with the columns of the next rotations fetched ahead) from there on.
  const int panel = wide && n >= kLowerFrom ? 64 : 32;
  const RotationKernels kernels = KernelsOf(wide ? lanes : Lanes::kOne);  // used when wide
  auto flushVectors = [&]() {
    const jacobi::RotationLog log{logP, logQ, logC, logS, logged};
    for (int r0 = 0; r0 < n; r0 += panel) {
      const int h = n - r0 < panel ? n - r0 : panel;
      if (panel > 32) {
        kernels.vectorsAhead(vectors, ld, r0, h, log);
      } else {
        kernels.vectors(vectors, ld, r0, h, log);
      }
    }
    logged = 0;
  };
  double* const room = logS + batch;
  const auto base = reinterpret_cast<std::uintptr_t>(room);
  const LowerBlocks blocks(room + (kAlign - (base / sizeof(double)) % kAlign) % kAlign, n);
  LowerRows lower(a, n, touched, blocks);
  if (halved) lower.Load();
  pivot::PivotSearch pivots(a, n, colmax.get(), colarg.get(), stale, wide ? lanes : Lanes::kOne,
                            pivot::PivotSearch::Bookkeeping::kAdaptive,
                            halved ? &blocks : nullptr);
  OffDiagonalMonitor monitor(a, n, tolerance, halved ? &lower : nullptr);
  // The vector path's exits: V and the matrix completed.
  auto finish = [&](int status) {
    if (wide) {
      flushVectors();
      if (halved) lower.Complete();
    }
    return status;
  };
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
    const double apq = halved ? lower.At(p, q) : colq[p];  // element (p, q), upper triangle
    const double aqp = halved ? blocks.Lower(q, p) : colp[q];
    const double app = halved ? blocks.Lower(p, p) : colp[p];
    const double aqq = halved ? blocks.Lower(q, q) : colq[q];
    const double theta = app == aqq ? Sign(apq) * kQuarterPi
                                    : 0.5 * elementary::AtanInline(2.0 * apq / (app - aqq));
    double s, c;
    elementary::SinCosInline(theta, &s, &c);  // kernel::Atan and kernel::SinCos, inline

    // Rows and columns p and q, from the old values only: element (i, p) is
    // not written before it is read for any i other than p and q. The squares
    // of the old and new values feed the running off-diagonal sum; several
    // partial sums keep the additions independent (the error bound of a sum
    // of non-negative terms holds for any order of addition).
    jacobi::RotationSums sums;
    // Columns p and q below the diagonal as the rotation leaves them (but
    // for element (q, p)), when it measured them.
    jacobi::ColumnMaximum maxp, maxq;
    bool measured = false;
    if (halved) {
      if (rotated[p] != 0 && rotated[q] != 0) {
        kernels.rows(blocks, p, q, c, s, bufp, bufq, &sums, &maxp, &maxq);
        measured = true;
      } else {
        RotateFirstTime(blocks, p, q, c, s, lower, bufp, bufq, &sums);
      }
      rotated[p] = 1;
      rotated[q] = 1;
      // Column i < q changed only in its rows p and q, now final: the pivot
      // search sees each column as the full scan would after this rotation.
      pivots.Refresh(p, q, bufp, bufq);
    } else if (wide) {
      kernels.full(a, n, p, q, c, s, rotated[p] != 0 && rotated[q] != 0, &sums);
      rotated[p] = 1;
      rotated[q] = 1;
      pivots.Refresh(p, q, colp, colq);
    } else {
      // One element at a time; column i < q is final once row i is done.
      // The sums in a local of their own, which stays in registers.
      double* const rowp = a + p;
      double* const rowq = a + q;
      jacobi::RotationSums local;
      auto rotate = [&](int i) { jacobi::RotateRow(colp, colq, rowp, rowq, ld, c, s, i, &local); };
      for (int i = 0; i < p; ++i) {
        rotate(i);
        pivots.RefreshColumn(i, p, colp[i], q, colq[i]);
      }
      for (int i = p + 1; i < q; ++i) {
        rotate(i);
        pivots.RefreshRow(i, q, colq[i]);
      }
      for (int i = q + 1; i < n; ++i) rotate(i);
      sums = local;
    }
    double old0 = sums.old0, old1 = sums.old1, old2 = sums.old2, old3 = sums.old3;
    double new0 = sums.new0, new1 = sums.new1;
    double old_sum = (old0 + old1) + (old2 + old3);
    double new_sum = new0 + new1;
    old_sum += apq * apq;
    old_sum += aqp * aqp;
    const double spq = (c * c - s * s) * apq + c * s * (aqq - app);
    const double npp = c * c * app + 2.0 * c * s * apq + s * s * aqq;
    const double nqq = s * s * app - 2.0 * c * s * apq + c * c * aqq;
    if (halved) {
      blocks.Lower(p, p) = npp;
      blocks.Lower(q, q) = nqq;
      blocks.Lower(q, p) = spq;
    } else {
      colp[p] = npp;
      colq[q] = nqq;
      colq[p] = spq;
      colp[q] = spq;
    }
    new_sum += spq * spq;
    if (measured) {
      maxp.Take(std::fabs(spq), q);
      pivots.Set(p, maxp.value, maxp.row);
      if (q + 1 < n) pivots.Set(q, maxq.value, maxq.row);
    } else {
      pivots.Rescan(p);
      if (q + 1 < n) pivots.Rescan(q);
    }
    ++count;
    *rotations = count;
    if (halved) lower.Rotated(p, q);

    // Columns p and q of V. V never holds -0 (it starts as the identity and
    // c > 0), so these sums equal those of the full product V·Rᵀ.
    double* const vp = vectors + p * ld;
    double* const vq = vectors + q * ld;
    if (wide) {
      logP[logged] = p;
      logQ[logged] = q;
      logC[logged] = c;
      logS[logged] = s;
      if (++logged == batch) flushVectors();
    } else {
      jacobi::RotateVectors<1>(vp, vq, n, c, s);
    }

    monitor.Update(old_sum, k_old, new_sum, k_new);
    if (!monitor.AboveTolerance()) return finish(0);
    if (count >= cap) return finish(-3);
  }
}

}  // namespace

int SymmetricEigen(double* matrix, int n, double tolerance, int* rotations, double* vectors,
                   Lanes lanes) {
  return Jacobi(matrix, n, tolerance, rotations, vectors, lanes);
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
