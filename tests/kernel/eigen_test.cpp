// Jacobi eigen-solver and the symmetric-definite generalized problem.
//
// The fast solver updates only rows and columns p and q per rotation and keeps
// the pivot search and the convergence test incremental; it must reproduce,
// bit for bit, a plain transcription of the classical method (full copies,
// full pivot scan, eigenvector update through the full product V·Rᵀ, exact
// off-diagonal norm after every rotation), which is written out below.
// Other expectations are closed forms: eigenpairs satisfy A·v = λ·v with V
// orthogonal, [[1, 2], [2, 1]] has eigenvalues 3 and -1, a 45-degree rotation
// has c = s = sqrt(1/2).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "allocation.h"
#include "kernel/eigen.h"
#include "kernel/matrix.h"
#include "oracles/jacobi.h"
#include "same_bits.h"
#include "lane_widths.h"

namespace {

using Mat = std::vector<double>;  // column-major

long long Cap(int n) { return 3000LL * n * (n - 1) / 2; }  // the rotation cap stated in eigen.h

using testsupport::BitIdentical;

Mat RandomSymmetric(int n, std::mt19937& gen, int kind, double scale) {
  std::uniform_real_distribution<double> u(-1, 1);
  std::uniform_int_distribution<int> small(-2, 2);
  Mat a(n * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i) {
      double x = 0;
      if (kind == 0) x = scale * u(gen);                  // dense
      if (kind == 1) x = small(gen);                      // many ties, equal diagonals
      if (kind == 2) x = i == j ? scale * u(gen) : 0.0;   // already diagonal
      a[i + j * n] = a[j + i * n] = x;
    }
  return a;
}

struct Outcome {
  Mat a, v;
  int rotations = -1;
  int status = 99;
};

Outcome Fast(Mat a, int n, double tol, kernel::Lanes lanes = kernel::WidestLanes()) {
  Outcome r;
  r.v.assign(n * n, -1.0);
  r.status = kernel::SymmetricEigen(a.data(), n, tol, &r.rotations, r.v.data(), lanes);
  r.a = std::move(a);
  return r;
}

Outcome Reference(Mat a, int n, double tol, long long cap) {
  Outcome r;
  r.v.assign(n * n, -1.0);
  r.status = oracle::Jacobi(a, n, tol, &r.rotations, r.v, cap);
  r.a = std::move(a);
  return r;
}

void ExpectIdentical(const Outcome& fast, const Outcome& ref, const char* what) {
  EXPECT_EQ(fast.status, ref.status) << what;
  EXPECT_EQ(fast.rotations, ref.rotations) << what;
  EXPECT_TRUE(BitIdentical(fast.a, ref.a)) << what;
  EXPECT_TRUE(BitIdentical(fast.v, ref.v)) << what;
}

TEST(SymmetricEigen, BitIdenticalToThePlainMethod) {
  // Scales: squares near 1, near the top and bottom of the normal range,
  // subnormal (1e-160) and overflowing (1e155). Kind 3 is not symmetric: the
  // pivot is searched in the lower triangle but its value read from the upper.
  std::mt19937 gen(2024);
  std::uniform_real_distribution<double> u(-1, 1);
  const int sizes[] = {2, 3, 4, 7, 12, 25};
  const double scales[] = {1.0, 1e150, 1e-150, 1e-160, 1e155};
  for (int n : sizes)
    for (int kind = 0; kind < 4; ++kind)
      for (double scale : scales) {
        Mat a = RandomSymmetric(n, gen, kind == 3 ? 0 : kind, scale);
        if (kind == 3)
          for (int j = 1; j < n; ++j)
            for (int i = 0; i < j; ++i) a[i + j * n] = scale * u(gen);
        for (double tol : {1e-6 * scale, 1e-13 * scale, 0.0}) {
          if (tol == 0.0 && n > 7) continue;  // slow in the plain method
          const Outcome ref = Reference(a, n, tol, Cap(n));
          const Outcome fast = Fast(a, n, tol);
          ExpectIdentical(fast, ref, ("n=" + std::to_string(n) + " kind=" + std::to_string(kind) +
                                      " scale=" + std::to_string(scale) + " tol=" + std::to_string(tol))
                                         .c_str());
        }
      }
}

TEST(SymmetricEigen, BitIdenticalAtTolerancesOnTheNormItself) {
  // Tolerances equal to (and just below) the off-diagonal norm reached after
  // some rotation put the convergence test right on its boundary.
  std::mt19937 gen(99);
  for (int n : {5, 16}) {
    const Mat a = RandomSymmetric(n, gen, 0, 1.0);
    Mat m = a, v(n * n);
    int rotations = 0;
    for (int stop : {1, n, 3 * n}) {
      m = a;
      ASSERT_EQ(oracle::Jacobi(m, n, -1.0, &rotations, v, stop), -3);
      const double norm = kernel::OffDiagonalNorm(m.data(), n);
      for (double tol : {norm, std::nextafter(norm, 0.0), std::nextafter(norm, 1.0)}) {
        const Outcome ref = Reference(a, n, tol, Cap(n));
        const Outcome fast = Fast(a, n, tol);
        ExpectIdentical(fast, ref, ("boundary n=" + std::to_string(n)).c_str());
        if (tol == norm) {
          EXPECT_LE(ref.rotations, stop);
        }
      }
    }
  }
}

// The convergence test compares the running bounds with the largest square
// whose root does not exceed the tolerance: tolerances whose squares
// overflow, are subnormal or vanish, and infinite or NaN ones, decide as the
// square root does.
TEST(SymmetricEigen, BitIdenticalAtExtremeTolerances) {
  std::mt19937 gen(77);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double big = std::numeric_limits<double>::max();
  for (int n : {4, 12}) {
    for (double scale : {1e155, 1e-160, 1.0}) {
      const Mat a = RandomSymmetric(n, gen, 0, scale);
      for (double tol : {inf, big, 1e200, 1.5e154, 1e150, 5e-324, 1e-170, 1e-155, nan}) {
        const Outcome ref = Reference(a, n, tol, Cap(n));
        const Outcome fast = Fast(a, n, tol);
        ExpectIdentical(fast, ref, ("n=" + std::to_string(n) + " scale=" + std::to_string(scale) +
                                    " tol=" + std::to_string(tol))
                                       .c_str());
      }
    }
  }
}

TEST(SymmetricEigen, EigenpairsOfRandomMatrices) {
  std::mt19937 gen(5);
  for (int n : {6, 30}) {
    const Mat a = RandomSymmetric(n, gen, 0, 1.0);
    Outcome r = Fast(a, n, 1e-12);
    ASSERT_EQ(r.status, 0);
    for (int k = 0; k < n; ++k) {
      const double lambda = r.a[k + k * n];
      for (int i = 0; i < n; ++i) {
        double av = 0;
        for (int j = 0; j < n; ++j) av += a[i + j * n] * r.v[j + k * n];
        EXPECT_NEAR(av, lambda * r.v[i + k * n], 1e-11);
      }
      for (int l = 0; l < n; ++l) {
        double dot = 0;
        for (int i = 0; i < n; ++i) dot += r.v[i + k * n] * r.v[i + l * n];
        EXPECT_NEAR(dot, k == l ? 1.0 : 0.0, 1e-13);
      }
    }
  }
}

TEST(SymmetricEigen, TwoByTwoRotatesByAQuarterTurn) {
  Outcome r = Fast({1, 2, 2, 1}, 2, 1e-10);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.rotations, 1);
  EXPECT_NEAR(r.a[0], 3.0, 1e-15);
  EXPECT_NEAR(r.a[3], -1.0, 1e-15);
  const double h = std::sqrt(0.5);
  const Mat v = {h, h, -h, h};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(r.v[k], v[k], 3e-16);
}

