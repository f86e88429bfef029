// Classical scaling: distance matrices computed by hand, the double centring
// against the Gram matrix of the centred points, recovery of a configuration
// up to rotation and reflection, the count of scaled dimensions, matrices of
// small entries (points in small units), the single point and the failure
// paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "allocation.h"
#include "kernel/eigen.h"
#include "proxmap.h"
#include "same_bits.h"

namespace {

const double kMarker = -12345.0;

// Pairwise distances for n point-consecutive points in m dimensions, written
// by hand; the matrix is symmetric, so it is given once, row by row.
TEST(DifferenceMatrix, HandComputedDistances) {
  struct Case {
    const char* name;
    std::vector<double> points;
    int m, metric;
    std::vector<double> expected;  // n x n
  };
  const Case cases[] = {
      {"line 0,3,5 Euclidean", {0, 3, 5}, 1, 1, {0, 3, 5, 3, 0, 2, 5, 2, 0}},
      {"line 0,3,5 city-block", {0, 3, 5}, 1, 0, {0, 3, 5, 3, 0, 2, 5, 2, 0}},
      {"(0,0),(3,4) Euclidean", {0, 0, 3, 4}, 2, 1, {0, 5, 5, 0}},
      {"(0,0),(3,4) metric 2", {0, 0, 3, 4}, 2, 2, {0, 7, 7, 0}},
      {"(0,0),(3,4) metric 0", {0, 0, 3, 4}, 2, 0, {0, 7, 7, 0}},
      {"(0,0),(3,4) metric -7", {0, 0, 3, 4}, 2, -7, {0, 7, 7, 0}},
      // (0,0), (3,4), (6,0): read coordinate by coordinate instead of point
      // by point, the same array would be the points (0,4), (0,6), (3,0).
      {"triangle Euclidean", {0, 0, 3, 4, 6, 0}, 2, 1, {0, 5, 6, 5, 0, 5, 6, 5, 0}},
      {"triangle city-block", {0, 0, 3, 4, 6, 0}, 2, 3, {0, 7, 6, 7, 0, 7, 6, 7, 0}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.points.size()) / c.m;
    std::vector<double> d(c.expected.size(), kMarker);
    DifferenceMatrix(c.points.data(), d.data(), c.m, n, c.metric);
    for (std::size_t k = 0; k < d.size(); ++k) EXPECT_EQ(d[k], c.expected[k]) << c.name << " " << k;
  }
}

// For Euclidean distances, B is the Gram matrix of the centred points,
// b_ij = (x_i - mean).(x_j - mean); every row and column sums to zero.
TEST(ScalarMatrix, GramMatrixOfCentredPoints) {
  const int n = 5, m = 2;
  const double points[] = {0, 0, 4, 0, 1, 3, -2, 5, 3, -1};
  double mean[m] = {0, 0};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < m; ++k) mean[k] += points[i * m + k] / n;

  std::vector<double> d(n * n), b(n * n, kMarker);
  DifferenceMatrix(points, d.data(), m, n, 1);
  ScalarMatrix(d.data(), b.data(), n);
  for (int j = 0; j < n; ++j) {
    double columnSum = 0, rowSum = 0;
    for (int i = 0; i < n; ++i) {
      double gram = 0;
      for (int k = 0; k < m; ++k)
        gram += (points[i * m + k] - mean[k]) * (points[j * m + k] - mean[k]);
      EXPECT_NEAR(b[i + j * n], gram, 1e-12) << i << "," << j;
      columnSum += b[i + j * n];
      rowSum += b[j + i * n];
    }
    EXPECT_NEAR(columnSum, 0.0, 1e-12);
    EXPECT_NEAR(rowSum, 0.0, 1e-12);
  }
}

