// Classical (Torgerson) metric scaling in three steps: the matrix D of
// inter-point distances (Euclidean or city-block), its double centring
// B = -1/2 J D^2 J, and the eigen-decomposition of B by Jacobi rotations,
// sorted by decreasing eigenvalue, each eigenvector scaled by the square root
// of its eigenvalue (the principal coordinates). For a Euclidean D of points
// in k dimensions, B is the Gram matrix of the centred points and the first k
// principal coordinates reproduce D up to rotation and reflection.
//
// The Jacobi iteration stops at a fixed off-diagonal norm, 1e-6, which is
// meaningless for a B whose entries are themselves that small (points
// measured in a small unit): the solver would return it nearly unrotated.
// Torgerson therefore diagonalises 2^s B, the power of two 2^s bringing the
// largest |element| of B into [1, 2), when that is below 1, and scales the
// eigenvalues back by 2^-s (exact but for underflow); the eigenvectors are
// those of 2^s B and the principal coordinates follow from the scaled-back
// eigenvalues. A B whose largest |element| is 1 or more (or 0, or that holds
// a NaN) is diagonalised as it is.
//
// D and B are computed element by element in a fixed order; the double
// centring uses each row's and column's sum of squares, formed once per row
// and column (t increasing), so it costs O(n^2) and gives the same bits as
// summing them afresh for every element.
#include <cmath>

#include "internal.h"
#include "kernel/eigen.h"
#include "kernel/matrix.h"
#include "kernel/scratch.h"
#include "proxmap.h"
#include "stress_terms.h"

