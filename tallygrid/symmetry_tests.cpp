// Symmetry of a square k x k table of paired classifications: Bowker's test
// of complete symmetry, and the Stuart-Maxwell and Bhapkar tests of marginal
// homogeneity.
//
// The marginal tests work on the first m = k - 1 categories (the differences
// of the margins sum to zero, so the last one is redundant): d_i = c_i - r_i
// and the covariance matrix V of d under homogeneity, V(i, i) = c_i + r_i -
// 2 O(i, i), V(i, j) = -(O(i, j) + O(j, i)). The statistic is the quadratic
// form d' V^-1 d (Bhapkar: on proportions, with V reduced by d d', times N).
// A singular matrix (last pivot below 1e-6) gives 0; a table with fewer than
// two categories has an empty quadratic form and gives 0 as well.
//
// Bhapkar's matrix W holds proportions, so its elements are at most 1 and
// shrink as the table concentrates on the diagonal; tested at the fixed
// pivot tolerance as they stand, a table with strong agreement would pass for
// singular. W is therefore scaled by a power of two 2^s that brings its
// largest diagonal element into [1, 2) before the inversion, and the inverse
// of 2^s W is scaled back by 2^s. Power-of-two scaling is exact and leaves
// every pivot choice and multiplier of the elimination unchanged, and scaling
// up only raises the pivots, so every W accepted unscaled gives the same bits
// as before; W is left as it is when that element is 1 or more, not
// positive, or NaN.
#include <cmath>
#include <limits>

#include "internal.h"
#include "kernel/matrix.h"
#include "kernel/scratch.h"
#include "tallygrid.h"

namespace tallygrid {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Row totals r and column totals c of the k x k table m.
void SquareMargins(const double* m, int k, double* r, double* c) {
  for (int i = 0; i < k; ++i) {
    double ri = 0.0;
    for (int j = 0; j < k; ++j) ri += Cell(m, k, i, j);
    r[i] = ri;
  }
  for (int i = 0; i < k; ++i) {
    double ci = 0.0;
    for (int j = 0; j < k; ++j) ci += Cell(m, k, j, i);
    c[i] = ci;
  }
}

// The m x m matrix V (column by column) of the marginal-homogeneity tests
// from table t (k x k), with d_i d_j subtracted when reduce is set.
void MarginalCovariance(const double* t, int k, const double* r, const double* c, const double* d,
                        bool reduce, double* v) {
  const int m = k - 1;
  for (int j = 0; j < m; ++j) {
    for (int i = 0; i < m; ++i) {
      double x = i == j ? c[i] + r[i] - 2.0 * Cell(t, k, i, i)
                        : -(Cell(t, k, i, j) + Cell(t, k, j, i));
      if (reduce) x = x - d[i] * d[j];
      v[i + static_cast<std::ptrdiff_t>(j) * m] = x;
    }
  }
}

// Exponent s >= 1 with 2^s * (largest diagonal element of the m x m matrix
// v) in [1, 2) when that element lies in (0, 1); 0 otherwise (NaN elements
// never count as the largest). For a table of non-negative counts W is
// positive semi-definite, so no element exceeds the largest diagonal one in
// magnitude; should one of some other matrix not stay finite once scaled,
// the matrix is left as it is.
int UnitDiagonalShift(const double* v, int m) {
  double largest = 0.0;
  for (int i = 0; i < m; ++i) {
    const double x = v[i + static_cast<std::ptrdiff_t>(i) * m];
    if (x > largest) largest = x;
  }
  if (!(largest > 0.0 && largest < 1.0)) return 0;
  int exponent = 0;
  std::frexp(largest, &exponent);  // largest = f 2^exponent, f in [1/2, 1)
  const int shift = 1 - exponent;
  const std::ptrdiff_t elements = static_cast<std::ptrdiff_t>(m) * m;
  for (std::ptrdiff_t x = 0; x < elements; ++x) {
    if (std::isinf(std::ldexp(v[x], shift))) return 0;
  }
  return shift;
}

void ScaleByPowerOfTwo(double* v, std::ptrdiff_t count, int shift) {
  for (std::ptrdiff_t x = 0; x < count; ++x) v[x] = std::ldexp(v[x], shift);
}

// d' V^-1 d with V^-1 in inv: the row vector d' V^-1 goes into w, the scalar
// into inv[0]. Both products read d as an m x 1 matrix.
double QuadraticForm(const double* d, double* inv, double* w, int m) {
  kernel::MatMulAtB(d, inv, w, 1, m, m);
  kernel::MatMul(w, d, inv, 1, m, 1);
  return inv[0];
}

}  // namespace
}  // namespace tallygrid