// Orientation of the centring for a matrix that is not symmetric: with
// d(x, y) at x + y*n, b(r, c) = -1/2 (d(r,c)^2 - s_c/n - s_r/n + g),
// s_c = sum_t d(c,t)^2, s_r = sum_t d(t,r)^2. Here d(1,0) = 1, d(0,1) = 2:
// g = 5/4, s_0 = 4 and 1 along the rows, 1 and 4 down the columns, so
// B = (0.625, 0.875, -2.125, 0.625) by hand.
TEST(ScalarMatrix, UnsymmetricInputByHand) {
  const double d[] = {0, 1, 2, 0};
  double b[4] = {kMarker, kMarker, kMarker, kMarker};
  ScalarMatrix(d, b, 2);
  EXPECT_EQ(b[0], 0.625);
  EXPECT_EQ(b[1], 0.875);
  EXPECT_EQ(b[2], -2.125);
  EXPECT_EQ(b[3], 0.625);
}

// The centring computes each row and column sum of squares once, parking the
// column sums in B's last column; every element must still equal the
// per-element formula (sums taken afresh, t increasing) to the last bit, for
// every order down to 1 and 2, where that column is also the first. Reference:
// that formula, transcribed here for unsymmetric matrices with non-integer
// entries (the leading n * n values below, read column-major).
TEST(ScalarMatrix, SameBitsAsPerElementFormula) {
  const double values[] = {0.3, 1.7, 2.9, 0.1, 4.3, 0.0, 1.1, 3.7,
                           2.2, 0.9, 0.6, 5.3, 1.9, 2.4, 0.7, 0.2};
  for (int n = 1; n <= 4; ++n) {
    const double* d = values;
    double g = 0;
    for (int k = 0; k < n * n; ++k) g += d[k] * d[k];
    g = g / n / n;
    double b[16];
    ScalarMatrix(d, b, n);
    for (int c = 0; c < n; ++c) {
      for (int r = 0; r < n; ++r) {
        double sc = 0, sr = 0;
        for (int t = 0; t < n; ++t) sc += d[c + t * n] * d[c + t * n];
        for (int t = 0; t < n; ++t) sr += d[t + r * n] * d[t + r * n];
        const double e = d[c * n + r];
        const double expected = -0.5 * ((e * e - sc / n - sr / n) + g);
        EXPECT_TRUE(testsupport::BitIdentical(b[c * n + r], expected))
            << "n = " << n << ": " << r << "," << c << " " << b[c * n + r] << " vs " << expected;
      }
    }
  }
}

// The two eigenvalues half ± radius of the centred scatter matrix of n
// points in the plane (coordinates point by point), in closed form: the
// non-zero eigenvalues of their double-centred squared distances.
void PlanarScatter(const double* points, int n, double* half, double* radius) {
  double mean[2] = {0, 0};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 2; ++k) mean[k] += points[i * 2 + k] / n;
  double sxx = 0, sxy = 0, syy = 0;
  for (int i = 0; i < n; ++i) {
    const double x = points[i * 2] - mean[0], y = points[i * 2 + 1] - mean[1];
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
  }
  *half = 0.5 * (sxx + syy);
  *radius = std::sqrt(0.25 * (sxx - syy) * (sxx - syy) + sxy * sxy);
}

// Five points in the plane: two positive eigenvalues, those of the 2 x 2
// scatter matrix S = sum (x - mean)(x - mean)' (closed form of a symmetric
// 2 x 2 eigenproblem), and three that vanish; the first two principal
// coordinates reproduce every distance, and B is left as it was.
TEST(Torgerson, RecoversPlanarConfiguration) {
  const int n = 5, m = 2;
  const double points[] = {0, 0, 4, 0, 1, 3, -2, 5, 3, -1};
  double half = 0, radius = 0;
  PlanarScatter(points, n, &half, &radius);

  std::vector<double> d(n * n), b(n * n), coords(n * n, kMarker), lambda(n, kMarker);
  DifferenceMatrix(points, d.data(), m, n, 1);
  ScalarMatrix(d.data(), b.data(), n);
  const std::vector<double> original = b;
  int dims = -1;
  ASSERT_EQ(Torgerson(b.data(), n, coords.data(), lambda.data(), &dims), STATLIBS_OK);
  EXPECT_EQ(b, original);

  EXPECT_NEAR(lambda[0], half + radius, 1e-9);
  EXPECT_NEAR(lambda[1], half - radius, 1e-9);
  for (int k = 2; k < n; ++k) EXPECT_NEAR(lambda[k], 0.0, 1e-9) << k;
  EXPECT_GE(dims, 2);
  for (int k = 1; k < n; ++k) EXPECT_LE(lambda[k], lambda[k - 1]);

  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double dx = coords[i] - coords[j], dy = coords[i + n] - coords[j + n];
      EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), d[i * n + j], 1e-8) << i << "," << j;
    }
  }
  // Each column is an eigenvector with squared length equal to its
  // eigenvalue while that is non-negative, of unit length after.
  for (int k = 0; k < n; ++k) {
    double length = 0;
    for (int i = 0; i < n; ++i) length += coords[i + k * n] * coords[i + k * n];
    EXPECT_NEAR(length, k < dims ? lambda[k] : 1.0, 1e-9) << k;
  }
}