TEST(SymmetricEigen, AlreadyDiagonalTakesOneRotation) {
  // Unequal diagonal at the pivot: θ = 0, nothing moves.
  Outcome d = Fast({3, 0, 0, 0, 1, 0, 0, 0, 2}, 3, 1e-10);
  EXPECT_EQ(d.status, 0);
  EXPECT_EQ(d.rotations, 1);
  EXPECT_EQ(d.a, (Mat{3, 0, 0, 0, 1, 0, 0, 0, 2}));
  EXPECT_EQ(d.v, (Mat{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  // The identity: +π/4 on the pair (0, 1), columns 0 and 1 of V mixed.
  Outcome id = Fast({1, 0, 0, 0, 1, 0, 0, 0, 1}, 3, 1e-10);
  EXPECT_EQ(id.status, 0);
  EXPECT_EQ(id.rotations, 1);
  const double h = std::sqrt(0.5);
  const Mat v = {h, h, 0, -h, h, 0, 0, 0, 1};
  for (int k = 0; k < 9; ++k) {
    EXPECT_NEAR(id.v[k], v[k], 3e-16) << k;
    EXPECT_NEAR(id.a[k], k % 4 == 0 ? 1.0 : 0.0, 1e-15) << k;
  }
}

TEST(SymmetricEigen, PivotTiesGoToTheLowerColumnThenTheLowerRow) {
  // One rotation (huge tolerance). The column of V outside the pivot pair
  // stays the unit vector.
  struct Case {
    double a10, a20, a21;
    int untouched;
  };
  const Case cases[] = {
      {1, 1, 0, 2},     // same column: row 1 before row 2 → pair (0, 1)
      {0, -1, 1, 1},    // columns 0 and 1: column 0 → pair (0, 2)
      {0.5, 2, -2, 1},  // ditto, with a smaller element first in the scan
      {1, -1, 1, 2},    // three-way tie → pair (0, 1)
  };
  for (const Case& c : cases) {
    const Mat a = {0, c.a10, c.a20, c.a10, 0, c.a21, c.a20, c.a21, 0};
    Outcome r = Fast(a, 3, 1e300);
    ASSERT_EQ(r.rotations, 1);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(r.v[i + c.untouched * 3], i == c.untouched ? 1.0 : 0.0) << c.untouched;
    const int q = 3 - c.untouched;  // pivot pair (0, q), rotated by ±π/4
    EXPECT_NEAR(r.v[0], std::sqrt(0.5), 3e-16);
    EXPECT_NEAR(std::fabs(r.v[q]), std::sqrt(0.5), 3e-16);
  }
}

TEST(SymmetricEigen, OrderOneAndEmpty) {
  for (double x : {0.0, -4.5}) {
    Outcome r = Fast({x}, 1, 1e-10);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.rotations, 1);
    EXPECT_EQ(r.a[0], x);
    EXPECT_EQ(r.v[0], 1.0);
  }
  int rotations = -1;
  EXPECT_EQ(kernel::SymmetricEigen(nullptr, 0, 1e-6, &rotations, nullptr), 0);
  EXPECT_EQ(rotations, 0);
  rotations = -1;
  EXPECT_EQ(kernel::GeneralizedEigen(nullptr, nullptr, 0, 1e-6, &rotations), 0);
  EXPECT_EQ(rotations, 0);
}

TEST(SymmetricEigen, RotationCapEndsALoopThatCannotConverge) {
  // A negative tolerance is never reached: the cap stops the loop with the
  // matrix and vectors as the last rotation left them.
  for (int n : {2, 3}) {
    std::mt19937 gen(n);
    const Mat a = RandomSymmetric(n, gen, 0, 1.0);
    const Outcome fast = Fast(a, n, -1.0);
    const Outcome ref = Reference(a, n, -1.0, Cap(n));
    EXPECT_EQ(fast.status, -3);
    EXPECT_EQ(fast.rotations, Cap(n));
    ExpectIdentical(fast, ref, "cap");
  }
}

TEST(SymmetricEigen, NonFiniteEntriesEndTheLoop) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Mat cases[] = {
      {1, nan, 0, nan, 2, 1, 0, 1, 3},   // NaN at the first scanned element
      {1, 0, 1, 0, 2, nan, 1, nan, 3},   // NaN further on
      {1, 2, inf, 2, 2, 1, inf, 1, 3},   // infinite off-diagonal pair
      {inf, 1, 1, 1, -inf, 1, 1, 1, 3},  // infinite diagonal
  };
  // The plain method gives the same values (a NaN as any NaN: its sign bit
  // follows the operand order the compiler picks for a sum).
  for (const Mat& a : cases) {
    const Outcome r = Fast(a, 3, 1e-10);
    EXPECT_TRUE(r.status == 0 || r.status == -3) << r.status;
    EXPECT_GE(r.rotations, 1);
    EXPECT_LE(r.rotations, Cap(3));
    const Outcome ref = Reference(a, 3, 1e-10, Cap(3));
    EXPECT_EQ(r.status, ref.status);
    EXPECT_EQ(r.rotations, ref.rotations);
    EXPECT_TRUE(BitIdentical(r.a, ref.a));
    EXPECT_TRUE(BitIdentical(r.v, ref.v));
  }
}

// Larger orders, where the pivot scans run over several blocks of elements:
// NaN, infinities and -0 in the first, a middle and the last rows of a
// column, a column of NaN only, and magnitudes tied across blocks.
TEST(SymmetricEigen, NonFiniteAndTiedEntriesInLongColumns) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::mt19937 gen(77);
  struct Entry { int i, j; double v; };
  const std::vector<std::vector<Entry>> cases = {
      {{1, 0, nan}},
      {{9, 2, nan}, {17, 2, -inf}},
      {{18, 0, inf}, {19, 0, -inf}},
      {{5, 3, -0.0}, {6, 3, nan}},
      {{13, 4, 7.0}, {4, 13, 7.0}, {17, 4, -7.0}, {19, 4, 7.0}},  // ties, first wins
      {{2, 1, 9.0}, {10, 1, -9.0}, {12, 11, 9.0}},
  };
  for (int n : {11, 20}) {
    for (std::size_t k = 0; k < cases.size(); ++k) {
      Mat a = RandomSymmetric(n, gen, 0, 1.0);
      for (const Entry& e : cases[k]) {
        if (e.i >= n || e.j >= n) continue;
        a[e.i + e.j * n] = e.v;
        a[e.j + e.i * n] = e.v;
      }
      if (k == 0) {
        for (int i = 1; i < n; ++i) a[i] = a[i * n] = nan;  // column 0 all NaN
      }
      const Outcome ref = Reference(a, n, 1e-8, 20000);
      const Outcome fast = Fast(a, n, 1e-8);
      EXPECT_EQ(fast.rotations, ref.rotations) << "n=" << n << " case " << k;
      EXPECT_EQ(fast.status == 0, ref.status == 0) << "n=" << n << " case " << k;
      ASSERT_TRUE(BitIdentical(fast.a, ref.a)) << "n=" << n << " case " << k;
      ASSERT_TRUE(BitIdentical(fast.v, ref.v)) << "n=" << n << " case " << k;
    }
  }
}