namespace proxmap {

namespace {

// Off-diagonal tolerance of the Jacobi iteration.
constexpr double kEigenTolerance = 1e-6;

}  // namespace

int UnitScaleShiftOf(double largest) {
  if (!(largest > 0.0 && largest < 1.0)) return 0;
  int exponent = 0;
  std::frexp(largest, &exponent);  // largest = f 2^exponent, f in [1/2, 1)
  return 1 - exponent;
}

int UnitScaleShift(const double* b, std::ptrdiff_t count) {
  double largest = 0.0;
  for (std::ptrdiff_t k = 0; k < count; ++k) {
    const double a = std::fabs(b[k]);
    if (std::isnan(a)) return 0;
    if (a > largest) largest = a;
  }
  return UnitScaleShiftOf(largest);
}

double CityBlockDistance(const double* a, const double* b, int n) {
  double sum = 0.0;
  for (int k = 0; k < n; ++k) sum += std::fabs(a[k] - b[k]);
  return sum;
}

void DifferenceMatrix(const double* points, double* distances, int m, int n, int metric) {
  for (int i = 0; i < n; ++i) {
    const double* a = points + static_cast<std::ptrdiff_t>(i) * m;
    double* row = distances + static_cast<std::ptrdiff_t>(i) * n;
    for (int j = 0; j < n; ++j) {
      const double* b = points + static_cast<std::ptrdiff_t>(j) * m;
      row[j] = metric == 1 ? kernel::EuclideanDistance(a, b, m) : CityBlockDistance(a, b, m);
    }
  }
}

// With d(x, y) the element at x + y*n, element (r, c) of B is
//   -1/2 ((d(r, c)^2 - s_c/n - s_r/n) + g),
// s_c = sum_t d(c, t)^2 (row c), s_r = sum_t d(t, r)^2 (column r) and g the
// mean of all n^2 squares. The column sums are needed for every column of B
// and are parked in B's last column, which is written last: its element r is
// read (as s_r) just before it is overwritten, and no later element needs it.
// The row sum s_c is formed once per column of B.
void ScalarMatrix(const double* distances, double* products, int n) {
  const std::ptrdiff_t nn = Square(n);
  const double dn = static_cast<double>(n);
  double total = 0.0;
  for (std::ptrdiff_t k = 0; k < nn; ++k) total += distances[k] * distances[k];
  const double g = total / dn / dn;

  double* parked = products + static_cast<std::ptrdiff_t>(n - 1) * n;
  for (int r = 0; r < n; ++r) {
    const double* column = distances + static_cast<std::ptrdiff_t>(r) * n;
    double s = 0.0;
    for (int t = 0; t < n; ++t) s += column[t] * column[t];
    parked[r] = s;
  }

  for (int c = 0; c < n; ++c) {
    double sc = 0.0;
    for (int t = 0; t < n; ++t) {
      const double e = distances[c + static_cast<std::ptrdiff_t>(t) * n];
      sc += e * e;
    }
    const double* column = distances + static_cast<std::ptrdiff_t>(c) * n;
    double* out = products + static_cast<std::ptrdiff_t>(c) * n;
    for (int r = 0; r < n; ++r) {
      const double e = column[r];
      const double sr = parked[r];
      out[r] = CentredProduct(e, sc / dn, sr / dn, g);
    }
  }
}

int Torgerson(const double* products, int n, double* coordinates, double* eigenvalues,
              int* dimensions) {
  *dimensions = 0;
  kernel::Scratch<double> w(n, n);
  if (!w.ok()) return STATLIBS_NO_MEMORY;
  for (int c = 0; c < n; ++c) {
    const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(c) * n;
    kernel::CopyVector(products + at, w.get() + at, n);
  }
  return TorgersonInPlace(w.get(), n, coordinates, eigenvalues, dimensions);
}

int TorgersonEigen(double* w, int n, int shift, double* vectors, double* lambda) {
  if (shift != 0) {
    for (std::ptrdiff_t k = 0; k < Square(n); ++k) w[k] = std::ldexp(w[k], shift);
  }
  int rotations = 0;
  const int status = kernel::SymmetricEigen(w, n, kEigenTolerance, &rotations, vectors);
  if (status != STATLIBS_OK) return status;
  // The diagonal, gathered (element 0 is in place when lambda is w) and
  // brought back to the scale of B.
  for (int i = 0; i < n; ++i) lambda[i] = w[i + static_cast<std::ptrdiff_t>(i) * n];
  if (shift != 0) {
    for (int i = 0; i < n; ++i) lambda[i] = std::ldexp(lambda[i], -shift);
  }
  return STATLIBS_OK;
}

namespace {

// Step i of the selection sort in decreasing order: the first largest of
// lambda[i ... n-1] is swapped into place i; returns where it was.
int SelectionStep(double* lambda, int n, int i) {
  int best = i;
  for (int j = i + 1; j < n; ++j) {
    if (lambda[j] > lambda[best]) best = j;
  }
  const double held = lambda[i];
  lambda[i] = lambda[best];
  lambda[best] = held;
  return best;
}

}  // namespace

void SelectDecreasing(double* lambda, int* order, int n, int from, int to) {
  for (int i = from; i < to; ++i) {
    const int best = SelectionStep(lambda, n, i);
    if (order != nullptr) {
      const int index = order[i];
      order[i] = order[best];
      order[best] = index;
    }
  }
}

int TorgersonInPlace(double* w, int n, double* coordinates, double* eigenvalues,
                     int* dimensions) {
  *dimensions = 0;
  const int status = TorgersonEigen(w, n, UnitScaleShift(w, Square(n)), coordinates, w);
  if (status != STATLIBS_OK) return status;
  double* lambda = w;

  // Selection sort, decreasing; the first of equal values is chosen, and the
  // eigenvector columns follow their eigenvalues.
  for (int i = 0; i < n; ++i) kernel::SwapColumns(coordinates, n, i, SelectionStep(lambda, n, i));
  kernel::CopyVector(lambda, eigenvalues, n);

  // Principal coordinates: scale while the eigenvalue is non-negative.
  for (int i = 0; i < n && lambda[i] >= 0.0; ++i) {
    ++*dimensions;
    const double root = std::sqrt(lambda[i]);
    double* column = coordinates + static_cast<std::ptrdiff_t>(i) * n;
    for (int k = 0; k < n; ++k) column[k] = column[k] * root;
  }
  return STATLIBS_OK;
}

}  // namespace proxmap

extern "C" STATLIBS_API void STATLIBS_CALL DifferenceMatrix(const double* points,
                                                            double* distances, int m, int n,
                                                            int metric) {
  proxmap::DifferenceMatrix(points, distances, m, n, metric);
}

extern "C" STATLIBS_API void STATLIBS_CALL ScalarMatrix(const double* distances,
                                                        double* products, int n) {
  proxmap::ScalarMatrix(distances, products, n);
}

extern "C" STATLIBS_API int STATLIBS_CALL Torgerson(const double* products, int n,
                                                    double* coordinates, double* eigenvalues,
                                                    int* dimensions) {
  return proxmap::Torgerson(products, n, coordinates, eigenvalues, dimensions);
}