// Collinear points 0, 3, 5: B has rank one, its eigenvalue is the sum of
// squares of the centred values (-8/3, 1/3, 7/3), 114/9, and the first
// coordinate column is that centred line up to sign.
TEST(Torgerson, CollinearPoints) {
  const int n = 3;
  const double points[] = {0, 3, 5};
  const double centred[] = {-8.0 / 3, 1.0 / 3, 7.0 / 3};
  double d[9], b[9], coords[9], lambda[3];
  int dims = -1;
  DifferenceMatrix(points, d, 1, n, 1);
  ScalarMatrix(d, b, n);
  ASSERT_EQ(Torgerson(b, n, coords, lambda, &dims), STATLIBS_OK);
  EXPECT_NEAR(lambda[0], 114.0 / 9, 1e-9);
  EXPECT_NEAR(lambda[1], 0.0, 1e-9);
  EXPECT_NEAR(lambda[2], 0.0, 1e-9);
  EXPECT_GE(dims, 1);
  const double sign = coords[0] < 0 ? 1.0 : -1.0;
  for (int i = 0; i < n; ++i) EXPECT_NEAR(sign * coords[i], centred[i], 1e-9) << i;
}

// A diagonal B with distinct neighbouring diagonal elements at the first
// pivot is already diagonal for the Jacobi method (one rotation by angle 0),
// so eigenvalues and vectors are known exactly: the sort takes the largest of
// the rest each time, the first in scan order among equal values, and the
// columns follow their eigenvalues.
//  - diag(2, -1e-15, 0, 5): 5, 2, 0, -1e-15; the zero counts as non-negative
//    and the tiny negative stops the count at three; columns sqrt(5) e3,
//    sqrt(2) e0, 0 e2 and the unscaled e1.
//  - diag(1, 3, 3): 3 (from e1), 3 (from e2), 1; all three scaled.
//  - diag(4, 2^-80, -2^-80): a positive residue of the size rounding leaves
//    for a zero eigenvalue counts as a dimension (2^-40 e1), the negative one
//    stops the count.
TEST(Torgerson, DiagonalProducts) {
  struct Case {
    std::vector<double> diagonal, lambda;
    int dims;
    std::vector<double> coords;  // absolute values, column-major
  };
  const double r2 = std::sqrt(2.0), r3 = std::sqrt(3.0), r5 = std::sqrt(5.0);
  const Case cases[] = {
      {{2, -1e-15, 0, 5}, {5, 2, 0, -1e-15}, 3,
       {0, 0, 0, r5, r2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
      {{1, 3, 3}, {3, 3, 1}, 3, {0, r3, 0, 0, 0, r3, 1, 0, 0}},
      {{4, 0x1p-80, -0x1p-80}, {4, 0x1p-80, -0x1p-80}, 2, {2, 0, 0, 0, 0x1p-40, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.diagonal.size());
    std::vector<double> b(n * n, 0.0), coords(n * n), lambda(n);
    for (int i = 0; i < n; ++i) b[i + i * n] = c.diagonal[i];
    int dims = -1;
    ASSERT_EQ(Torgerson(b.data(), n, coords.data(), lambda.data(), &dims), STATLIBS_OK);
    EXPECT_EQ(dims, c.dims) << n;
    EXPECT_EQ(lambda, c.lambda) << n;
    for (int k = 0; k < n * n; ++k) EXPECT_EQ(std::fabs(coords[k]), c.coords[k]) << n << " " << k;
  }
}

// B = 1e-7 (J - I), n = 3: J has eigenvalues 3, 0, 0, so B has 2e-7 (vector
// (1, 1, 1)/sqrt 3) and -1e-7 twice; one scaled column, each of its entries
// sqrt(2e-7/3) in magnitude. Every entry lies below the solver's stopping
// rule of 1e-6 as it stands.
TEST(Torgerson, SmallEntriesAreDiagonalised) {
  const int n = 3;
  double b[9];
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) b[i + j * n] = i == j ? 0.0 : 1e-7;
  double coords[9], lambda[3];
  int dims = -1;
  ASSERT_EQ(Torgerson(b, n, coords, lambda, &dims), STATLIBS_OK);
  EXPECT_NEAR(lambda[0], 2e-7, 1e-20);
  EXPECT_NEAR(lambda[1], -1e-7, 1e-20);
  EXPECT_NEAR(lambda[2], -1e-7, 1e-20);
  EXPECT_EQ(dims, 1);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(std::fabs(coords[i]), std::sqrt(2e-7 / 3), 1e-16) << i;
}

// Six points in a plane, measured in units from 1 down to 1e-8: two
// eigenvalues, those of the 2 x 2 scatter matrix (closed form), and four at
// the level of rounding, in every unit; the first two principal coordinates
// reproduce the distances. (How many of the four rounding residues come out
// non-negative is a matter of rounding, so the count is bounded from below
// only.)
TEST(Torgerson, SmallUnitsAreDiagonalisedAsUnitOnes) {
  const int n = 6, m = 2;
  const double plane[] = {0.3, 1.2, 2.5, 0.4, 1.7, 2.9, 3.1, 1.8, 0.9, 3.4, 2.2, 2.1};
  for (double unit : {1.0, 1e-2, 1e-4, 1e-8}) {
    double points[n * m];
    for (int k = 0; k < n * m; ++k) points[k] = plane[k] * unit;
    double half = 0, radius = 0;
    PlanarScatter(points, n, &half, &radius);

    std::vector<double> d(n * n), b(n * n), coords(n * n), lambda(n);
    DifferenceMatrix(points, d.data(), m, n, 1);
    ScalarMatrix(d.data(), b.data(), n);
    int dims = -1;
    ASSERT_EQ(Torgerson(b.data(), n, coords.data(), lambda.data(), &dims), STATLIBS_OK);
    const double top = half + radius;
    EXPECT_NEAR(lambda[0], top, 1e-12 * top) << unit;
    EXPECT_NEAR(lambda[1], half - radius, 1e-12 * top) << unit;
    for (int k = 2; k < n; ++k) EXPECT_NEAR(lambda[k], 0.0, 1e-12 * top) << unit << " " << k;
    EXPECT_GE(dims, 2) << unit;
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const double dx = coords[i] - coords[j], dy = coords[i + n] - coords[j + n];
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), d[i * n + j], 1e-8 * unit) << unit;
      }
    }
  }
}