extern "C" STATLIBS_API double STATLIBS_CALL BowkerTest(const double* table, int k) {
  double s = 0.0;
  for (int i = 0; i + 1 < k; ++i) {
    for (int j = i + 1; j < k; ++j) {
      const double a = tallygrid::Cell(table, k, i, j);
      const double b = tallygrid::Cell(table, k, j, i);
      s += (a - b) * (a - b) / (a + b);
    }
  }
  return s;
}

extern "C" STATLIBS_API double STATLIBS_CALL StuartMaxwellTest(const double* table, int k) {
  if (k < 2) return 0.0;
  const int m = k - 1;
  kernel::Scratch<double> r(k), c(k), v(m, m), inv(m, m), d(m);
  if (!r.ok() || !c.ok() || !v.ok() || !inv.ok() || !d.ok()) return tallygrid::kNaN;
  tallygrid::SquareMargins(table, k, r.get(), c.get());
  for (int i = 0; i < m; ++i) d[i] = c[i] - r[i];
  tallygrid::MarginalCovariance(table, k, r.get(), c.get(), d.get(), false, v.get());
  const int status = kernel::InvertMatrix(v.get(), inv.get(), m);
  if (status == STATLIBS_SINGULAR) return 0.0;
  if (status != STATLIBS_OK) return tallygrid::kNaN;
  return tallygrid::QuadraticForm(d.get(), inv.get(), v.get(), m);
}

extern "C" STATLIBS_API double STATLIBS_CALL BhapkarTest(const double* table, int k) {
  if (k < 2) return 0.0;
  const int m = k - 1;
  // p holds the proportions first and then the inverse of W.
  kernel::Scratch<double> p(k, k), r(k), c(k), w(m, m), d(m);
  if (!p.ok() || !r.ok() || !c.ok() || !w.ok() || !d.ok()) return tallygrid::kNaN;
  const std::ptrdiff_t cells = static_cast<std::ptrdiff_t>(k) * k;
  double n = 0.0;
  for (std::ptrdiff_t x = 0; x < cells; ++x) n += table[x];
  for (std::ptrdiff_t x = 0; x < cells; ++x) p[x] = table[x] / n;
  tallygrid::SquareMargins(p.get(), k, r.get(), c.get());
  for (int i = 0; i < m; ++i) d[i] = c[i] - r[i];
  tallygrid::MarginalCovariance(p.get(), k, r.get(), c.get(), d.get(), true, w.get());
  const std::ptrdiff_t elements = static_cast<std::ptrdiff_t>(m) * m;
  const int shift = tallygrid::UnitDiagonalShift(w.get(), m);
  if (shift != 0) tallygrid::ScaleByPowerOfTwo(w.get(), elements, shift);
  const int status = kernel::InvertMatrix(w.get(), p.get(), m);
  if (status == STATLIBS_SINGULAR) return 0.0;
  if (status != STATLIBS_OK) return tallygrid::kNaN;
  if (shift != 0) tallygrid::ScaleByPowerOfTwo(p.get(), elements, shift);
  return n * tallygrid::QuadraticForm(d.get(), p.get(), w.get(), m);
}