// From order 64 on the solver runs vector loops and keeps bounds for columns
// whose maximum moved; the scalar loops, the method checked against the
// plain transcription above, are the oracle there. Dense, tied, low-rank
// (where the bounds take over), non-symmetric and extreme-scale matrices,
// and non-finite entries.
TEST(SymmetricEigen, WideLoopsGiveTheScalarBits) {
  std::mt19937 gen(4242);
  std::uniform_real_distribution<double> u(-1, 1);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    int n, kind;
    double scale;
  };
  // kind: 0 dense, 1 small integers (ties), 3 non-symmetric, 4 low rank,
  // 5 dense with NaN, 6 dense with +-inf, 7 low rank with ties (Gram matrix
  // of points with coordinates in -2 ... 2), 8 symmetric but for NaN, +-inf
  // and extreme values above the diagonal only (where the vector path from
  // order 256 reads the matrix only until an index is first rotated), 9
  // dense with NaN at (1, 0), where every pivot search stops.
  const Case cases[] = {{64, 0, 1.0},  {65, 1, 1.0},   {97, 0, 1e150}, {70, 3, 1e-160},
                        {130, 4, 1.0}, {90, 4, 1e155}, {66, 5, 1.0},   {67, 6, 1.0},
                        {200, 4, 1.0}, {64, 2, 1.0},   {120, 7, 1.0},  {160, 7, 1.0},
                        {99, 8, 1.0},  {73, 8, 1e-150},
                        // From order 256 on the matrix is held by its lower
                        // triangle: past a tile of 32 and a panel of 32.
                        {256, 4, 1.0}, {291, 7, 1.0},  {300, 4, 1e-150}, {257, 5, 1.0},
                        {258, 6, 1.0}, {263, 8, 1.0},
                        // Blocks of 4 x 4 in tiles of 32: ties (low rank) in
                        // columns one row short of a tile; NaN at (1, 0).
                        {287, 7, 1.0}, {260, 9, 1.0}};
  for (const Case& c : cases) {
    const int n = c.n;
    Mat a;
    if (c.kind == 4 || c.kind == 7) {
      // Gram matrix of n points in 3 dimensions: rank 3.
      std::vector<double> x(3 * n);
      std::uniform_int_distribution<int> small(-2, 2);
      for (double& v : x) v = c.kind == 7 ? small(gen) : c.scale * u(gen);
      a.assign(n * n, 0.0);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          for (int k = 0; k < 3; ++k) a[i + j * n] += x[3 * i + k] * x[3 * j + k];
    } else {
      a = RandomSymmetric(n, gen, c.kind == 3 || c.kind >= 5 ? 0 : c.kind, c.scale);
      if (c.kind == 3)
        for (int j = 1; j < n; ++j)
          for (int i = 0; i < j; ++i) a[i + j * n] = c.scale * u(gen);
      if (c.kind == 5) a[40 + 3 * n] = a[3 + 40 * n] = nan;
      if (c.kind == 9) a[1] = a[n] = nan;
      if (c.kind == 6) {
        a[50 + 2 * n] = a[2 + 50 * n] = inf;
        a[60 + 9 * n] = a[9 + 60 * n] = -inf;
      }
      if (c.kind == 8) {  // element (i, j) at i + j * n, i < j
        a[3 + 70 * n] = nan;
        a[10 + 40 * n] = inf;
        a[33 + 34 * n] = -inf;
        a[0 + 1 * n] = 1e300;
        a[20 + 60 * n] = 1e-300;
      }
    }
    for (double tol : {1e-6 * c.scale, 1e-12 * c.scale}) for (kernel::Lanes lanes : testsupport::SupportedLanes()) {
      if (lanes == kernel::Lanes::kOne) continue;
      Outcome wide = Fast(a, n, tol, lanes);
      const Outcome scalar = Fast(a, n, tol, kernel::Lanes::kOne);
      const std::string what = "n=" + std::to_string(n) + " kind=" + std::to_string(c.kind) +
                               " tol=" + std::to_string(tol) + " lanes=" + std::to_string(static_cast<int>(lanes));
      // Non-finite entries included: a NaN as any NaN (its sign bit follows
      // the operand order the compiler picks for a sum).
      ExpectIdentical(wide, scalar, what.c_str());
    }
  }
}