using testsupport::BitIdentical;

struct Scaling {
  std::vector<double> coords, lambda;
  int dims = -1;
  int status = 1;
};

Scaling Classical(const std::vector<double>& b, int n) {
  Scaling s;
  s.coords.assign(n * n, kMarker);
  s.lambda.assign(n, kMarker);
  s.status = Torgerson(b.data(), n, s.coords.data(), s.lambda.data(), &s.dims);
  return s;
}

// A B whose largest |element| is 1 or more is diagonalised as it is: its
// eigenvalues are those of the solver run on B itself, to the bit. Then B'
// = 2^-e B with its largest |element| in [1, 2), in units 2^-2j smaller:
// the eigenvalues are those of B' times 2^-2j and the coordinates those of
// B' times 2^-j, to the bit, so a small unit gives what the unit scale does.
TEST(Torgerson, UnitScaleKeepsItsBitsAndSmallUnitsFollowIt) {
  const int n = 5, m = 2;
  const double points[] = {0, 0, 4, 0, 1, 3, -2, 5, 3, -1};
  std::vector<double> d(n * n), b(n * n);
  DifferenceMatrix(points, d.data(), m, n, 1);
  ScalarMatrix(d.data(), b.data(), n);
  double largest = 0;
  for (double x : b) largest = std::fmax(largest, std::fabs(x));
  ASSERT_GE(largest, 2.0);

  int exponent = 0;
  std::frexp(largest, &exponent);
  std::vector<double> unit(b.size());
  for (std::size_t k = 0; k < b.size(); ++k) unit[k] = std::ldexp(b[k], 1 - exponent);

  for (const std::vector<double>* matrix : {&b, &unit}) {
    std::vector<double> a = *matrix, vectors(n * n);
    int rotations = 0;
    ASSERT_EQ(kernel::SymmetricEigen(a.data(), n, 1e-6, &rotations, vectors.data()), 0);
    std::vector<double> diagonal(n);
    for (int i = 0; i < n; ++i) diagonal[i] = a[i + i * n];
    std::sort(diagonal.begin(), diagonal.end(), std::greater<double>());
    EXPECT_TRUE(BitIdentical(Classical(*matrix, n).lambda, diagonal));
  }

  const Scaling reference = Classical(unit, n);
  ASSERT_EQ(reference.status, STATLIBS_OK);
  for (int j : {1, 10, 200}) {
    std::vector<double> small(unit.size());
    for (std::size_t k = 0; k < unit.size(); ++k) small[k] = std::ldexp(unit[k], -2 * j);
    const Scaling s = Classical(small, n);
    ASSERT_EQ(s.status, STATLIBS_OK);
    std::vector<double> lambda = reference.lambda, coords = reference.coords;
    for (double& x : lambda) x = std::ldexp(x, -2 * j);
    for (int k = 0; k < n * reference.dims; ++k) coords[k] = std::ldexp(coords[k], -j);
    EXPECT_TRUE(BitIdentical(s.lambda, lambda)) << j;
    EXPECT_TRUE(BitIdentical(s.coords, coords)) << j;
    EXPECT_EQ(s.dims, reference.dims) << j;
  }
}