// The vector path applies the rotations to the eigenvectors in batches of 4n
// and completes the matrix on the way out: runs that end one rotation
// before, at and after the end of a batch give the plain method's bits. The
// tolerance is the off-diagonal norm that the plain method reaches after
// that many rotations.
TEST(SymmetricEigen, WideLoopsEndAtEveryPointOfABatch) {
  std::mt19937 gen(23);
  for (int n : {64, 67}) {
    const Mat a = RandomSymmetric(n, gen, 0, 1.0);
    for (int stop : {4 * n - 1, 4 * n, 4 * n + 1}) {
      Mat m = a, v(n * n);
      int rotations = 0;
      ASSERT_EQ(oracle::Jacobi(m, n, -1.0, &rotations, v, stop), -3);
      const double tol = kernel::OffDiagonalNorm(m.data(), n);
      const Outcome ref = Reference(a, n, tol, Cap(n));
      EXPECT_LE(ref.rotations, stop);
      for (kernel::Lanes lanes : testsupport::SupportedLanes()) {
        ExpectIdentical(Fast(a, n, tol, lanes), ref,
                        ("n=" + std::to_string(n) + " stop=" + std::to_string(stop) +
                         " lanes=" + std::to_string(static_cast<int>(lanes)))
                            .c_str());
      }
    }
  }
}

// From order 256 (batches of 8n) the same around 4n rotations, the batch of
// the smaller orders, and at the ends of the first batch, with the scalar
// loops as the oracle: one order a multiple of the tile, one past it by
// three rows.
TEST(SymmetricEigen, BlockedLoopsEndAtEveryPointOfABatch) {
  std::mt19937 gen(29);
  for (int n : {256, 259}) {
    const Mat a = RandomSymmetric(n, gen, 0, 1.0);
    for (int stop : {4 * n - 1, 4 * n, 4 * n + 1, 8 * n - 1, 8 * n, 8 * n + 1}) {
      const double tol = oracle::OffDiagonalNormAfter(a, n, stop);
      const Outcome scalar = Fast(a, n, tol, kernel::Lanes::kOne);
      EXPECT_LE(scalar.rotations, stop);
      EXPECT_GE(scalar.rotations, stop - 1);
      for (kernel::Lanes lanes : testsupport::SupportedLanes()) {
        ExpectIdentical(Fast(a, n, tol, lanes), scalar,
                        ("n=" + std::to_string(n) + " stop=" + std::to_string(stop) +
                         " lanes=" + std::to_string(static_cast<int>(lanes)))
                            .c_str());
      }
    }
  }
}

TEST(SymmetricEigen, RefusedScratch) {
  const Mat a = {4, 1, 0.5, 1, 3, 0.25, 0.5, 0.25, 2};
  Outcome r;
  testsupport::ForEachRefusedAllocation([&] { r = Fast(a, 3, 1e-12); },
                                        [&](int) {
                                          EXPECT_EQ(r.status, -1);
                                          EXPECT_EQ(r.a, a);
                                          EXPECT_EQ(r.v, (Mat{1, 0, 0, 0, 1, 0, 0, 0, 1}));
                                          EXPECT_EQ(r.rotations, 0);
                                        });
}