TEST(Torgerson, SinglePoint) {
  const double point[] = {7.5};
  double d = kMarker, b = kMarker, coord = kMarker, lambda = kMarker;
  int dims = -1;
  DifferenceMatrix(point, &d, 1, 1, 1);
  EXPECT_EQ(d, 0.0);
  ScalarMatrix(&d, &b, 1);
  EXPECT_EQ(b, 0.0);
  ASSERT_EQ(Torgerson(&b, 1, &coord, &lambda, &dims), STATLIBS_OK);
  EXPECT_EQ(lambda, 0.0);
  EXPECT_EQ(dims, 1);
  EXPECT_EQ(coord, 0.0);
}

// Every refused request ends in -1 with nothing leaked; when the copy of B
// itself is refused, only *dimensions (set to 0) is written.
TEST(Torgerson, AllocationFailure) {
  const int n = 3;
  const double b[] = {2, -1, -1, -1, 2, -1, -1, -1, 2};
  double coords[9], lambda[3];
  int dims = -1, status = 0;
  const int requests = testsupport::ForEachRefusedAllocation(
      [&] {
        for (double& c : coords) c = kMarker;
        for (double& l : lambda) l = kMarker;
        dims = -1;
        status = Torgerson(b, n, coords, lambda, &dims);
      },
      [&](int k) {
        EXPECT_EQ(status, STATLIBS_NO_MEMORY) << k;
        EXPECT_EQ(dims, 0) << k;
        if (k == 0) {
          for (double c : coords) EXPECT_EQ(c, kMarker);
          for (double l : lambda) EXPECT_EQ(l, kMarker);
        }
      });
  EXPECT_GE(requests, 2);  // the copy of B and the eigen-solver's scratch
}

}  // namespace