// ---- GeneralizedEigen -------------------------------------------------------

struct GenRun {
  Mat a, b;
  int rotations = -7;
  int status = 99;
};

GenRun Generalized(Mat a, Mat b, int n, double tol) {
  GenRun r;
  r.status = kernel::GeneralizedEigen(a.data(), b.data(), n, tol, &r.rotations);
  r.a = std::move(a);
  r.b = std::move(b);
  return r;
}

TEST(GeneralizedEigen, IdentityMetricMatchesTheOrdinaryProblem) {
  // With B = I every transformation is by an exact identity, so the results
  // are those of SymmetricEigen on A, bit for bit.
  std::mt19937 gen(11);
  const int n = 6;
  const Mat a = RandomSymmetric(n, gen, 0, 1.0);
  Mat id(n * n);
  kernel::SetIdentity(id.data(), n);
  const GenRun g = Generalized(a, id, n, 1e-10);
  const Outcome s = Fast(a, n, 1e-10);
  ASSERT_EQ(g.status, 0);
  EXPECT_EQ(g.rotations, s.rotations);
  EXPECT_TRUE(BitIdentical(g.a, s.a));
  EXPECT_TRUE(BitIdentical(g.b, s.v));
}

TEST(GeneralizedEigen, PencilEigenpairsAreMetricOrthonormal) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<double> u(-1, 1);
  const int n = 5;
  const Mat a = RandomSymmetric(n, gen, 0, 1.0);
  Mat f(n * n), b(n * n);
  for (double& x : f) x = u(gen);
  kernel::MatMulAtB(f.data(), f.data(), b.data(), n, n, n);  // FᵀF + I is positive definite
  for (int i = 0; i < n; ++i) b[i + i * n] += 1.0;
  const GenRun g = Generalized(a, b, n, 1e-12);
  ASSERT_EQ(g.status, 0);
  EXPECT_GT(g.rotations, 0);
  const Mat& x = g.b;
  for (int k = 0; k < n; ++k) {
    const double lambda = g.a[k + k * n];
    for (int i = 0; i < n; ++i) {
      double ax = 0, bx = 0;
      for (int j = 0; j < n; ++j) {
        ax += a[i + j * n] * x[j + k * n];
        bx += b[i + j * n] * x[j + k * n];
      }
      EXPECT_NEAR(ax, lambda * bx, 1e-10);
    }
    for (int l = 0; l < n; ++l) {
      double xbx = 0;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) xbx += x[i + k * n] * b[i + j * n] * x[j + l * n];
      EXPECT_NEAR(xbx, k == l ? 1.0 : 0.0, 1e-12);
    }
  }
}

TEST(GeneralizedEigen, MetricNotPositiveDefinite) {
  const Mat a = {2, 1, 1, 3};
  // Factorisation fails: negative radicand, or a zero pivot as a divisor.
  for (const Mat& b : {Mat{1, 2, 2, 1}, Mat{0, 0, 0, 1}}) {
    const GenRun g = Generalized(a, b, 2, 1e-10);
    EXPECT_EQ(g.status, -2);
    EXPECT_EQ(g.a, a);
    EXPECT_EQ(g.b, b);
    EXPECT_EQ(g.rotations, -7);
  }
  // Only the last pivot is zero: L = [[1, 0], [1, 0]] factors, its inverse fails.
  const GenRun g = Generalized(a, {1, 1, 1, 1}, 2, 1e-10);
  EXPECT_EQ(g.status, -2);
  EXPECT_EQ(g.a, a);
  EXPECT_EQ(g.b, (Mat{1, 1, 0, 0}));
  EXPECT_EQ(g.rotations, -7);
}

TEST(GeneralizedEigen, FinalSolveMeetsTheCallersTolerance) {
  // B = diag(1, 1e-8): L = diag(1, 1e-4) inverts (1e-4 >= 1e-6), but the
  // back-transformation's last pivot 1e-4 is below the tolerance 1e-3. The
  // eigenvalues of the pencil, roots of det(A - λB) = 0 for A = [[2, 1], [1, 3]]:
  // 1e-8·λ² - (3 + 2e-8)·λ + 5 = 0.
  const GenRun g = Generalized({2, 1, 1, 3}, {1, 0, 0, 1e-8}, 2, 1e-3);
  EXPECT_EQ(g.status, -2);
  EXPECT_GT(g.rotations, 0);
  const double qa = 1e-8, qb = -(3 + 2e-8), qc = 5;
  const double disc = std::sqrt(qb * qb - 4 * qa * qc);
  const double big = (-qb + disc) / (2 * qa);
  const double small = qc / (qa * big);
  const double d0 = std::fmin(g.a[0], g.a[3]), d1 = std::fmax(g.a[0], g.a[3]);
  EXPECT_NEAR(d0, small, 1e-9 * small);
  EXPECT_NEAR(d1, big, 1e-9 * big);
}

TEST(GeneralizedEigen, PassesOnTheIterationLimit) {
  // A negative tolerance never converges: the inner status comes back, the
  // count is not written, A holds C = L⁻¹·A·L⁻ᵀ (here diag(1/2, 1)·A·diag(1/2, 1)
  // before the rotations; its trace 2/4 + 3 survives them up to rounding).
  const GenRun g = Generalized({2, 1, 1, 3}, {4, 0, 0, 1}, 2, -1.0);
  EXPECT_EQ(g.status, -3);
  EXPECT_EQ(g.rotations, -7);
  EXPECT_NEAR(g.a[0] + g.a[3], 3.5, 1e-14);
}

TEST(GeneralizedEigen, RefusedScratchStates) {
  const int n = 3;
  const Mat a = {4, 1, 0.5, 1, 3, 0.25, 0.5, 0.25, 2};
  const Mat b = {4, 2, 0, 2, 3, 1, 0, 1, 2};
  Mat l(n * n);
  ASSERT_EQ(kernel::CholeskyFactor(b.data(), l.data(), n), 0);
  GenRun g;
  const int requests = testsupport::ForEachRefusedAllocation(
      [&] { g = Generalized(a, b, n, 1e-12); },
      [&](int k) {
        EXPECT_EQ(g.status, -1) << k;
        EXPECT_EQ(g.rotations, -7) << k;
        if (k == 0) {  // the factor's scratch
          EXPECT_EQ(g.a, a);
          EXPECT_EQ(g.b, b);
        } else if (g.a == a) {  // the inverse's scratch: B holds L
          EXPECT_EQ(g.b, l);
        } else {  // inside the Jacobi solver: A holds C = L⁻¹·A·L⁻ᵀ, B = identity
          EXPECT_EQ(g.b, (Mat{1, 0, 0, 0, 1, 0, 0, 0, 1}));
          Mat lc(n * n), lclt(n * n);
          kernel::MatMul(l.data(), g.a.data(), lc.data(), n, n, n);
          kernel::MatMulABt(lc.data(), l.data(), lclt.data(), n, n, n);
          for (int i = 0; i < n * n; ++i) EXPECT_NEAR(lclt[i], a[i], 1e-14) << k;
        }
      });
  EXPECT_GE(requests, 3);
}

}  // namespace
